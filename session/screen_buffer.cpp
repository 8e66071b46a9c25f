#include "session/screen_buffer.h"

#include <algorithm>

namespace {
const ScreenBuffer::Cell kOutside{};
}

const ScreenBuffer::Cell& ScreenBuffer::cell(int col, int row) const {
    if (!inRange(col, row))
        return kOutside;
    return cells_[row][col];
}

QByteArray ScreenBuffer::text(int col, int row) const {
    const Cell& c = cell(col, row);
    if (!c.written)
        return QByteArray();
    return QByteArray(1, static_cast<char>(c.ch));
}

void ScreenBuffer::setAttr(int col, int row, int32_t a) {
    if (!inRange(col, row))
        return;
    cells_[row][col].attr = a;
    damage(col, row);
}

void ScreenBuffer::setSelected(int col, int row, bool on) {
    if (!inRange(col, row))
        return;
    cells_[row][col].selected = on ? 1 : 0;
    damage(col, row);
}

void ScreenBuffer::repaintAll() {
    for (int row = 0; row < Rows; ++row) {
        damage(0, row);
        damage(Cols - 1, row);
    }
}

void ScreenBuffer::ClearScreen(int startCol, int startRow, int endCol, int endRow) {
    CurrentAttr = 0;
    int col = startCol;
    int row = startRow;
    bool first = true;
    // The walk runs in reading order and stops once the next cell lies below endRow or on endRow
    // right of endCol. Positions off the screen are skipped, never touched.
    while (first || row < endRow || (row == endRow && col <= endCol)) {
        first = false;
        if (row >= Rows)
            break;
        if (inRange(col, row)) {
            Cell& c = cells_[row][col];
            if (c.attr > 0 || !c.written || c.ch != ' ') {
                c.attr = 0;
                c.ch = ' ';
                c.written = true;
                damage(col, row);
            }
        }
        if (++col >= Cols) {
            col = 0;
            ++row;
        }
    }
}

void ScreenBuffer::clampCursor() {
    CursorRow = std::clamp(CursorRow, 0, Rows - 1);
    CursorCol = std::clamp(CursorCol, 0, Cols - 1);
}

ScreenBuffer::Damage ScreenBuffer::takeDamage() {
    Damage out = damage_;
    damage_.fill(RowDamage{});
    dirty_ = false;
    return out;
}
