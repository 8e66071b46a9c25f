// The real main window on the offscreen platform against a loopback test host, with a scripted
// user answering every box.
#include "app/tmain.h"
#include "common/bytes.h"
#include "common/qt_event_pump.h"
#include "keyboard/keypad.h"
#include "settings/about_dialog.h"
#include "settings/connect_dialog.h"
#include "settings/help_window.h"
#include "settings/screen_options_dialog.h"
#include "tests/support/scripted_user.h"
#include "tests/support/test_host.h"
#include "window/cell_style.h"
#include "window/terminal_view.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

namespace {

// Eight bytes: X, cursor left, a blank, cursor left. The literal 8 in the waits below is this
// length, so a changed greeting means changing those sums too.
const QByteArray kGreeting("X\x1b[D \x1b[D", 8);
// How the caption starts for a connected host. The two blanks at the end belong to it: the tests
// append the status text directly, as in kPrefix + "01/03     0 3     ".
const QByteArray kPrefix("corvane  Ver 3.4.0    127.0.0.1  ");

using Pump = QtEventPump;

// Runs `step` once the application's modal widget of type T is up.
template <typename T> void whenModal(std::function<void(T*)> step) {
    // Call this before the action that opens the dialog: a modal dialog holds its caller in a
    // nested event loop, and this timer fires inside that loop.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        // The cast gives null while no modal widget is up and also while one of another type is,
        // so polling simply goes on in both cases.
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before the step runs, so that a step which turns the event loop is not
            // entered a second time. deleteLater leaves the timer, and with it the lambda that
            // holds the step, alive until the step has returned.
            timer->stop();
            timer->deleteLater();
            step(w);
        }
    });
    timer->start();
}

// The cells that the window shows in the cursor's colours, "row,col" each, read from what was
// really flushed to the window (the platform's backing store), not from a fresh rendering.
QStringList drawnCursorCells(Tmain& main) {
    const QImage shown = main.screen()->grabWindow(main.winId()).toImage();
    TerminalView* view = main.view();
    // cellRect counts from the view's corner but the picture is of the whole window, so the view's
    // place inside the window has to be added.
    const QPoint origin = view->mapTo(&main, QPoint(0, 0));
    // The background that cellStyle gives a cursor cell in the current scheme is the colour
    // searched for below.
    const Rgb cursor = cellStyle(0, false, true, view->scheme()).background;
    QStringList cells;
    for (int row = 0; row < ScreenBuffer::Rows; ++row)
        for (int col = 0; col < ScreenBuffer::Cols; ++col) {
            // One pixel stands for the whole cell, taken one in from its top left corner. The cell
            // counts when that pixel has exactly the cursor's background.
            const QColor c = shown.pixelColor(origin + view->cellRect(col, row).topLeft() + QPoint(1, 1));
            if (c == QColor(cursor.r, cursor.g, cursor.b))
                cells << QString("%1,%2").arg(row).arg(col);
        }
    // Cells come row by row. Comparing with a one-element list therefore also proves that no
    // second cell still wears the cursor's colours.
    return cells;
}

} // namespace

// A test builds its own Fixture, so windows, hosts and scripted answers are not carried over from
// one to the next. What the tests do share is the temporary folder they run in.
class TmainTest : public QObject {
    Q_OBJECT

    struct Fixture {
        // With `connected`, the command line names the test host and its port.
        explicit Fixture(QStringList args, bool connected = false)
            : main(connected ? QStringList{"127.0.0.1", "*NONE", QString::number(host.port())} : args, user,
                   pump) {
            // Connected once the window is built, so titles set by its constructor are not
            // recorded. Tests that compare the list clear it after show() to drop those of the
            // start as well.
            QObject::connect(&main, &QWidget::windowTitleChanged, [this](const QString& t) { titles << t; });
        }
        // An empty command line: the test host listens, but nothing tells the window about it.
        Fixture() : Fixture(QStringList{}) {}
        // Runs while all members are still alive; they are destroyed after this body, main first.
        ~Fixture() { main.session().connection.close(); }

        void show() {
            main.show();
            QVERIFY(QTest::qWaitForWindowExposed(&main));
        }
        QStringList errors() const { return user.texts(ScriptedUser::Kind::Error); }
        // Empty as long as no more than the greeting has arrived, so wait for the expected byte
        // count before comparing.
        QByteArray sentAfterGreeting() const { return host.received().mid(kGreeting.size()); }

        // The order of these members matters. The window takes its port from host and is handed
        // user and pump, so they must exist before it. titles also comes before main, because the
        // title handler writes to it for as long as the window lives.
        TestHost host;
        ScriptedUser user;
        Pump pump;
        QStringList titles;
        Tmain main;
    };

    QTemporaryDir dir_;

private slots:
    // Qt Test runs this once before the first test function, so the relative file names used later
    // resolve inside dir_.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir::setCurrent(dir_.path())); // the host list is written to the current folder
    }

    void startsWithoutConnection() {
        Fixture f;
        f.show();
        // There is no event to wait for when nothing should happen; the pause gives an unwanted
        // connection time to show up before the checks.
        QTest::qWait(50);
        QCOMPARE(f.main.windowTitle(), QString("Corvane"));
        QCOMPARE(f.main.windowIconText(), QString("Corvane"));
        QCOMPARE(f.main.keypad()->windowTitle(), QString("KeyPad"));
        QVERIFY(!f.main.session().connection.isConnected());
        QCOMPARE(f.host.clientCount(), 0);
        QVERIFY(f.errors().isEmpty());
    }

    void connectsToTheGivenPortAtStartUp() {
        Fixture f({}, true);
        TestHost& host = f.host;
        f.show();
        QVERIFY(host.waitForReceived(8));
        QCOMPARE(bytes::hex(host.received()), bytes::hex(kGreeting));
        QCOMPARE(f.main.windowTitle(), QString(kPrefix));
        QCOMPARE(f.main.windowIconText(), QString("127.0.0.1"));
        QCOMPARE(f.main.keypad()->windowTitle(), QString("Keypad 127.0.0.1"));
        // The literal is split because a hex escape takes all the hex digits that follow: "\x18AB"
        // would be read as one escape instead of CAN, A, B. Two characters from column 1 leave the
        // cursor in column 3, hence 01/03.
        host.send("\x18"
                  "AB");
        QVERIFY(QTest::qWaitFor([&] { return f.main.windowTitle().endsWith("01/03     0 3     "); }));
        QCOMPARE(f.main.windowTitle(), QString(kPrefix + "01/03     0 3     "));
    }

    void invalidPortIsReportedAndNothingConnects_data() {
        // 70000 lies above 65535, the highest port. 23x begins with a usable number, so it catches
        // a conversion that stops at the first character that is no digit.
        QTest::addColumn<QString>("port");
        QTest::newRow("letters") << "abc";
        QTest::newRow("out of range") << "70000";
        QTest::newRow("negative") << "-1";
        QTest::newRow("trailing junk") << "23x";
    }
    void invalidPortIsReportedAndNothingConnects() {
        QFETCH(QString, port);
        Fixture f({"127.0.0.1", "*none", port});
        TestHost& host = f.host;
        f.show();
        QVERIFY(QTest::qWaitFor([&] { return !f.errors().isEmpty(); }, 2000));
        QVERIFY2(f.errors().first().startsWith("Invalid port number: " + port),
                 qPrintable(f.errors().first()));
        // Time for a connection made in spite of the message to reach the host, without which a
        // count of 0 would prove little.
        QTest::qWait(100);
        QCOMPARE(host.clientCount(), 0);
        QCOMPARE(f.main.windowTitle(), QString("Corvane"));
    }

    void reactivationResetsThePortAndGuardsTheMouse() {
        Fixture f({}, true);
        TestHost& host = f.host;
        f.show();
        QVERIFY(host.waitForClient());
        QCOMPARE(f.main.session().PortNumber, int(host.port()));
        QVERIFY(!f.main.ActivationGuard); // the first activation sets no guard
        // Called directly, as a second activation of the window, so the test does not depend on
        // the platform moving the focus.
        f.main.formactivate();
        QCOMPARE(f.main.session().PortNumber, 0);
        QVERIFY(f.main.ActivationGuard);
        // A right-click while the guard is set is ignored.
        QTest::mouseClick(f.main.view(), Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
        QVERIFY(!f.main.keypad()->isVisible());
        // The guard clears itself once the event loop runs, so the click above has to come before
        // this wait.
        QVERIFY(QTest::qWaitFor([&] { return !f.main.ActivationGuard; }, 2000));
    }

    void disconnectAsksFirst() {
        Fixture f({}, true);
        TestHost& host = f.host;
        f.show();
        QVERIFY(host.waitForClient());
        // The answer is laid down first because the box is asked and answered inside trigger(),
        // before it returns.
        f.user.answerConfirm(false);
        f.main.action("Disconnect2")->trigger();
        QCOMPARE(f.user.texts(ScriptedUser::Kind::Confirm), QStringList{"Disconnect?"});
        QVERIFY(f.main.session().connection.isConnected());
        f.user.answerConfirm(true);
        f.main.action("Disconnect2")->trigger();
        QVERIFY(!f.main.session().connection.isConnected());
        // The host's name stays in the title after the disconnect, while the status part is back
        // at row 1, column 1.
        QCOMPARE(f.main.windowTitle(), QString(kPrefix + "01/01     0 0     "));
        QVERIFY(host.waitForClientClosed());
    }

    void disconnectBeforeAnyConnectionShowsNoPrefix() {
        Fixture f;
        f.show();
        f.user.answerConfirm(true);
        f.main.action("Disconnect2")->trigger();
        // Unlike in disconnectAsksFirst no host was ever connected here, so the status part is the
        // whole title.
        QCOMPARE(f.main.windowTitle(), QString("01/01     0 0     "));
    }

    void fileConnectAsksForTheHostAndRemembersIt() {
        Fixture f({}, true);
        TestHost& host = f.host;
        f.show();
        QVERIFY(host.waitForClient());
        f.main.formactivate(); // a later connection goes to the default port unless told: keep ours
        whenModal<TConnectForm>([](TConnectForm* d) {
            d->ComboBox1->setEditText("127.0.0.1");
            d->Button1->click();
        });
        // The dialog's connection goes to port 23 (the command-line port is gone after a
        // re-activation), where nothing listens here.
        f.main.action("Disconnect1")->trigger();
        // Port 23 normally has no listener here (then the attempt is reported); either way the
        // attempt went to 23 and the dialog's host.
        QVERIFY(QTest::qWaitFor(
            [&] { return !f.errors().isEmpty() || f.main.session().connection.isConnected(); }, 6000));
        if (!f.errors().isEmpty())
            QCOMPARE(f.errors().last(), QString("Unable to connect to 127.0.0.1"));
        // The activation above had set the port to 0; the connection from the dialog turned that
        // into the default.
        QCOMPARE(f.main.session().PortNumber, 23);
        QCOMPARE(f.main.session().HostName, QByteArray("127.0.0.1"));
        // The host is remembered whether or not the attempt succeeded. The exact match also relies
        // on earlier tests not having entered another host in the dialog, as they share this
        // folder.
        QFile list("CORVANE.HST");
        QVERIFY(list.open(QIODevice::ReadOnly));
        QCOMPARE(list.readAll(), QByteArray("127.0.0.1\r\n"));
        // The title gap is gone for good.
        QVERIFY(f.main.session().title.TitleGap.isEmpty());
    }

    void startWithOnlyApostrophesAsksAndCancelEnds() {
        // The dialog comes up from the window's start, so its answer is prepared before
        // main.show(). The fixture's show() would wait for an exposed window, and this one hides
        // again as soon as the dialog is cancelled.
        Fixture f({"''"});
        whenModal<TConnectForm>([](TConnectForm* d) { d->Button2->click(); });
        f.main.show();
        QVERIFY(QTest::qWaitFor([&] { return !f.main.isVisible(); }, 3000));
        QVERIFY(!f.main.session().connection.isConnected());
    }

    void exitDisconnectsAndCloses() {
        Fixture f({}, true);
        TestHost& host = f.host;
        f.show();
        QVERIFY(host.waitForClient());
        f.main.action("close1")->trigger();
        QVERIFY(!f.main.isVisible());
        QVERIFY(!f.main.session().connection.isConnected());
        QVERIFY(host.waitForClientClosed());
        // Exit asks nothing, unlike Disconnect2: a confirm box would be among the messages.
        QVERIFY(f.user.messages().isEmpty());
    }

    // The host closes, the box is answered and File > Connect follows at once, after a screen whose
    // cell 0,0 held a blank: the cursor that the loss put at 0,0 goes when the reconnect hides it.
    void oldCursorCellIsRepaintedOnReconnect() {
        Fixture f({}, true);
        TestHost& host = f.host;
        f.show();
        QVERIFY(host.waitForReceived(8));
        // After the CAN the screen is cleared and the cursor goes to row 6, column 11, which is
        // 5,10 counted from 0. "Hi" fills columns 10 and 11 and leaves the cursor at 5,12.
        host.send("\x18\x1b[2J\x1b[6;11HHi");
        QVERIFY(QTest::qWaitFor([&] { return f.main.session().screen.CursorCol == 12; }));
        // Retried because the screen's state changes first and the window is painted later.
        QTRY_COMPARE(drawnCursorCells(f.main), QStringList{"5,12"});

        QVERIFY(host.closeOrderly());
        QVERIFY(QTest::qWaitFor([&] { return !f.errors().isEmpty(); }));
        QTRY_COMPARE(drawnCursorCells(f.main), QStringList{"0,0"});

        whenModal<TConnectForm>([](TConnectForm* d) {
            d->ComboBox1->setEditText("127.0.0.1");
            d->Button1->click();
        });
        f.main.action("Disconnect1")->trigger();
        // The first error is the lost connection, so a second one means that the reconnect failed.
        // Either outcome ends the wait.
        QVERIFY(QTest::qWaitFor(
            [&] { return f.errors().size() == 2 || f.main.session().connection.isConnected(); }, 6000));
        const ScreenBuffer& screen = f.main.session().screen;
        // A negative ShownCursorCol means that no cursor is shown, and then no cell may have its
        // colours. The expectation is read from the screen because the two outcomes above can
        // leave the cursor in different states.
        const QStringList expected =
            screen.ShownCursorCol < 0
                ? QStringList{}
                : QStringList{QString("%1,%2").arg(screen.ShownCursorRow).arg(screen.ShownCursorCol)};
        QTRY_COMPARE(drawnCursorCells(f.main), expected);
    }

    void redrawCommandSendsOnlyLineFeed() {
        Fixture f({}, true);
        TestHost& host = f.host;
        f.show();
        QVERIFY(host.waitForReceived(8));
        host.send("\x18"
                  "X");
        QVERIFY(QTest::qWaitFor([&] { return f.main.session().screen.text(0, 0) == "X"; }));
        f.main.action("Redrawscreen1")->trigger();
        QVERIFY(host.waitForReceived(9));
        // The ninth byte has come; the pause lets anything sent after it arrive too, so the
        // comparison can prove that the line feed went out alone.
        QTest::qWait(50);
        QCOMPARE(bytes::hex(f.sentAfterGreeting()), QByteArray("0A"));
        QCOMPARE(f.main.session().screen.text(0, 0), QByteArray("X"));
    }

    void redrawShowsRedrawingThenTheStatusLine() {
        Fixture f;
        f.show();
        f.titles.clear();
        f.main.RedrawScreen();
        // Compared without waiting: both titles are set, in this order, before RedrawScreen()
        // returns.
        QCOMPARE(f.titles, (QStringList{"Redrawing", "01/01     0 0     "}));
    }

    void screenOptionsFlows() {
        Fixture f;
        f.show();
        f.titles.clear();
        // Cancel changes nothing and repaints nothing.
        whenModal<Tdspopt>([](Tdspopt* d) { d->DspCancel->click(); });
        f.main.action("Screen1")->trigger();
        QCOMPARE(f.main.view()->screenType(), QByteArray("S1"));
        // An empty title list is the sign that no redraw took place, since a redraw announces
        // itself with "Redrawing".
        QVERIFY(f.titles.isEmpty());
        // Okay with the windows screen switches and redraws.
        whenModal<Tdspopt>([](Tdspopt* d) {
            d->windowsItem->click();
            d->DspOkay->click();
        });
        f.main.action("Screen1")->trigger();
        QCOMPARE(f.main.view()->screenType(), QByteArray("S2"));
        // value(0) gives an empty string for an empty list, so a missing redraw fails the
        // comparison instead of stopping the program.
        QCOMPARE(f.titles.value(0), QString("Redrawing"));
        // Okay again with the same choice does not redraw.
        f.titles.clear();
        whenModal<Tdspopt>([](Tdspopt* d) { d->DspOkay->click(); });
        f.main.action("Screen1")->trigger();
        QCOMPARE(f.main.view()->screenType(), QByteArray("S2"));
        QVERIFY(f.titles.isEmpty());
    }

    // Of a chosen font only the face and the size are taken; cancelling changes nothing.
    void fontChoiceTakesFaceAndSize() {
        Fixture f;
        f.show();
        f.titles.clear();
        whenModal<QFontDialog>([](QFontDialog* d) { d->reject(); });
        f.main.action("Font1")->trigger();
        QCOMPARE(f.main.view()->fontFace(), QByteArray("Lucida Console"));
        QVERIFY(f.titles.isEmpty());
        whenModal<QFontDialog>([](QFontDialog* d) {
            // Bold and italic are set on purpose: without them the two checks on drawingFont()
            // would pass even if the whole font were taken over.
            QFont chosen("DejaVu Sans Mono", 20);
            chosen.setBold(true);
            chosen.setItalic(true);
            d->setCurrentFont(chosen);
            d->accept();
        });
        f.main.action("Font1")->trigger();
        QCOMPARE(f.main.view()->fontFace(), QByteArray("DejaVu Sans Mono"));
        QCOMPARE(f.main.view()->fontPointSize(), 20);
        QVERIFY(!f.main.view()->drawingFont().bold());
        QVERIFY(!f.main.view()->drawingFont().italic());
        QCOMPARE(f.titles.value(0), QString("Redrawing"));
    }

    void changeTitleSetsOnlyTheIconText() {
        Fixture f;
        f.show();
        f.user.answerInput(QString("Payroll"));
        f.main.action("ChangeLabel")->trigger();
        const ScriptedUser::Message& box = f.user.messages().last();
        QCOMPARE(box.caption, QString("corvane"));
        QCOMPARE(box.text, QString("Application title"));
        // The box offers the current icon text as its starting value.
        QCOMPARE(box.value, QString("Corvane"));
        QCOMPARE(f.main.windowIconText(), QString("Payroll"));
        QCOMPARE(f.main.windowTitle(), QString("Corvane"));
        // No value stands for a cancelled box, which must leave the earlier "Payroll" in place.
        f.user.answerInput(std::nullopt);
        f.main.action("ChangeLabel")->trigger();
        QCOMPARE(f.main.windowIconText(), QString("Payroll"));
    }

    void helpAndAbout() {
        Fixture f;
        f.show();
        f.main.action("Helptopics1")->trigger();
        // Help is not modal: trigger() returns with the window still open. The about box is modal,
        // so its closing has to be arranged beforehand.
        QVERIFY(f.main.help()->isVisible());
        whenModal<TLicForm>([](TLicForm* d) { d->close(); });
        f.main.action("AboutCorvane")->trigger();
        QVERIFY(!f.main.about()->isVisible());
    }

    void menuIsComplete() {
        Fixture f;
        const QStringList expected = {
            "Disconnect1",   "Disconnect2",   "Save1",          "Restoreconfiguration1",
            "ChangeLabel",   "close1",        "Selectall1",     "CopyasText",
            "Pasti1",        "Redrawscreen1", "CaptureScreen1", "ClearScreenFile1",
            "Keyboard1",     "Screen1",       "Font1",          "HotSpots1",
            "Startrefresh1", "AboutCorvane",  "Helptopics1"};
        // This proves that the listed names exist; an action added to the menu is not noticed
        // until it is listed here.
        for (const QString& name : expected)
            QVERIFY2(f.main.action(name), qPrintable(name));
        // The blank at the end is part of the menu text.
        QCOMPARE(f.main.action("CopyasText")->text(), QString("&Copy "));
        QCOMPARE(f.main.action("CopyasText")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
        QCOMPARE(f.main.action("Startrefresh1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    }

    void rightClickOpensTheKeypadWhichSends() {
        Fixture f({}, true);
        TestHost& host = f.host;
        f.show();
        QVERIFY(host.waitForReceived(8));
        // With a modifier the press is a selection, not the keypad.
        QTest::mouseClick(f.main.view(), Qt::RightButton, Qt::ShiftModifier, QPoint(120, 80));
        QVERIFY(!f.main.keypad()->isVisible());
        QTest::mouseClick(f.main.view(), Qt::RightButton, Qt::NoModifier, QPoint(120, 80));
        QVERIFY(f.main.keypad()->isVisible());
        // The keypad's corner lands on the clicked point, converted from the view's coordinates to
        // the desktop's.
        QCOMPARE(f.main.keypad()->pos(), f.main.view()->mapToGlobal(QPoint(120, 80)));
        f.main.keypad()->button(3)->click(); // F3
        QVERIFY(host.waitForReceived(8 + 7));
        // ESC 3 for the key, then cursor up and cursor down, the same six bytes that follow the CR
        // of Enter in typedKeysReachTheHost.
        QCOMPARE(bytes::hex(f.sentAfterGreeting()), QByteArray("1B 33 1B 5B 41 1B 5B 42"));
        QVERIFY(!f.main.keypad()->isVisible());
        // The keypad leaves the title without the attention mark.
        QVERIFY(!f.main.windowTitle().endsWith(" II "));
    }

    void typedKeysReachTheHost() {
        Fixture f({}, true);
        TestHost& host = f.host;
        f.show();
        QVERIFY(host.waitForReceived(8));
        // Focus is set explicitly so that the hasFocus() check after Tab can tell whether Tab
        // moved it to another widget.
        f.main.view()->setFocus();
        QTest::keyClick(f.main.view(), Qt::Key_A);
        QTest::keyClick(f.main.view(), Qt::Key_Return);
        // Beyond the greeting, one byte for the letter and seven for Enter: CR, then cursor up and
        // cursor down of three bytes each.
        QVERIFY(host.waitForReceived(8 + 1 + 7));
        QCOMPARE(bytes::hex(f.sentAfterGreeting()), QByteArray("61 0D 1B 5B 41 1B 5B 42"));
        QVERIFY(f.main.windowTitle().endsWith(" II "));
        // Tab stays in the grid and goes to the host at its release.
        QTest::keyClick(f.main.view(), Qt::Key_Tab);
        QVERIFY(host.waitForReceived(8 + 9));
        QCOMPARE(f.sentAfterGreeting().right(1), QByteArray("\t"));
        QVERIFY(f.main.view()->hasFocus());
        // Ctrl+C belongs to the (disabled) menu item: nothing goes out.
        QTest::keyClick(f.main.view(), Qt::Key_C, Qt::ControlModifier);
        QTest::qWait(100);
        // Still 1 + 7 + 1 bytes for the letter, Enter and Tab; the pause before gives a wrongly
        // sent Ctrl+C time to arrive.
        QCOMPARE(f.sentAfterGreeting().size(), 9);
    }
};

// The widgets need a QApplication, which this macro creates; the guiless one used for the session
// tests would not do.
QTEST_MAIN(TmainTest)
#include "tmain_test.moc"
