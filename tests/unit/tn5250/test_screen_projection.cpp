// The 5250 display as the window's screen shows it: characters decoded, attribute positions and
// non-display fields blank, each cell carrying the attribute in effect, only changed rows written.
#include "tn5250/screen_projection.h"

#include <QTest>

using namespace tn5250;

namespace {

// Writes bytes into the display from a 1-based row and column on.
void write(Display5250& d, int row, int col, const QByteArray& hex) {
    const QByteArray bytes = QByteArray::fromHex(hex);
    int a = d.addressOf(row, col);
    for (const char b : bytes)
        d.set(a++, static_cast<uint8_t>(b));
}

QByteArray rowText(const ScreenBuffer& s, int row) {
    QByteArray t;
    for (int c = 0; c < ScreenBuffer::Cols; ++c)
        t += s.text(c, row);
    return t;
}

} // namespace

class ScreenProjectionTest : public QObject {
    Q_OBJECT
private slots:
    void cellsShowTheDisplay() {
        const auto page = CodePage::forCcsid(37);
        Display5250 d;
        // Row 1: "AB", a white attribute, "CD", a non-display attribute, "XY" (a password), a
        // normal attribute, "E", a null, a Dup position.
        write(d, 1, 1,
              "C1C2"
              "22"
              "C3C4"
              "27"
              "E7E8"
              "20"
              "C5"
              "00"
              "1C");
        ScreenBuffer s;
        projectDisplay(d, *page, s);
        QCOMPARE(rowText(s, 0).left(12), QByteArray("AB CD    E *"));
        const int32_t green = ScreenBuffer::attr5250(0x20);
        QCOMPARE(s.attr(0, 0), green);
        // The attribute's own position is a plain blank; the positions after it carry it.
        QCOMPARE(s.attr(2, 0), green);
        QCOMPARE(s.attr(3, 0), ScreenBuffer::attr5250(0x22));
        QCOMPARE(s.attr(4, 0), ScreenBuffer::attr5250(0x22));
        QCOMPARE(s.attr(6, 0), ScreenBuffer::attr5250(0x27));
        QCOMPARE(s.attr(7, 0), ScreenBuffer::attr5250(0x27));
        QCOMPARE(s.attr(8, 0), green);
        // Nothing of the non-display field reaches the screen.
        QVERIFY(!rowText(s, 0).contains('X') && !rowText(s, 0).contains('Y'));
        // An attribute holds on past the row's end: row 2 is still normal from row 1's last one.
        QCOMPARE(s.attr(0, 1), green);
    }

    void attributeCarriesIntoLaterRows() {
        const auto page = CodePage::forCcsid(37);
        Display5250 d;
        write(d, 3, 80, "24"); // an underscore attribute in row 3's last position
        write(d, 4, 1, "C1");
        ScreenBuffer s;
        projectDisplay(d, *page, s);
        QCOMPARE(s.text(0, 3), QByteArray("A"));
        QCOMPARE(s.attr(0, 3), ScreenBuffer::attr5250(0x24));
    }

    void onlyChangedRowsAreWritten() {
        const auto page = CodePage::forCcsid(37);
        Display5250 d;
        ScreenBuffer s;
        projectDisplay(d, *page, s);
        s.takeDamage();
        write(d, 5, 10, "C1");
        d.cursor = d.addressOf(5, 11);
        projectDisplay(d, *page, s);
        const ScreenBuffer::Damage damage = s.takeDamage();
        // Row 1 is damaged too: the cursor left its first cell.
        for (int row = 1; row < ScreenBuffer::Rows; ++row) {
            if (row == 4)
                continue;
            QVERIFY2(damage[static_cast<std::size_t>(row)].empty(), qPrintable(QString::number(row)));
        }
        QCOMPARE(damage[4].first, 9);
        QCOMPARE(s.CursorRow, 4);
        QCOMPARE(s.CursorCol, 10);
        QCOMPARE(s.ShownCursorCol, 10);
    }

    // Backspace or a cursor key moves the cursor without changing a cell: the view must still be
    // told, or the cursor stays drawn where it was while the caption shows it moved.
    void aCursorMoveAloneIsPainted() {
        const auto page = CodePage::forCcsid(37);
        Display5250 d;
        d.cursor = d.addressOf(6, 54);
        ScreenBuffer s;
        projectDisplay(d, *page, s);
        s.takeDamage();
        int told = 0;
        s.setDamageListener([&told] { ++told; });
        d.cursor = d.addressOf(6, 53);
        projectDisplay(d, *page, s);
        QCOMPARE(told, 1);
        const ScreenBuffer::Damage damage = s.takeDamage();
        QCOMPARE(damage[5].first, 52);
        QCOMPARE(damage[5].last, 53);
        QCOMPARE(s.ShownCursorCol, 52);
        // Projected again with the cursor where it is: nothing to paint.
        projectDisplay(d, *page, s);
        QVERIFY(!s.hasDamage());
    }

    void aCharacterTheScreenCannotShowIsMarked() {
        const auto page = CodePage::forCcsid(37);
        Display5250 d;
        // EBCDIC 04 is a control character in CCSID 37: no Windows-1252 byte shows it.
        write(d, 1, 1, "04");
        ScreenBuffer s;
        projectDisplay(d, *page, s);
        QCOMPARE(s.text(0, 0), QByteArray(1, Unshowable));
    }
};

QTEST_GUILESS_MAIN(ScreenProjectionTest)
#include "test_screen_projection.moc"
