#pragma once

#include "terminal/screen_buffer.h"
#include "window/cell_style.h"
#include "window/display_settings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFont>
#include <QPoint>
#include <QPointF>
#include <QRawFont>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QSize>
#include <QTimer>
#include <QVarLengthArray>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QMouseEvent;
class TerminalAccessibilityEvents;
class QWheelEvent;
class QPainter;

// The terminal grid terminalView: paints the cells of a ScreenBuffer at its current size (24 x 80, or
// a wide 5250 screen's 27 x 132 in the same view, with smaller cells) and hands the mouse to the
// main window. It holds no screen state of its own; keys reach the session through an event
// filter that the main window installs.
//
// Repainting follows the buffer's damage: the first damaged cell after a flush posts one queued
// flush, and the main window flushes again at the end of every receive pass, so a pass of any
// length costs one paint of the cells it touched, made at once (repaint) when the flush runs.
class TerminalView : public QWidget {
    Q_OBJECT
public:
    // Draws with settings of its own.
    explicit TerminalView(ScreenBuffer& screen, QWidget* parent = nullptr);
    // Draws with `display`, which must outlive every change made to it while the view exists; the
    // view follows each change and repaints.
    TerminalView(ScreenBuffer& screen, ActiveDisplaySettings& display, QWidget* parent = nullptr);
    ~TerminalView() override;

    const ScreenBuffer& screen() const { return screen_; }

    // What the grid's accessible description says: the keys that read the message line and the
    // cursor position aloud.
    static constexpr const char* AccessibleDescription =
        "Ctrl+Shift+M reads the message line, Ctrl+Shift+L the cursor position.";
    // Has a screen reader speak `text` at once, as a new message line is spoken; nothing when no
    // accessibility client listens.
    void announce(const QByteArray& text);

    // Both setters change the display settings the view draws with (its own or the shared ones).
    // The face is kept as given, also when this machine lacks it; cells are then drawn in the
    // system's fixed-width font at the same size.
    void setScreenFont(const QByteArray& face, int pointSize);
    QByteArray fontFace() const { return fontFace_; }
    int fontPointSize() const { return fontPointSize_; }
    // The screen font as this machine draws it: its face or the stand-in, plain, at the screen
    // font's size (held within what the rasteriser takes).
    QFont drawingFont() const { return drawFont_; }
    // The font the cells are drawn in at the present cell size: drawingFont(), or, when a glyph of
    // it would be wider or taller than a cell, the largest size of the same face that fits, down
    // to 6 points. A small window shrinks the text instead of cutting every glyph.
    QFont cellFont() const;

    // "S2" selects the windows-screen scheme, anything else the green screen.
    void setScreenType(const QByteArray& type);
    QByteArray screenType() const { return display_->settings().screenType; }
    ColorScheme scheme() const { return scheme_; }

    // Whole pixels, truncated from the view size divided by the screen's columns and rows, so a
    // strip of view background may remain right of the last column and below the last row. 0 when
    // the view has fewer pixels than the screen has columns or rows.
    int cellWidth() const { return width() / screen_.cols(); }
    int cellHeight() const { return height() / screen_.rows(); }
    // (column, row) under a view pixel, not bounded to the screen: the strip gives the column or
    // row after the last and a drag outside the view gives negative or larger values. With a cell size of 0
    // every pixel lies in column or row -1, which no screen position matches.
    QPoint cellAt(QPoint viewPixel) const;
    QRect cellRect(int col, int row) const;

    // Takes the buffer's damage and paints the damaged cells now.
    void flushDamage();
    // flushDamage, now or as soon as FrameMs have passed since the last flush: while a host keeps
    // sending, the screen is repainted once a frame instead of after every slice of reading.
    void requestFlush();
    // requestFlush for a pass in the middle of a host's stream. The first such pass after a quiet
    // spell waits a frame too instead of painting at once: the passes still coming would paint the
    // same cells again within that frame, and a stream that ends first is painted at its end. The
    // view's first host screen is painted at once, as ever.
    void requestStreamFlush();
    static constexpr int FrameMs = 16;
    // A flush is waiting for the next frame.
    bool flushHeld() const { return frameTimer_.isActive(); }
    // Asks for every cell to be painted again.
    void repaintAll();

    // A text over the grid's top-left corner (the auto refresh countdown): every cell is painted
    // again and the text after them, in the screen font and countdownStyle's colours. It is not
    // part of the screen, so the next paint of the cells under it removes it, as does
    // clearCornerText, which repaints every cell.
    void showCornerText(const QByteArray& text);
    void clearCornerText();
    // The corner text that is painted or about to be, empty when there is none (any more).
    QByteArray cornerText() const { return corner_ == Corner::None ? QByteArray() : cornerText_; }

    // A red dot over the grid's top-right cell while a macro is recorded. Unlike the corner text
    // it stays: every paint of the cells under it paints it again.
    void setRecordingMark(bool shown);
    bool recordingMark() const { return recordingMark_; }
    QRect recordingMarkRect() const;

    // Mouse events in view pixels, set by the main window. A double click falls back to
    // onMousePress when onMouseDoubleClick is not set, as the second press of the click.
    std::function<void(QMouseEvent*)> onMousePress;
    std::function<void(QMouseEvent*)> onMouseMove;
    std::function<void(QMouseEvent*)> onMouseRelease;
    std::function<void(QMouseEvent*)> onMouseDoubleClick;
    std::function<void(QWheelEvent*)> onWheel;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Tab belongs to the host: focus never leaves the grid by the keyboard. A Tab that the key
    // filter lets through is accepted here, so it cannot reach a parent that would move focus.
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // One laid-out glyph of a cell's character, positioned from the cell's top-left corner.
    struct GlyphPiece {
        int font = 0; // index into rawFonts_
        quint32 index = 0;
        QPointF pos;
    };
    struct Glyph {
        bool drawable = false;          // false for control characters: only the background shows
        std::vector<GlyphPiece> pieces; // pieces with ink; a blank has none
        QRectF ink;                     // union of the pieces' ink
        int underlineWidth = 0;         // the text's advance, which an underline spans
    };
    // Per-paint scratch buffers for one draw call per font.
    struct GlyphBatch {
        std::vector<quint32> indexes;
        std::vector<QPointF> positions;
    };

    void attachDisplay();
    // Takes the font and the screen type from the display settings.
    void applyDisplay();
    void scheduleFlush();
    // Once a painted frame, while an accessibility client listens: the text and caret events.
    void tellAccessibility();
    // After a paint: waits, once control is back in the event loop, for the X server to have read
    // the painted pixels, so the next paint of them need not wait (settleSurface).
    void scheduleSettle(const QRegion& painted);
    void settleSurface();
    void ensureGlyphs(int cw, int ch);
    void layoutGlyphs();
    // The glyph of a byte value, laid out at its first use.
    const Glyph& glyph(uint8_t b);
    static bool fitsCell(const Glyph& g, QSize cell);
    void updateFits(int cw, int ch);
    // What a run of cells of one style draws besides its background.
    struct RunParts {
        QVarLengthArray<int, ScreenBuffer::MaxCols> clipped; // cells whose glyph overflows: drawn clipped
        QVarLengthArray<QRect, ScreenBuffer::MaxCols> underlines;
    };
    void paintRun(QPainter& p, int row, int firstCol, int lastCol, const CellStyle& style);
    void collectRun(int row, int firstCol, int lastCol, const CellStyle& style, RunParts& parts);
    void drawRun(QPainter& p, int row, const RunParts& parts, const CellStyle& style);
    void drawPieces(QPainter& p, const Glyph& glyph, QPointF origin);
    QRect cornerRect() const;
    void paintCorner(QPainter& p, const QRegion& exposed);

    ScreenBuffer& screen_;
    // The screen size the view last painted for: a new one moves every cell, the strip included.
    QSize paintedGrid_{ScreenBuffer::Cols, ScreenBuffer::Rows};
    std::unique_ptr<ActiveDisplaySettings> ownDisplay_;
    ActiveDisplaySettings* display_ = nullptr;
    QByteArray fontFace_;
    int fontPointSize_ = 0;
    QFont drawFont_;
    ColorScheme scheme_ = ColorScheme::GreenScreen;
    bool flushPending_ = false;
    bool settlePending_ = false;
    QRegion settleRegion_; // painted since the last settle, in view pixels
    // Pending: asked for, to be painted by the next paint that covers its place; Painted: on the
    // surface until a paint of the cells under it.
    enum class Corner { None, Pending, Painted };
    Corner corner_ = Corner::None;
    QByteArray cornerText_;
    bool recordingMark_ = false;
    QElapsedTimer lastFlush_; // when damage last went to update(); invalid before the first
    QTimer frameTimer_;       // a flush held back to the next frame

    // Metrics cache, rebuilt when the font, the logical DPI or the size fitted to the cell changes.
    bool glyphsValid_ = false;
    int glyphDpi_ = 0;
    QSize glyphCellSize_;
    QFont cellFont_;
    std::array<Glyph, 256> glyphs_;
    std::array<bool, 256> laidOut_{}; // glyphs_ holds the byte's glyph for cellFont_
    std::vector<QRawFont> rawFonts_;
    int underlineTop_ = 0;
    int underlineHeight_ = 1;
    // Per character: its ink stays inside its cell, so it may share a draw call with its
    // neighbours without a clip. Depends on the cell size.
    std::array<bool, 256> fits_{};
    QSize fitsCellSize_;
    std::vector<GlyphBatch> batches_;

    // Made at the first frame painted while an accessibility client listens.
    std::unique_ptr<TerminalAccessibilityEvents> accessibility_;
};
