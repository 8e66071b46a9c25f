// Closing the main window ends the program even while something waits inside the event loop: a
// wait with an hour to go ("wait") or a modal dialog ("dialog"). The program runs its real event
// loop here, so this is a program of its own and not a Qt Test: ctest checks that it exits, with
// 0, well before its time limit.
#include "app/main_window.h"
#include "common/qt_event_pump.h"
#include "tests/support/scripted_user.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool dialog = argc > 1 && std::strcmp(argv[1], "dialog") == 0;
    ScriptedUser user;
    QtEventPump pump;
    pump.onQuit = [] { QCoreApplication::exit(0); };
    MainWindow main(QStringList{}, user, pump);
    main.show();

    bool waitEnded = false;
    QTimer::singleShot(100, &main, [&] {
        QTimer::singleShot(200, &main, [&] { main.close(); });
        if (dialog) {
            // The About box runs its own event loop until it is closed, or until the program quits.
            main.action("aboutItem")->trigger();
            waitEnded = pump.quitting();
            return;
        }
        const int64_t deadline = SteadyClock::instance().nowMs() + 3600 * 1000;
        while (!pump.quitting() && SteadyClock::instance().nowMs() < deadline)
            pump.waitForEvents(deadline);
        waitEnded = pump.quitting();
    });
    const int rc = app.exec();
    if (rc != 0 || !waitEnded) {
        std::fprintf(stderr, "exec returned %d, the wait %s\n", rc, waitEnded ? "ended" : "did not end");
        return 1;
    }
    return 0;
}
