// The drag, Select all and Copy over the screen's marks, and a drag that pending events interrupt
// between its rows.
#include "terminal/screen_buffer.h"
#include "tests/support/scripted_pump.h"
#include "tests/unit/window/window_test_support.h"
#include "window/clipboard.h"
#include "window/selection.h"

#include <QTest>

#include <vector>

namespace {

using Cells = std::vector<QPoint>; // (column, row)

// Columns 0 to 59 of every row hold the digits of the column number's last place, row 3 is cleared
// to blanks, columns 60 to 79 were never written.
void fillScreen(ScreenBuffer& screen) {
    for (int r = 0; r < ScreenBuffer::Rows; ++r)
        for (int c = 0; c < 60; ++c)
            screen.put(c, r, static_cast<char>('0' + c % 10), 0);
    // The clear spans all 80 columns, so row 3 holds blanks even where the other rows were never
    // written. Select all therefore copies 80 spaces for it, but 60 digits for row 0.
    screen.ClearScreen(0, 3, 79, 3);
}

// A host whose pump is a scripted event loop.
class PumpedHost : public RecordingHost {
public:
    PumpedHost(const ScreenBuffer& screen, ScriptedPump* pump) : RecordingHost(screen), pump_(pump) {}
    // Runs the due scripted events instead of the base class's version. The selection pumps
    // between rows, so an event can call back into the same Selection while its marking loop is
    // still on the stack.
    void ProcessWindowsMessages() override {
        if (pump_)
            pump_->ProcessWindowsMessages();
    }

private:
    // Not owned: the pump has to outlive the host's use of it. Null makes pumping do nothing.
    ScriptedPump* pump_;
};

} // namespace

// Lets Cells travel through a test data column. The macro specializes a Qt template, so it stands
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Cells)

class SelectionTest : public QObject {
    Q_OBJECT
private slots:
    void drag_data() {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<Cells>("moves");
        QTest::addColumn<QString>("marks");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QByteArray>("copied");
        const QByteArray eleven = "01234567890\r\n";
        QTest::newRow("down and right: the rectangle")
            << QPoint(10, 2) << Cells{{20, 4}} << "2:10-20 3:10-20 4:10-20" << true
            << eleven + "           \r\n" + eleven;
        QTest::newRow("left of the anchor column: the anchor column, empty lines")
            << QPoint(40, 5) << Cells{{30, 8}} << "5:40 6:40 7:40 8:40" << true
            << QByteArray("\r\n\r\n\r\n\r\n");
        QTest::newRow("above the anchor row: the anchor row, no lines")
            << QPoint(40, 5) << Cells{{50, 3}} << "5:40-50" << true << QByteArray();
        QTest::newRow("above and left: the anchor alone, no lines")
            << QPoint(40, 5) << Cells{{30, 3}} << "5:40" << true << QByteArray();
        QTest::newRow("back over the anchor: the anchor alone, still a selection")
            << QPoint(10, 2) << Cells{{12, 4}, {10, 2}} << "2:10" << true << QByteArray("0\r\n");
        QTest::newRow("shrinking marks afresh")
            << QPoint(10, 2) << Cells{{20, 6}, {15, 4}} << "2:10-15 3:10-15 4:10-15" << true
            << QByteArray("012345\r\n      \r\n012345\r\n");
        QTest::newRow("growing keeps the rectangle")
            << QPoint(10, 2) << Cells{{11, 2}, {12, 3}, {13, 4}} << "2:10-13 3:10-13 4:10-13" << true
            << QByteArray("0123\r\n    \r\n0123\r\n");
        QTest::newRow("never-written cells copy as nothing")
            << QPoint(55, 0) << Cells{{65, 1}} << "0:55-65 1:55-65" << true
            << QByteArray("56789\r\n56789\r\n");
        QTest::newRow("a drag out of the view stops at the screen's edge")
            << QPoint(70, 20) << Cells{{120, 40}} << "20:70-79 21:70-79 22:70-79 23:70-79" << true
            << QByteArray("\r\n\r\n\r\n\r\n");
        QTest::newRow("a press in the strip anchors at the last cell")
            << QPoint(80, 24) << Cells{{-10, -10}} << "23:79" << true << QByteArray();
        QTest::newRow("a press outside on the left and a drag to the middle")
            << QPoint(-3, -2) << Cells{{2, 1}} << "0:0-2 1:0-2" << true << QByteArray("012\r\n012\r\n");
        QTest::newRow("moves within the press cell: no selection")
            << QPoint(10, 2) << Cells{{10, 2}, {10, 2}} << "" << false << QByteArray();
        QTest::newRow("no move: no selection") << QPoint(10, 2) << Cells{} << "" << false << QByteArray();
    }
    void drag() {
        QFETCH(QPoint, press);
        QFETCH(Cells, moves);
        QFETCH(QString, marks);
        QFETCH(bool, active);
        QFETCH(QByteArray, copied);
        ScreenBuffer screen;
        fillScreen(screen);
        RecordingHost host(screen);
        Selection sel(screen, host);
        FakeClipboard clipboard;
        clipboard.clip = "before";
        int itemChanges = 0;
        sel.onItemsChanged = [&] { ++itemChanges; };

        sel.press(press.x(), press.y());
        QVERIFY(sel.Selecting);
        for (const QPoint& m : moves)
            sel.move(m.x(), m.y());
        QCOMPARE(marksOf(screen), marks);
        QCOMPARE(sel.SelectionActive, active);

        QCOMPARE(sel.release(33, 11), active);
        QVERIFY(!sel.Selecting);
        QCOMPARE(screen.TargetCol, 33);
        QCOMPARE(screen.TargetRow, 11);
        QCOMPARE(sel.CopyEnabled, active);
        QCOMPARE(itemChanges, active ? 1 : 0);
        QCOMPARE(marksOf(screen), marks); // a release keeps the marks

        copySelectionAsText(sel, clipboard);
        if (!active || copied.isEmpty()) {
            // Nothing to copy, or no lines: the clipboard keeps what it had.
            QCOMPARE(clipboard.writes, 0);
            QCOMPARE(clipboard.clip, QString("before"));
        } else {
            // The rows as the selection gives them, with the LF line ends of this desktop's
            // clipboard.
            COMPARE_BYTES(*sel.copyText(), copied);
            COMPARE_BYTES(bytes::toAnsi(clipboard.clip), QByteArray(copied).replace("\r\n", "\n"));
        }
        // Copy changes neither the marks nor the flags.
        QCOMPARE(marksOf(screen), marks);
        QCOMPARE(sel.SelectionActive, active);
    }

    // On a wide 5250 screen the drag, Select all and Copy reach row 27 and column 132, and a drag
    // out of the view stops at that edge.
    void wideScreen() {
        ScreenBuffer screen;
        screen.setSize(ScreenBuffer::MaxRows, ScreenBuffer::MaxCols);
        for (int c = 0; c < 132; ++c)
            screen.put(c, 26, static_cast<char>('0' + c % 10), 0);
        RecordingHost host(screen);
        Selection sel(screen, host);
        sel.press(128, 25);
        sel.move(400, 400);
        QCOMPARE(marksOf(screen), QString("25:128-131 26:128-131"));
        COMPARE_BYTES(*sel.copyText(), QByteArray("    \r\n8901\r\n"));
        sel.selectAll();
        const QByteArray all = *sel.copyText("\n");
        const QList<QByteArray> lines = all.split('\n');
        QCOMPARE(lines.size(), 28); // 27 lines and what follows the last line end
        QCOMPARE(lines[0].size(), 132);
        QVERIFY(lines[26].endsWith("78901"));
        sel.ClearSel();
        QCOMPARE(marksOf(screen), QString());
    }

    void movesWithoutAPressDoNothing() {
        ScreenBuffer screen;
        RecordingHost host(screen);
        Selection sel(screen, host);
        sel.move(5, 5);
        QCOMPARE(marksOf(screen), QString());
        sel.press(1, 1);
        sel.release(1, 1);
        sel.move(5, 5); // after the release
        QCOMPARE(marksOf(screen), QString());
        QVERIFY(!sel.SelectionActive);
    }

    // Growing repaints only the cells that become marked; each row lets pending events run.
    void growingRepaintsOnlyNewCells() {
        ScreenBuffer screen;
        RecordingHost host(screen);
        Selection sel(screen, host);
        sel.press(10, 2);
        sel.move(12, 3);
        // Takes away the damage of the press and the first move, so that the next takeDamage
        // reports the second move alone.
        screen.takeDamage();
        host.log.clear();
        sel.move(14, 3);
        const ScreenBuffer::Damage d = screen.takeDamage();
        // The end column goes from 12 to 14 over rows 2 and 3, so only columns 13 and 14 are new
        // in each.
        QCOMPARE(d[2].first, 13);
        QCOMPARE(d[2].last, 14);
        QCOMPARE(d[3].first, 13);
        QCOMPARE(d[3].last, 14);
        QVERIFY(d[1].empty());
        QCOMPARE(host.log, QStringList({"pump", "pump"}));
    }

    void clearSelEndsTheDragOnly() {
        ScreenBuffer screen;
        RecordingHost host(screen);
        Selection sel(screen, host);
        sel.press(10, 2);
        sel.move(20, 4);
        sel.selectAll();
        // This press leaves SelectAllActive set and moves the anchor to row 1, which ClearSel then
        // has to keep for a later move to use.
        sel.press(1, 1);
        sel.move(3, 3);
        screen.TargetRow = 7;
        sel.ClearSel();
        QCOMPARE(marksOf(screen), QString());
        QVERIFY(!sel.SelectionActive);
        QVERIFY(sel.SelectAllActive); // untouched
        QVERIFY(sel.Selecting);       // untouched
        QCOMPARE(sel.SelEndRow, 0);
        QCOMPARE(sel.SelEndCol, 0);
        QCOMPARE(screen.TargetRow, -1);
        QCOMPARE(sel.SelAnchorRow, 1);
    }

    // Select all outlives host passes (which clear only a drag selection) and later presses; only
    // a release that ends a drag ends it.
    void selectAll() {
        ScreenBuffer screen;
        fillScreen(screen);
        RecordingHost host(screen);
        Selection sel(screen, host);
        FakeClipboard clipboard;
        sel.selectAll();
        QVERIFY(sel.SelectAllActive);
        QVERIFY(!sel.SelectionActive); // so the end-of-pass clearing leaves it
        QVERIFY(sel.CopyEnabled);
        QString all;
        for (int r = 0; r < ScreenBuffer::Rows; ++r)
            all += QString("%1:0-79 ").arg(r);
        QCOMPARE(marksOf(screen), all.trimmed());

        // A click that goes on to a hotspot: the press removes the marks, Select all stays.
        sel.press(5, 5);
        QVERIFY(!sel.release(5, 5));
        QCOMPARE(marksOf(screen), QString());
        QVERIFY(sel.SelectAllActive);
        QVERIFY(sel.CopyEnabled);
        copySelectionAsText(sel, clipboard);
        const QByteArray text = bytes::toAnsi(clipboard.clip);
        // LF line ends, as text on this desktop's clipboard has them.
        QCOMPARE(text.count("\n"), 24);
        QCOMPARE(text.count("\r"), 0);
        const QByteArray digits = "012345678901234567890123456789012345678901234567890123456789\n";
        QVERIFY(text.startsWith(digits + digits + digits + QByteArray(80, ' ') + "\n" + digits));

        // A drag's release ends Select all; Copy then takes the drag.
        sel.press(0, 0);
        sel.move(1, 0);
        QVERIFY(sel.release(1, 0));
        QVERIFY(!sel.SelectAllActive);
        copySelectionAsText(sel, clipboard);
        QCOMPARE(clipboard.clip, QString("01\n"));
    }

    void cursorMoveDisablesCopy() {
        ScreenBuffer screen;
        RecordingHost host(screen);
        Selection sel(screen, host);
        sel.selectAll();
        QVERIFY(sel.CopyEnabled);
        sel.cursorMoved();
        QVERIFY(!sel.CopyEnabled);
        QVERIFY(sel.SelectAllEnabled);
    }

    void copiedBytesBecomeCharacters() {
        ScreenBuffer screen;
        writeRow(screen, 0, "\x80\xfc\x01");
        RecordingHost host(screen);
        Selection sel(screen, host);
        FakeClipboard clipboard;
        sel.press(0, 0);
        sel.move(2, 0);
        copySelectionAsText(sel, clipboard);
        QCOMPARE(clipboard.clip, QString::fromUtf8("\u20ac\u00fc\u0001\n"));
    }

    // Between two rows of the marking, pending events run: a host pass (its end-of-pass clearing),
    // further moves, a release and a new press. Each event runs at one pump call, in order.
    void eventsBetweenRows_data() {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("marks");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("selecting");
        // The drag is a press at (10, 2) and a move to (20, 4).
        QTest::newRow("a host pass clears, the loop stops") << QStringList{"pass"} << "" << false << true;
        // The nested move ends at (15, 8); if the outer loop then went on, it would mark columns
        // 16 to 20 again.
        QTest::newRow("a further move marks its own rectangle")
            << QStringList{"move 15 8"} << "2:10-15 3:10-15 4:10-15 5:10-15 6:10-15 7:10-15 8:10-15" << true
            << true;
        QTest::newRow("a growing move keeps the rows marked so far")
            << QStringList{"move 25 5"} << "2:10-25 3:10-25 4:10-25 5:10-25" << true << true;
        QTest::newRow("a move, then a pass inside it")
            << QStringList{"move 15 8", "pass"} << "" << false << true;
        // ClearSel keeps the anchor and Selecting, so the later move marks from (10, 2) to (12, 3)
        // with no new press.
        QTest::newRow("a pass, then a move after it: the move starts afresh")
            << QStringList{"pass", "later move 12 3"} << "2:10-12 3:10-12" << true << true;
        QTest::newRow("a release and a press elsewhere: no marks are left behind")
            << QStringList{"release 20 4", "press 30 10"} << "" << false << true;
        QTest::newRow("a release: the rows go on")
            << QStringList{"release 20 4"} << "2:10-20 3:10-20 4:10-20" << true << false;
        // The first move is held at row 0, above the anchor, and the second at (0, 23), left of
        // it. The last one wins: column 10 alone, rows 2 to 23.
        QTest::newRow("moves off the screen stay on it")
            << QStringList{"move 500 -7", "move -4 900"}
            << "2:10 3:10 4:10 5:10 6:10 7:10 8:10 9:10 10:10 11:10 "
               "12:10 13:10 14:10 15:10 16:10 17:10 18:10 19:10 20:10 "
               "21:10 22:10 23:10"
            << true << true;
    }
    void eventsBetweenRows() {
        QFETCH(QStringList, events);
        QFETCH(QString, marks);
        QFETCH(bool, active);
        QFETCH(bool, selecting);
        ScreenBuffer screen;
        FakeClock clock;
        ScriptedPump pump(clock);
        PumpedHost host(screen, &pump);
        Selection sel(screen, host);
        sel.press(10, 2);
        for (const QString& e : events) {
            const QStringList w = e.split(' ');
            const bool later = w[0] == "later";
            const QStringList a = later ? w.mid(1) : w;
            // Copies the word list, since the closure runs after this iteration is over; sel is
            // captured by reference and lives until the pump has run everything.
            auto run = [&sel, a] {
                if (a[0] == "pass") {
                    if (sel.SelectionActive)
                        sel.ClearSel();
                } else if (a[0] == "move") {
                    sel.move(a[1].toInt(), a[2].toInt());
                } else if (a[0] == "release") {
                    sel.release(a[1].toInt(), a[2].toInt());
                } else if (a[0] == "press") {
                    sel.press(a[1].toInt(), a[2].toInt());
                }
            };
            // Events without the prefix are due at once and wait for the first pump calls inside
            // the drag; later ones become due 10 ms on, so the drag ends first.
            pump.at(later ? clock.nowMs() + 10 : clock.nowMs(), e, run);
        }
        sel.move(20, 4);
        // What is still scheduled runs after the drag, as the event loop would go on.
        while (!pump.idle())
            pump.waitForEvents(clock.nowMs() + 100);
        QCOMPARE(marksOf(screen), marks);
        QCOMPARE(sel.SelectionActive, active);
        QCOMPARE(sel.Selecting, selecting);
        QVERIFY(sel.SelAnchorRow >= 0 && sel.SelAnchorRow < ScreenBuffer::Rows);
        QVERIFY(sel.SelEndCol >= 0 && sel.SelEndCol < ScreenBuffer::Cols);
    }
};

// No widget is involved and the clipboard is a fake, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(SelectionTest)
#include "test_selection.moc"
