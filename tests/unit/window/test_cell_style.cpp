#include "window/cell_style.h"

#include "terminal/screen_buffer.h"

#include <QTest>

// Readable failures: QCOMPARE prints both sides through these.
char* toString(const Rgb& c) {
    return qstrdup(QString::asprintf("(%u, %u, %u)", c.r, c.g, c.b).toLatin1().constData());
}
char* toString(const AttrFlags& f) {
    return qstrdup(
        QString::asprintf("{highlight %d, reverse %d, underline %d}", f.highlight, f.reverse, f.underline)
            .toLatin1()
            .constData());
}
char* toString(const CellStyle& s) {
    return qstrdup(QString::asprintf("{background (%u, %u, %u), text (%u, %u, %u), underline %d}",
                                     s.background.r, s.background.g, s.background.b, s.text.r, s.text.g,
                                     s.text.b, s.underline)
                       .toLatin1()
                       .constData());
}

Q_DECLARE_METATYPE(Rgb)
Q_DECLARE_METATYPE(ColorScheme)

class TestCellStyle : public QObject {
    Q_OBJECT
private slots:
    void decodesAttributeCodes_data();
    void decodesAttributeCodes();
    void colorTables_data();
    void colorTables();
    void schemeFromScreenType_data();
    void schemeFromScreenType();
    void colorValues();
    void displayAttributes5250_data();
    void displayAttributes5250();
};

void TestCellStyle::decodesAttributeCodes_data() {
    QTest::addColumn<int>("attr");
    QTest::addColumn<bool>("highlight");
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<bool>("underline");

    QTest::newRow("0 plain") << 0 << false << false << false;
    QTest::newRow("1 bold") << 1 << true << false << false;
    QTest::newRow("2 bold twice") << 2 << true << false << false;
    QTest::newRow("3 bold three times") << 3 << true << false << false;
    QTest::newRow("4 underline") << 4 << false << false << true;
    QTest::newRow("5 underline bold") << 5 << true << false << true;
    QTest::newRow("6 underline bold twice") << 6 << true << false << true;
    QTest::newRow("7 reverse") << 7 << false << true << false;
    QTest::newRow("8 reverse bold") << 8 << true << true << false;
    QTest::newRow("8 also underline twice") << 4 + 4 << true << true << false;
    QTest::newRow("11 reverse underline") << 11 << false << true << true;
    QTest::newRow("12 reverse underline bold") << 12 << true << true << true;
    QTest::newRow("14 reverse twice") << 14 << true << true << true;
    QTest::newRow("15 blink") << 15 << true << false << false;
    QTest::newRow("16 blink bold") << 16 << true << false << false;
    QTest::newRow("19 blink underline") << 19 << true << false << true;
    QTest::newRow("22 blink reverse") << 22 << true << true << false;
    QTest::newRow("27 all four") << 27 << true << true << true;
    QTest::newRow("30 blink twice: each test runs once") << 30 << true << true << true;
    QTest::newRow("negative reads plain") << -1 << false << false << false;
}

void TestCellStyle::decodesAttributeCodes() {
    QFETCH(int, attr);
    QFETCH(bool, highlight);
    QFETCH(bool, reverse);
    QFETCH(bool, underline);
    QCOMPARE(decodeAttr(attr), (AttrFlags{highlight, reverse, underline}));
}

void TestCellStyle::colorTables_data() {
    using namespace colors;
    QTest::addColumn<ColorScheme>("scheme");
    QTest::addColumn<int>("attr");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("cursor");
    QTest::addColumn<Rgb>("background");
    QTest::addColumn<Rgb>("text");
    QTest::addColumn<bool>("underline");

    const ColorScheme g = ColorScheme::GreenScreen;
    QTest::newRow("green: cursor") << g << 0 << false << true << white << green << false;
    QTest::newRow("green: cursor ignores reverse, selection, highlight")
        << g << 8 << true << true << white << green << false;
    QTest::newRow("green: underlined cursor stays underlined")
        << g << 4 << false << true << white << green << true;
    QTest::newRow("green: reverse and selected") << g << 7 << true << false << grey << black << false;
    QTest::newRow("green: reverse, selected and highlight")
        << g << 22 << true << false << grey << black << false;
    QTest::newRow("green: reverse") << g << 7 << false << false << white << black << false;
    QTest::newRow("green: reverse ignores highlight") << g << 8 << false << false << white << black << false;
    QTest::newRow("green: reverse underline") << g << 11 << false << false << white << black << true;
    QTest::newRow("green: selected and bold") << g << 1 << true << false << grey << white << false;
    QTest::newRow("green: selected and blink") << g << 15 << true << false << grey << white << false;
    QTest::newRow("green: selected") << g << 0 << true << false << grey << green << false;
    QTest::newRow("green: selected underline") << g << 4 << true << false << grey << green << true;
    QTest::newRow("green: highlight") << g << 1 << false << false << black << white << false;
    QTest::newRow("green: highlight underline") << g << 19 << false << false << black << white << true;
    QTest::newRow("green: plain") << g << 0 << false << false << black << green << false;
    QTest::newRow("green: underline") << g << 4 << false << false << black << green << true;

    const ColorScheme w = ColorScheme::WindowsScreen;
    QTest::newRow("windows: cursor") << w << 0 << false << true << silver << black << false;
    QTest::newRow("windows: cursor ignores reverse, selection, highlight")
        << w << 22 << true << true << silver << black << false;
    QTest::newRow("windows: underlined cursor") << w << 4 << false << true << silver << black << true;
    QTest::newRow("windows: reverse") << w << 7 << false << false << black << white << false;
    QTest::newRow("windows: reverse ignores highlight")
        << w << 8 << false << false << black << white << false;
    QTest::newRow("windows: reverse selected") << w << 7 << true << false << black << white << false;
    QTest::newRow("windows: highlight") << w << 1 << false << false << white << blue << false;
    QTest::newRow("windows: highlight selected") << w << 15 << true << false << white << blue << false;
    QTest::newRow("windows: plain") << w << 0 << false << false << white << black << false;
    QTest::newRow("windows: selection has no colour") << w << 0 << true << false << white << black << false;
    QTest::newRow("windows: underline") << w << 4 << false << false << white << black << true;
}

void TestCellStyle::colorTables() {
    QFETCH(ColorScheme, scheme);
    QFETCH(int, attr);
    QFETCH(bool, selected);
    QFETCH(bool, cursor);
    QFETCH(Rgb, background);
    QFETCH(Rgb, text);
    QFETCH(bool, underline);
    QCOMPARE(cellStyle(attr, selected, cursor, scheme), (CellStyle{background, text, underline}));
}

void TestCellStyle::schemeFromScreenType_data() {
    QTest::addColumn<QByteArray>("screenType");
    QTest::addColumn<ColorScheme>("scheme");
    QTest::addColumn<Rgb>("viewBackground");

    QTest::newRow("S2") << QByteArray("S2") << ColorScheme::WindowsScreen << colors::white;
    QTest::newRow("S1") << QByteArray("S1") << ColorScheme::GreenScreen << colors::black;
    QTest::newRow("S3") << QByteArray("S3") << ColorScheme::GreenScreen << colors::black;
    QTest::newRow("empty") << QByteArray() << ColorScheme::GreenScreen << colors::black;
    QTest::newRow("lower case s2") << QByteArray("s2") << ColorScheme::GreenScreen << colors::black;
    QTest::newRow("S2 with a blank") << QByteArray("S2 ") << ColorScheme::GreenScreen << colors::black;
}

void TestCellStyle::schemeFromScreenType() {
    QFETCH(QByteArray, screenType);
    QFETCH(ColorScheme, scheme);
    QFETCH(Rgb, viewBackground);
    QCOMPARE(schemeForScreenType(screenType), scheme);
    QCOMPARE(::viewBackground(scheme), viewBackground);
}

// The named colours are the ones users see on screen and in screenshots: pin their values.
void TestCellStyle::colorValues() {
    QCOMPARE(colors::black, (Rgb{0, 0, 0}));
    QCOMPARE(colors::white, (Rgb{255, 255, 255}));
    QCOMPARE(colors::green, (Rgb{40, 213, 51}));
    QCOMPARE(colors::grey, (Rgb{71, 71, 71}));
    QCOMPARE(colors::silver, (Rgb{192, 192, 192}));
    QCOMPARE(colors::blue, (Rgb{0, 0, 255}));
}

// A 5250 cell's code is its display attribute with ScreenBuffer::Attr5250: the colour display's
// seven colours, reverse, underline and column separators, and nothing drawn for non-display.
void TestCellStyle::displayAttributes5250_data() {
    QTest::addColumn<int>("attribute");
    QTest::addColumn<Rgb>("background");
    QTest::addColumn<Rgb>("text");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<bool>("separators");
    const Rgb black = colors::black;
    const Rgb green = colors::green;
    QTest::newRow("20 green") << 0x20 << black << green << false << false;
    QTest::newRow("21 green reverse") << 0x21 << green << black << false << false;
    QTest::newRow("22 white") << 0x22 << black << colors::white << false << false;
    QTest::newRow("24 green underscore") << 0x24 << black << green << true << false;
    QTest::newRow("27 non-display") << 0x27 << black << black << false << false;
    QTest::newRow("28 red") << 0x28 << black << Rgb{255, 64, 64} << false << false;
    QTest::newRow("2A red blink drawn steady") << 0x2A << black << Rgb{255, 64, 64} << false << false;
    QTest::newRow("30 turquoise column separator") << 0x30 << black << Rgb{64, 224, 208} << false << true;
    QTest::newRow("32 yellow column separator") << 0x32 << black << Rgb{255, 255, 0} << false << true;
    QTest::newRow("38 pink") << 0x38 << black << Rgb{255, 128, 192} << false << false;
    QTest::newRow("3A blue") << 0x3A << black << Rgb{96, 128, 255} << false << false;
    QTest::newRow("3C pink underscore") << 0x3C << black << Rgb{255, 128, 192} << true << false;
}

void TestCellStyle::displayAttributes5250() {
    QFETCH(int, attribute);
    QFETCH(Rgb, background);
    QFETCH(Rgb, text);
    QFETCH(bool, underline);
    QFETCH(bool, separators);
    const int32_t code = ScreenBuffer::attr5250(static_cast<uint8_t>(attribute));
    const CellStyle style = cellStyle(code, false, false, ColorScheme::GreenScreen);
    QCOMPARE(style.background, background);
    QCOMPARE(style.text, text);
    QCOMPARE(style.underline, underline);
    QCOMPARE(style.columnSeparator, separators);
}

QTEST_GUILESS_MAIN(TestCellStyle)
#include "test_cell_style.moc"
