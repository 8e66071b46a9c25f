#include "common/bytes.h"
#include "terminal/screen_buffer.h"
#include "window/ui/terminal_view.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <optional>

Q_DECLARE_METATYPE(Rgb)

namespace {

// A face every test machine has (fonts-dejavu-core), large enough that a stem covers whole pixels
// whatever the hinting, so a glyph shows its exact text colour somewhere.
const QByteArray kFace = "DejaVu Sans Mono";
constexpr int kLargePoints = 24;

QRgb rgbOf(const Rgb& c) {
    return qRgb(c.r, c.g, c.b);
}

QByteArray colorText(QRgb c) {
    QByteArray rgb;
    rgb.append(static_cast<char>(qRed(c)))
        .append(static_cast<char>(qGreen(c)))
        .append(static_cast<char>(qBlue(c)));
    return bytes::hex(rgb);
}

QImage render(TerminalView& view, qreal dpr = 1.0) {
    QImage image((QSizeF(view.size()) * dpr).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::magenta); // shows any pixel the view leaves unpainted
    view.render(&image);
    return image;
}

int countPixels(const QImage& image, const QRect& deviceRect, QRgb color) {
    int n = 0;
    for (int y = deviceRect.top(); y <= deviceRect.bottom(); ++y)
        for (int x = deviceRect.left(); x <= deviceRect.right(); ++x)
            if ((image.pixel(x, y) | 0xFF000000u) == (color | 0xFF000000u))
                ++n;
    return n;
}

// The first pixel of the rectangle that is not `color`, if any.
std::optional<QPoint> firstOther(const QImage& image, const QRect& deviceRect, QRgb color) {
    for (int y = deviceRect.top(); y <= deviceRect.bottom(); ++y)
        for (int x = deviceRect.left(); x <= deviceRect.right(); ++x)
            if ((image.pixel(x, y) | 0xFF000000u) != (color | 0xFF000000u))
                return QPoint(x, y);
    return std::nullopt;
}

#define VERIFY_ALL(image, rect, color)                                                                       \
    do {                                                                                                     \
        const std::optional<QPoint> other_ = firstOther(image, rect, color);                                 \
        QVERIFY2(                                                                                            \
            !other_,                                                                                         \
            qPrintable(QStringLiteral("pixel (%1, %2): expected %3, actual %4")                              \
                           .arg(other_ ? other_->x() : 0)                                                    \
                           .arg(other_ ? other_->y() : 0)                                                    \
                           .arg(QString::fromLatin1(colorText(color)))                                       \
                           .arg(QString::fromLatin1(colorText(other_ ? image.pixel(*other_) : color)))));    \
    } while (false)

QRect scaled(const QRect& r, int dpr) {
    return QRect(r.topLeft() * dpr, r.size() * dpr);
}

// Records what each paint event was asked to paint.
class RecordingView : public TerminalView {
public:
    using TerminalView::TerminalView;
    QList<QRegion> painted;

protected:
    void paintEvent(QPaintEvent* event) override {
        painted.append(event->region());
        TerminalView::paintEvent(event);
    }
};

// A shown view whose first paints are over.
struct ShownView {
    ScreenBuffer screen;
    RecordingView view{screen};
    bool ready() {
        view.resize(805, 541);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            return false;
        // The first paint, which the exposure asked for, has come.
        if (!QTest::qWaitFor([this] { return !view.painted.isEmpty(); }))
            return false;
        settle();
        view.painted.clear();
        return true;
    }
    // Lets queued flushes and update requests run, a flush held back to the next frame included.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        if (view.flushHeld()) {
            QTRY_VERIFY(!view.flushHeld());
            for (int i = 0; i < 5; ++i) {
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            }
        }
    }
};

} // namespace

class TestTerminalView : public QObject {
    Q_OBJECT
private slots:
    void cellSizeFollowsViewSize();
    void cellAtPixel_data();
    void cellAtPixel();
    void aWideScreenFitsTheSameView();
    void stripShowsViewBackground_data();
    void stripShowsViewBackground();
    void cellColors_data();
    void cellColors();
    void underlineDrawsBand();
    void underlineStaysInAShortCell();
    void glyphsFitTheCell_data();
    void glyphsFitTheCell();
    void unwrittenAndControlCellsShowOnlyBackground();
    void cellPixelsIgnoreNeighbours_data();
    void cellPixelsIgnoreNeighbours();
    void sharpAtDevicePixelRatioTwo();
    void damageRepaintsOnlyDamagedCells();
    void damageFlushesItselfOnce();
    void repaintAllCoversEveryCell();
    void aStreamAfterQuietPaintsOncePerFrame();
    void cornerTextColors_data();
    void cornerTextColors();
    void cornerTextGoesWithItsCells();
    void recordingMarkStays();
    void viewGoneBeforeBuffer();
    void screenFont_data();
    void screenFont();
    void followsSharedDisplaySettings();
    void mouseIsForwarded_data();
    void mouseIsForwarded();
    void tabKeepsFocus();
};

void TestTerminalView::cellSizeFollowsViewSize() {
    ScreenBuffer screen;
    TerminalView view(screen);
    view.resize(805, 541);
    QCOMPARE(view.cellWidth(), 10);
    QCOMPARE(view.cellHeight(), 22);
    view.resize(1280, 1024);
    QCOMPARE(view.cellWidth(), 16);
    QCOMPARE(view.cellHeight(), 42);
    view.resize(79, 23);
    QCOMPARE(view.cellWidth(), 0);
    QCOMPARE(view.cellHeight(), 0);
}

void TestTerminalView::cellAtPixel_data() {
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QPoint>("cell");

    const QSize s(805, 541);
    QTest::newRow("origin") << s << QPoint(0, 0) << QPoint(0, 0);
    QTest::newRow("last pixel of the first cell") << s << QPoint(9, 21) << QPoint(0, 0);
    QTest::newRow("first pixel of the next cell") << s << QPoint(10, 22) << QPoint(1, 1);
    QTest::newRow("last cell") << s << QPoint(799, 527) << QPoint(79, 23);
    QTest::newRow("strip right") << s << QPoint(800, 100) << QPoint(80, 4);
    QTest::newRow("strip below") << s << QPoint(100, 540) << QPoint(10, 24);
    QTest::newRow("dragged far right") << s << QPoint(2000, 600) << QPoint(200, 27);
    QTest::newRow("dragged left truncates toward zero") << s << QPoint(-5, 30) << QPoint(0, 1);
    QTest::newRow("dragged further left") << s << QPoint(-15, -30) << QPoint(-1, -1);
    QTest::newRow("no cell width") << QSize(79, 541) << QPoint(50, 30) << QPoint(-1, 1);
    QTest::newRow("no cell height") << QSize(805, 20) << QPoint(50, 10) << QPoint(5, -1);
}

void TestTerminalView::cellAtPixel() {
    QFETCH(QSize, viewSize);
    QFETCH(QPoint, pixel);
    QFETCH(QPoint, cell);
    ScreenBuffer screen;
    TerminalView view(screen);
    view.resize(viewSize);
    QCOMPARE(view.cellAt(pixel), cell);
}

// A 27 x 132 screen in the same view: smaller cells, the font fitted to them, the mouse mapped to
// them, the last cell painted inside the view; a new size repaints the whole view at once.
void TestTerminalView::aWideScreenFitsTheSameView() {
    ShownView v;
    v.view.setScreenFont(kFace, 16);
    QVERIFY(v.ready());
    const QFont standardFont = v.view.cellFont();
    v.screen.setSize(ScreenBuffer::MaxRows, ScreenBuffer::MaxCols);
    v.screen.put(131, 26, 'W', 0);
    v.screen.ShownCursorCol = -1;
    v.view.flushDamage();
    QCOMPARE(v.view.painted.size(), 1);
    QCOMPARE(v.view.painted.last(), QRegion(v.view.rect()));
    QCOMPARE(v.view.cellWidth(), 805 / 132);
    QCOMPARE(v.view.cellHeight(), 541 / 27);
    QCOMPARE(v.view.cellAt(QPoint(131 * 6 + 5, 26 * 20 + 19)), QPoint(131, 26));
    QCOMPARE(v.view.cellAt(QPoint(132 * 6, 0)), QPoint(132, 0)); // the strip
    QVERIFY(v.view.cellFont().pointSize() < standardFont.pointSize());
    const QFontMetricsF fm(v.view.cellFont(), &v.view);
    QVERIFY(fm.horizontalAdvance(QLatin1Char('W')) <= 6 && fm.height() <= 20);
    const QImage image = render(v.view);
    // The glyph's ink: not every pixel of the cell is its black background.
    QVERIFY(countPixels(image, QRect(131 * 6, 26 * 20, 6, 20), rgbOf(colors::black)) < 6 * 20);
    QCOMPARE(countPixels(image, QRect(130 * 6, 26 * 20, 6, 20), rgbOf(colors::black)), 6 * 20);

    v.screen.setSize(ScreenBuffer::Rows, ScreenBuffer::Cols);
    v.view.painted.clear();
    v.view.flushDamage();
    QCOMPARE(v.view.painted.last(), QRegion(v.view.rect()));
    QCOMPARE(v.view.cellWidth(), 10);
    QCOMPARE(v.view.cellFont(), standardFont);
}

void TestTerminalView::stripShowsViewBackground_data() {
    QTest::addColumn<QByteArray>("screenType");
    QTest::addColumn<Rgb>("viewColor");
    QTest::addColumn<Rgb>("reverseColor");
    QTest::newRow("green screen") << QByteArray("S1") << colors::black << colors::white;
    QTest::newRow("windows screen") << QByteArray("S2") << colors::white << colors::black;
    QTest::newRow("unknown type is green") << QByteArray("S3") << colors::black << colors::white;
}

// 805 x 541 pixels: cells of 10 x 22, a 5-pixel strip right and a 13-pixel strip below.
void TestTerminalView::stripShowsViewBackground() {
    QFETCH(QByteArray, screenType);
    QFETCH(Rgb, viewColor);
    QFETCH(Rgb, reverseColor);
    ScreenBuffer screen;
    TerminalView view(screen);
    view.resize(805, 541);
    view.setScreenType(screenType);
    QCOMPARE(view.screenType(), screenType);
    // Reverse blanks along the last column and the last row mark where the cells end.
    for (int row = 0; row < ScreenBuffer::Rows; ++row)
        screen.put(79, row, ' ', 7);
    for (int col = 0; col < ScreenBuffer::Cols; ++col)
        screen.put(col, 23, ' ', 7);
    screen.ShownCursorCol = -1;

    const QImage image = render(view);
    VERIFY_ALL(image, QRect(800, 0, 5, 541), rgbOf(viewColor));
    VERIFY_ALL(image, QRect(0, 528, 805, 13), rgbOf(viewColor));
    VERIFY_ALL(image, QRect(790, 0, 10, 528), rgbOf(reverseColor));
    VERIFY_ALL(image, QRect(0, 506, 800, 22), rgbOf(reverseColor));
}

void TestTerminalView::cellColors_data() {
    QTest::addColumn<QByteArray>("screenType");
    QTest::addColumn<int>("attr");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("cursor");
    QTest::addColumn<Rgb>("background");
    QTest::addColumn<Rgb>("text");
    using namespace colors;
    QTest::newRow("green text on black") << QByteArray("S1") << 0 << false << false << black << green;
    QTest::newRow("cursor cell on white") << QByteArray("S1") << 0 << false << true << white << green;
    QTest::newRow("reverse") << QByteArray("S1") << 7 << false << false << white << black;
    QTest::newRow("selected bold") << QByteArray("S1") << 1 << true << false << grey << white;
    QTest::newRow("windows plain") << QByteArray("S2") << 0 << false << false << white << black;
    QTest::newRow("windows highlight") << QByteArray("S2") << 15 << false << false << white << blue;
    QTest::newRow("windows cursor") << QByteArray("S2") << 7 << false << true << silver << black;
}

void TestTerminalView::cellColors() {
    QFETCH(QByteArray, screenType);
    QFETCH(int, attr);
    QFETCH(bool, selected);
    QFETCH(bool, cursor);
    QFETCH(Rgb, background);
    QFETCH(Rgb, text);
    ScreenBuffer screen;
    TerminalView view(screen);
    view.resize(80 * 24, 24 * 40);
    view.setScreenFont(kFace, kLargePoints);
    view.setScreenType(screenType);
    screen.put(5, 3, 'M', attr);
    screen.setSelected(5, 3, selected);
    screen.ShownCursorCol = cursor ? 5 : -1;
    screen.ShownCursorRow = 3;

    const QImage image = render(view);
    const QRect cell = view.cellRect(5, 3);
    QCOMPARE(colorText(image.pixel(cell.topLeft())), colorText(rgbOf(background)));
    QCOMPARE(colorText(image.pixel(cell.bottomRight())), colorText(rgbOf(background)));
    QVERIFY2(countPixels(image, cell, rgbOf(text)) > 10, "the glyph shows in the text colour");
    // The text stays in its cell: the never-written neighbours keep the plain background.
    const Rgb plain = cellStyle(0, false, false, view.scheme()).background;
    VERIFY_ALL(image, view.cellRect(4, 3), rgbOf(plain));
    VERIFY_ALL(image, view.cellRect(6, 3), rgbOf(plain));
    VERIFY_ALL(image, view.cellRect(5, 2), rgbOf(plain));
}

// An underlined blank shows a solid band of text colour from the cell's left edge; a plain blank
// shows none.
void TestTerminalView::underlineDrawsBand() {
    ScreenBuffer screen;
    TerminalView view(screen);
    view.resize(80 * 24, 24 * 40);
    view.setScreenFont(kFace, kLargePoints);
    screen.ShownCursorCol = -1;
    screen.put(10, 5, ' ', 4);
    screen.put(11, 5, 'x', 4);
    screen.put(12, 5, ' ', 0);
    screen.put(13, 5, ' ', 11); // reverse and underline: black band on white

    const QImage image = render(view);
    const int advance = qRound(QFontMetricsF(view.drawingFont(), &view).horizontalAdvance(QLatin1Char(' ')));
    QVERIFY(advance > 4);
    auto bandRows = [&](int col, QRgb color) {
        const QRect cell = view.cellRect(col, 5);
        int rows = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            if (countPixels(image, QRect(cell.left(), y, advance, 1), color) == advance)
                ++rows;
        return rows;
    };
    QVERIFY(bandRows(10, rgbOf(colors::green)) >= 1);
    QVERIFY(bandRows(11, rgbOf(colors::green)) >= 1);
    QCOMPARE(bandRows(12, rgbOf(colors::green)), 0);
    VERIFY_ALL(image, view.cellRect(12, 5), rgbOf(colors::black));
    QVERIFY(bandRows(13, rgbOf(colors::black)) >= 1);
    // The band is a line, not a fill.
    QVERIFY(bandRows(10, rgbOf(colors::green)) <= 4);
}

// A font taller than the cell, even at the smallest size it shrinks to, would place the underline
// below it; the line then takes the cell's last row instead of vanishing under the clip.
void TestTerminalView::underlineStaysInAShortCell() {
    ScreenBuffer screen;
    TerminalView view(screen);
    view.resize(80 * 9, 24 * 6);
    view.setScreenFont(kFace, kLargePoints);
    screen.ShownCursorCol = -1;
    screen.put(10, 5, ' ', 4);
    const QImage image = render(view);
    const QRect cell = view.cellRect(10, 5);
    QCOMPARE(view.cellFont().pointSize(), 6);
    QVERIFY(QFontMetrics(view.cellFont(), &view).ascent() > cell.height());
    QVERIFY(countPixels(image, QRect(cell.left(), cell.bottom(), cell.width(), 1), rgbOf(colors::green)) > 0);
    QCOMPARE(countPixels(image, QRect(cell.left(), cell.top(), cell.width(), 1), rgbOf(colors::green)), 0);
}

void TestTerminalView::glyphsFitTheCell_data() {
    QTest::addColumn<QByteArray>("face");
    QTest::addColumn<int>("points");
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<bool>("shrinks");
    // The main window at its restored size, 736 x 616, leaves the view about 736 x 590 under the
    // menu bar: cells 9 pixels wide, narrower than a 16-point fixed-width glyph.
    const QSize restored(736, 590);
    QTest::newRow("default face at the restored window")
        << QByteArray("Lucida Console") << 16 << restored << true;
    QTest::newRow("installed face at the restored window") << kFace << 16 << restored << true;
    QTest::newRow("cells 10 x 22") << kFace << 16 << QSize(805, 541) << true;
    QTest::newRow("short cells") << kFace << 16 << QSize(2400, 360) << true;
    QTest::newRow("proportional face") << QByteArray("DejaVu Sans") << 16 << QSize(805, 541) << true;
    QTest::newRow("a fitting font is kept") << kFace << 16 << QSize(1280, 1000) << false;
    QTest::newRow("a small font is kept") << kFace << 5 << QSize(400, 200) << false;
}

// A glyph too large for its cell is drawn in the largest size of its face that fits, so no glyph
// loses a part to the cell's edge ("Sign On" must not read "Sign Cn"); the configured font stays.
void TestTerminalView::glyphsFitTheCell() {
    QFETCH(QByteArray, face);
    QFETCH(int, points);
    QFETCH(QSize, viewSize);
    QFETCH(bool, shrinks);
    ScreenBuffer screen;
    TerminalView view(screen);
    view.resize(viewSize);
    view.setScreenFont(face, points);
    screen.ShownCursorCol = -1;
    const int cw = view.cellWidth();
    const int ch = view.cellHeight();

    const QFont drawn = view.cellFont();
    QCOMPARE(view.fontFace(), face);
    QCOMPARE(view.fontPointSize(), points);
    QCOMPARE(drawn.family(), view.drawingFont().family());
    QCOMPARE(drawn.pointSize() < points, shrinks);
    if (!shrinks)
        return;
    auto fits = [&](int size) {
        QFont f = drawn;
        f.setPointSize(size);
        const QFontMetricsF fm(f, &view);
        bool narrow = true;
        for (char c = ' '; c <= '~'; ++c)
            narrow = narrow && fm.horizontalAdvance(QLatin1Char(c)) <= cw;
        return narrow && fm.height() <= ch;
    };
    QVERIFY(fits(drawn.pointSize()));
    QVERIFY2(!fits(drawn.pointSize() + 1), "the largest size that fits");
    // A proportional face's glyphs may reach past their advance by design (the bar of a T): the
    // ink test is for the fixed-width faces that screens are drawn in.
    if (!QFontInfo(drawn).fixedPitch())
        return;

    // Each letter, drawn alone in the cell font with room all around, keeps its ink inside the
    // cell; the view shows exactly that ink in the cell.
    const QByteArray text = "Sign On QBATCH @Wmg_|}";
    for (int i = 0; i < text.size(); ++i)
        screen.put(i, 3, text[i], 0);
    const QImage image = render(view);
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == ' ')
            continue;
        QImage alone(3 * cw, 3 * ch, QImage::Format_RGB32);
        alone.fill(Qt::black);
        {
            QPainter p(&alone);
            p.setFont(drawn);
            p.setPen(QColor(rgbOf(colors::green)));
            p.drawText(QRect(cw, ch, 2 * cw, 2 * ch), Qt::AlignLeft | Qt::AlignTop,
                       QString(QLatin1Char(text[i])));
        }
        const QRect inside(cw, ch, cw, ch);
        const QString what = QStringLiteral("'%1' at %2 points in a %3 x %4 cell")
                                 .arg(QLatin1Char(text[i]))
                                 .arg(drawn.pointSize())
                                 .arg(cw)
                                 .arg(ch);
        int outside = 0;
        for (int y = 0; y < alone.height(); ++y)
            for (int x = 0; x < alone.width(); ++x)
                if (!inside.contains(x, y) && (alone.pixel(x, y) | 0xFF000000u) != rgbOf(colors::black))
                    ++outside;
        QVERIFY2(outside == 0,
                 qPrintable(what + QStringLiteral(": %1 pixels outside the cell").arg(outside)));
        QVERIFY2(image.copy(view.cellRect(i, 3)) == alone.copy(inside),
                 qPrintable(what + QStringLiteral(": the view draws it otherwise")));
    }
}

void TestTerminalView::unwrittenAndControlCellsShowOnlyBackground() {
    ScreenBuffer screen;
    TerminalView view(screen);
    view.resize(80 * 24, 24 * 40);
    view.setScreenFont(kFace, kLargePoints);
    screen.ShownCursorCol = -1;
    screen.setAttr(0, 1, 4); // never written, though underlined
    const QByteArray controls("\x01\x1b\x7f\x81\x9d", 5);
    for (int i = 0; i < controls.size(); ++i)
        screen.put(1 + i, 1, controls[i], 4);
    screen.setAttr(20, 1, 7); // never written, reverse: the background still follows the code
    screen.put(21, 1, '\x07', 7);

    const QImage image = render(view);
    for (int col = 0; col <= controls.size(); ++col)
        VERIFY_ALL(image, view.cellRect(col, 1), rgbOf(colors::black));
    VERIFY_ALL(image, view.cellRect(20, 1), rgbOf(colors::white));
    VERIFY_ALL(image, view.cellRect(21, 1), rgbOf(colors::white));
}

void TestTerminalView::cellPixelsIgnoreNeighbours_data() {
    QTest::addColumn<QByteArray>("face");
    QTest::addColumn<int>("points");
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<int>("attr");
    QTest::newRow("glyphs narrower than cells") << kFace << 12 << QSize(1280, 528) << 0;
    QTest::newRow("underlined") << kFace << 12 << QSize(1280, 528) << 4;
    QTest::newRow("glyphs wider than cells") << kFace << 28 << QSize(805, 541) << 0;
    QTest::newRow("wider glyphs, underlined") << kFace << 28 << QSize(805, 541) << 4;
    QTest::newRow("tall glyphs, underlined") << kFace << 28 << QSize(2400, 300) << 4;
    QTest::newRow("proportional face") << QByteArray("DejaVu Sans") << 20 << QSize(1200, 700) << 0;
    // Cells too small for the smallest size a font shrinks to: the glyphs are cut at the cell.
    QTest::newRow("wider than cells at any size") << kFace << 28 << QSize(320, 541) << 0;
    QTest::newRow("taller than cells at any size, underlined") << kFace << 28 << QSize(2400, 144) << 4;
}

// Cells that look alike are painted together; each cell must still look exactly as it does alone:
// no ink of a neighbour in it, none of its own outside it.
void TestTerminalView::cellPixelsIgnoreNeighbours() {
    QFETCH(QByteArray, face);
    QFETCH(int, points);
    QFETCH(QSize, viewSize);
    QFETCH(int, attr);
    const QByteArray text("W_j@Mg{|}QmwAy\x80\xff\xc5\xe6 %", 20);

    ScreenBuffer full;
    TerminalView fullView(full);
    fullView.resize(viewSize);
    fullView.setScreenFont(face, points);
    full.ShownCursorCol = -1;
    for (int i = 0; i < text.size(); ++i)
        full.put(i, 2, text[i], attr);
    const QImage together = render(fullView);

    ScreenBuffer single;
    TerminalView singleView(single);
    singleView.resize(viewSize);
    singleView.setScreenFont(face, points);
    single.ShownCursorCol = -1;
    for (int i = 0; i < text.size(); ++i) {
        single.ClearScreen(0, 2, ScreenBuffer::Cols - 1, 2);
        single.put(i, 2, text[i], attr);
        const QImage alone = render(singleView);
        const QRect cell = fullView.cellRect(i, 2);
        QVERIFY2(together.copy(cell) == alone.copy(cell),
                 qPrintable(QStringLiteral("cell %1 (byte %2) differs when painted with its neighbours")
                                .arg(i)
                                .arg(QString::fromLatin1(bytes::hex(text.mid(i, 1))))));
        // Nothing of this cell reaches the rows above and below.
        VERIFY_ALL(alone, fullView.cellRect(i, 1), rgbOf(colors::black));
        VERIFY_ALL(alone, fullView.cellRect(i, 3), rgbOf(colors::black));
    }
}

// At a device pixel ratio of 2 the cells keep their logical geometry, the edges fall on device
// pixels, and the text is drawn at the finer resolution, not scaled up.
void TestTerminalView::sharpAtDevicePixelRatioTwo() {
    ScreenBuffer screen;
    TerminalView view(screen);
    view.resize(805, 541);
    view.setScreenFont(kFace, 12);
    for (int row = 0; row < ScreenBuffer::Rows; ++row)
        screen.put(79, row, ' ', 7);
    screen.put(30, 10, 'M', 0);
    screen.ShownCursorCol = 30;
    screen.ShownCursorRow = 10;

    const QImage one = render(view, 1.0);
    const QImage two = render(view, 2.0);
    QCOMPARE(two.size(), QSize(1610, 1082));
    VERIFY_ALL(two, QRect(1580, 0, 20, 1056), rgbOf(colors::white)); // column 79
    VERIFY_ALL(two, QRect(1600, 0, 10, 1082), rgbOf(colors::black)); // strip right
    VERIFY_ALL(two, QRect(0, 1056, 1610, 26), rgbOf(colors::black)); // strip below
    VERIFY_ALL(two, QRect(0, 0, 1580, 440), rgbOf(colors::black));   // rows 0 to 9

    const QRect cell = view.cellRect(30, 10);
    const QRect d = scaled(cell, 2);
    QCOMPARE(colorText(two.pixel(d.topLeft())), colorText(rgbOf(colors::white)));
    QCOMPARE(colorText(two.pixel(d.bottomRight())), colorText(rgbOf(colors::white)));
    const int inkOne = cell.width() * cell.height() - countPixels(one, cell, rgbOf(colors::white));
    const int inkTwo = d.width() * d.height() - countPixels(two, d, rgbOf(colors::white));
    // Four device pixels for each logical one, give or take the antialiased edge.
    QVERIFY2(inkOne > 0 && inkTwo > 2 * inkOne && inkTwo < 6 * inkOne,
             qPrintable(QStringLiteral("ink pixels: %1 at ratio 1, %2 at ratio 2").arg(inkOne).arg(inkTwo)));
    // An upscaled image would repeat every pixel in 2 x 2 blocks; a finer rendering does not.
    bool finer = false;
    for (int y = d.top(); y < d.bottom() && !finer; y += 2)
        for (int x = d.left(); x < d.right() && !finer; x += 2)
            finer = two.pixel(x, y) != two.pixel(x + 1, y) || two.pixel(x, y) != two.pixel(x, y + 1);
    QVERIFY(finer);
}

void TestTerminalView::damageRepaintsOnlyDamagedCells() {
    ShownView s;
    QVERIFY(s.ready());
    s.screen.put(3, 2, 'A', 0);
    s.screen.put(4, 2, 'B', 0);
    s.screen.setAttr(70, 10, 7);
    s.view.flushDamage();
    s.settle();
    QCOMPARE(s.view.painted.size(), 1);
    const QRegion expected = QRegion(30, 44, 20, 22) + QRegion(700, 220, 10, 22);
    QCOMPARE(s.view.painted.first(), expected);

    // Nothing new: no update at all.
    s.view.painted.clear();
    s.view.flushDamage();
    s.settle();
    QCOMPARE(s.view.painted.size(), 0);
}

// Damage that no one flushes is flushed by the one queued call it posted, however many cells a
// pass touches.
void TestTerminalView::damageFlushesItselfOnce() {
    ShownView s;
    QVERIFY(s.ready());
    for (int col = 0; col < ScreenBuffer::Cols; ++col)
        s.screen.put(col, 5, 'x', 0);
    s.screen.put(0, 6, 'y', 0);
    QVERIFY(s.screen.hasDamage());
    s.settle();
    QVERIFY(!s.screen.hasDamage());
    QCOMPARE(s.view.painted.size(), 1);
    QCOMPARE(s.view.painted.first(), QRegion(0, 110, 800, 22) + QRegion(0, 132, 10, 22));
}

// The first pass of a stream after a quiet spell waits for the frame, so the passes that follow
// within it are painted with it, once; a stream that ends first is painted at its end. The view's
// first host screen is painted at once.
void TestTerminalView::aStreamAfterQuietPaintsOncePerFrame() {
    ShownView s;
    QVERIFY(s.ready());
    s.view.painted.clear();
    s.screen.put(0, 3, 'a', 0);
    s.view.requestStreamFlush(); // nothing flushed yet: at once
    QCOMPARE(s.view.painted.size(), 1);
    QTest::qWait(TerminalView::FrameMs + 10);
    s.view.painted.clear();
    for (int pass = 0; pass < 20; ++pass) {
        s.screen.put(pass, 4, 'b', 0);
        s.view.requestStreamFlush();
    }
    QVERIFY(s.view.flushHeld());
    QCOMPARE(s.view.painted.size(), 0);
    QTRY_VERIFY(!s.view.flushHeld());
    QCOMPARE(s.view.painted.size(), 1);
    // Ended before its frame: painted at the end, by the flush of the pass that drained it.
    QTest::qWait(TerminalView::FrameMs + 10);
    s.view.painted.clear();
    s.screen.put(0, 5, 'c', 0);
    s.view.requestStreamFlush();
    QCOMPARE(s.view.painted.size(), 0);
    s.screen.put(1, 5, 'd', 0);
    s.view.flushDamage();
    QCOMPARE(s.view.painted.size(), 1);
    QVERIFY(!s.view.flushHeld());
}

void TestTerminalView::repaintAllCoversEveryCell() {
    ShownView s;
    QVERIFY(s.ready());
    s.view.repaintAll();
    QVERIFY(!s.screen.hasDamage());
    s.settle();
    QCOMPARE(s.view.painted.size(), 1);
    QVERIFY(s.view.painted.first().contains(QRect(0, 0, 800, 528)));
}

void TestTerminalView::cornerTextColors_data() {
    QTest::addColumn<QByteArray>("screenType");
    QTest::addColumn<Rgb>("background");
    QTest::addColumn<Rgb>("text");
    QTest::newRow("silver on the green screen") << QByteArray("S1") << colors::black << colors::silver;
    QTest::newRow("teal on the windows screen") << QByteArray("S2") << colors::white << colors::teal;
}

// The count is painted over the corner cells in its own colours, on a background of its own, so
// it reads over a reverse cell too.
void TestTerminalView::cornerTextColors() {
    QFETCH(QByteArray, screenType);
    QFETCH(Rgb, background);
    QFETCH(Rgb, text);
    ScreenBuffer screen;
    TerminalView view(screen);
    view.resize(80 * 24, 24 * 40);
    view.setScreenFont(kFace, kLargePoints);
    view.setScreenType(screenType);
    for (int col = 0; col < 3; ++col)
        screen.put(col, 0, 'W', 7);
    screen.ShownCursorCol = -1;
    view.showCornerText("-8");
    QCOMPARE(view.cornerText(), QByteArray("-8"));

    const QImage image = render(view);
    const QFontMetrics fm(view.drawingFont(), &view);
    const QRect corner(0, 0, fm.horizontalAdvance("-8"), fm.height());
    QCOMPARE(colorText(image.pixel(0, 0)), colorText(rgbOf(background)));
    QVERIFY2(countPixels(image, corner, rgbOf(text)) > 10, "the count shows in its colour");
    // Beside and below the count the reverse cells show as they are.
    QVERIFY(corner.width() < view.cellRect(2, 0).left() && corner.height() < view.cellHeight());
    const Rgb reverse = cellStyle(7, false, false, view.scheme()).background;
    QCOMPARE(colorText(image.pixel(view.cellRect(2, 0).bottomRight())), colorText(rgbOf(reverse)));
    QCOMPARE(colorText(image.pixel(view.cellRect(0, 0).bottomLeft())), colorText(rgbOf(reverse)));
}

// The count is not part of the screen: a paint of other cells leaves it, the next paint of a cell
// under it removes it, and clearing it repaints every cell.
void TestTerminalView::cornerTextGoesWithItsCells() {
    ShownView s;
    QVERIFY(s.ready());
    s.view.showCornerText("5");
    s.settle();
    QCOMPARE(s.view.painted.size(), 1);
    QVERIFY(s.view.painted.first().contains(QRect(0, 0, 800, 528)));
    QCOMPARE(s.view.cornerText(), QByteArray("5"));

    s.screen.put(40, 10, 'x', 0);
    s.settle();
    QCOMPARE(s.view.cornerText(), QByteArray("5"));

    s.screen.put(0, 0, 'x', 0);
    s.settle();
    QCOMPARE(s.view.cornerText(), QByteArray());

    s.view.showCornerText("4");
    s.settle();
    QCOMPARE(s.view.cornerText(), QByteArray("4"));
    s.view.painted.clear();
    s.view.clearCornerText();
    QCOMPARE(s.view.cornerText(), QByteArray());
    s.settle();
    QCOMPARE(s.view.painted.size(), 1);
    QVERIFY(s.view.painted.first().contains(QRect(0, 0, 800, 528)));
}

// The main window destroys the buffer's owner before its child widgets, and tests may do the
// reverse: neither order may leave a dangling listener.
void TestTerminalView::viewGoneBeforeBuffer() {
    ScreenBuffer screen;
    {
        TerminalView view(screen);
        screen.put(0, 0, 'a', 0);
    }
    screen.takeDamage();
    screen.put(1, 0, 'b', 0);
    QCoreApplication::processEvents();
    QVERIFY(screen.hasDamage());
}

void TestTerminalView::screenFont_data() {
    QTest::addColumn<QByteArray>("face");
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("drawnFamily");
    QTest::addColumn<int>("drawnPoints");

    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    const bool lucida = QFontDatabase::hasFamily("Lucida Console");
    QTest::newRow("default face, missing here")
        << QByteArray("Lucida Console") << 16 << (lucida ? QString("Lucida Console") : fixed) << 16;
    QTest::newRow("installed face") << kFace << 11 << QString("DejaVu Sans Mono") << 11;
    QTest::newRow("unknown face") << QByteArray("No Such Face") << 9 << fixed << 9;
    QTest::newRow("empty face") << QByteArray() << 12 << fixed << 12;
    QTest::newRow("size 0 from a file") << kFace << 0 << QString("DejaVu Sans Mono") << 1;
    QTest::newRow("absurd size from a file") << kFace << 100000 << QString("DejaVu Sans Mono") << 200;
}

void TestTerminalView::screenFont() {
    QFETCH(QByteArray, face);
    QFETCH(int, points);
    QFETCH(QString, drawnFamily);
    QFETCH(int, drawnPoints);
    ScreenBuffer screen;
    TerminalView view(screen);
    view.setScreenFont(face, points);
    QCOMPARE(view.fontFace(), face);
    QCOMPARE(view.fontPointSize(), points);
    QCOMPARE(view.drawingFont().family(), drawnFamily);
    QCOMPARE(view.drawingFont().pointSize(), drawnPoints);
    QCOMPARE(view.drawingFont().weight(), QFont::Normal);
    QVERIFY(!view.drawingFont().italic());
    // It draws, whatever the face (too small or too large a glyph shows nothing in a cell's corner).
    if (drawnPoints >= 8 && drawnPoints <= 40) {
        view.resize(1600, 960);
        screen.put(0, 0, 'H', 0);
        QVERIFY(firstOther(render(view), view.cellRect(0, 0), rgbOf(colors::black)).has_value());
    }
}

// The main window owns the display settings; the view draws with them and follows every change,
// and its own setters change them.
void TestTerminalView::followsSharedDisplaySettings() {
    ScreenBuffer screen;
    ActiveDisplaySettings display;
    display.setSettings({kFace, 12, "S2"});
    TerminalView view(screen, display);
    view.resize(800, 480);
    QCOMPARE(view.fontFace(), kFace);
    QCOMPARE(view.drawingFont().pointSize(), 12);
    QCOMPARE(view.scheme(), ColorScheme::WindowsScreen);
    const QPoint strip(799, 479);
    QCOMPARE(render(view).pixel(strip) | 0xFF000000u, rgbOf(colors::white) | 0xFF000000u);

    display.setScreenType("S1");
    QCOMPARE(view.screenType(), QByteArray("S1"));
    QCOMPARE(render(view).pixel(strip) | 0xFF000000u, rgbOf(colors::black) | 0xFF000000u);
    display.setScreenFont("Nonexistent Face", 20);
    QCOMPARE(view.fontFace(), QByteArray("Nonexistent Face"));
    QCOMPARE(view.drawingFont().pointSize(), 20);

    view.setScreenType("s2");
    view.setScreenFont(kFace, 14);
    QCOMPARE(display.settings(), (DisplaySettings{kFace, 14, "s2"}));
    QCOMPARE(view.scheme(), ColorScheme::GreenScreen);
}

void TestTerminalView::mouseIsForwarded_data() {
    QTest::addColumn<QEvent::Type>("type");
    QTest::addColumn<bool>("doubleClickHandler");
    QTest::addColumn<QString>("expected");
    QTest::newRow("press") << QEvent::MouseButtonPress << true << "press";
    QTest::newRow("move") << QEvent::MouseMove << true << "move";
    QTest::newRow("release") << QEvent::MouseButtonRelease << true << "release";
    QTest::newRow("double click") << QEvent::MouseButtonDblClick << true << "double";
    QTest::newRow("double click without its handler is a press")
        << QEvent::MouseButtonDblClick << false << "press";
}

void TestTerminalView::mouseIsForwarded() {
    QFETCH(QEvent::Type, type);
    QFETCH(bool, doubleClickHandler);
    QFETCH(QString, expected);
    ScreenBuffer screen;
    TerminalView view(screen);
    view.resize(805, 541);
    QStringList seen;
    QPoint where;
    Qt::KeyboardModifiers modifiers;
    auto recorder = [&](const QString& name) {
        return [&, name](QMouseEvent* e) {
            seen << name;
            where = e->position().toPoint();
            modifiers = e->modifiers();
        };
    };
    view.onMousePress = recorder("press");
    view.onMouseMove = recorder("move");
    view.onMouseRelease = recorder("release");
    if (doubleClickHandler)
        view.onMouseDoubleClick = recorder("double");

    const QPoint pos(415, 300);
    QMouseEvent event(type, QPointF(pos), QPointF(view.mapToGlobal(pos)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(&view, &event);
    QCOMPARE(seen, QStringList{expected});
    QCOMPARE(where, pos);
    QCOMPARE(modifiers, Qt::ShiftModifier);
    QCOMPARE(view.cellAt(where), QPoint(41, 13));
}

void TestTerminalView::tabKeepsFocus() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    ScreenBuffer screen;
    auto* view = new TerminalView(screen, &window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(view);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(view->focusPolicy(), Qt::StrongFocus);
    view->setFocus();
    QVERIFY(view->hasFocus());
    QTest::keyClick(view, Qt::Key_Tab);
    QVERIFY(view->hasFocus());
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(view->hasFocus());
}

// The red dot over the top-right cell stays through paints of that cell, and goes when asked.
void TestTerminalView::recordingMarkStays() {
    ScreenBuffer screen;
    TerminalView view(screen);
    view.resize(80 * 10, 24 * 20);
    screen.ShownCursorCol = -1;
    const QPoint centre = view.cellRect(79, 0).center();
    const QRgb red = qRgb(255, 0, 0);
    QVERIFY(render(view).pixel(centre) != red);
    view.setRecordingMark(true);
    QVERIFY(view.recordingMark());
    QVERIFY(view.cellRect(79, 0).contains(view.recordingMarkRect()));
    QCOMPARE(colorText(render(view).pixel(centre)), colorText(red));
    screen.put(79, 0, 'W', 7);
    QCOMPARE(colorText(render(view).pixel(centre)), colorText(red));
    QVERIFY(render(view).pixel(view.cellRect(78, 0).center()) != red);
    view.setRecordingMark(false);
    QVERIFY(render(view).pixel(centre) != red);
}

QTEST_MAIN(TestTerminalView)
#include "test_terminal_view.moc"
