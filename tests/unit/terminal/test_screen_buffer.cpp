#include "terminal/screen_buffer.h"
#include "tests/support/compare_bytes.h"

#include "common/bytes.h"

#include <QTest>

#include <climits>

namespace {

constexpr int Rows = ScreenBuffer::Rows;
constexpr int Cols = ScreenBuffer::Cols;

// Runs of cells in reading order, written "5:70-79 6:0-9" (row:firstCol-lastCol).
QByteArray runsOf(const ScreenBuffer& s, bool (*pick)(const ScreenBuffer&, int col, int row)) {
    QByteArray out;
    for (int row = 0; row < Rows; ++row) {
        for (int col = 0; col < Cols; ++col) {
            if (!pick(s, col, row))
                continue;
            const int first = col;
            while (col + 1 < Cols && pick(s, col + 1, row))
                ++col;
            if (!out.isEmpty())
                out += ' ';
            out += QByteArray::number(row) + ':' + QByteArray::number(first) + '-' + QByteArray::number(col);
        }
    }
    return out;
}

// Every row in full, as runsOf writes it.
QByteArray wholeScreen() {
    QByteArray out;
    for (int row = 0; row < Rows; ++row)
        out += (row ? " " : "") + QByteArray::number(row) + ":0-79";
    return out;
}

bool isBlank(const ScreenBuffer& s, int col, int row) {
    return s.text(col, row) == " " && s.attr(col, row) == 0;
}

QByteArray damageRuns(const ScreenBuffer::Damage& d) {
    QByteArray out;
    for (int row = 0; row < Rows; ++row) {
        if (d[row].empty())
            continue;
        if (!out.isEmpty())
            out += ' ';
        out += QByteArray::number(row) + ':' + QByteArray::number(d[row].first) + '-' +
               QByteArray::number(d[row].last);
    }
    return out;
}

} // namespace

class TestScreenBuffer : public QObject {
    Q_OBJECT
private slots:
    void startsEmpty();
    void clearScreenRegions_data();
    void clearScreenRegions();
    void clearScreenRepaintsOnlyChangedCells();
    void clearScreenBlanksTextAndAttributes_data();
    void clearScreenBlanksTextAndAttributes();
    void clearSeesWritesAfterAClear_data();
    void clearSeesWritesAfterAClear();
    void writesRepaintEvenWhenUnchanged();
    void damageListenerOncePerFlush();
    void repaintAllCoversTheScreen();
    void heldListenerAsksOnceForDamageNotTaken();
    void outOfRangeAccessIsHarmless_data();
    void outOfRangeAccessIsHarmless();
    void shownCursorMinusOneMatchesNoCell();
    void movedShownCursorRepaintsBothCells_data();
    void movedShownCursorRepaintsBothCells();
    void aNewSizeBlanksAndRepaintsIt_data();
    void aNewSizeBlanksAndRepaintsIt();
    void theSameSizeChangesNothing();
    void wideScreenBoundsAndClears_data();
    void wideScreenBoundsAndClears();
};

void TestScreenBuffer::startsEmpty() {
    ScreenBuffer s;
    QCOMPARE(runsOf(s, [](const ScreenBuffer& b, int c, int r) { return b.isWritten(c, r); }), QByteArray());
    COMPARE_BYTES(s.text(0, 0), QByteArray());
    QCOMPARE(s.attr(79, 23), 0);
    QCOMPARE(s.CursorRow, 0);
    QCOMPARE(s.CursorCol, 0);
    QVERIFY(s.isShownCursor(0, 0));
    QCOMPARE(s.CurrentAttr, 0);
    QVERIFY(!s.hasDamage());
}

void TestScreenBuffer::clearScreenRegions_data() {
    QTest::addColumn<int>("startCol");
    QTest::addColumn<int>("startRow");
    QTest::addColumn<int>("endCol");
    QTest::addColumn<int>("endRow");
    QTest::addColumn<QByteArray>("cleared");

    QTest::newRow("whole screen") << 0 << 0 << 79 << 23 << wholeScreen();
    QTest::newRow("a run, not a rectangle") << 70 << 5 << 9 << 6 << QByteArray("5:70-79 6:0-9");
    QTest::newRow("one cell") << 4 << 3 << 4 << 3 << QByteArray("3:4-4");
    QTest::newRow("one row") << 0 << 7 << 79 << 7 << QByteArray("7:0-79");
    QTest::newRow("to the last cell") << 78 << 23 << 79 << 23 << QByteArray("23:78-79");
    QTest::newRow("start after end on one row") << 10 << 5 << 3 << 5 << QByteArray("5:10-10");
    QTest::newRow("start after end, rows apart") << 5 << 10 << 5 << 3 << QByteArray("10:5-5");
    // Coordinates off the screen: only the cells on it are touched.
    QTest::newRow("start above and left") << -5 << -3 << 2 << 0 << QByteArray("0:0-2");
    QTest::newRow("end below and right") << 75 << 23 << 100 << 30 << QByteArray("23:75-79");
    QTest::newRow("start right of its row") << 85 << 5 << 3 << 6 << QByteArray("6:0-3");
    QTest::newRow("end left of its row") << 78 << 5 << -1 << 6 << QByteArray("5:78-79");
    QTest::newRow("all below") << 0 << 100 << 79 << 200 << QByteArray();
    QTest::newRow("extreme corners") << INT_MIN << INT_MIN << INT_MAX << INT_MAX << wholeScreen();
    QTest::newRow("start after end, off the screen") << 200 << 5 << 0 << 0 << QByteArray();
    QTest::newRow("extreme start after end") << INT_MAX << INT_MAX << INT_MIN << INT_MIN << QByteArray();
}

void TestScreenBuffer::clearScreenRegions() {
    QFETCH(int, startCol);
    QFETCH(int, startRow);
    QFETCH(int, endCol);
    QFETCH(int, endRow);
    QFETCH(QByteArray, cleared);
    ScreenBuffer s;
    s.CurrentAttr = 12;
    s.ClearScreen(startCol, startRow, endCol, endRow);
    QCOMPARE(runsOf(s, isBlank), cleared);
    // The cells outside the run stay never-written.
    QCOMPARE(runsOf(s, [](const ScreenBuffer& b, int c, int r) { return b.isWritten(c, r); }), cleared);
    QCOMPARE(damageRuns(s.takeDamage()), cleared);
    QCOMPARE(s.CurrentAttr, 0);
}

void TestScreenBuffer::clearScreenRepaintsOnlyChangedCells() {
    ScreenBuffer s;
    s.ClearScreen(0, 0, 79, 23);
    s.takeDamage();
    s.put(12, 3, 'A', 0);
    s.takeDamage();
    s.CurrentAttr = 7;
    s.ClearScreen(0, 0, 79, 23);
    QCOMPARE(damageRuns(s.takeDamage()), QByteArray("3:12-12"));
    QCOMPARE(s.CurrentAttr, 0);

    // Blanks with code 0 everywhere: nothing is repainted, CurrentAttr is still reset.
    s.CurrentAttr = 7;
    s.ClearScreen(0, 0, 79, 23);
    QVERIFY(!s.hasDamage());
    QCOMPARE(damageRuns(s.takeDamage()), QByteArray());
    QCOMPARE(s.CurrentAttr, 0);
}

void TestScreenBuffer::clearScreenBlanksTextAndAttributes_data() {
    QTest::addColumn<bool>("written");
    QTest::addColumn<char>("ch");
    QTest::addColumn<int>("attr");
    QTest::addColumn<bool>("repainted");
    QTest::newRow("never written") << false << ' ' << 0 << true;
    QTest::newRow("A with code 0") << true << 'A' << 0 << true;
    QTest::newRow("blank with code 7") << true << ' ' << 7 << true;
    QTest::newRow("NUL with code 0") << true << '\0' << 0 << true;
    QTest::newRow("blank with code 0") << true << ' ' << 0 << false;
}

void TestScreenBuffer::clearScreenBlanksTextAndAttributes() {
    QFETCH(bool, written);
    QFETCH(char, ch);
    QFETCH(int, attr);
    QFETCH(bool, repainted);
    ScreenBuffer s;
    if (written)
        s.put(40, 10, ch, attr);
    s.takeDamage();
    s.ClearScreen(40, 10, 40, 10);
    COMPARE_BYTES(s.text(40, 10), " ");
    QCOMPARE(s.attr(40, 10), 0);
    QCOMPARE(damageRuns(s.takeDamage()), repainted ? QByteArray("10:40-40") : QByteArray());
}

// Clearing skips the blank end of a row without looking at it, so every kind of write after a
// clear must be seen by the next one.
void TestScreenBuffer::clearSeesWritesAfterAClear_data() {
    QTest::addColumn<int>("writer");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("clearFrom");
    QTest::addColumn<int>("clearTo");
    enum { SetText, Put, PutRun, SetAttr };
    QTest::newRow("setText at the row end") << int(SetText) << 79 << 0 << 79;
    QTest::newRow("put in the middle") << int(Put) << 40 << 30 << 79;
    QTest::newRow("putRun to the row end") << int(PutRun) << 77 << 78 << 79;
    QTest::newRow("setAttr on a blank") << int(SetAttr) << 70 << 0 << 79;
    QTest::newRow("cleared up to the cell") << int(Put) << 50 << 0 << 50;
    QTest::newRow("cleared from the cell") << int(PutRun) << 10 << 10 << 20;
    QTest::newRow("cleared right of the cell") << int(PutRun) << 20 << 21 << 79;
}

void TestScreenBuffer::clearSeesWritesAfterAClear() {
    QFETCH(int, writer);
    QFETCH(int, col);
    QFETCH(int, clearFrom);
    QFETCH(int, clearTo);
    ScreenBuffer s;
    s.ClearScreen(0, 0, 79, 23);
    s.ClearScreen(0, 6, 39, 6); // a partial clear of a blank row in between changes nothing
    const unsigned char run[] = {'x', 'y', 'z'};
    switch (writer) {
    case 0:
        s.setText(col, 6, 'A');
        break;
    case 1:
        s.put(col, 6, 'B', 4);
        break;
    case 2:
        s.putRun(col, 6, run, 3, 0);
        break;
    default:
        s.setAttr(col, 6, 7);
        break;
    }
    s.takeDamage();
    s.ClearScreen(clearFrom, 6, clearTo, 6);
    const int last = writer == 2 ? std::min(col + 2, 79) : col;
    const int firstCleared = std::max(col, clearFrom);
    const int lastCleared = std::min(last, clearTo);
    QCOMPARE(damageRuns(s.takeDamage()),
             "6:" + QByteArray::number(firstCleared) + '-' + QByteArray::number(lastCleared));
    for (int c = 0; c < Cols; ++c) {
        const bool keeps = c >= col && c <= last && (c < clearFrom || c > clearTo);
        QVERIFY2(isBlank(s, c, 6) != keeps, qPrintable(QString("column %1").arg(c)));
    }
    // What the clear kept, a clear of the whole row still finds.
    s.ClearScreen(0, 6, 79, 6);
    QCOMPARE(runsOf(s, isBlank), wholeScreen());
}

void TestScreenBuffer::writesRepaintEvenWhenUnchanged() {
    ScreenBuffer s;
    s.put(5, 2, 'A', 4);
    s.takeDamage();
    QVERIFY(s.holds(5, 2, 'A', 4));
    QVERIFY(!s.holds(5, 2, 'A', 0));
    QVERIFY(!s.holds(5, 2, 'B', 4));
    QVERIFY(!s.holds(6, 2, '\0', 0)); // a never-written cell holds nothing, not NUL

    // Writing a cell's text repaints it even when the text is the same: other parts rely on it.
    s.setText(5, 2, 'A');
    s.setAttr(7, 2, 0);
    QCOMPARE(damageRuns(s.takeDamage()), QByteArray("2:5-7"));
    COMPARE_BYTES(s.text(5, 2), "A");
    QCOMPARE(s.attr(5, 2), 4);

    s.CursorRow = 9;
    s.CursorCol = 79;
    s.repaintCursorCell();
    s.setSelected(0, 9, true);
    QVERIFY(s.selected(0, 9));
    QCOMPARE(damageRuns(s.takeDamage()), QByteArray("9:0-79"));
}

void TestScreenBuffer::damageListenerOncePerFlush() {
    ScreenBuffer s;
    int calls = 0;
    s.setDamageListener([&calls] { ++calls; });
    s.put(0, 0, 'A', 0);
    s.put(1, 0, 'B', 0);
    s.ClearScreen(0, 5, 79, 5);
    QCOMPARE(calls, 1);
    s.takeDamage();
    s.repaintCell(3, 3);
    QCOMPARE(calls, 2);
}

// A receive slice flushes its own damage at its end: while it holds the listener, no request is made
// for it, and at the release only damage still there asks for a flush.
void TestScreenBuffer::heldListenerAsksOnceForDamageNotTaken() {
    ScreenBuffer s;
    int calls = 0;
    s.setDamageListener([&calls] { ++calls; });
    s.holdDamageListener();
    s.put(0, 0, 'A', 0);
    s.takeDamage();
    s.put(1, 0, 'B', 0);
    s.takeDamage(); // the slice's own flush
    s.releaseDamageListener();
    QCOMPARE(calls, 0);
    s.holdDamageListener();
    s.put(2, 0, 'C', 0);
    s.put(3, 0, 'D', 0);
    QCOMPARE(calls, 0);
    s.releaseDamageListener(); // left for the next frame: asked for once
    QCOMPARE(calls, 1);
    s.holdDamageListener();
    s.releaseDamageListener(); // damage that did not come while held asks nothing again
    QCOMPARE(calls, 1);
    s.takeDamage();
    s.put(4, 0, 'E', 0);
    QCOMPARE(calls, 2);
}

void TestScreenBuffer::repaintAllCoversTheScreen() {
    ScreenBuffer s;
    s.repaintAll();
    const auto d = s.takeDamage();
    for (int row = 0; row < Rows; ++row) {
        QCOMPARE(d[row].first, 0);
        QCOMPARE(d[row].last, Cols - 1);
    }
}

void TestScreenBuffer::outOfRangeAccessIsHarmless_data() {
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::newRow("left") << -1 << 0;
    QTest::newRow("right") << 80 << 0;
    QTest::newRow("above") << 0 << -1;
    QTest::newRow("below") << 0 << 24;
    QTest::newRow("far away") << INT_MIN << INT_MAX;
}

void TestScreenBuffer::outOfRangeAccessIsHarmless() {
    QFETCH(int, col);
    QFETCH(int, row);
    ScreenBuffer s;
    QVERIFY(!ScreenBuffer::inRange(col, row));
    s.setText(col, row, 'A');
    s.put(col, row, 'B', 7);
    s.setAttr(col, row, 7);
    s.setSelected(col, row, true);
    s.repaintCell(col, row);
    s.CursorCol = col;
    s.CursorRow = row;
    s.repaintCursorCell();
    QVERIFY(!s.hasDamage());
    COMPARE_BYTES(s.text(col, row), QByteArray());
    QVERIFY(!s.isWritten(col, row));
    QCOMPARE(s.attr(col, row), 0);
    QVERIFY(!s.selected(col, row));
    QVERIFY(!s.holds(col, row, 'B', 7));
    QCOMPARE(runsOf(s, [](const ScreenBuffer& b, int c, int r) { return b.isWritten(c, r); }), QByteArray());

    s.clampCursor();
    QVERIFY(ScreenBuffer::inRange(s.CursorCol, s.CursorRow));
}

void TestScreenBuffer::shownCursorMinusOneMatchesNoCell() {
    ScreenBuffer s;
    s.ShownCursorRow = 0;
    s.ShownCursorCol = -1;
    for (int row = 0; row < Rows; ++row)
        for (int col = 0; col < Cols; ++col)
            QVERIFY(!s.isShownCursor(col, row));
}

// The view paints what the damage names. A cursor moved or hidden by assigning the fields alone
// (a reconnect hides it; a clear skips a cell that is blank already) must still repaint the cell it
// leaves and the cell it goes to, or the old cell stays drawn as a second cursor.
void TestScreenBuffer::movedShownCursorRepaintsBothCells_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<QByteArray>("damage");
    QTest::newRow("hidden as a reconnect does") << 0 << -1 << QByteArray("0:0-0");
    QTest::newRow("moved") << 5 << 10 << QByteArray("0:0-0 5:10-10");
    QTest::newRow("unchanged") << 0 << 0 << QByteArray();
}

void TestScreenBuffer::movedShownCursorRepaintsBothCells() {
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(QByteArray, damage);
    ScreenBuffer s;
    s.ClearScreen(0, 0, Cols - 1, Rows - 1);
    s.takeDamage(); // the view has drawn the cursor at 0,0 on a blank cell
    int flushes = 0;
    s.setDamageListener([&] { ++flushes; });
    s.ClearScreen(0, 0, Cols - 1, Rows - 1); // every cell is blank already: nothing repainted
    s.ShownCursorRow = row;
    s.ShownCursorCol = col;
    QCOMPARE(damageRuns(s.takeDamage()), damage);
    QCOMPARE(flushes, 0);
    QCOMPARE(damageRuns(s.takeDamage()), QByteArray()); // taken once
}

// A wide 5250 screen and back: every cell of the new size blank, all of it repainted, the cursors
// kept on it, the selection marks gone; sizes beyond the largest are held to it.
void TestScreenBuffer::aNewSizeBlanksAndRepaintsIt_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("wantRows");
    QTest::addColumn<int>("wantCols");
    QTest::newRow("27 x 132") << 27 << 132 << 27 << 132;
    QTest::newRow("larger than the largest") << 99 << 999 << 27 << 132;
    QTest::newRow("nothing") << 0 << -5 << 1 << 1;
}

void TestScreenBuffer::aNewSizeBlanksAndRepaintsIt() {
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(int, wantRows);
    QFETCH(int, wantCols);
    ScreenBuffer s;
    s.put(79, 23, 'Z', 7);
    s.setSelected(3, 3, true);
    s.CursorRow = s.ShownCursorRow = s.TargetRow = 23;
    s.CursorCol = s.ShownCursorCol = s.TargetCol = 79;
    s.takeDamage();
    int flushes = 0;
    s.setDamageListener([&] { ++flushes; });

    s.setSize(rows, cols);
    QCOMPARE(s.rows(), wantRows);
    QCOMPARE(s.cols(), wantCols);
    QCOMPARE(flushes, 1);
    QByteArray expected;
    for (int row = 0; row < wantRows; ++row)
        expected += (row ? " " : "") + QByteArray::number(row) + ":0-" + QByteArray::number(wantCols - 1);
    const ScreenBuffer::Damage d = s.takeDamage();
    QByteArray got;
    for (int row = 0; row < ScreenBuffer::MaxRows; ++row)
        if (!d[row].empty())
            got += (got.isEmpty() ? "" : " ") + QByteArray::number(row) + ':' +
                   QByteArray::number(d[row].first) + '-' + QByteArray::number(d[row].last);
    QCOMPARE(got, expected);
    for (int row = 0; row < wantRows; ++row)
        for (int col = 0; col < wantCols; ++col) {
            QVERIFY(isBlank(s, col, row));
            QVERIFY(!s.selected(col, row));
        }
    QVERIFY(s.contains(s.CursorCol, s.CursorRow));
    QVERIFY(s.contains(s.ShownCursorCol, s.ShownCursorRow));
    QVERIFY(s.contains(s.TargetCol, s.TargetRow));
    QVERIFY(!s.contains(wantCols, 0));
    QVERIFY(!s.contains(0, wantRows));

    // Back to the standard size: blank again, the wide cells gone for good.
    s.put(wantCols - 1, wantRows - 1, 'W', 3);
    s.setSize(Rows, Cols);
    QCOMPARE(s.rows(), Rows);
    QCOMPARE(s.cols(), Cols);
    QCOMPARE(runsOf(s, isBlank), wholeScreen());
    COMPARE_BYTES(s.text(131, 26), QByteArray());
}

void TestScreenBuffer::theSameSizeChangesNothing() {
    ScreenBuffer s;
    s.put(5, 5, 'A', 7);
    s.takeDamage();
    s.setSize(Rows, Cols);
    QVERIFY(!s.hasDamage());
    COMPARE_BYTES(s.text(5, 5), QByteArray("A"));
    QCOMPARE(s.attr(5, 5), 7);
}

// At 27 x 132 the writers reach the last row and column and nothing beyond; a clear of the whole
// screen blanks all of it.
void TestScreenBuffer::wideScreenBoundsAndClears_data() {
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("inside");
    QTest::newRow("last cell") << 131 << 26 << true;
    QTest::newRow("column 81 of row 1") << 80 << 0 << true;
    QTest::newRow("row 25") << 0 << 24 << true;
    QTest::newRow("right of the last column") << 132 << 0 << false;
    QTest::newRow("below the last row") << 0 << 27 << false;
}

void TestScreenBuffer::wideScreenBoundsAndClears() {
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(bool, inside);
    ScreenBuffer s;
    s.setSize(ScreenBuffer::MaxRows, ScreenBuffer::MaxCols);
    s.takeDamage();
    s.put(col, row, 'X', 5);
    const unsigned char run[] = {'R', 'U', 'N'};
    s.putRun(col, row, run, 3, 6); // clipped at the row's end
    QCOMPARE(s.hasDamage(), inside);
    COMPARE_BYTES(s.text(col, row), inside ? QByteArray("R") : QByteArray());
    if (col + 1 < ScreenBuffer::MaxCols && inside)
        COMPARE_BYTES(s.text(col + 1, row), QByteArray("U"));
    s.CursorCol = 500;
    s.CursorRow = 500;
    s.clampCursor();
    QCOMPARE(s.CursorCol, 131);
    QCOMPARE(s.CursorRow, 26);
    s.ClearScreen(0, 0, ScreenBuffer::MaxCols - 1, ScreenBuffer::MaxRows - 1);
    for (int r = 0; r < ScreenBuffer::MaxRows; ++r)
        for (int c = 0; c < ScreenBuffer::MaxCols; ++c)
            QVERIFY(isBlank(s, c, r));
}

QTEST_GUILESS_MAIN(TestScreenBuffer)
#include "test_screen_buffer.moc"
