#include "window/ui/terminal_view.h"

#include "common/bytes.h"
#include "window/ui/terminal_accessible.h"

#include <QBackingStore>
#include <QColor>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QTextLayout>
#include <QVarLengthArray>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <bitset>
#include <utility>

namespace {

// A configuration file can hold any size; keep the glyph cache and the rasteriser sane.
constexpr int kMinPointSize = 1;
constexpr int kMaxPointSize = 200;

// Hinting and antialiasing may move ink by up to half a pixel from the outline's box, so a glyph
// shares a draw call with its neighbours only when that much room is left inside its cell.
constexpr qreal kInkMargin = 0.5;

// A font too large for its cell is drawn smaller, but never below this.
constexpr int kMinFitPointSize = 6;

QColor toQColor(const Rgb& c) {
    return QColor(c.r, c.g, c.b);
}

// The widest advance among the printable ASCII characters: every screen has them, and for a
// fixed-width face it is simply the advance.
qreal widestAdvance(const QFontMetricsF& fm) {
    qreal widest = 0;
    for (char c = 0x20; c < 0x7f; ++c)
        widest = std::max(widest, fm.horizontalAdvance(QLatin1Char(c)));
    return widest;
}

bool fitsCell(const QFont& font, int points, int cw, int ch, const QPaintDevice* device) {
    QFont f = font;
    f.setPointSize(points);
    const QFontMetricsF fm(f, device);
    return fm.height() <= ch && widestAdvance(fm) <= cw;
}

// `font` when its glyphs fit a cw x ch cell, otherwise the largest point size of its face that
// fits, kMinFitPointSize at the least.
QFont fitToCell(const QFont& font, int cw, int ch, const QPaintDevice* device) {
    const int points = font.pointSize();
    if (cw <= 0 || ch <= 0 || points <= kMinFitPointSize || fitsCell(font, points, cw, ch, device))
        return font;
    // Glyph sizes grow about linearly with the point size: start from the proportional guess and
    // step to the exact answer, a size or two at most.
    const QFontMetricsF fm(font, device);
    const qreal ratio = std::min(cw / std::max(widestAdvance(fm), 1.0), ch / std::max(fm.height(), 1.0));
    int fit = std::clamp(static_cast<int>(points * ratio), kMinFitPointSize, points - 1);
    while (fit + 1 < points && fitsCell(font, fit + 1, cw, ch, device))
        ++fit;
    while (fit > kMinFitPointSize && !fitsCell(font, fit, cw, ch, device))
        --fit;
    QFont fitted = font;
    fitted.setPointSize(fit);
    return fitted;
}

} // namespace

TerminalView::TerminalView(ScreenBuffer& screen, QWidget* parent)
    : QWidget(parent), screen_(screen), ownDisplay_(std::make_unique<ActiveDisplaySettings>()),
      display_(ownDisplay_.get()) {
    attachDisplay();
}

TerminalView::TerminalView(ScreenBuffer& screen, ActiveDisplaySettings& display, QWidget* parent)
    : QWidget(parent), screen_(screen), display_(&display) {
    attachDisplay();
}

TerminalView::~TerminalView() = default;

void TerminalView::attachDisplay() {
    TerminalAccessible::installFactory();
    // Every pixel is painted here, the strip included, so Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // The buffer and the display settings may outlive the view (and the main window destroys
    // them first), so the listeners check the view is still there instead of the destructor
    // reaching into them.
    QPointer<TerminalView> self(this);
    display_->setChangeListener([self] {
        if (self)
            self->applyDisplay();
    });
    applyDisplay();
    screen_.setDamageListener([self] {
        if (self)
            self->scheduleFlush();
    });
    frameTimer_.setSingleShot(true);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer_, &QTimer::timeout, this, &TerminalView::flushDamage);
}

void TerminalView::setScreenFont(const QByteArray& face, int pointSize) {
    display_->setScreenFont(face, pointSize);
}

void TerminalView::setScreenType(const QByteArray& type) {
    display_->setScreenType(type);
}

void TerminalView::applyDisplay() {
    const DisplaySettings& settings = display_->settings();
    if (settings.fontFace != fontFace_ || settings.fontPointSize != fontPointSize_ || !glyphsValid_) {
        fontFace_ = settings.fontFace;
        fontPointSize_ = settings.fontPointSize;
        const QString family = bytes::fromAnsi(fontFace_);
        QFont f = QFontDatabase::hasFamily(family) ? QFont(family)
                                                   : QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPointSize(std::clamp(fontPointSize_, kMinPointSize, kMaxPointSize));
        // Only the face and the size are the user's: the style is the cell's, and underline is
        // the only one a cell has (drawn by the painter, not the font).
        f.setStyleName(QString());
        f.setWeight(QFont::Normal);
        f.setItalic(false);
        f.setUnderline(false);
        f.setStrikeOut(false);
        f.setKerning(false);
        drawFont_ = f;
        glyphsValid_ = false;
        update();
    }
    const ColorScheme scheme = schemeForScreenType(settings.screenType);
    if (scheme != scheme_) {
        scheme_ = scheme;
        update();
    }
}

QPoint TerminalView::cellAt(QPoint viewPixel) const {
    const int cw = cellWidth();
    const int ch = cellHeight();
    return QPoint(cw > 0 ? viewPixel.x() / cw : -1, ch > 0 ? viewPixel.y() / ch : -1);
}

QRect TerminalView::cellRect(int col, int row) const {
    const int cw = cellWidth();
    const int ch = cellHeight();
    return QRect(col * cw, row * ch, cw, ch);
}

void TerminalView::scheduleFlush() {
    // A running frame timer flushes all the damage there is when it fires: no request needed.
    if (flushPending_ || frameTimer_.isActive())
        return;
    flushPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            flushPending_ = false;
            requestFlush();
        },
        Qt::QueuedConnection);
}

void TerminalView::requestFlush() {
    // The queued flush of a pass that has been flushed since: no frame to wait for.
    if (!screen_.hasDamage())
        return;
    const qint64 since = lastFlush_.isValid() ? lastFlush_.elapsed() : FrameMs;
    if (since >= FrameMs) {
        flushDamage();
        return;
    }
    if (!frameTimer_.isActive())
        frameTimer_.start(static_cast<int>(FrameMs - since));
}

void TerminalView::requestStreamFlush() {
    if (!screen_.hasDamage())
        return;
    if (!lastFlush_.isValid() || lastFlush_.elapsed() < FrameMs) {
        requestFlush();
        return;
    }
    if (!frameTimer_.isActive())
        frameTimer_.start(FrameMs);
}

void TerminalView::flushDamage() {
    frameTimer_.stop();
    const ScreenBuffer::Damage damage = screen_.takeDamage();
    // A static flag when nobody listens: no accessible object is made and no text is read.
    if (accessibility::listening())
        tellAccessibility();
    const int cw = cellWidth();
    const int ch = cellHeight();
    if (cw <= 0 || ch <= 0)
        return;
    const QSize grid(screen_.cols(), screen_.rows());
    if (grid != paintedGrid_) {
        // The host switched the screen's size: the cells and the strip all move.
        paintedGrid_ = grid;
        repaint(rect());
        lastFlush_.start();
        return;
    }
    QRegion region;
    for (int row = 0; row < screen_.rows(); ++row) {
        const ScreenBuffer::RowDamage& d = damage[static_cast<size_t>(row)];
        if (d.empty())
            continue;
        const int first = std::clamp(d.first, 0, screen_.cols() - 1);
        const int last = std::clamp(d.last, first, screen_.cols() - 1);
        region += QRect(first * cw, row * ch, (last - first + 1) * cw, ch);
    }
    if (!region.isEmpty()) {
        // Painted now, not from the event queue: the echo of a key reaches the screen without
        // another turn of the loop, and in a stream the frame timer already paced this call.
        repaint(region);
        lastFlush_.start();
    }
}

void TerminalView::tellAccessibility() {
    if (!accessibility_)
        accessibility_ = std::make_unique<TerminalAccessibilityEvents>(*this);
    accessibility_->framePainted();
}

void TerminalView::announce(const QByteArray& text) {
    if (!accessibility::listening())
        return;
    if (!accessibility_)
        accessibility_ = std::make_unique<TerminalAccessibilityEvents>(*this);
    accessibility_->announce(text);
}

void TerminalView::scheduleSettle(const QRegion& painted) {
    settleRegion_ += painted;
    if (settlePending_)
        return;
    settlePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            settlePending_ = false;
            settleSurface();
        },
        Qt::QueuedConnection);
}

// The X server reads what was just flushed from memory it shares with us, and the backing store
// waits for it to finish before pixels it may still be reading are painted again: a round trip to
// the server at the start of the next paint, which for a typed character is the same cell again.
// Opening and closing the backing store over those pixels once the paint is out, while nothing
// waits on us, makes that wait here, and the next echo paints at once. During a stream the next
// frame comes soon and pays that wait anyway, so nothing is done then.
void TerminalView::settleSurface() {
    const QRegion painted = std::exchange(settleRegion_, QRegion());
    if (painted.isEmpty() || frameTimer_.isActive() || flushPending_ || screen_.hasDamage() || !isVisible())
        return;
    QWidget* top = window();
    QBackingStore* store = backingStore();
    const QWindow* handle = top->windowHandle();
    // A translucent window's surface is cleared by beginPaint: only an opaque one is touched.
    if (!store || !handle || handle->format().hasAlpha() || top->testAttribute(Qt::WA_TranslucentBackground))
        return;
    store->beginPaint(painted.translated(mapTo(top, QPoint(0, 0))));
    store->endPaint();
}

void TerminalView::repaintAll() {
    screen_.repaintAll();
    flushDamage();
}

void TerminalView::showCornerText(const QByteArray& text) {
    cornerText_ = text;
    corner_ = Corner::Pending;
    repaintAll();
}

void TerminalView::setRecordingMark(bool shown) {
    if (shown == recordingMark_)
        return;
    recordingMark_ = shown;
    // Hidden: the cells under it are painted again without it.
    update(cellRect(screen_.cols() - 1, 0));
}

QRect TerminalView::recordingMarkRect() const {
    const QRect cell = cellRect(screen_.cols() - 1, 0);
    const int d = std::max(2, std::min(cell.width(), cell.height()) * 2 / 3);
    return QRect(cell.center().x() - d / 2, cell.center().y() - d / 2, d, d);
}

void TerminalView::clearCornerText() {
    corner_ = Corner::None;
    repaintAll();
}

QRect TerminalView::cornerRect() const {
    const QFontMetrics fm(drawFont_, this);
    return QRect(0, 0, fm.horizontalAdvance(bytes::fromAnsi(cornerText_)), fm.height());
}

// After the cells: a pending text is painted (clipped to what this paint covers) and counts as
// painted once a paint has covered all of it; a painted one is gone once a paint touches it.
void TerminalView::paintCorner(QPainter& p, const QRegion& exposed) {
    if (corner_ == Corner::None)
        return;
    const QRect rect = cornerRect();
    if (corner_ == Corner::Painted) {
        if (exposed.intersects(rect))
            corner_ = Corner::None;
        return;
    }
    const CellStyle style = countdownStyle(scheme_);
    p.setClipRegion(exposed);
    p.fillRect(rect, toQColor(style.background));
    p.setPen(toQColor(style.text));
    p.setFont(drawFont_);
    p.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, bytes::fromAnsi(cornerText_));
    p.setClipping(false);
    if ((QRegion(rect) - exposed).isEmpty())
        corner_ = Corner::Painted;
}

QFont TerminalView::cellFont() const {
    return fitToCell(drawFont_, cellWidth(), cellHeight(), this);
}

// --- Glyph cache -----------------------------------------------------------------------------

void TerminalView::ensureGlyphs(int cw, int ch) {
    const QSize cell(cw, ch);
    if (glyphsValid_ && glyphDpi_ == logicalDpiY() && glyphCellSize_ == cell)
        return;
    const QFont fitted = fitToCell(drawFont_, cw, ch, this);
    glyphCellSize_ = cell;
    fitsCellSize_ = QSize();
    // A resize that keeps the fitted size keeps the laid-out glyphs.
    if (glyphsValid_ && glyphDpi_ == logicalDpiY() && fitted == cellFont_)
        return;
    cellFont_ = fitted;
    layoutGlyphs();
    glyphsValid_ = true;
    glyphDpi_ = logicalDpiY();
}

// A new font (or cell size) forgets every laid-out glyph; each byte value is laid out again at its
// first paint. Painting then places ready glyphs at cell corners: no shaping per paint, and no
// layout engine deciding where a run of text goes. Laying out all 256 at once cost the first paint
// of the window a few milliseconds for characters that most screens never show.
void TerminalView::layoutGlyphs() {
    rawFonts_.clear();
    batches_.clear();
    laidOut_.fill(false);
    const QFontMetricsF fm(cellFont_, this);
    // The underline sits where the font puts it, as a solid band of whole pixels.
    underlineTop_ = qRound(fm.ascent() + fm.underlinePos() - fm.lineWidth() / 2);
    underlineHeight_ = std::max(1, qRound(fm.lineWidth()));
}

const TerminalView::Glyph& TerminalView::glyph(uint8_t b) {
    Glyph& g = glyphs_[b];
    if (laidOut_[b])
        return g;
    laidOut_[b] = true;
    g = Glyph{};
    fits_[b] = true;
    const QChar ch = bytes::fromAnsi(static_cast<char>(b));
    if (ch.category() == QChar::Other_Control)
        return g;
    g.drawable = true;
    QTextLayout layout(QString(ch), cellFont_, this);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setPosition(QPointF(0, 0));
    layout.endLayout();
    if (!line.isValid())
        return g;
    g.underlineWidth = qRound(line.horizontalAdvance());
    const QList<QGlyphRun> runs = layout.glyphRuns();
    for (const QGlyphRun& run : runs) {
        const QRawFont raw = run.rawFont();
        auto it = std::find(rawFonts_.begin(), rawFonts_.end(), raw);
        if (it == rawFonts_.end())
            it = rawFonts_.insert(rawFonts_.end(), raw);
        const int font = static_cast<int>(it - rawFonts_.begin());
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
            const QRectF ink = raw.boundingRect(indexes[i]).translated(positions[i]);
            if (ink.isEmpty())
                continue; // a blank: nothing to draw but the background (and an underline)
            g.pieces.push_back({font, indexes[i], positions[i]});
            g.ink = g.ink.isNull() ? ink : g.ink.united(ink);
        }
    }
    batches_.resize(rawFonts_.size());
    fits_[b] = fitsCell(g, glyphCellSize_);
    return g;
}

bool TerminalView::fitsCell(const Glyph& g, QSize cell) {
    const QRectF inner(kInkMargin, kInkMargin, cell.width() - 2 * kInkMargin, cell.height() - 2 * kInkMargin);
    return g.pieces.empty() || inner.contains(g.ink);
}

void TerminalView::updateFits(int cw, int ch) {
    const QSize cell(cw, ch);
    if (fitsCellSize_ == cell)
        return;
    fitsCellSize_ = cell;
    for (size_t b = 0; b < glyphs_.size(); ++b)
        if (laidOut_[b])
            fits_[b] = fitsCell(glyphs_[b], cell);
}

// --- Painting --------------------------------------------------------------------------------

void TerminalView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const int cw = cellWidth();
    const int ch = cellHeight();
    const int rows = screen_.rows();
    const int cols = screen_.cols();
    paintedGrid_ = QSize(cols, rows);
    const int gridWidth = cw * cols;
    const int gridHeight = ch * rows;

    // The strip that the truncated cell size leaves over.
    const QColor background = toQColor(viewBackground(scheme_));
    if (gridWidth < width())
        p.fillRect(QRect(gridWidth, 0, width() - gridWidth, height()), background);
    if (gridHeight < height())
        p.fillRect(QRect(0, gridHeight, gridWidth, height() - gridHeight), background);
    if (cw <= 0 || ch <= 0)
        return;

    ensureGlyphs(cw, ch);
    updateFits(cw, ch);

    // Only the exposed cells are painted.
    std::array<std::bitset<ScreenBuffer::MaxCols>, ScreenBuffer::MaxRows> exposed{};
    const QRect grid(0, 0, gridWidth, gridHeight);
    for (const QRect& r : event->region()) {
        const QRect area = r & grid;
        if (area.isEmpty())
            continue;
        const int lastRow = std::min(area.bottom() / ch, rows - 1);
        const int lastCol = std::min(area.right() / cw, cols - 1);
        for (int row = area.top() / ch; row <= lastRow; ++row)
            for (int col = area.left() / cw; col <= lastCol; ++col)
                exposed[static_cast<size_t>(row)].set(static_cast<size_t>(col));
    }

    // Runs of exposed cells that look alike are painted together.
    std::array<CellStyle, ScreenBuffer::MaxCols> styles;
    for (int row = 0; row < rows; ++row) {
        const auto& rowExposed = exposed[static_cast<size_t>(row)];
        if (rowExposed.none())
            continue;
        for (int col = 0; col < cols; ++col) {
            if (!rowExposed.test(static_cast<size_t>(col)))
                continue;
            const ScreenBuffer::Cell& c = screen_.cell(col, row);
            styles[static_cast<size_t>(col)] =
                cellStyle(c.attr, c.selected != 0, screen_.isShownCursor(col, row), scheme_);
        }
        int col = 0;
        while (col < cols) {
            if (!rowExposed.test(static_cast<size_t>(col))) {
                ++col;
                continue;
            }
            const CellStyle& style = styles[static_cast<size_t>(col)];
            int last = col;
            while (last + 1 < cols && rowExposed.test(static_cast<size_t>(last + 1)) &&
                   styles[static_cast<size_t>(last + 1)] == style)
                ++last;
            paintRun(p, row, col, last, style);
            col = last + 1;
        }
    }
    paintCorner(p, event->region());
    if (recordingMark_ && event->region().intersects(recordingMarkRect())) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 0, 0));
        p.drawEllipse(recordingMarkRect());
    }
    scheduleSettle(event->region());
}

// Paints cells firstCol..lastCol of a row, all of one style, with the pixels that painting them one
// by one would give: each cell filled, its text at the cell's top-left corner clipped to the cell.
// Text whose ink stays inside its cell needs no clip, so a whole run of it is one draw call per
// font; a glyph that would reach a neighbour is drawn alone under a clip.
void TerminalView::paintRun(QPainter& p, int row, int firstCol, int lastCol, const CellStyle& style) {
    const int cw = cellWidth();
    const int ch = cellHeight();
    p.fillRect(QRect(firstCol * cw, row * ch, (lastCol - firstCol + 1) * cw, ch), toQColor(style.background));
    RunParts parts;
    collectRun(row, firstCol, lastCol, style, parts);
    drawRun(p, row, parts, style);
    if (style.columnSeparator) {
        // A 5250 column separator: a one-pixel bar at the left edge of each cell and after the
        // last, so a field's positions can be counted.
        const QColor bar = toQColor(style.text);
        for (int col = firstCol; col <= lastCol; ++col)
            p.fillRect(QRect(col * cw, row * ch, 1, ch), bar);
        p.fillRect(QRect((lastCol + 1) * cw - 1, row * ch, 1, ch), bar);
    }
}

// Sorts a run's cells into what is drawn together: the glyphs that fit their cells into one batch
// a font, those that do not into cells drawn one by one, and the underlines into bands.
void TerminalView::collectRun(int row, int firstCol, int lastCol, const CellStyle& style, RunParts& parts) {
    const int cw = cellWidth();
    const int ch = cellHeight();
    const int top = row * ch;
    for (GlyphBatch& batch : batches_) {
        batch.indexes.clear();
        batch.positions.clear();
    }
    bool lastBandFull = false;
    for (int col = firstCol; col <= lastCol; ++col) {
        const ScreenBuffer::Cell& c = screen_.cell(col, row);
        if (!c.written)
            continue; // a never-written cell shows its background only
        const Glyph& g = glyph(c.ch);
        if (!g.drawable)
            continue;
        const int left = col * cw;
        if (style.underline) {
            // A font taller than its cell would put the line below the cell, where the clip
            // hides it: the underline then sits on the cell's last rows, so a field stays marked.
            const int bandTop = std::max(0, std::min(underlineTop_, ch - underlineHeight_));
            const QRect band = QRect(left, top + bandTop, std::min(g.underlineWidth, cw), underlineHeight_) &
                               QRect(left, top, cw, ch);
            if (!band.isEmpty()) {
                // Neighbours whose underlines span their whole cells join into one band.
                const bool full = band.width() == cw;
                if (full && lastBandFull && !parts.underlines.isEmpty() &&
                    parts.underlines.back().right() + 1 == band.left())
                    parts.underlines.back().setRight(band.right());
                else
                    parts.underlines.append(band);
                lastBandFull = full;
            }
        }
        if (g.pieces.empty())
            continue;
        if (!fits_[c.ch]) {
            parts.clipped.append(col);
            continue;
        }
        const QPointF origin(left, top);
        for (const GlyphPiece& piece : g.pieces) {
            GlyphBatch& batch = batches_[static_cast<size_t>(piece.font)];
            batch.indexes.push_back(piece.index);
            batch.positions.push_back(origin + piece.pos);
        }
    }
}

void TerminalView::drawRun(QPainter& p, int row, const RunParts& parts, const CellStyle& style) {
    const QColor text = toQColor(style.text);
    p.setPen(text);
    for (size_t font = 0; font < batches_.size(); ++font) {
        const GlyphBatch& batch = batches_[font];
        if (batch.indexes.empty())
            continue;
        QGlyphRun run;
        run.setRawFont(rawFonts_[font]);
        run.setRawData(batch.indexes.data(), batch.positions.data(), static_cast<int>(batch.indexes.size()));
        p.drawGlyphRun(QPointF(0, 0), run);
    }
    for (int col : parts.clipped) {
        const QRect cell(col * cellWidth(), row * cellHeight(), cellWidth(), cellHeight());
        p.setClipRect(cell);
        drawPieces(p, glyph(screen_.cell(col, row).ch), cell.topLeft());
        p.setClipping(false);
    }
    for (const QRect& band : parts.underlines)
        p.fillRect(band, text);
}

void TerminalView::drawPieces(QPainter& p, const Glyph& glyph, QPointF origin) {
    for (const GlyphPiece& piece : glyph.pieces) {
        QGlyphRun run;
        run.setRawFont(rawFonts_[static_cast<size_t>(piece.font)]);
        const QPointF pos = origin + piece.pos;
        run.setRawData(&piece.index, &pos, 1);
        p.drawGlyphRun(QPointF(0, 0), run);
    }
}

// --- Input -----------------------------------------------------------------------------------

void TerminalView::mousePressEvent(QMouseEvent* event) {
    if (onMousePress)
        onMousePress(event);
}

void TerminalView::mouseMoveEvent(QMouseEvent* event) {
    if (onMouseMove)
        onMouseMove(event);
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event) {
    if (onMouseRelease)
        onMouseRelease(event);
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (onMouseDoubleClick)
        onMouseDoubleClick(event);
    else if (onMousePress)
        onMousePress(event);
}

void TerminalView::wheelEvent(QWheelEvent* event) {
    if (onWheel)
        onWheel(event);
    else
        QWidget::wheelEvent(event);
}

bool TerminalView::focusNextPrevChild(bool /*next*/) {
    return false;
}

void TerminalView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}
