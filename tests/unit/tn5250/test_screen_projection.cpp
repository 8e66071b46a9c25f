// The 5250 display as the window's screen shows it: characters decoded, attribute positions and
// non-display fields blank, each cell carrying the attribute in effect, only changed rows written.
#include "tn5250/screen_projection.h"
#include "tn5250/terminal_5250.h"

#include "tests/unit/tn5250/sample_records.h"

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
    for (int c = 0; c < s.cols(); ++c)
        t += s.text(c, row);
    return t;
}

// A put/get record of Clear unit alternate (04 20 00) or Clear unit (04 40), then a Write to
// display that unlocks the keyboard with `orders`.
QByteArray clearAndWrite(bool alternate, const QByteArray& orders) {
    using namespace samples;
    return record(gds::opcode::PutGet, (alternate ? hex("042000") : clearUnit) + writeUnlocked + orders);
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

    // A 27 x 132 display fills a screen of its size, to its last cell, with the cursor there; back
    // at 24 x 80 the screen follows and nothing of the wide one is left.
    void aWideDisplayFillsAWideScreen() {
        const auto page = CodePage::forCcsid(37);
        Display5250 d;
        d.clearUnit(Display5250::WideRows, Display5250::WideCols);
        write(d, 1, 127, "C3D6D3F1F3F2"); // "COL132", to row 1's last column
        write(d, 27, 129, "E6C9C4C5");    // "WIDE", to the last cell
        write(d, 25, 1, "C1");            // a row the standard screen has not
        d.cursor = d.addressOf(27, 132);
        ScreenBuffer s;
        projectDisplay(d, *page, s);
        QCOMPARE(s.rows(), 27);
        QCOMPARE(s.cols(), 132);
        QCOMPARE(rowText(s, 0).size(), 132);
        QCOMPARE(rowText(s, 0).right(6), QByteArray("COL132"));
        QCOMPARE(rowText(s, 26).right(4), QByteArray("WIDE"));
        QCOMPARE(s.text(0, 24), QByteArray("A"));
        QCOMPARE(s.CursorRow, 26);
        QCOMPARE(s.CursorCol, 131);
        QCOMPARE(s.ShownCursorCol, 131);

        d.clearUnit();
        write(d, 24, 80, "C2");
        projectDisplay(d, *page, s);
        QCOMPARE(s.rows(), 24);
        QCOMPARE(s.cols(), 80);
        QCOMPARE(rowText(s, 0), QByteArray(80, ' '));
        QCOMPARE(s.text(79, 23), QByteArray("B"));
        QCOMPARE(s.text(80, 0), QByteArray());
        QCOMPARE(s.CursorRow, 0);
        QCOMPARE(s.CursorCol, 0);
    }

    // The host's Clear unit alternate widens the screen only for a terminal allowed to (a
    // session's ;wide); Clear unit brings it back. Refused, the screen stays 24 x 80 and the
    // display answers with its negative response.
    void clearUnitAlternateSwitchesTheScreen_data() {
        QTest::addColumn<bool>("allowed");
        QTest::newRow("wide allowed") << true;
        QTest::newRow("24 x 80 only") << false;
    }
    void clearUnitAlternateSwitchesTheScreen() {
        QFETCH(bool, allowed);
        using namespace samples;
        ScreenBuffer s;
        Terminal5250 t(s, CodePage::forCcsid(37));
        t.setWideScreenAllowed(allowed);
        std::vector<Terminal5250::Outbound> replies;
        t.receiveRecord(clearAndWrite(true, text(27, 120, "LAST ROW")), replies);
        if (allowed) {
            QVERIFY(replies.empty());
            QCOMPARE(s.rows(), 27);
            QCOMPARE(s.cols(), 132);
            QCOMPARE(rowText(s, 26).mid(120, 8), QByteArray("LAST ROW"));
        } else {
            QCOMPARE(replies.size(), std::size_t(1)); // the negative response, 1003 0101
            QVERIFY(replies[0].record.endsWith(hex("10030101")));
            QCOMPARE(s.rows(), 24);
            QCOMPARE(s.cols(), 80);
        }
        replies.clear();
        t.receiveRecord(clearAndWrite(false, text(24, 70, "NARROW")), replies);
        QCOMPARE(s.rows(), 24);
        QCOMPARE(s.cols(), 80);
        QCOMPARE(rowText(s, 23).mid(70, 6), QByteArray("NARROW"));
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
