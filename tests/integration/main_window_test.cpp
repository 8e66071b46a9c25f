// The real main window on the offscreen platform against a loopback test host, with a scripted
// user answering every box.
#include "app/main_window.h"
#include "common/bytes.h"
#include "common/qt_event_pump.h"
#include "keyboard/ui/keypad.h"
#include "refresh/ui/refresh_dialog.h"
#include "settings/ui/about_dialog.h"
#include "settings/ui/connect_dialog.h"
#include "settings/ui/help_window.h"
#include "settings/ui/screen_options_dialog.h"
#include "tests/support/fences.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/scripted_user.h"
#include "tests/support/test_host.h"
#include "tests/support/when_modal.h"
#include "window/cell_style.h"
#include "window/selection.h"
#include "window/ui/terminal_view.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QWheelEvent>

namespace {

const QByteArray kPrefix("corvane  Ver 3.4.0    127.0.0.1  ");

// The middle of a cell of the view, in view pixels.
QPoint cellCenter(const TerminalView* view, int col, int row) {
    return QPoint(col * view->cellWidth() + view->cellWidth() / 2,
                  row * view->cellHeight() + view->cellHeight() / 2);
}

int markedCells(const ScreenBuffer& screen) {
    int n = 0;
    for (int r = 0; r < ScreenBuffer::Rows; ++r)
        for (int c = 0; c < ScreenBuffer::Cols; ++c)
            n += screen.selected(c, r) ? 1 : 0;
    return n;
}

// The cells that the window shows in the cursor's colours, "row,col" each, read from what was
// really flushed to the window (the platform's backing store), not from a fresh rendering.
QStringList drawnCursorCells(MainWindow& main) {
    const QImage shown = main.screen()->grabWindow(main.winId()).toImage();
    TerminalView* view = main.view();
    const QPoint origin = view->mapTo(&main, QPoint(0, 0));
    const Rgb cursor = cellStyle(0, false, true, view->scheme()).background;
    QStringList cells;
    for (int row = 0; row < ScreenBuffer::Rows; ++row)
        for (int col = 0; col < ScreenBuffer::Cols; ++col) {
            const QColor c = shown.pixelColor(origin + view->cellRect(col, row).topLeft() + QPoint(1, 1));
            if (c == QColor(cursor.r, cursor.g, cursor.b))
                cells << QString("%1,%2").arg(row).arg(col);
        }
    return cells;
}

// Runs `seen` for every event of one type that reaches a widget.
class EventWatch : public QObject {
public:
    EventWatch(QWidget* widget, QEvent::Type type, std::function<void()> seen)
        : type_(type), seen_(std::move(seen)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_)
            seen_();
        return false;
    }

private:
    QEvent::Type type_;
    std::function<void()> seen_;
};

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

    struct Fixture : MainWindowFixture {
        // With `connected`, the command line names the test host and its port.
        explicit Fixture(QStringList args, bool connected = false)
            : MainWindowFixture(connected ? CommandLine::testHost() : CommandLine(args)) {
            // With a context of its own: the fixture's members go before the window, and the
            // connection with them.
            QObject::connect(&main, &QWidget::windowTitleChanged, &titlesSeen,
                             [this](const QString& t) { titles << t; });
        }
        Fixture() : Fixture(QStringList{}) {}

        QStringList errors() const { return user.texts(ScriptedUser::Kind::Error); }

        QStringList titles;
        QObject titlesSeen;
    };

    CurrentTemporaryFolder folder_;

private slots:
    void initTestCase() {
        QVERIFY(folder_.enter()); // the host list is written to the current folder
    }

    void startsWithoutConnection() {
        Fixture f;
        f.show();
        // The first activation (a queued call) has run, and connected nothing.
        QVERIFY(fence::eventLoop());
        QCOMPARE(f.main.windowTitle(), QString("Corvane"));
        QCOMPARE(f.main.windowIconText(), QString("Corvane"));
        QCOMPARE(f.main.keypad()->windowTitle(), QString("keypad"));
        QVERIFY(!f.main.session().connection().isConnected());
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
        host.send("\x18"
                  "AB");
        QVERIFY(QTest::qWaitFor([&] { return f.main.windowTitle().endsWith("01/03     0 3     "); }));
        QCOMPARE(f.main.windowTitle(), QString(kPrefix + "01/03     0 3     "));
    }

    // The first frame of a start-up connection waits a moment for the host's screen: a host that
    // answers at once is the first thing painted, with no empty frame before it; a silent host
    // gets the empty frame once the wait is over; a window that connects nowhere paints at once.
    void firstFrameWaitsBrieflyForTheHostsScreen_data() {
        QTest::addColumn<bool>("connects");
        QTest::addColumn<bool>("hostAnswers");
        QTest::newRow("host answers at once") << true << true;
        QTest::newRow("host silent") << true << false;
        QTest::newRow("no host") << false << false;
    }
    void firstFrameWaitsBrieflyForTheHostsScreen() {
        QFETCH(bool, connects);
        QFETCH(bool, hostAnswers);
        Fixture f({}, connects);
        if (hostAnswers)
            f.host.sendOnAccept("\x18"
                                "AB",
                                kGreeting.size());
        // For each paint of the view: when, and whether the host's screen was there to paint.
        struct Paint {
            qint64 atMs;
            bool hostScreen;
        };
        QList<Paint> paints;
        QElapsedTimer shown;
        const ScreenBuffer& screen = f.main.session().screen();
        EventWatch watch(f.main.view(), QEvent::Paint, [&] {
            paints.push_back({shown.elapsed(), screen.cell(0, 0).ch == 'A'});
        });
        shown.start();
        f.main.show();
        // Held from the first showing on, before anything could paint.
        QCOMPARE(f.main.updatesEnabled(), !connects);
        QVERIFY(QTest::qWaitForWindowExposed(&f.main));
        QVERIFY(QTest::qWaitFor([&] { return !paints.isEmpty(); }, 2000));
        if (hostAnswers)
            QVERIFY(paints.first().hostScreen);
        else if (connects)
            QVERIFY2(paints.first().atMs >= FirstPaintHold::LimitMs - 1,
                     qPrintable(QString::number(paints.first().atMs)));
        QVERIFY(f.main.updatesEnabled());
    }

    void invalidPortIsReportedAndNothingConnects_data() {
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
        // The error box is the end of the start-up connection attempt: no connect was tried.
        QCOMPARE(host.clientCount(), 0);
        QCOMPARE(f.main.windowTitle(), QString("Corvane"));
    }

    void reactivationResetsThePortAndGuardsTheMouse() {
        Fixture f({}, true);
        TestHost& host = f.host;
        f.show();
        QVERIFY(host.waitForClient());
        QCOMPARE(f.main.connectionPort(), int(host.port()));
        QVERIFY(!f.main.mouseRouting().activationGuarded()); // the first activation sets no guard
        f.main.windowActivated();
        QCOMPARE(f.main.connectionPort(), 0);
        QVERIFY(f.main.mouseRouting().activationGuarded());
        // A right-click while the guard is set is ignored (its length is the mouse routing's rule,
        // tested on the fake clock).
        QTest::mouseClick(f.main.view(), Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
        QVERIFY(!f.main.keypad()->isVisible());
    }

    void disconnectAsksFirst() {
        Fixture f({}, true);
        TestHost& host = f.host;
        f.show();
        QVERIFY(host.waitForClient());
        f.user.answerConfirm(false);
        f.main.action("disconnectItem")->trigger();
        QCOMPARE(f.user.texts(ScriptedUser::Kind::Confirm), QStringList{"Disconnect?"});
        QVERIFY(f.main.session().connection().isConnected());
        f.user.answerConfirm(true);
        f.main.action("disconnectItem")->trigger();
        QVERIFY(!f.main.session().connection().isConnected());
        // The caption says that nothing is connected, not the cursor of a screen that is gone.
        QCOMPARE(f.main.windowTitle(), QString(kPrefix + "(not Connected)"));
        QVERIFY(host.waitForClientClosed());
    }

    void disconnectBeforeAnyConnectionShowsNoPrefix() {
        Fixture f;
        f.show();
        f.user.answerConfirm(true);
        f.main.action("disconnectItem")->trigger();
        QCOMPARE(f.main.windowTitle(), QString("(not Connected)"));
    }

    void fileConnectAsksForTheHostAndRemembersIt() {
        Fixture f({}, true);
        TestHost& host = f.host;
        f.show();
        QVERIFY(host.waitForClient());
        f.main.windowActivated(); // a later connection goes to the default port unless told: keep ours
        whenModal<ConnectDialog>([](ConnectDialog* d) {
            d->hostField->setEditText("127.0.0.1");
            d->connectButton->click();
        });
        // The dialog's connection goes to port 23 (the command-line port is gone after a
        // re-activation), where nothing listens here.
        f.main.action("connectItem")->trigger();
        // Port 23 normally has no listener here (then the attempt is reported); either way the
        // attempt went to 23 and the dialog's host.
        QVERIFY(QTest::qWaitFor(
            [&] { return !f.errors().isEmpty() || f.main.session().connection().isConnected(); }, 6000));
        if (!f.errors().isEmpty())
            QCOMPARE(f.errors().last(),
                     QString("Unable to connect to 127.0.0.1\nThe host refused the connection (port 23)."));
        QCOMPARE(f.main.session().connectedPort(), 23);
        QCOMPARE(f.main.session().hostName(), QByteArray("127.0.0.1"));
        QFile list("CORVANE.HST");
        QVERIFY(list.open(QIODevice::ReadOnly));
        QCOMPARE(list.readAll(), QByteArray("127.0.0.1\r\n"));
        // The title gap is gone for good.
        QVERIFY(f.main.session().title().TitleGap.isEmpty());
    }

    // File > Connect, and Cancel in the dialog: the session goes on as it was, and the window stays.
    void fileConnectCancelledChangesNothing() {
        Fixture f({}, true);
        f.show();
        QVERIFY(f.host.waitForReceived(8));
        f.host.send("\x18Keep");
        QVERIFY(QTest::qWaitFor([&] { return f.main.session().screen().text(3, 0) == "p"; }));
        bool asked = false;
        whenModal<ConnectDialog>([&asked](ConnectDialog* d) {
            asked = true;
            d->cancelButton->click();
        });
        f.main.action("connectItem")->trigger();
        QVERIFY(asked);
        QVERIFY(f.main.session().connection().isConnected());
        QCOMPARE(f.main.session().screen().text(0, 0), QByteArray("K"));
        QVERIFY(f.main.session().title().TitleGap.isEmpty());
        QVERIFY(f.main.isVisible());
        QCOMPARE(f.host.clientCount(), 1);
    }

    void startWithOnlyApostrophesAsksAndCancelEnds() {
        Fixture f({"''"});
        whenModal<ConnectDialog>([](ConnectDialog* d) { d->cancelButton->click(); });
        f.main.show();
        QVERIFY(QTest::qWaitFor([&] { return !f.main.isVisible(); }, 3000));
        QVERIFY(!f.main.session().connection().isConnected());
    }

    void exitDisconnectsAndCloses() {
        Fixture f({}, true);
        TestHost& host = f.host;
        f.show();
        QVERIFY(host.waitForClient());
        f.main.action("exitItem")->trigger();
        QVERIFY(!f.main.isVisible());
        QVERIFY(!f.main.session().connection().isConnected());
        QVERIFY(host.waitForClientClosed());
        QVERIFY(f.user.messages().isEmpty());
    }

    // The host closes, the box is answered and File > Connect follows at once, after a screen whose
    // cell 0,0 held a blank: the cursor that the loss put at 0,0 goes when the reconnect hides it.
    void oldCursorCellIsRepaintedOnReconnect() {
        Fixture f({}, true);
        TestHost& host = f.host;
        f.show();
        QVERIFY(host.waitForReceived(8));
        host.send("\x18\x1b[2J\x1b[6;11HHi");
        QVERIFY(QTest::qWaitFor([&] { return f.main.session().screen().CursorCol == 12; }));
        QTRY_COMPARE(drawnCursorCells(f.main), QStringList{"5,12"});

        QVERIFY(host.closeOrderly());
        QVERIFY(QTest::qWaitFor([&] { return !f.errors().isEmpty(); }));
        QTRY_COMPARE(drawnCursorCells(f.main), QStringList{"0,0"});

        whenModal<ConnectDialog>([](ConnectDialog* d) {
            d->hostField->setEditText("127.0.0.1");
            d->connectButton->click();
        });
        f.main.action("connectItem")->trigger();
        QVERIFY(QTest::qWaitFor(
            [&] { return f.errors().size() == 2 || f.main.session().connection().isConnected(); }, 6000));
        const ScreenBuffer& screen = f.main.session().screen();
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
        QVERIFY(QTest::qWaitFor([&] { return f.main.session().screen().text(0, 0) == "X"; }));
        f.main.action("redrawScreenItem")->trigger();
        QVERIFY(f.fence());
        QCOMPARE(bytes::hex(f.sentAfterGreeting()), QByteArray("0A"));
        QCOMPARE(f.main.session().screen().text(0, 0), QByteArray("X"));
    }

    void redrawShowsRedrawingThenTheStatusLine() {
        Fixture f;
        f.show();
        f.titles.clear();
        f.main.repaintScreen();
        QCOMPARE(f.titles, (QStringList{"Redrawing", "01/01     0 0     "}));
    }

    void screenOptionsFlows() {
        Fixture f;
        f.show();
        f.titles.clear();
        // Cancel changes nothing and repaints nothing.
        whenModal<ScreenOptionsDialog>([](ScreenOptionsDialog* d) { d->cancelButton->click(); });
        f.main.action("screenItem")->trigger();
        QCOMPARE(f.main.view()->screenType(), QByteArray("S1"));
        QVERIFY(f.titles.isEmpty());
        // Okay with the windows screen switches and redraws.
        whenModal<ScreenOptionsDialog>([](ScreenOptionsDialog* d) {
            d->windowsItem->click();
            d->okButton->click();
        });
        f.main.action("screenItem")->trigger();
        QCOMPARE(f.main.view()->screenType(), QByteArray("S2"));
        QCOMPARE(f.titles.value(0), QString("Redrawing"));
        // Okay again with the same choice does not redraw.
        f.titles.clear();
        whenModal<ScreenOptionsDialog>([](ScreenOptionsDialog* d) { d->okButton->click(); });
        f.main.action("screenItem")->trigger();
        QCOMPARE(f.main.view()->screenType(), QByteArray("S2"));
        QVERIFY(f.titles.isEmpty());
    }

    // Of a chosen font only the face and the size are taken; cancelling changes nothing.
    void fontChoiceTakesFaceAndSize() {
        Fixture f;
        f.show();
        f.titles.clear();
        whenModal<QFontDialog>([](QFontDialog* d) { d->reject(); });
        f.main.action("fontItem")->trigger();
        QCOMPARE(f.main.view()->fontFace(), QByteArray("Lucida Console"));
        QVERIFY(f.titles.isEmpty());
        whenModal<QFontDialog>([](QFontDialog* d) {
            QFont chosen("DejaVu Sans Mono", 20);
            chosen.setBold(true);
            chosen.setItalic(true);
            d->setCurrentFont(chosen);
            d->accept();
        });
        f.main.action("fontItem")->trigger();
        QCOMPARE(f.main.view()->fontFace(), QByteArray("DejaVu Sans Mono"));
        QCOMPARE(f.main.view()->fontPointSize(), 20);
        QVERIFY(!f.main.view()->drawingFont().bold());
        QVERIFY(!f.main.view()->drawingFont().italic());
        QCOMPARE(f.titles.value(0), QString("Redrawing"));
    }

    // The main window at its restored size, 736 x 616, has cells 9 pixels wide: the default font
    // is drawn small enough to fit them, and stays the configured font.
    void glyphsFitTheRestoredWindow() {
        Fixture f;
        f.show();
        f.main.showNormal();
        f.main.setGeometry(21, 109, 736, 616);
        QTRY_COMPARE(f.main.view()->width(), 736);
        TerminalView& view = *f.main.view();
        QCOMPARE(view.cellWidth(), 9);
        const QFontMetricsF fm(view.cellFont(), &view);
        for (char c : QByteArray("Sign On QBATCH"))
            QVERIFY2(fm.horizontalAdvance(QLatin1Char(c)) <= view.cellWidth(), QByteArray(1, c).constData());
        QVERIFY(fm.height() <= view.cellHeight());
        QCOMPARE(view.fontFace(), QByteArray("Lucida Console"));
        QCOMPARE(view.fontPointSize(), 16);
    }

    void fontDialogOpensOnTheFontInUse_data() {
        QTest::addColumn<QByteArray>("face");
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("shownFace");
        const QString drawn = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
        const bool lucida = QFontDatabase::hasFamily("Lucida Console");
        QTest::newRow("the default face, missing here")
            << QByteArray("Lucida Console") << 16 << (lucida ? QString("Lucida Console") : drawn);
        QTest::newRow("an installed face")
            << QByteArray("DejaVu Sans Mono") << 11 << QString("DejaVu Sans Mono");
        QTest::newRow("an unknown face") << QByteArray("No Such Face") << 20 << drawn;
        // The dialog offers fixed-pitch faces only: a proportional one opens it on the fixed face.
        QTest::newRow("a proportional face") << QByteArray("DejaVu Sans") << 11 << drawn;
    }
    // The font dialog opens on the configured face, or on the one drawn in its stead, at the
    // configured size, also when the cells draw it smaller.
    void fontDialogOpensOnTheFontInUse() {
        QFETCH(QByteArray, face);
        QFETCH(int, points);
        QFETCH(QString, shownFace);
        Fixture f;
        f.show();
        f.main.view()->setScreenFont(face, points);
        f.main.resize(500, 400);
        QFont shown;
        QStringList offered;
        bool monospacedOnly = false;
        whenModal<QFontDialog>([&](QFontDialog* d) {
            shown = d->currentFont();
            monospacedOnly = d->testOption(QFontDialog::MonospacedFonts);
            // The first list of the dialog is its faces.
            if (auto* faces = d->findChild<QListView*>())
                for (int i = 0; i < faces->model()->rowCount(); ++i)
                    offered << faces->model()->index(i, 0).data().toString();
            d->reject();
        });
        f.main.action("fontItem")->trigger();
        QVERIFY(monospacedOnly);
        QVERIFY(!offered.isEmpty());
        for (const QString& family : offered)
            QVERIFY2(QFontDatabase::isFixedPitch(family), qPrintable(family));
        QVERIFY(!offered.contains("DejaVu Sans"));
        QCOMPARE(shown.family(), shownFace);
        QCOMPARE(shown.pointSize(), points);
        QCOMPARE(f.main.view()->fontFace(), face);
    }

    void changeTitleSetsOnlyTheIconText() {
        Fixture f;
        f.show();
        f.user.answerInput(QString("Payroll"));
        f.main.action("changeTitleItem")->trigger();
        const ScriptedUser::Message& box = f.user.messages().last();
        QCOMPARE(box.caption, QString("Corvane"));
        QCOMPARE(box.text, QString("Application title"));
        QCOMPARE(box.value, QString("Corvane"));
        QCOMPARE(f.main.windowIconText(), QString("Payroll"));
        QCOMPARE(f.main.windowTitle(), QString("Corvane"));
        f.user.answerInput(std::nullopt);
        f.main.action("changeTitleItem")->trigger();
        QCOMPARE(f.main.windowIconText(), QString("Payroll"));
    }

    void helpAndAbout() {
        Fixture f;
        f.show();
        f.main.action("helpTopicsItem")->trigger();
        QVERIFY(f.main.help()->isVisible());
        whenModal<AboutDialog>([](AboutDialog* d) { d->close(); });
        f.main.action("aboutItem")->trigger();
        QVERIFY(!f.main.aboutDialog()->isVisible());
    }

    // The About box is made at its first opening; the profile named at start-up, before it exists,
    // and a later one both reach it.
    void aboutNamesTheProfile() {
        Fixture f;
        f.main.setProfileShown("work", "/home/op/.config/corvane/work");
        whenModal<AboutDialog>([](AboutDialog* d) { d->close(); });
        f.main.action("aboutItem")->trigger();
        QVERIFY(
            f.main.aboutDialog()->lines().contains("Profile work, files in /home/op/.config/corvane/work"));
        f.main.setProfileShown("", "/srv/corvane");
        QVERIFY(f.main.aboutDialog()->lines().contains("Files in /srv/corvane"));
    }

    // The window that opened a box or a window gets the keyboard back when it closes, also where
    // no window manager hands it back.
    void focusReturnsToTheOpener() {
        Fixture f;
        f.show();
        f.main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.main));
        whenModal<AboutDialog>([](AboutDialog* d) {
            QVERIFY(d->isActiveWindow());
            d->close();
        });
        f.main.action("aboutItem")->trigger();
        QTRY_VERIFY(f.main.isActiveWindow());

        f.main.action("helpTopicsItem")->trigger();
        QTRY_VERIFY(f.main.help()->isActiveWindow());
        QTest::keyClick(f.main.help()->browser(), Qt::Key_Escape);
        QVERIFY(!f.main.help()->isVisible());
        QTRY_VERIFY(f.main.isActiveWindow());
    }

    void menuIsComplete() {
        Fixture f;
        const QStringList expected = {"connectItem",
                                      "disconnectItem",
                                      "saveConfigurationItem",
                                      "restoreConfigurationItem",
                                      "changeTitleItem",
                                      "exitItem",
                                      "selectAllItem",
                                      "copyItem",
                                      "pasteItem",
                                      "redrawScreenItem",
                                      "captureScreenItem",
                                      "clearCaptureFileItem",
                                      "keyboardItem",
                                      "screenItem",
                                      "fontItem",
                                      "hotspotsItem",
                                      "autoRefreshItem",
                                      "aboutItem",
                                      "helpTopicsItem"};
        for (const QString& name : expected)
            QVERIFY2(f.main.action(name), qPrintable(name));
        QCOMPARE(f.main.action("copyItem")->text(), QString("&Copy "));
        QCOMPARE(f.main.action("copyItem")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
        QCOMPARE(f.main.action("autoRefreshItem")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    }

    void rightClickOpensTheKeypadWhichSends() {
        Fixture f({}, true);
        TestHost& host = f.host;
        f.show();
        QVERIFY(host.waitForReceived(8));
        // With a modifier the press is a selection, not the keypad: a click on the empty screen,
        // which moves the host cursor there.
        QTest::mouseClick(f.main.view(), Qt::RightButton, Qt::ShiftModifier, QPoint(120, 80));
        QVERIFY(!f.main.keypad()->isVisible());
        QVERIFY(host.waitForReceived(8 + 3));
        QVERIFY(f.fence());
        const qsizetype before = host.received().size();
        // The release of the keypad's own click does not reach the screen under it.
        QTest::mouseClick(f.main.view(), Qt::RightButton, Qt::NoModifier, QPoint(120, 80));
        QVERIFY(f.main.keypad()->isVisible());
        QCOMPARE(f.main.keypad()->pos(), f.main.view()->mapToGlobal(QPoint(120, 80)));
        f.main.keypad()->button(3)->click(); // F3
        QVERIFY(f.fence());
        QCOMPARE(bytes::hex(fence::without(host.received().mid(before))),
                 QByteArray("1B 33 1B 5B 41 1B 5B 42"));
        QVERIFY(!f.main.keypad()->isVisible());
        // The keypad leaves the title without the attention mark.
        QVERIFY(!f.main.windowTitle().endsWith(" II "));
    }

    void typedKeysReachTheHost() {
        Fixture f({}, true);
        TestHost& host = f.host;
        f.show();
        QVERIFY(host.waitForReceived(8));
        f.main.view()->setFocus();
        QTest::keyClick(f.main.view(), Qt::Key_A);
        QTest::keyClick(f.main.view(), Qt::Key_Return);
        QVERIFY(host.waitForReceived(8 + 1 + 7));
        QCOMPARE(bytes::hex(f.sentAfterGreeting()), QByteArray("61 0D 1B 5B 41 1B 5B 42"));
        QVERIFY(f.main.windowTitle().endsWith(" II "));
        // Tab stays in the grid and goes to the host at its release.
        QTest::keyClick(f.main.view(), Qt::Key_Tab);
        QVERIFY(host.waitForReceived(8 + 9));
        QCOMPARE(f.sentAfterGreeting().right(1), QByteArray("\t"));
        QVERIFY(f.main.view()->hasFocus());
        // Ctrl+C belongs to the menu item (disabled without a selection): nothing goes out.
        QTest::keyClick(f.main.view(), Qt::Key_C, Qt::ControlModifier);
        QVERIFY(f.fence());
        QCOMPARE(f.sentAfterGreeting().size(), 9);
    }

    // A drag with the mouse marks the cells on grey, Ctrl+C copies them, and the next receive pass
    // removes the marks; Select all survives the passes.
    void dragCopyAndReceivePass() {
        Fixture f({}, true);
        TestHost& host = f.host;
        f.show();
        QVERIFY(host.waitForReceived(8));
        host.send("\x18"
                  "ABCDEFGH");
        const ScreenBuffer& screen = f.main.session().screen();
        QVERIFY(QTest::qWaitFor([&] { return screen.text(7, 0) == "H"; }));
        TerminalView* view = f.main.view();
        QVERIFY(!f.main.action("copyItem")->isEnabled());
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, cellCenter(view, 1, 0));
        QTest::mouseMove(view, cellCenter(view, 3, 1));
        QTest::mouseMove(view, cellCenter(view, 4, 0));
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, cellCenter(view, 4, 0));
        QVERIFY(f.main.selection().SelectionActive);
        QCOMPARE(markedCells(screen), 4);
        QVERIFY(screen.selected(1, 0) && screen.selected(4, 0));
        QVERIFY(f.main.action("copyItem")->isEnabled());
        QVERIFY(f.fence());
        QCOMPARE(bytes::hex(f.sentAfterGreeting()), QByteArray()); // a drag sends nothing

        // Marked cells are drawn on grey in the green screen, the others on black.
        const QImage image = view->grab().toImage();
        const QRect marked = view->cellRect(2, 0), plain = view->cellRect(6, 0);
        QCOMPARE(QColor(image.pixel(marked.topLeft())),
                 QColor(colors::grey.r, colors::grey.g, colors::grey.b));
        QCOMPARE(QColor(image.pixel(plain.topLeft())), QColor(Qt::black));

        QGuiApplication::clipboard()->setText("old");
        f.main.activateWindow();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("BCDE\n"));
        QCOMPARE(f.sentAfterGreeting().size(), 0); // Ctrl+C never reaches the host

        host.send("Z");
        QVERIFY(QTest::qWaitFor([&] { return screen.text(8, 0) == "Z"; }));
        QCOMPARE(markedCells(screen), 0);
        QVERIFY(!f.main.selection().SelectionActive);
        QVERIFY(f.main.action("copyItem")->isEnabled()); // the pass leaves the item alone

        f.main.action("selectAllItem")->trigger();
        QCOMPARE(markedCells(screen), 24 * 80);
        host.send("Y");
        QVERIFY(QTest::qWaitFor([&] { return screen.text(9, 0) == "Y"; }));
        QCOMPARE(markedCells(screen), 24 * 80);
        f.main.action("copyItem")->trigger();
        const QString all = QGuiApplication::clipboard()->text();
        QCOMPARE(all.count("\n"), 24);
        QVERIFY(!all.contains('\r'));
        QVERIFY(all.startsWith("ABCDEFGHZY\n\n")); // never-written cells copy as nothing
    }

    // A click on a function-key word presses the key, on a menu option sends it with Enter, on a
    // blank moves the host cursor; with hotspots off every click moves the cursor.
    void clicksOnHotspots() {
        Fixture f({}, true);
        TestHost& host = f.host;
        f.show();
        QVERIFY(host.waitForReceived(8));
        host.send("\x18"
                  " F3=Exit  1. User tasks");
        const ScreenBuffer& screen = f.main.session().screen();
        QVERIFY(QTest::qWaitFor([&] { return screen.CursorCol == 23; }));
        TerminalView* view = f.main.view();
        qsizetype seen = host.received().size();
        auto clickAndRead = [&](int col, int row) {
            QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, cellCenter(view, col, row));
            if (!host.waitForReceived(seen + 1) || !f.fence())
                return QByteArray("nothing");
            const QByteArray got = fence::without(host.received().mid(seen));
            seen = host.received().size();
            return bytes::hex(got);
        };
        QCOMPARE(clickAndRead(5, 0), QByteArray("1B 33"));
        QVERIFY(f.main.windowTitle().endsWith(" II "));
        QCOMPARE(clickAndRead(10, 0), QByteArray("31 0D"));
        QVERIFY(f.main.windowTitle().endsWith("  II "));
        // From the cursor at column 23 of row 0 to column 25 of row 2.
        QCOMPARE(clickAndRead(25, 2), QByteArray("1B 5B 43 1B 5B 43 1B 5B 42 1B 5B 42"));
        QVERIFY(!f.main.action("copyItem")->isEnabled());

        QCOMPARE(f.main.action("hotspotsItem")->text(), QString("Turn off &hotspots"));
        f.main.action("hotspotsItem")->trigger();
        QCOMPARE(f.main.action("hotspotsItem")->text(), QString("Turn on &HotSpots"));
        // Off: F3 is a place like any other (the cursor still sits at column 23 of row 0).
        QCOMPARE(clickAndRead(2, 0), QByteArray(QByteArray("1B 5B 44 ").repeated(21).trimmed()));
        f.main.action("hotspotsItem")->trigger();
        QCOMPARE(f.main.action("hotspotsItem")->text(), QString("Turn off &HotSpots"));

        // The wheel pages: up is Page up, down is Page down, each as an attention key.
        QWheelEvent up(QPointF(cellCenter(view, 40, 10)),
                       view->mapToGlobal(QPointF(cellCenter(view, 40, 10))), QPoint(), QPoint(0, 120),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &up);
        QVERIFY(f.fence());
        QCOMPARE(bytes::hex(fence::without(host.received().mid(seen))), QByteArray("02 1B 5B 41 1B 5B 42"));
        QVERIFY(f.main.windowTitle().endsWith(" II "));
        seen = host.received().size();
        QWheelEvent down(QPointF(cellCenter(view, 40, 10)),
                         view->mapToGlobal(QPointF(cellCenter(view, 40, 10))), QPoint(), QPoint(0, -120),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &down);
        QVERIFY(f.fence());
        QCOMPARE(bytes::hex(fence::without(host.received().mid(seen))), QByteArray("04 1B 5B 41 1B 5B 42"));
    }

    void pasteCaptureAndClear() {
        Fixture f({}, true);
        TestHost& host = f.host;
        f.show();
        QVERIFY(host.waitForReceived(8));
        host.send("\x18"
                  "Menu");
        QVERIFY(QTest::qWaitFor([&] { return f.main.session().screen().text(3, 0) == "u"; }));
        QGuiApplication::clipboard()->setText(QString::fromUtf8("ab\r\ncd\u20ac"));
        f.main.action("pasteItem")->trigger();
        QVERIFY(f.fence());
        QCOMPARE(bytes::hex(f.sentAfterGreeting()), bytes::hex("ab  cd\x80"));

        QFile::remove("CORVANE.SCR");
        f.main.action("captureScreenItem")->trigger();
        f.main.action("captureScreenItem")->trigger();
        QFile file("CORVANE.SCR");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        file.close();
        QCOMPARE(text.size(), 2 * 24 * 82);
        QVERIFY(text.startsWith("Menu" + QByteArray(76, ' ') + "\r\n"));
        f.user.answerConfirm(true);
        f.main.action("clearCaptureFileItem")->trigger();
        QCOMPARE(f.user.texts(ScriptedUser::Kind::Confirm), QStringList{"Clear screen capture file?"});
        QVERIFY(!QFile::exists("CORVANE.SCR"));
        QVERIFY(f.errors().isEmpty());
    }

    // A paste with a character that has no Windows-1252 byte is refused whole: one box names the
    // character and its position, and nothing of it goes to the host (the next key still does).
    void pasteRefusedSendsNothing() {
        Fixture f({}, true);
        f.show();
        QVERIFY(f.host.waitForReceived(8));
        QGuiApplication::clipboard()->setText(QString::fromUtf8("ab\r\ncd \u4e2d\u6587"));
        f.main.action("pasteItem")->trigger();
        QVERIFY(f.fence());
        QCOMPARE(bytes::hex(f.sentAfterGreeting()), QByteArray());
        QCOMPARE(f.errors().size(), 1);
        QVERIFY2(f.errors().first().contains("the character U+4E2D at position 8 has no Windows-1252 byte"),
                 qPrintable(f.errors().first()));
    }

    // Auto refresh from the menu: interval 1 with F5 sends ESC 5 at every tick, the corner shows the
    // count, and the same item stops it.
    void autoRefreshSendsTheKeyEveryTick() {
        Fixture f({}, true);
        TestHost& host = f.host;
        f.show();
        QVERIFY(host.waitForReceived(8));
        QAction* item = f.main.action("autoRefreshItem");
        QVERIFY(item->isEnabled());
        QCOMPARE(item->text(), QString("Start auto refresh"));
        QVERIFY(!f.main.autoRefresh().ticking());
        whenModal<RefreshDialog>([](RefreshDialog* d) {
            d->intervalField->setText("1");
            d->okButton->click();
        });
        item->trigger();
        QVERIFY(f.main.autoRefresh().RefreshActive);
        QCOMPARE(item->text(), QString("Stop auto refresh"));
        QVERIFY(f.main.autoRefresh().ticking());
        QCOMPARE(f.main.view()->cornerText(), QByteArray("1"));

        QVERIFY(host.waitForReceived(8 + 6, 10000));
        QCOMPARE(bytes::hex(f.sentAfterGreeting().left(6)), QByteArray("1B 35 1B 35 1B 35"));

        // Ticks go on while a modal dialog is open.
        const qsizetype before = host.received().size();
        bool refreshedUnderTheBox = false;
        whenModal<AboutDialog>([&](AboutDialog* d) {
            refreshedUnderTheBox = host.waitForReceived(before + 2, 10000);
            d->close();
        });
        f.main.action("aboutItem")->trigger();
        QVERIFY(refreshedUnderTheBox);
        QCOMPARE(bytes::hex(host.received().mid(before, 2)), QByteArray("1B 35"));

        item->trigger();
        QVERIFY(!f.main.autoRefresh().RefreshActive);
        QCOMPARE(item->text(), QString("Start auto refresh"));
        QVERIFY(!f.main.autoRefresh().ticking());
        QCOMPARE(f.main.view()->cornerText(), QByteArray());
    }

    // Cancel changes nothing; interval 0 keeps auto refresh off; the close box hands back the
    // settings that went in, so auto refresh starts with them.
    void autoRefreshDialogAnswers() {
        Fixture f;
        f.show();
        QAction* item = f.main.action("autoRefreshItem");
        AutoRefresh& refresh = f.main.autoRefresh();
        auto notStarted = [&] {
            return !refresh.RefreshActive && !refresh.ticking() && item->text() == "Start auto refresh" &&
                   f.main.view()->cornerText().isEmpty();
        };

        whenModal<RefreshDialog>([](RefreshDialog* d) { d->cancelButton->click(); });
        item->trigger();
        QVERIFY(notStarted());
        QCOMPARE(refresh.settingsText(), QByteArray("010\x1b"
                                                    "5"));

        whenModal<RefreshDialog>([](RefreshDialog* d) {
            d->intervalField->setText("0");
            d->okButton->click();
        });
        item->trigger();
        QVERIFY(notStarted());
        QCOMPARE(refresh.settingsText(), QByteArray("000\x1b"
                                                    "5"));

        // "Macro" with an empty macro menu is no choice at all.
        QString shown;
        whenModal<RefreshDialog>([&shown](RefreshDialog* d) {
            shown = d->intervalField->text();
            d->intervalField->setText("4");
            d->choice(RefreshChoiceMacro)->click();
            d->okButton->click();
        });
        item->trigger();
        QCOMPARE(shown, QString("0"));
        QVERIFY(notStarted());

        whenModal<RefreshDialog>([](RefreshDialog* d) {
            d->intervalField->setText("2");
            d->choice(3)->click(); // F3
            d->okButton->click();
        });
        item->trigger();
        QVERIFY(refresh.RefreshActive);
        QCOMPARE(refresh.settingsText(), QByteArray("002\x1b"
                                                    "3"));
        QCOMPARE(f.main.view()->cornerText(), QByteArray("2"));
        item->trigger();
        QVERIFY(notStarted());

        // The close box is Cancel: nothing starts, and the settings stay those of the last start.
        whenModal<RefreshDialog>([](RefreshDialog* d) {
            d->intervalField->setText("9");
            d->close();
        });
        item->trigger();
        QVERIFY(notStarted());
        QCOMPARE(refresh.settingsText(), QByteArray("002\x1b"
                                                    "3"));
    }

    // Ctrl+R is the menu item's: it opens the dialog and never reaches the host.
    void ctrlROpensTheRefreshDialog() {
        Fixture f({}, true);
        TestHost& host = f.host;
        f.show();
        QVERIFY(host.waitForReceived(8));
        f.main.activateWindow();
        f.main.view()->setFocus();
        bool opened = false;
        whenModal<RefreshDialog>([&opened](RefreshDialog* d) {
            opened = true;
            d->cancelButton->click();
        });
        QTest::keyClick(f.main.view(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(QTest::qWaitFor([&] { return opened; }, 3000));
        QVERIFY(f.fence());
        QCOMPARE(f.sentAfterGreeting(), QByteArray());
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
