// Clicks without a selection: the word under the click, the key or number it sends, the cursor
// move otherwise, and the mode's menu captions.
#include "terminal/screen_buffer.h"
#include "tests/unit/window/window_test_support.h"
#include "window/hotspots.h"

#include <QTest>

class HotspotsTest : public QObject {
    Q_OBJECT
private slots:
    void click_data() {
        QTest::addColumn<QByteArray>("text"); // row 5 from column 0; the rest never written
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QStringList>("calls");
        const QStringList f3 = {"send 1B 33", "mark ' II '", "show ' II '"};
        const QByteArray prompt = " F3=Exit   F12=Cancel";
        QTest::newRow("F3=Exit on the F") << prompt << 5 << 1 << true << f3;
        QTest::newRow("F3=Exit on the 3") << prompt << 5 << 2 << true << f3;
        QTest::newRow("F3=Exit on the =") << prompt << 5 << 3 << true << f3;
        QTest::newRow("F3=Exit on the E") << prompt << 5 << 4 << true << f3;
        QTest::newRow("F3=Exit on the x") << prompt << 5 << 5 << true << f3;
        QTest::newRow("F3=Exit on the i") << prompt << 5 << 6 << true << f3;
        QTest::newRow("F3=Exit on the t") << prompt << 5 << 7 << true << f3;
        QTest::newRow("F12=Cancel") << prompt << 5 << 15 << true
                                    << QStringList{"send 1B 3D", "mark ' II '", "show ' II '"};
        QTest::newRow("at column 0") << QByteArray("F3=Exit") << 5 << 0 << true << f3;
        QTest::newRow("the blank right after ENTER") << QByteArray(" ENTER  x") << 5 << 6 << true
                                                     << QStringList{"send 0D", "mark ' II '", "show ' II '"};
        QTest::newRow("the second blank after ENTER moves the cursor")
            << QByteArray(" ENTER  x") << 5 << 7 << true << QStringList{"move 5,7"};
        QTest::newRow("lower-case more... ends at the dot")
            << QByteArray(" more...") << 5 << 6 << true
            << QStringList{"send 04", "mark ' II '", "show ' II '"};
        QTest::newRow("the scan may stop before the clicked cell")
            << QByteArray(" F5.CD") << 5 << 5 << true
            << QStringList{"send 1B 35", "mark ' II '", "show ' II '"};
        QTest::newRow("never-written cells are passed over leftward")
            << QByteArray(" F3") << 5 << 10 << true << f3;
        QTest::newRow("PAGEUP") << QByteArray(" pageup ") << 5 << 3 << true
                                << QStringList{"send 02", "mark ' II '", "show ' II '"};
        QTest::newRow("menu option 1. User tasks")
            << QByteArray("  1. User tasks") << 5 << 2 << true
            << QStringList{"send 31 0D", "mark '  II '", "show '  II '"};
        QTest::newRow("007 is sent as typed")
            << QByteArray(" 007 ") << 5 << 2 << true
            << QStringList{"send 30 30 37 0D", "mark '  II '", "show '  II '"};
        QTest::newRow("the largest 32-bit number")
            << QByteArray(" 2147483647") << 5 << 3 << true
            << QStringList{"send 32 31 34 37 34 38 33 36 34 37 0D", "mark '  II '", "show '  II '"};
        QTest::newRow("X1F is hexadecimal 31")
            << QByteArray(" X1F") << 5 << 2 << true
            << QStringList{"send 58 31 46 0D", "mark '  II '", "show '  II '"};
        QTest::newRow("0x1f, upper-cased")
            << QByteArray(" 0x1f") << 5 << 2 << true
            << QStringList{"send 30 58 31 46 0D", "mark '  II '", "show '  II '"};
        QTest::newRow("0 moves the cursor") << QByteArray(" 0 ") << 5 << 1 << true << QStringList{"move 5,1"};
        QTest::newRow("OPT moves the cursor")
            << QByteArray(" OPT") << 5 << 2 << true << QStringList{"move 5,2"};
        QTest::newRow("F25 moves the cursor")
            << QByteArray(" F25") << 5 << 2 << true << QStringList{"move 5,2"};
        QTest::newRow("beyond 32 bits moves the cursor")
            << QByteArray(" 2147483648") << 5 << 2 << true << QStringList{"move 5,2"};
        QTest::newRow("X alone moves the cursor")
            << QByteArray(" X ") << 5 << 1 << true << QStringList{"move 5,1"};
        QTest::newRow("negative hexadecimal moves the cursor")
            << QByteArray(" XFFFFFFFF") << 5 << 2 << true << QStringList{"move 5,2"};
        QTest::newRow("a sign is not part of a word")
            << QByteArray(" -5") << 5 << 2 << true << QStringList{"move 5,2"};
        QTest::newRow("FIELD EXIT is two words")
            << QByteArray(" FIELD EXIT") << 5 << 2 << true << QStringList{"move 5,2"};
        QTest::newRow("hotspots off: F3=Exit moves the cursor")
            << prompt << 5 << 2 << false << QStringList{"move 5,2"};
        QTest::newRow("the strip right of column 79 reads from column 79")
            << QByteArray(77, 'x') + " F3" << 5 << 80 << true << f3;
        QTest::newRow("far right of the view") << QByteArray(77, 'x') + " F3" << 5 << 100000 << true << f3;
        QTest::newRow("the strip below row 23 is empty")
            << QByteArray() << 24 << 3 << true << QStringList{"move 24,3"};
        QTest::newRow("left of the view") << prompt << 5 << -1 << true << QStringList{"move 5,-1"};
    }
    void click() {
        QFETCH(QByteArray, text);
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(bool, on);
        QFETCH(QStringList, calls);
        ScreenBuffer screen;
        writeRow(screen, 5, text);
        for (int r = 0; r < ScreenBuffer::Rows; ++r) // rows 4 and 6 would be found by a wrong row
            if (r != 5)
                writeRow(screen, r, QByteArray(ScreenBuffer::Cols, '7'));
        RecordingHost host(screen);
        Hotspots hotspots;
        hotspots.HotspotsOn = on;
        screen.TargetRow = row;
        screen.TargetCol = col;
        // What a click will do is known before it is done, and sends what it says.
        const Hotspots::Plan plan = hotspots.plan(screen);
        const Hotspots::Outcome outcome = hotspots.click(screen, host);
        COMPARE_LOG(host.log, calls);
        QCOMPARE(outcome == Hotspots::Outcome::CursorMoved, calls.first().startsWith("move"));
        QCOMPARE(plan.outcome, outcome);
        if (outcome == Hotspots::Outcome::Key)
            QCOMPARE(calls.first(), "send " + QString::fromLatin1(bytes::hex(functionKeyBytes(plan.word))));
        else if (outcome == Hotspots::Outcome::Number)
            QCOMPARE(calls.first(), "send " + QString::fromLatin1(bytes::hex(plan.word + '\r')));
        else
            QVERIFY(plan.word.isEmpty());
    }

    // On a wide 5250 screen a word right of column 80 or on row 27 is a hotspot, and the strip
    // right of column 132 reads from column 132.
    void wideScreen_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<QStringList>("calls");
        const QStringList f12 = {"send 1B 3D", "mark ' II '", "show ' II '"};
        QTest::newRow("past column 80") << 26 << 125 << f12;
        QTest::newRow("the strip right of column 132") << 26 << 132 << f12;
        QTest::newRow("row 27, column 2")
            << 26 << 2 << QStringList{"send 1B 33", "mark ' II '", "show ' II '"};
        QTest::newRow("below row 27") << 27 << 2 << QStringList{"move 27,2"};
    }
    void wideScreen() {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(QStringList, calls);
        ScreenBuffer screen;
        screen.setSize(ScreenBuffer::MaxRows, ScreenBuffer::MaxCols);
        writeRow(screen, 26, " F3=Exit" + QByteArray(114, ' ') + "F12=Cancel");
        RecordingHost host(screen);
        Hotspots hotspots;
        screen.TargetRow = row;
        screen.TargetCol = col;
        hotspots.click(screen, host);
        COMPARE_LOG(host.log, calls);
    }

    void toggleCaptions() {
        Hotspots h;
        QVERIFY(h.HotspotsOn);
        QCOMPARE(QByteArray(h.caption()), QByteArray("Turn off &hotspots"));
        h.toggle();
        QVERIFY(!h.HotspotsOn);
        QCOMPARE(QByteArray(h.caption()), QByteArray("Turn on &HotSpots"));
        h.toggle();
        QVERIFY(h.HotspotsOn);
        QCOMPARE(QByteArray(h.caption()), QByteArray("Turn off &HotSpots"));
    }
};

QTEST_GUILESS_MAIN(HotspotsTest)
#include "test_hotspots.moc"
