#pragma once

// The real main window of the integration tests: a loopback test host, the scripted user that
// answers its boxes, the Qt event pump, and the window itself, built in that order (the window's
// command line may name the host's port). Test files derive their own fixture from it for the
// helpers only they need. Header only: the support library links no widget.
#include "app/main_window.h"
#include "common/qt_event_pump.h"
#include "tests/support/fences.h"
#include "tests/support/scripted_user.h"
#include "tests/support/test_host.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// What every session sends first: the greeting the host sees before anything a test does.
inline const QByteArray kGreeting("X\x1b[D \x1b[D", 8);

// A temporary folder made the current one for a whole test program: the window reads and writes
// its files (the host list, corvane.mac, CORVANE.CFG) in the current folder.
class CurrentTemporaryFolder {
public:
    // True once the folder exists and is the current one.
    bool enter() { return dir_.isValid() && QDir::setCurrent(dir_.path()); }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

class MainWindowFixture {
public:
    // The window's command line: words as given, or one that names the test host, its port and
    // a macro to run once connected ("*NONE": none).
    class CommandLine {
    public:
        CommandLine(QStringList words = {}) : words_(std::move(words)) {}
        static CommandLine testHost(const QString& macro = "*NONE") {
            CommandLine c;
            c.toTestHost_ = true;
            c.macro_ = macro;
            return c;
        }
        QStringList words(const TestHost& host) const {
            return toTestHost_ ? QStringList{"127.0.0.1", macro_, QString::number(host.port())} : words_;
        }

    private:
        QStringList words_;
        bool toTestHost_ = false;
        QString macro_;
    };

    explicit MainWindowFixture(const CommandLine& commandLine = {})
        : main(commandLine.words(host), user, pump) {}
    // The connection is closed before the window and the host go.
    ~MainWindowFixture() { main.session().connection().close(); }
    MainWindowFixture(const MainWindowFixture&) = delete;
    MainWindowFixture& operator=(const MainWindowFixture&) = delete;

    void show() {
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
    }
    // What the host received after the greeting, without the fences.
    QByteArray sentAfterGreeting() const { return fence::without(host.received().mid(kGreeting.size())); }
    // Waits until everything the window has sent so far has reached the host.
    bool fence() { return fence::throughConnection(main.session().connection(), host); }

    TestHost host;
    ScriptedUser user;
    QtEventPump pump;
    MainWindow main;
};
