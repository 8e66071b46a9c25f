#include "window/selection.h"

#include <algorithm>

Selection::Selection(ScreenBuffer& screen, HostPort& host) : screen_(screen), host_(host) {}

void Selection::press(int col, int row) {
    Selecting = true;
    ClearSel();
    SelAnchorRow = SelEndRow = clampRow(row);
    SelAnchorCol = SelEndCol = clampCol(col);
}

void Selection::move(int col, int row) {
    if (!Selecting)
        return;
    col = clampCol(col);
    row = clampRow(row);
    if (col == SelEndCol && row == SelEndRow)
        return;
    // The rectangle shrinks: it is marked afresh rather than trimmed.
    if (col < SelEndCol || row < SelEndRow)
        ClearSel();
    SelEndRow = row;
    SelEndCol = col;
    SelectionActive = true;
    markFromAnchor();
}

void Selection::markFromAnchor() {
    // Pending events run after each row: a host pass may clear the selection, a further move may
    // set a new end and mark the rectangle itself, a release and a press may start another drag.
    // Whatever ran in between has left the marks its own way, so this loop stops as soon as
    // anything cleared or re-marked; otherwise it reads the bounds again for the next row.
    const uint64_t pass = ++markPass_;
    int r = SelAnchorRow;
    for (;;) {
        int c = SelAnchorCol;
        // The anchor cell is marked before any test: an end left of or above the anchor marks the
        // anchor column or row alone.
        do {
            if (!screen_.selected(c, r))
                screen_.setSelected(c, r, true); // repaints the cell
            ++c;
        } while (c <= SelEndCol && c < screen_.cols());
        ++r;
        host_.ProcessWindowsMessages();
        if (markPass_ != pass || !SelectionActive || r > SelEndRow || r >= screen_.rows())
            return;
    }
}

bool Selection::release(int col, int row) {
    Selecting = false;
    screen_.TargetCol = col;
    screen_.TargetRow = row;
    if (!SelectionActive)
        return false;
    SelectAllActive = false;
    setItems(true, true);
    return true;
}

void Selection::ClearSel(int firstCol, int firstRow, int lastCol, int lastRow) {
    const int r0 = std::max(firstRow, 0), r1 = std::min(lastRow, screen_.rows() - 1);
    const int c0 = std::max(firstCol, 0), c1 = std::min(lastCol, screen_.cols() - 1);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            if (screen_.selected(c, r))
                screen_.setSelected(c, r, false);
    ++markPass_;
    SelectionActive = false;
    SelEndRow = 0;
    SelEndCol = 0;
    screen_.TargetRow = -1;
}

void Selection::selectAll() {
    SelectAllActive = true;
    setItems(true, SelectAllEnabled);
    for (int r = 0; r < screen_.rows(); ++r)
        for (int c = 0; c < screen_.cols(); ++c)
            screen_.setSelected(c, r, true);
}

void Selection::cursorMoved() {
    setItems(false, true);
}

std::optional<QByteArray> Selection::copyText(const QByteArray& lineEnd) const {
    int r0, r1, c0, c1;
    if (SelectAllActive) {
        r0 = 0, r1 = screen_.rows() - 1, c0 = 0, c1 = screen_.cols() - 1;
    } else if (SelectionActive) {
        r0 = SelAnchorRow, r1 = SelEndRow, c0 = SelAnchorCol, c1 = SelEndCol;
    } else {
        return std::nullopt;
    }
    QByteArray out;
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c)
            out += screen_.text(c, r);
        out += lineEnd;
    }
    return out;
}

void Selection::setItems(bool copy, bool selectAll) {
    CopyEnabled = copy;
    SelectAllEnabled = selectAll;
    if (onItemsChanged)
        onItemsChanged();
}
