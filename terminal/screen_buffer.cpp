#include "terminal/screen_buffer.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace {
const ScreenBuffer::Cell kOutside{};
}

const ScreenBuffer::Cell& ScreenBuffer::cell(int col, int row) const {
    if (!contains(col, row))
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
    if (!contains(col, row))
        return;
    cells_[row][col].attr = std::max(a, 0);
    mayHoldContent(col, row);
    damage(col, row);
}

void ScreenBuffer::setSelected(int col, int row, bool on) {
    if (!contains(col, row))
        return;
    cells_[row][col].selected = on ? 1 : 0;
    damage(col, row);
}

void ScreenBuffer::repaintAll() {
    for (int row = 0; row < rows_; ++row) {
        damage(0, row);
        damage(cols_ - 1, row);
    }
}

void ScreenBuffer::setSize(int rows, int cols) {
    rows = std::clamp(rows, 1, MaxRows);
    cols = std::clamp(cols, 1, MaxCols);
    if (rows == rows_ && cols == cols_)
        return;
    rows_ = rows;
    cols_ = cols;
    // Every cell of the largest screen, so that a later size finds blanks wherever it reaches.
    for (auto& row : cells_)
        for (Cell& c : row)
            c = Cell{' ', true, 0, 0, 0};
    contentEnd_.fill(-1);
    CurrentAttr = 0;
    clampCursor();
    ShownCursorRow = std::clamp(ShownCursorRow, -1, rows_ - 1);
    ShownCursorCol = std::clamp(ShownCursorCol, -1, cols_ - 1);
    TargetRow = std::clamp(TargetRow, 0, rows_ - 1);
    TargetCol = std::clamp(TargetCol, 0, cols_ - 1);
    // The cell drawn as the cursor at the last take may be off the new screen.
    takenCursorRow_ = std::clamp(takenCursorRow_, 0, rows_ - 1);
    takenCursorCol_ = std::clamp(takenCursorCol_, 0, cols_ - 1);
    // Rows past the new size hold no damage: nothing reads them.
    damage_.fill(RowDamage{});
    repaintAll();
}

namespace {

// A cell as one 64-bit word (the layout is checked below): text byte, written flag, selection flag,
// a spare byte and the attribute code. Clearing and writing a row work on whole words, which keeps
// their loops short and free of branches on the screen contents.
static_assert(sizeof(ScreenBuffer::Cell) == 8 && offsetof(ScreenBuffer::Cell, ch) == 0 &&
              offsetof(ScreenBuffer::Cell, written) == 1 && offsetof(ScreenBuffer::Cell, selected) == 2 &&
              offsetof(ScreenBuffer::Cell, spare) == 3 && offsetof(ScreenBuffer::Cell, attr) == 4);
constexpr bool WordCells = std::endian::native == std::endian::little;
constexpr uint64_t SelectedBits = 0xFFull << 16;
constexpr uint64_t ContentBits = ~SelectedBits;

// The word of a written cell that shows `ch` with code `attr`, not selected.
constexpr uint64_t contentWord(unsigned char ch, int32_t attr) {
    return ch | 0x100ull | uint64_t(static_cast<uint32_t>(attr)) << 32;
}
constexpr uint64_t BlankWord = contentWord(' ', 0);

uint64_t wordOf(const ScreenBuffer::Cell& c) {
    return std::bit_cast<uint64_t>(c);
}
// One 64-bit store: assigning a Cell lets the compiler split it into two, which makes the next
// read of the whole word wait.
void store(ScreenBuffer::Cell& c, uint64_t w) {
    std::memcpy(static_cast<void*>(&c), &w, sizeof w);
}

} // namespace

void ScreenBuffer::putRun(int col, int row, const unsigned char* bytes, int n, int32_t attr) {
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_ || n <= 0)
        return;
    attr = std::max(attr, 0);
    const int end = n >= cols_ - col ? cols_ : col + n;
    Cell* cells = cells_[row];
    int first = MaxCols;
    int last = -1;
    // Every cell is stored, which changes nothing where it already held the byte and code; only
    // the span of cells that did change is repainted.
    for (int c = col; c < end; ++c, ++bytes) {
        Cell& cell = cells[c];
        bool same;
        if constexpr (WordCells) {
            const uint64_t w = wordOf(cell);
            const uint64_t content = contentWord(*bytes, attr);
            same = (w & ContentBits) == content;
            store(cell, (w & SelectedBits) | content);
        } else {
            same = cell.written && cell.ch == *bytes && cell.attr == attr;
            cell.ch = *bytes;
            cell.written = true;
            cell.attr = attr;
        }
        first = std::min(first, same ? MaxCols : c);
        last = same ? last : c;
    }
    if (last >= 0) {
        mayHoldContent(last, row);
        damageSpan(row, first, last);
    }
}

void ScreenBuffer::blankSpan(int row, int from, int to) {
    Cell* cells = cells_[row];
    const auto isBlank = [](const Cell& c) {
        if constexpr (WordCells)
            return (wordOf(c) & ContentBits) == BlankWord;
        else
            return c.written && c.ch == ' ' && c.attr == 0;
    };
    // Only the cells from the first to the last one that changes are stored and repainted. A
    // whole-screen clear is the most common thing a host sends, so the loop between them stores
    // every cell, blank or not, without branches on the screen contents.
    const int end = std::min<int>(to, contentEnd_[row]);
    if (to >= contentEnd_[row] && from <= contentEnd_[row])
        contentEnd_[row] = static_cast<int16_t>(from - 1); // from `from` on the row is blank now
    int first = from;
    while (first <= end && isBlank(cells[first]))
        ++first;
    if (first > end)
        return;
    int last = end;
    while (isBlank(cells[last]))
        --last;
    int col = first;
    if constexpr (WordCells) {
        // Two cells per step as one 16-byte vector, which every x86-64 and ARM64 machine has.
        using Pair = uint64_t __attribute__((vector_size(16)));
        constexpr Pair selected = {SelectedBits, SelectedBits};
        constexpr Pair blank = {BlankWord, BlankWord};
        for (; col < last; col += 2) {
            Pair v;
            std::memcpy(&v, static_cast<const void*>(&cells[col]), sizeof v);
            v = (v & selected) | blank;
            std::memcpy(static_cast<void*>(&cells[col]), &v, sizeof v);
        }
    }
    for (; col <= last; ++col) {
        Cell& c = cells[col];
        if constexpr (WordCells) {
            store(c, (wordOf(c) & SelectedBits) | BlankWord);
        } else {
            c.ch = ' ';
            c.written = true;
            c.attr = 0;
        }
    }
    damageSpan(row, first, last);
}

void ScreenBuffer::ClearScreen(int startCol, int startRow, int endCol, int endRow) {
    CurrentAttr = 0;
    // Reading order compares rows first, then columns. The start cell is always visited, so a
    // start after the end blanks that one cell.
    if (startRow > endRow || (startRow == endRow && startCol > endCol)) {
        if (contains(startCol, startRow))
            blankSpan(startRow, startCol, startCol);
        return;
    }
    // Only the part of the run that lies on the screen is walked: a caller may pass any
    // coordinates, and a walk cell by cell from far off the screen would take for ever.
    const int firstRow = std::max(startRow, 0);
    const int lastRow = std::min(endRow, rows_ - 1);
    for (int row = firstRow; row <= lastRow; ++row) {
        const int from = row == startRow ? std::max(startCol, 0) : 0;
        const int to = row == endRow ? std::min(endCol, cols_ - 1) : cols_ - 1;
        if (from <= to)
            blankSpan(row, from, to);
    }
}

void ScreenBuffer::clampCursor() {
    CursorRow = std::clamp(CursorRow, 0, rows_ - 1);
    CursorCol = std::clamp(CursorCol, 0, cols_ - 1);
}

ScreenBuffer::Damage ScreenBuffer::takeDamage() {
    if (ShownCursorRow != takenCursorRow_ || ShownCursorCol != takenCursorCol_) {
        dirty_ = true; // taken now: no flush needs scheduling for these two
        repaintCell(takenCursorCol_, takenCursorRow_);
        repaintCell(ShownCursorCol, ShownCursorRow);
        takenCursorRow_ = ShownCursorRow;
        takenCursorCol_ = ShownCursorCol;
    }
    Damage out = damage_;
    damage_.fill(RowDamage{});
    dirty_ = false;
    return out;
}
