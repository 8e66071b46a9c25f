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
    cells_[row][col].attr = std::max(a, 0);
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

void ScreenBuffer::putRun(int col, int row, const unsigned char* bytes, int n, int32_t attr) {
    if (row < 0 || row >= Rows || col < 0 || col >= Cols || n <= 0)
        return;
    attr = std::max(attr, 0);
    const int end = n >= Cols - col ? Cols : col + n;
    Cell* cells = cells_[row];
    int first = Cols;
    int last = -1;
    // Every cell is stored, which changes nothing where it already held the byte and code; only
    // the span of cells that did change is repainted. No branch depends on the screen contents.
    for (int c = col; c < end; ++c, ++bytes) {
        Cell& cell = cells[c];
        const bool same = cell.written & (cell.ch == *bytes) & (cell.attr == attr);
        cell.ch = *bytes;
        cell.written = true;
        cell.attr = attr;
        first = std::min(first, same ? Cols : c);
        last = same ? last : c;
    }
    if (last >= 0)
        damageSpan(row, first, last);
}

void ScreenBuffer::blankSpan(int row, int from, int to) {
    Cell* cells = cells_[row];
    const auto isBlank = [](const Cell& c) { return c.written & (c.ch == ' ') & (c.attr == 0); };
    // Only the span from the first to the last cell that changes is repainted. A whole-screen
    // clear is the most common thing a host sends, so after the blanks at the start of the run
    // every cell is stored, blank or not, by a loop without branches on the screen contents.
    int first = from;
    while (first <= to && isBlank(cells[first]))
        ++first;
    if (first > to)
        return;
    int last = first;
    for (int col = first; col <= to; ++col) {
        Cell& c = cells[col];
        last = isBlank(c) ? last : col;
        c.ch = ' ';
        c.written = true;
        c.attr = 0;
    }
    damageSpan(row, first, last);
}

void ScreenBuffer::ClearScreen(int startCol, int startRow, int endCol, int endRow) {
    CurrentAttr = 0;
    // Reading order compares rows first, then columns. The start cell is always visited, so a
    // start after the end blanks that one cell.
    if (startRow > endRow || (startRow == endRow && startCol > endCol)) {
        if (inRange(startCol, startRow))
            blankSpan(startRow, startCol, startCol);
        return;
    }
    // Only the part of the run that lies on the screen is walked: a caller may pass any
    // coordinates, and a walk cell by cell from far off the screen would take for ever.
    const int firstRow = std::max(startRow, 0);
    const int lastRow = std::min(endRow, Rows - 1);
    for (int row = firstRow; row <= lastRow; ++row) {
        const int from = row == startRow ? std::max(startCol, 0) : 0;
        const int to = row == endRow ? std::min(endCol, Cols - 1) : Cols - 1;
        if (from <= to)
            blankSpan(row, from, to);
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
