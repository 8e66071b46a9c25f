// Closing the main window while a macro runs ends every macro level and the program: a real
// application loop, the real message boxes, a loopback host. Run as
//
//   macro_quit_test wait|input|pause
//
// The start-up macro (from the command line) calls a second one that blocks in a WAIT that never
// matches, or in an INPUT or PAUSE box. Once it is there the main window is closed. The program
// must return from its event loop with no macro level left and nothing sent after the close; an
// alarm ends it as a failure otherwise.
#include "app/main_window.h"
#include "app/qt_user_port.h"
#include "common/qt_event_pump.h"
#include "tests/support/test_host.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

int fail(const char* what) {
    std::fprintf(stderr, "FAIL: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    alarm(30); // a program that does not end is the failure this test looks for
    QApplication app(argc, argv);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray("wait");
    QByteArray inner;
    if (mode == "wait")
        inner = "WAIT 01,01 never";
    else if (mode == "input")
        inner = "INPUT Type something";
    else if (mode == "pause")
        inner = "PAUSE";
    else
        return fail("mode is wait, input or pause");

    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return fail("no scratch folder");
    QFile mac("corvane.mac");
    if (!mac.open(QIODevice::WriteOnly))
        return fail("cannot write corvane.mac");
    mac.write("MACRO Outer\r\nCALL Inner\r\nSEND after-outer\r\nMACRO Inner\r\n" + inner +
              "\r\nSEND after-inner\r\n");
    mac.close();

    TestHost host;
    QtUserPort user;
    QtEventPump pump;
    pump.onQuit = [] { QCoreApplication::exit(0); };
    MainWindow main({"127.0.0.1", "Outer", QString::number(host.port())}, user, pump);
    user.setParent(&main);
    main.show();

    // Close once the inner macro is where it blocks: its level, and its box when it has one.
    bool closed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const bool boxUp = QApplication::activeModalWidget() != nullptr;
        if (main.macros().MacroLevel == 2 && (mode == "wait" || boxUp) && host.received().size() >= 8) {
            poll.stop();
            closed = true;
            main.close();
        }
    });
    poll.start(20);

    const int rc = app.exec();
    if (!closed)
        return fail("the macro never reached its blocking line");
    if (rc != 0)
        return fail("the event loop ended with an error");
    if (main.macros().MacroLevel != 0)
        return fail("a macro level is still running");
    // Let anything that would still go out reach the host.
    host.waitForReceived(9, 300);
    if (host.received().contains("after"))
        return fail("a macro went on after the close");
    if (main.isVisible())
        return fail("the main window is still shown");
    std::printf("PASS: %s\n", mode.constData());
    return 0;
}
