#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <functional>
#include <utility>

// The one model of the host screen: its cells, the host cursor, the cell drawn as the cursor and
// the target of the next cursor-move request. There is no scrolling and no second page.
//
// The screen is 24 rows of 80 cells unless a 5250 host switches it to its wide size of 27 x 132
// (setSize); the VT mode is always 24 x 80. Everything that walks the screen walks rows() by
// cols(), never the largest size.
//
// Cells are addressed (column, row), 0-based. Every accessor checks its indexes against the
// current size: positions come from the host, the files and the mouse, none of which is trusted.
// Reads outside the screen give an empty text; writes outside it do nothing.
//
// Repainting is tracked here as damage (per row, the span of columns that changed) and collected by
// the view once per receive pass, so the window never repaints per byte.
class ScreenBuffer {
public:
    // The standard size: the VT mode's always, a 5250 display's until the host asks for 27 x 132.
    static constexpr int Rows = 24;
    static constexpr int Cols = 80;
    // The largest size, a 5250 display's wide screen.
    static constexpr int MaxRows = 27;
    static constexpr int MaxCols = 132;

    // Attribute codes are sums of non-negative contributions, so a cell's code is never negative:
    // the writers below store a negative code as 0.
    //
    // A 5250 screen's cells carry its display attribute (20-3F) in the low byte with this bit
    // set: the VT codes, sums of at most a few renditions, never reach it.
    static constexpr int32_t Attr5250 = 1 << 30;
    static constexpr int32_t attr5250(uint8_t displayAttribute) { return Attr5250 | displayAttribute; }
    struct Cell {
        uint8_t ch = 0;
        bool written = false; // false: never written since start-up, the text is empty
        uint8_t selected = 0; // SelectionMask
        uint8_t spare = 0;    // always 0: the cell has no padding
        int32_t attr = 0;     // CellAttr
    };

    struct RowDamage {
        int first = MaxCols; // first damaged column, MaxCols when the row is clean
        int last = -1;       // last damaged column
        bool empty() const { return last < first; }
    };
    // Per row of the largest screen; the rows from rows() on are always clean.
    using Damage = std::array<RowDamage, MaxRows>;

    // On a standard 24 x 80 screen, as the VT mode's always is.
    static bool inRange(int col, int row) { return col >= 0 && col < Cols && row >= 0 && row < Rows; }
    // On this screen at its current size.
    bool contains(int col, int row) const { return col >= 0 && col < cols_ && row >= 0 && row < rows_; }

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // Makes the screen `rows` by `cols` (held within 1 and the largest size). A new size blanks
    // every cell, clears the selection marks, keeps the cursors on the screen and repaints the
    // whole screen; the same size again changes nothing, so a host that says its size at every
    // clear does not repaint a screen it did not change.
    void setSize(int rows, int cols);
    // The screen a new session finds: the standard size, every cell blank.
    void clearToStandardScreen() {
        setSize(Rows, Cols);
        ClearScreen(0, 0, Cols - 1, Rows - 1);
    }

    // The cell text: "" for a never-written cell, otherwise exactly one byte.
    QByteArray text(int col, int row) const;
    const Cell& cell(int col, int row) const; // out of range: an empty cell
    bool isWritten(int col, int row) const { return cell(col, row).written; }

    // Writes one byte as the cell's text and repaints the cell, also when it held that byte already.
    void setText(int col, int row, char ch) {
        if (!contains(col, row))
            return;
        Cell& c = cells_[row][col];
        c.ch = static_cast<uint8_t>(ch);
        c.written = true;
        mayHoldContent(col, row);
        damage(col, row);
    }
    // Writes text and attribute together, as the interpreter does for a printable byte.
    void put(int col, int row, char ch, int32_t attr) {
        if (!contains(col, row))
            return;
        Cell& c = cells_[row][col];
        c.ch = static_cast<uint8_t>(ch);
        c.written = true;
        c.attr = attr < 0 ? 0 : attr;
        mayHoldContent(col, row);
        damage(col, row);
    }
    // Writes a run of bytes into one row from `col` on, each with attribute `attr`, as the
    // interpreter does for printable bytes: a cell that already shows its byte with that code is
    // left alone and not repainted. Bytes that would fall outside the row are not written.
    void putRun(int col, int row, const unsigned char* bytes, int n, int32_t attr);
    // True when the cell already shows `ch` with attribute `attr`, so writing it again would change
    // nothing.
    bool holds(int col, int row, char ch, int32_t attr) const {
        if (!contains(col, row))
            return false;
        const Cell& c = cells_[row][col];
        return c.written && c.ch == static_cast<uint8_t>(ch) && c.attr == attr;
    }

    int32_t attr(int col, int row) const { return cell(col, row).attr; }
    void setAttr(int col, int row, int32_t a);
    bool selected(int col, int row) const { return cell(col, row).selected != 0; }
    void setSelected(int col, int row, bool on);

    // Asks for the cell to be painted again without changing it.
    void repaintCell(int col, int row) {
        if (contains(col, row))
            damage(col, row);
    }
    void repaintAll();

    // Blanks a run of cells in reading order from (startRow, startCol) through (endRow, endCol); the
    // start cell is always visited. Sets CurrentAttr to 0. Cells already holding " " with code 0
    // are not touched and not repainted.
    void ClearScreen(int startCol, int startRow, int endCol, int endRow);

    // Repaints the host cursor's cell, so that the cursor drawing follows ShownCursorRow/Col.
    void repaintCursorCell() { repaintCell(CursorCol, CursorRow); }

    bool isShownCursor(int col, int row) const { return col == ShownCursorCol && row == ShownCursorRow; }

    // Keeps the host cursor on the screen whatever a caller computed.
    void clampCursor();

    // Damage collection. The listener is called when the first cell is damaged after the last
    // takeDamage(), so the view can schedule one flush. The cell drawn as the cursor is part of
    // the damage whenever ShownCursorRow/Col moved since the last take, and so is the cell it left:
    // a cursor hidden or moved by assigning the fields alone (a reconnect hides it, a clear skips
    // a cell that is blank already) is never left drawn where it was.
    bool hasDamage() const { return dirty_; }
    Damage takeDamage();
    void setDamageListener(std::function<void()> listener) { listener_ = std::move(listener); }
    // A receive slice asks for its flush itself, once, at its end: while the listener is held, damage
    // does not call it, so no queued flush request follows for damage that slice's flush takes.
    // Released, it is called once for damage still there that would have called it.
    void holdDamageListener() { held_ = true; }
    void releaseDamageListener() {
        held_ = false;
        if (std::exchange(deferred_, false) && dirty_ && listener_)
            listener_();
    }

    int32_t CurrentAttr = 0;
    int32_t CursorRow = 0;
    int32_t CursorCol = 0;
    int32_t ShownCursorRow = 0;
    int32_t ShownCursorCol = 0;
    int32_t TargetRow = 0;
    int32_t TargetCol = 0;

private:
    // Sets the cells of one row from `from` to `to` (both on the screen) to " " with code 0, except
    // those that hold exactly that already.
    void blankSpan(int row, int from, int to);
    void mayHoldContent(int col, int row) {
        if (col > contentEnd_[row])
            contentEnd_[row] = static_cast<int16_t>(col);
    }
    void damage(int col, int row) { damageSpan(row, col, col); }
    void damageSpan(int row, int first, int last) {
        RowDamage& d = damage_[row];
        if (first < d.first)
            d.first = first;
        if (last > d.last)
            d.last = last;
        if (!dirty_) {
            dirty_ = true;
            if (held_)
                deferred_ = true;
            else if (listener_)
                listener_();
        }
    }

    int rows_ = Rows;
    int cols_ = Cols;
    Cell cells_[MaxRows][MaxCols];
    // Per row, the last column that may hold anything but a blank with code 0: every cell right of
    // it is blank. Clearing skips those cells without looking at them. At start-up no cell is
    // written, which is not blank. Cells right of the current size are never looked at: a new
    // size blanks them all first.
    std::array<int16_t, MaxRows> contentEnd_ = filledContentEnd();
    static constexpr std::array<int16_t, MaxRows> filledContentEnd() {
        std::array<int16_t, MaxRows> a{};
        a.fill(Cols - 1);
        return a;
    }
    Damage damage_{};
    bool dirty_ = false;
    // The cursor cell as it was at the last takeDamage(): what the view has drawn as the cursor.
    int32_t takenCursorRow_ = 0;
    int32_t takenCursorCol_ = 0;
    std::function<void()> listener_;
    bool held_ = false;
    bool deferred_ = false;
};
