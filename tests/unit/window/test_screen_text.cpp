#include "common/bytes.h"
#include "terminal/screen_buffer.h"
#include "window/screen_text.h"

#include <QTest>

#include <optional>

namespace {

constexpr int L = screentext::LineLength;

void writeAt(ScreenBuffer& screen, int row, int col, const QByteArray& text, int32_t attr = 0) {
    for (int i = 0; i < text.size(); ++i)
        screen.put(col + i, row, text[i], attr);
}

void moveCursor(ScreenBuffer& screen, int row, int col) {
    screen.CursorRow = screen.ShownCursorRow = row;
    screen.CursorCol = screen.ShownCursorCol = col;
}

// A sign-on panel: a title, two prompts, a message, the cursor on the first field.
void signOn(ScreenBuffer& screen) {
    screen.ClearScreen(0, 0, ScreenBuffer::Cols - 1, ScreenBuffer::Rows - 1);
    writeAt(screen, 0, 36, "Sign On");
    writeAt(screen, 5, 16, "User  . . . . .");
    writeAt(screen, 6, 16, "Password  . . .");
    writeAt(screen, 23, 1, "Any user name signs on.");
    moveCursor(screen, 5, 52);
}

using Optional = std::optional<QByteArray>;

} // namespace

Q_DECLARE_METATYPE(Optional)

class TestScreenText : public QObject {
    Q_OBJECT
private slots:
    void textIsTheScreenAsPainted();
    void changesOfOnePass_data();
    void changesOfOnePass();
    void firstLookTellsTheWholeScreen();
    void spokenRows_data();
    void spokenRows();
    void readings();
    void aNewSizeReplacesTheWholeText();
};

void TestScreenText::textIsTheScreenAsPainted() {
    ScreenBuffer screen;
    screen.setText(0, 0, 'A');
    screen.setText(1, 0, '\x07'); // a control byte: painted as background only
    screen.setText(2, 0, '\xe9'); // Windows-1252 e acute stays its byte
    screen.setText(79, 23, 'Z');
    const QByteArray text = screentext::screenBytes(screen);
    QCOMPARE(text.size(), screentext::Length);
    QCOMPARE(text.left(4), QByteArray("A \xe9 "));
    for (int row = 0; row < ScreenBuffer::Rows; ++row)
        QCOMPARE(text[row * L + ScreenBuffer::Cols], '\n');
    QCOMPARE(text[23 * L + 79], 'Z');
    QCOMPARE(text[5 * L + 5], ' '); // never written
    QCOMPARE(screentext::rowBytes(screen, 23), QByteArray(79, ' ') + "Z");
    QCOMPARE(screentext::positionOf(23 * L + 79).row, 23);
    QCOMPARE(screentext::positionOf(23 * L + 79).col, 79);
    QCOMPARE(screentext::positionOf(-5).row, 0);
    QCOMPARE(screentext::positionOf(screentext::Length + 9).row, 23);
    // The caret is the drawn cursor, or the host cursor while none is drawn.
    moveCursor(screen, 3, 7);
    QCOMPARE(screentext::caretOffset(screen), 3 * L + 7);
    screen.ShownCursorRow = -1;
    QCOMPARE(screentext::caretOffset(screen), 3 * L + 7);
}

// Each row: a pass on the sign-on panel (the cursor on row 6), and what the next look tells.
void TestScreenText::changesOfOnePass_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<QByteArray>("write");
    QTest::addColumn<int>("cursorRow");
    QTest::addColumn<int>("cursorCol");
    QTest::addColumn<int>("first"); // -1: no text replaced
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("caret"); // -1: no caret move
    QTest::addColumn<QByteArray>("announcement");

    QTest::newRow("a message while the cursor is on a field")
        << 23 << 1 << QByteArray("CPF1107 Password not correct.") << 5 << 52 << 23 * L + 1 << 23 * L + 29
        << -1 << QByteArray("CPF1107 Password not correct.");
    QTest::newRow("the same message again: nothing")
        << 23 << 1 << QByteArray("Any user name signs on.") << 5 << 52 << -1 << -1 << -1 << QByteArray();
    QTest::newRow("the message line blanked: a change, nothing to say")
        << 23 << 1 << QByteArray(23, ' ') << 5 << 52 << 23 * L + 1 << 23 * L + 23 << -1 << QByteArray();
    QTest::newRow("the cursor moved onto the message line: its line, not as a message")
        << 23 << 40 << QByteArray("x") << 23 << 41 << 23 * L + 40 << 23 * L + 40 << 23 * L + 41
        << QByteArray("Any user name signs on. x");
    QTest::newRow("typed into a field: the caret only")
        << 5 << 52 << QByteArray("Q") << 5 << 53 << 5 * L + 52 << 5 * L + 52 << 5 * L + 53 << QByteArray();
    QTest::newRow("a Tab to the next row: its line")
        << 5 << 52 << QByteArray() << 6 << 52 << -1 << -1 << 6 * L + 52 << QByteArray("Password . . .");
    QTest::newRow("a new title while the cursor is below")
        << 0 << 30 << QByteArray("Demo Host Main Menu  ") << 5 << 52 << 0 * L + 30 << 0 * L + 48 << -1
        << QByteArray("Demo Host Main Menu");
}

void TestScreenText::changesOfOnePass() {
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(QByteArray, write);
    QFETCH(int, cursorRow);
    QFETCH(int, cursorCol);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, caret);
    QFETCH(QByteArray, announcement);

    ScreenBuffer screen;
    signOn(screen);
    screentext::Tracker tracker;
    tracker.reset(screen);
    writeAt(screen, row, col, write);
    moveCursor(screen, cursorRow, cursorCol);
    const screentext::Changes changes = tracker.update(screen);
    QCOMPARE(changes.replaced.has_value(), first >= 0);
    if (changes.replaced) {
        QCOMPARE(changes.replaced->first, first);
        QCOMPARE(changes.replaced->second, last);
        QCOMPARE(changes.oldText.size(), changes.newText.size());
        QCOMPARE(changes.newText, screentext::screenBytes(screen).mid(first, last - first + 1));
    }
    QCOMPARE(changes.caret.value_or(-1), caret);
    QCOMPARE(changes.announcement(), announcement);
    // Told once: the next look finds nothing new.
    QVERIFY(!tracker.update(screen).any());
}

// A client that comes late hears the whole screen once: one replace from the first cell that is
// not blank, the title, the line at the cursor and the message in that order.
void TestScreenText::firstLookTellsTheWholeScreen() {
    ScreenBuffer screen;
    signOn(screen);
    screentext::Tracker tracker;
    const screentext::Changes changes = tracker.update(screen);
    QVERIFY(changes.replaced);
    QCOMPARE(changes.replaced->first, 36);
    QCOMPARE(changes.replaced->second, 23 * L + 23);
    QCOMPARE(changes.caret.value_or(-1), 5 * L + 52);
    QCOMPARE(changes.announcement(), QByteArray("Sign On. User . . . . .. Any user name signs on."));
    // A sign-off clears the screen: one replace of everything that was there, nothing to say.
    screen.ClearScreen(0, 0, ScreenBuffer::Cols - 1, ScreenBuffer::Rows - 1);
    moveCursor(screen, 0, 0);
    const screentext::Changes cleared = tracker.update(screen);
    QVERIFY(cleared.replaced);
    QCOMPARE(cleared.replaced->first, 36);
    QCOMPARE(cleared.replaced->second, 23 * L + 23);
    QCOMPARE(cleared.newText, screentext::screenBytes(screen).mid(36, 23 * L + 23 - 36 + 1));
    QCOMPARE(cleared.announcement(), QByteArray());
}

void TestScreenText::spokenRows_data() {
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QByteArray>("spoken");
    QTest::newRow("blank") << QByteArray(80, ' ') << QByteArray();
    QTest::newRow("runs of blanks") << QByteArray(" MAIN      Demo Host   Menu   ")
                                    << QByteArray("MAIN Demo Host Menu");
    QTest::newRow("a tab inside") << QByteArray("a\t\tb") << QByteArray("a b");
    QTest::newRow("Windows-1252 kept") << QByteArray("Caf\xe9  ok") << QByteArray("Caf\xe9 ok");
}

void TestScreenText::spokenRows() {
    QFETCH(QByteArray, row);
    QFETCH(QByteArray, spoken);
    QCOMPARE(screentext::spoken(row), spoken);
}

void TestScreenText::readings() {
    ScreenBuffer screen;
    screen.ClearScreen(0, 0, ScreenBuffer::Cols - 1, ScreenBuffer::Rows - 1);
    moveCursor(screen, 20, 6);
    QCOMPARE(screentext::messageLineReading(screen), QByteArray("Message line blank"));
    QCOMPARE(screentext::cursorReading(screen), QByteArray("Row 21, column 7"));
    writeAt(screen, 23, 1, "Selection   not valid.");
    QCOMPARE(screentext::messageLineReading(screen), QByteArray("Message line: Selection not valid."));
}

// A wide 5250 screen's text is 27 lines of 132; switching to it (and back) replaces the whole text
// at once, moves the caret and speaks the new panel's title and message line; the reading keys read
// row 27 there.
void TestScreenText::aNewSizeReplacesTheWholeText() {
    ScreenBuffer screen;
    signOn(screen);
    screentext::Tracker tracker;
    tracker.reset(screen);

    screen.setSize(ScreenBuffer::MaxRows, ScreenBuffer::MaxCols);
    writeAt(screen, 0, 56, "Wide List");
    writeAt(screen, 26, 121, "ROW27COL132");
    moveCursor(screen, 26, 1);
    const screentext::Layout wide = screentext::layoutOf(screen);
    QCOMPARE(wide.length(), 27 * 133);
    QCOMPARE(wide.offsetOf(131, 26), 26 * 133 + 131);
    QCOMPARE(wide.positionOf(27 * 133 + 5).row, 26); // clamped to the text
    const screentext::Changes c = tracker.update(screen);
    QVERIFY(c.replaced);
    QCOMPARE(c.replaced->first, 0);
    QCOMPARE(c.replaced->second, 27 * 133 - 1);
    QCOMPARE(c.oldText.size(), screentext::Length);
    QCOMPARE(c.newText.size(), 27 * 133);
    QCOMPARE(c.newText.mid(wide.offsetOf(121, 26), 12), QByteArray("ROW27COL132\n"));
    QCOMPARE(c.caret, std::optional<int>(wide.offsetOf(1, 26)));
    QCOMPARE(c.title, std::optional<QByteArray>("Wide List"));
    QCOMPARE(c.cursorLine, std::optional<QByteArray>("ROW27COL132"));
    QCOMPARE(screentext::messageLineReading(screen), QByteArray("Message line: ROW27COL132"));
    QCOMPARE(screentext::cursorReading(screen), QByteArray("Row 27, column 2"));
    QVERIFY(!tracker.update(screen).any());

    screen.setSize(ScreenBuffer::Rows, ScreenBuffer::Cols);
    const screentext::Changes back = tracker.update(screen);
    QVERIFY(back.replaced);
    QCOMPARE(back.replaced->second, screentext::Length - 1);
    QCOMPARE(back.newText.size(), screentext::Length);
    QCOMPARE(tracker.text().size(), screentext::Length);
}

QTEST_GUILESS_MAIN(TestScreenText)
#include "test_screen_text.moc"
