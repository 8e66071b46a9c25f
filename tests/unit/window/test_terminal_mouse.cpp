// The view's mouse events as the routing sees them: cells from pixels, buttons and modifiers as
// flags, the keypad at the press, wheel notches from partial turns.
#include "terminal/screen_buffer.h"
#include "tests/support/scripted_pump.h"
#include "tests/unit/window/window_test_support.h"
#include "window/hotspots.h"
#include "window/mouse_routing.h"
#include "window/selection.h"
#include "window/ui/terminal_mouse.h"
#include "window/ui/terminal_view.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

namespace {

struct Rig {
    ScreenBuffer screen;
    RecordingHost host{screen};
    Selection selection{screen, host};
    Hotspots hotspots;
    FakeClipboard clipboard;
    FakeClock clock;
    ScriptedPump pump{clock};
    MouseRouting routing{screen, host, selection, hotspots, clipboard, pump, clock};
    TerminalView view{screen};
    TerminalMouse mouse{view, routing};
    QList<QPoint> keypadAt;

    Rig() {
        view.resize(800, 480); // cells of 10 x 20 pixels
        mouse.openKeypadAt = [this](QPoint p) { keypadAt << p; };
    }
    void turn(int delta) {
        QWheelEvent e(QPointF(50, 50), view.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &e);
    }
};

QStringList sends(const QStringList& log) {
    return log.filter("send ");
}

} // namespace

class TerminalMouseTest : public QObject {
    Q_OBJECT
private slots:
    void dragMapsPixelsToCells() {
        Rig r;
        QTest::mousePress(&r.view, Qt::LeftButton, Qt::NoModifier, QPoint(15, 25));
        QTest::mouseMove(&r.view, QPoint(55, 65));
        QTest::mouseRelease(&r.view, Qt::LeftButton, Qt::NoModifier, QPoint(55, 65));
        QCOMPARE(marksOf(r.screen), QString("1:1-5 2:1-5 3:1-5"));
        QVERIFY(r.selection.CopyEnabled);
        // A press in the strip below the last row anchors there.
        QTest::mousePress(&r.view, Qt::LeftButton, Qt::NoModifier, QPoint(5, 479));
        QTest::mouseMove(&r.view, QPoint(25, 900));
        QTest::mouseRelease(&r.view, Qt::LeftButton, Qt::NoModifier, QPoint(25, 900));
        QCOMPARE(marksOf(r.screen), QString("23:0-2"));
    }

    void rightClickAloneOpensTheKeypadAtThePress() {
        Rig r;
        QTest::mouseClick(&r.view, Qt::RightButton, Qt::ControlModifier, QPoint(100, 100));
        QVERIFY(r.keypadAt.isEmpty());
        QCOMPARE(r.host.log.filter("move").size(), 1); // a click with Ctrl moved the cursor
        r.host.log.clear();
        QTest::mouseClick(&r.view, Qt::RightButton, Qt::NoModifier, QPoint(120, 80));
        QCOMPARE(r.keypadAt, QList<QPoint>{r.view.mapToGlobal(QPoint(120, 80))});
        QVERIFY(r.host.log.isEmpty());
        // A right double click is a selection press.
        QTest::mouseRelease(&r.view, Qt::RightButton, Qt::NoModifier, QPoint(120, 80));
        QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(120, 80),
                           r.view.mapToGlobal(QPointF(120, 80)), Qt::RightButton, Qt::RightButton,
                           Qt::NoModifier);
        QApplication::sendEvent(&r.view, &second);
        QCOMPARE(r.keypadAt.size(), 1);
        QVERIFY(r.selection.Selecting);
    }

    // The release tells which button it lets go of: the middle one pastes, the others do not.
    void middleClickPastesThroughTheView() {
        Rig r;
        r.clipboard.primary = "hi";
        QTest::mouseClick(&r.view, Qt::MiddleButton, Qt::NoModifier, QPoint(100, 100));
        QCOMPARE(sends(r.host.log), QStringList{"send 68 69"});
        QCOMPARE(r.host.log.filter("move").size(), 0);
        r.host.log.clear();
        QTest::mouseClick(&r.view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        QVERIFY(sends(r.host.log).isEmpty());
        QCOMPARE(r.host.log.filter("move").size(), 1);
    }

    void wheelPagesByWholeNotches() {
        Rig r;
        r.turn(60);
        QVERIFY(sends(r.host.log).isEmpty());
        r.turn(60);
        QCOMPARE(sends(r.host.log), QStringList{"send 02 1B 5B 41 1B 5B 42"});
        r.host.log.clear();
        r.turn(-360);
        QCOMPARE(sends(r.host.log), QStringList(3, "send 04 1B 5B 41 1B 5B 42"));
    }

    void flags() {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::RightButton,
                          Qt::RightButton | Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier);
        QCOMPARE(TerminalMouse::flagsOf(press), ShiftFlags(ssRight | ssLeft | ssShift | ssAlt));
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(1, 1), QPointF(1, 1), Qt::MiddleButton,
                        Qt::MiddleButton, Qt::ControlModifier);
        QCOMPARE(TerminalMouse::flagsOf(dbl), ShiftFlags(ssMiddle | ssCtrl | ssDouble));
    }
};

QTEST_MAIN(TerminalMouseTest)
#include "test_terminal_mouse.moc"
