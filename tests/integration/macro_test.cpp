// Macros in the real main window (offscreen) against a loopback test host: what reaches the host
// and when, the Cancel buttons, the menus, and every way a macro starts.
#include "app/main_window.h"
#include "common/bytes.h"
#include "common/qt_event_pump.h"
#include "keyboard/ui/key_map_dialog.h"
#include "macros/ui/macro_menu.h"
#include "refresh/auto_refresh.h"
#include "refresh/ui/refresh_dialog.h"
#include "settings/ui/connect_dialog.h"
#include "tests/support/fences.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/scripted_user.h"
#include "tests/support/test_host.h"
#include "window/ui/terminal_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Pixels of a widget, as it draws itself, that are clearly red.
int redPixels(QWidget& widget) {
    const QImage image = widget.grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() > 180 && c.green() < 80 && c.blue() < 80 ? 1 : 0;
        }
    return n;
}

const QByteArray kRight("\x1b[C");
const QByteArray kDown("\x1b[B");

// Runs `step` once `ready` holds, checking every 10 ms from the event loop, so it also runs while
// a macro waits.
void when(std::function<bool()> ready, std::function<void()> step) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, ready, step] {
        if (!ready())
            return;
        timer->stop();
        timer->deleteLater();
        step();
    });
    timer->start();
}

void writeMacros(const QByteArray& text) {
    QFile f("corvane.mac");
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

} // namespace

class MacroTest : public QObject {
    Q_OBJECT

    struct Fixture : MainWindowFixture {
        // The command line names the test host and its port, and the macro given (or none).
        explicit Fixture(const QString& macro = "*NONE") : MainWindowFixture(CommandLine::testHost(macro)) {}

        void connect() {
            show();
            QVERIFY(host.waitForReceived(kGreeting.size()));
        }
        QPushButton* button(const char* name) const { return main.findChild<QPushButton*>(name); }
        bool menusEnabled() const {
            for (QAction* a : main.menuBar()->actions())
                if (!a->isEnabled())
                    return false;
            return true;
        }
        // The time at which the connection's reads reached `bytes` bytes in all.
        qint64 receivedAtUs(qint64 bytes) const {
            qint64 n = 0;
            for (const TestHost::Read& r : host.reads(0)) {
                n += r.bytes.size();
                if (n >= bytes)
                    return r.atUs;
            }
            return -1;
        }
    };

    CurrentTemporaryFolder folder_;

private slots:
    void initTestCase() {
        QVERIFY(folder_.enter()); // corvane.mac is read from the current folder
    }
    void cleanup() { QFile::remove("corvane.mac"); }

    // Each send waits for the host's answer and then 0.1 s of quiet before the next line.
    void sendWaitsForTheAnswerAndAQuietPeriod() {
        writeMacros("MACRO A\r\nSEND %F3\r\nSEND %ENTER\r\n");
        Fixture f;
        f.host.sendOnAccept("\x18"
                            "A",
                            kGreeting.size() + 2);
        f.host.sendOnAccept("B", kGreeting.size() + 3);
        f.connect();
        QElapsedTimer run;
        run.start();
        f.main.macros().RunMacro("A");
        QCOMPARE(bytes::hex(f.sentAfterGreeting()), QByteArray("1B 33 0D"));
        // The CR went out only after the answer to ESC 3 and 0.1 s without a batch.
        const qint64 f3 = f.receivedAtUs(kGreeting.size() + 2), enter = f.receivedAtUs(kGreeting.size() + 3);
        QVERIFY2(enter - f3 >= 100'000, qPrintable(QString::number(enter - f3)));
        QVERIFY(run.elapsed() >= 200); // and the run ended after the second quiet period
        QCOMPARE(f.main.session().screen().text(1, 0), QByteArray("B"));
    }

    void keyNamesAndTextAsTyped() {
        writeMacros("MACRO A\r\nSEND %f5\r\nSEND %F99\r\n");
        Fixture f;
        f.host.sendOnAccept("\x18", kGreeting.size() + 2);
        f.host.sendOnAccept(" ", kGreeting.size() + 6);
        f.connect();
        f.main.macros().RunMacro("A");
        QCOMPARE(bytes::hex(f.sentAfterGreeting()), QByteArray("1B 35 25 46 39 39"));
    }

    // WAIT compares after each quiet period, wrapping from column 80 to the next row; GOTO then
    // moves the cursor with the column keys first and does not wait.
    void waitForTextThatArrivesLaterThenGoto() {
        writeMacros("MACRO A\r\nWAIT 01,80 AB\r\nGOTO 03,05\r\n");
        Fixture f;
        f.host.sendOnAccept("\x18\x1b[1;80HA", kGreeting.size());
        f.connect();
        qint64 bSentUs = 0;
        QTimer::singleShot(400, [&] {
            QVERIFY(f.sentAfterGreeting().isEmpty());
            bSentUs = TestHost::nowUs();
            f.host.send("\x1b[2;1HB");
        });
        f.main.macros().RunMacro("A");
        QVERIFY(f.host.waitForReceived(kGreeting.size() + 4 * kRight.size()));
        QCOMPARE(f.sentAfterGreeting(), kRight + kRight + kRight + kDown);
        QVERIFY(bSentUs > 0);
        QVERIFY(f.receivedAtUs(kGreeting.size() + 1) - bSentUs >= 100'000);
    }

    void inputAnsweredAndCancelled() {
        writeMacros("MACRO Ask\r\nINPUT User profile?\r\nGOTO 01,02\r\n");
        Fixture f;
        f.connect();
        f.user.answerInput(QString("qsecofr"));
        f.main.macros().RunMacro("Ask");
        QVERIFY(f.host.waitForReceived(kGreeting.size() + 7 + kRight.size()));
        QCOMPARE(f.sentAfterGreeting(), "qsecofr" + kRight);
        const ScriptedUser::Message& box = f.user.messages().last();
        QCOMPARE(box.caption, QString("Ask"));
        QCOMPARE(box.text, QString("User profile?"));
        f.user.answerInput(std::nullopt);
        f.main.macros().RunMacro("Ask");
        QVERIFY(f.fence());
        QCOMPARE(f.sentAfterGreeting(), "qsecofr" + kRight);
        QCOMPARE(f.user.count(ScriptedUser::Kind::Error), 0);
    }

    // Cancel stops the called macro; the caller resumes under its own name on the button.
    void cancelInACalledMacro() {
        writeMacros(
            "MACRO A\r\nCALL Inner\r\nGOTO 01,02\r\nMACRO Inner\r\nWAIT 01,01 never\r\nGOTO 01,03\r\n");
        Fixture f;
        f.connect();
        QPushButton* cancel = f.button("cancelMacroButton");
        QPushButton* cancelAll = f.button("cancelAllButton");
        bool sawNested = false;
        int redWhileRunning = 0;
        when([&] { return f.main.macros().MacroLevel == 2; },
             [&] {
                 sawNested = cancel->isVisible() && cancel->isEnabled() && cancel->text() == "Cancel Inner" &&
                             cancel->width() == 10 * 5 + 80 && cancelAll->isVisible() &&
                             cancelAll->isEnabled() && !f.menusEnabled();
                 redWhileRunning = redPixels(*cancel);
                 QTest::mouseClick(cancel, Qt::LeftButton);
             });
        f.main.macros().RunMacro("A");
        QVERIFY(sawNested);
        // The caption is red, enabled or not.
        QVERIFY2(redWhileRunning > 20, qPrintable(QString::number(redWhileRunning)));
        QVERIFY(f.host.waitForReceived(kGreeting.size() + kRight.size()));
        QVERIFY(f.fence());
        QCOMPARE(f.sentAfterGreeting(), kRight);
        QVERIFY(!cancel->isVisible() && !cancel->isEnabled());
        QVERIFY2(redPixels(*cancel) > 20, qPrintable(QString::number(redPixels(*cancel))));
        QVERIFY(!cancelAll->isVisible() && !cancelAll->isEnabled());
        QVERIFY(f.menusEnabled());
        QCOMPARE(f.main.focusWidget(), static_cast<QWidget*>(f.main.view()));
    }

    void cancelAllEndsEveryLevel() {
        writeMacros(
            "MACRO A\r\nCALL B\r\nGOTO 01,02\r\nMACRO B\r\nCALL C\r\nGOTO 01,03\r\nMACRO C\r\nWAIT 01,01 "
            "never\r\n");
        Fixture f;
        f.connect();
        when([&] { return f.main.macros().MacroLevel == 3; },
             [&] { QTest::mouseClick(f.button("cancelAllButton"), Qt::LeftButton); });
        f.main.macros().RunMacro("A");
        QVERIFY(f.fence());
        QVERIFY(f.sentAfterGreeting().isEmpty());
        QCOMPARE(f.main.macros().MacroLevel, 0);
        QVERIFY(!f.button("cancelMacroButton")->isVisible());
        QVERIFY(!f.button("cancelAllButton")->isVisible());
        QVERIFY(f.menusEnabled());
    }

    // The menu bar is off while a macro runs, and with it its items' shortcuts.
    void menuShortcutsAreOffWhileAMacroRuns() {
        writeMacros("MACRO A\r\nWAIT 01,01 never\r\n");
        Fixture f;
        f.connect();
        QAction* refresh = f.main.action("autoRefreshItem");
        refresh->setEnabled(true);
        // Counted instead of run: its own command opens a dialog.
        QObject::disconnect(refresh, &QAction::triggered, nullptr, nullptr);
        int started = 0;
        QObject::connect(refresh, &QAction::triggered, [&] { ++started; });
        f.main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.main));
        f.main.view()->setFocus();
        QTest::keyClick(f.main.view(), Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(started, 1);
        when([&] { return f.main.macros().MacroLevel == 1; },
             [&] {
                 QTest::keyClick(f.main.view(), Qt::Key_R, Qt::ControlModifier);
                 f.main.macros().cancelCurrentMacro();
             });
        f.main.macros().RunMacro("A");
        QCOMPARE(started, 1);
        QTest::keyClick(f.main.view(), Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(started, 2);
    }

    void selfCallingMacroStopsAtTheLevelLimit() {
        writeMacros("MACRO Loop\r\nCALL Loop\r\n");
        Fixture f;
        f.connect();
        f.main.macros().RunMacro("Loop");
        QCOMPARE(f.user.texts(ScriptedUser::Kind::Error),
                 QStringList{"Macro Loop was not run: macros nest at most 50 levels deep."});
        QCOMPARE(f.main.macros().MacroLevel, 0);
        QVERIFY(!f.button("cancelAllButton")->isVisible());
        QVERIFY(f.menusEnabled());
    }

    void invalidLineIsReported() {
        writeMacros("MACRO A\r\nGOTO 5,5\r\nGOTO 01,02\r\n");
        Fixture f;
        f.connect();
        f.main.macros().RunMacro("A");
        QCOMPARE(f.user.texts(ScriptedUser::Kind::Error), QStringList{"Invalid macro command:\rGOTO 5,5"});
        QVERIFY(f.sentAfterGreeting().isEmpty());
    }

    // EXIT closes the window as its own close does: no disconnect first, and no later line runs.
    void exitEndsTheProgram() {
        writeMacros("MACRO A\r\nEXIT\r\nGOTO 01,02\r\n");
        Fixture f;
        f.connect();
        f.main.macros().RunMacro("A");
        QVERIFY(!f.main.isVisible());
        QVERIFY(f.pump.quitting());
        QVERIFY(f.main.session().connection().isConnected());
        QVERIFY(f.fence());
        QVERIFY(f.sentAfterGreeting().isEmpty());
        QCOMPARE(f.main.macroMenu()->itemCount(), 0); // freed by the close
    }

    void connectToAHostAndToThePrompt() {
        writeMacros(
            "MACRO A\r\nCONNECT 127.0.0.1\r\nGOTO 01,02\r\nMACRO P\r\nCONNECT *prompt\r\nGOTO 01,03\r\n");
        Fixture f;
        f.connect();
        f.main.macros().RunMacro("A");
        QVERIFY(f.host.waitForClientCount(2));
        QVERIFY(f.host.waitForReceived(kGreeting.size() + kRight.size()));
        QCOMPARE(f.host.receivedByConnection().value(1), kGreeting + kRight);
        // *PROMPT asks; cancelled, it connects nothing and the macro goes on.
        bool asked = false;
        when([] { return qobject_cast<ConnectDialog*>(QApplication::activeModalWidget()) != nullptr; },
             [&] {
                 asked = true;
                 static_cast<ConnectDialog*>(QApplication::activeModalWidget())->cancelButton->click();
             });
        f.main.macros().RunMacro("P");
        QVERIFY(asked);
        QVERIFY(f.main.isVisible());
        QVERIFY(f.host.waitForReceived(kGreeting.size() + 2 * kRight.size()));
        QCOMPARE(f.host.receivedByConnection().value(1), kGreeting + kRight + kRight + kRight);
        QCOMPARE(f.host.clientCount(), 2);
    }

    // --- every place that starts a macro --------------------------------------------------------

    void commandLineMacroRunsAfterTheConnection() {
        writeMacros("MACRO Start\r\nGOTO 01,02\r\n");
        Fixture f("start");
        f.connect();
        QVERIFY(f.host.waitForReceived(kGreeting.size() + kRight.size()));
        QCOMPARE(f.host.received(), kGreeting + kRight);
    }

    void keyBoundToAMacro() {
        writeMacros("MACRO Keyed\r\nGOTO 01,02\r\n");
        Fixture f;
        f.connect();
        f.main.keyMap().setActionAt(0, 120, "@Keyed"); // F9
        f.main.view()->setFocus();
        QTest::keyClick(f.main.view(), Qt::Key_F9);
        QVERIFY(f.host.waitForReceived(kGreeting.size() + kRight.size()));
        QCOMPARE(f.sentAfterGreeting(), kRight);
    }

    // A key that starts a macro while another waits runs it one level deeper; the button keeps
    // the inner macro's name afterwards.
    void keyStartsAMacroDuringAWait() {
        writeMacros("MACRO A\r\nWAIT 01,01 Z\r\nGOTO 01,02\r\nMACRO Keyed\r\nGOTO 02,01\r\n");
        Fixture f;
        f.connect();
        f.main.keyMap().setActionAt(0, 120, "@Keyed");
        when([&] { return f.main.macros().MacroLevel == 1; },
             [&] {
                 QTest::keyClick(f.main.view(), Qt::Key_F9);
                 f.host.send("\x18Z");
             });
        f.main.macros().RunMacro("A");
        QVERIFY(f.host.waitForReceived(kGreeting.size() + kDown.size()));
        QVERIFY(f.fence());
        // Keyed went one row down from 0,0. Z then moved the cursor to row 1, column 2, which is
        // where A's GOTO wants it: nothing more goes out.
        QCOMPARE(f.sentAfterGreeting(), kDown);
        QCOMPARE(f.button("cancelMacroButton")->text(), QString("Cancel Keyed"));
    }

    // An auto-refresh tick during a wait runs its macro one level deeper; the waiting macro then
    // goes on.
    void refreshTickRunsAMacroDuringAWait() {
        writeMacros("MACRO A\r\nWAIT 01,01 Z\r\nGOTO 01,03\r\nMACRO Tick\r\nGOTO 02,01\r\n");
        Fixture f;
        f.connect();
        QVERIFY(f.main.autoRefresh().start(refresh_settings::text(1, "@Tick")));
        when([&] { return f.main.macros().MacroLevel == 1; },
             [&] {
                 // Interval 1: the first tick is the refresh.
                 f.main.autoRefresh().tick();
                 f.host.send("\x18Z");
             });
        f.main.macros().RunMacro("A");
        f.main.autoRefresh().stop();
        QVERIFY(f.host.waitForReceived(kGreeting.size() + kDown.size() + kRight.size()));
        QCOMPARE(f.sentAfterGreeting(), kDown + kRight);
        QCOMPARE(f.main.macros().MacroLevel, 0);
    }

    // The Macro menu is a menu of the bar like the others: Left and Right go on to its neighbours.
    void macroMenuKeysReachTheMenuBar() {
        writeMacros(QByteArray("MACRO One\r\n"));
        Fixture f;
        f.main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.main));
        QMenuBar* bar = f.main.menuBar();
        QMenu* macro = f.main.macroMenu()->menu();
        auto press = [](Qt::Key key) {
            QWidget* w = QApplication::focusWidget();
            QVERIFY(w);
            QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
        };
        bar->setActiveAction(macro->menuAction());
        QVERIFY(QTest::qWaitFor([&] { return f.main.macroMenu()->button(0)->hasFocus(); }));
        press(Qt::Key_Left);
        QVERIFY(QTest::qWaitFor(
            [&] { return bar->activeAction() && bar->activeAction()->text() == "&Auto Refresh"; }));
        bar->setActiveAction(macro->menuAction());
        QVERIFY(QTest::qWaitFor([&] { return f.main.macroMenu()->button(0)->hasFocus(); }));
        press(Qt::Key_Right);
        QVERIFY(
            QTest::qWaitFor([&] { return bar->activeAction() && bar->activeAction()->text() == "&Help"; }));
    }

    // The mapping and refresh dialogs offer the Macro menu's names.
    void dialogsOfferTheMacroNames() {
        writeMacros("MACRO One\r\nMACRO &Two, described\r\n");
        Fixture f;
        const QList<QByteArray> names{"One", "&Two"};
        QCOMPARE(f.main.macroMenu()->macroNames(), names);
        QCOMPARE(f.main.keyMapDialog()->macroNames(), names);
        QCOMPARE(f.main.refreshDialog()->macroNames(), names);
    }

    void macroMenuRunsItsItemsAndReloads() {
        writeMacros("MACRO First\r\nGOTO 01,02\r\nMACRO Second, the other one\r\nGOTO 01,03\r\n");
        Fixture f;
        f.connect();
        MacroMenu* menu = f.main.macroMenu();
        QCOMPARE(menu->macroNames(), (QList<QByteArray>{"First", "Second"}));
        QVERIFY(f.main.action("ReloadMacros"));
        menu->items()[2]->trigger();
        QVERIFY(f.host.waitForReceived(kGreeting.size() + 2 * kRight.size()));
        QCOMPARE(f.sentAfterGreeting(), kRight + kRight);
        writeMacros("MACRO Third\r\n");
        f.main.action("ReloadMacros")->trigger();
        QCOMPARE(menu->macroNames(), QList<QByteArray>{"Third"});
        QVERIFY(menu->isVisible());
        // A run that finds no file hides the menu; a reload shows it again.
        QFile::remove("corvane.mac");
        f.main.macros().RunMacro("Third");
        QVERIFY(!menu->isVisible());
        menu->reloadFromMacroFile();
        QVERIFY(menu->isVisible());
        QCOMPARE(menu->itemCount(), 1);
    }
};

QTEST_MAIN(MacroTest)
#include "macro_test.moc"
