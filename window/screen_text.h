#pragma once

#include "terminal/screen_buffer.h"

#include <QByteArray>

#include <optional>

// The screen as assistive technology reads it: a line per row (24 lines of 80 characters; a wide
// 5250 screen 27 of 132), each ended by a newline, so a cell's offset is row * line length + col
// and every offset stays put whatever the host writes, until the host changes the screen's size.
// The bytes are the screen's Windows-1252 bytes as the grid paints them: a never-written cell and
// a control byte (painted as background only) read as a blank.
namespace screentext {

// The text of a standard 24 x 80 screen, the VT mode's always.
inline constexpr int LineLength = ScreenBuffer::Cols + 1;
inline constexpr int Length = ScreenBuffer::Rows * LineLength;
// The IBM i message line.
inline constexpr int MessageRow = ScreenBuffer::Rows - 1;

inline int offsetOf(int col, int row) {
    return row * LineLength + col;
}
// The cell of an offset (a newline belongs to its row, as the column after the last); the offset
// is clamped to the text first.
struct Position {
    int col = 0;
    int row = 0;
};
Position positionOf(int offset);

// The text of a screen at its current size: what the three above are for a standard screen.
struct Layout {
    int rows = ScreenBuffer::Rows;
    int cols = ScreenBuffer::Cols;
    int lineLength() const { return cols + 1; }
    int length() const { return rows * lineLength(); }
    int messageRow() const { return rows - 1; }
    int offsetOf(int col, int row) const { return row * lineLength() + col; }
    Position positionOf(int offset) const;
    bool operator==(const Layout&) const = default;
};
inline Layout layoutOf(const ScreenBuffer& screen) {
    return {screen.rows(), screen.cols()};
}

// layoutOf(screen).length() bytes: every row followed by "\n".
QByteArray screenBytes(const ScreenBuffer& screen);
// One row's bytes, read as screenBytes reads them.
QByteArray rowBytes(const ScreenBuffer& screen, int row);
// The offset of the caret: the cell drawn as the cursor, or the host cursor while none is drawn.
int caretOffset(const ScreenBuffer& screen);

// What changed between two looks at the screen, as one text replace and one caret move.
struct Changes {
    // The replaced range [first, last] of the text (both inclusive), when any byte changed. The
    // length changes only with the screen's size, which replaces the whole text: the range is
    // then the new text's, and oldText the whole old one; otherwise the old and the new text of
    // the range are equally long.
    std::optional<std::pair<int, int>> replaced;
    QByteArray oldText;
    QByteArray newText;
    std::optional<int> caret;
    // What a screen reader is to say at once, each read as spoken(): the panel's title when the
    // host changed the top row while the cursor stands elsewhere (a new panel), the line the
    // cursor moved to when it changed rows (a Tab to the next field: screen readers speak the
    // caret's line only after the arrow keys), and the message line when the host changed it
    // while the cursor stands elsewhere (a status or error message). Blank ones are left out.
    std::optional<QByteArray> title;
    std::optional<QByteArray> cursorLine;
    std::optional<QByteArray> message;
    // The three in that order, as one text, empty when there is none.
    QByteArray announcement() const;
    bool any() const { return replaced || caret || title || cursorLine || message; }
};

// A row as it is spoken: trimmed, each run of blanks read as one blank.
QByteArray spoken(const QByteArray& row);
// What the reading keys say: the message line (or that it is blank) and the cursor's row and
// column, 1-based.
QByteArray messageLineReading(const ScreenBuffer& screen);
QByteArray cursorReading(const ScreenBuffer& screen);

// Keeps the text as last reported and tells, at each look, what changed since: the window looks
// once a painted frame, so a flood of passes costs one diff of 1944 bytes a frame.
class Tracker {
public:
    // The present screen becomes what was last reported; nothing is told about it. Before the
    // first reset or update, what was reported is a blank screen with no caret.
    void reset(const ScreenBuffer& screen);
    Changes update(const ScreenBuffer& screen);
    const QByteArray& text() const { return text_; }

private:
    QByteArray text_;
    Layout layout_;
    int caret_ = -1;
};

} // namespace screentext
