#pragma once

#include "session/host_port.h"
#include "terminal/screen_buffer.h"

#include <algorithm>

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <optional>

// The mouse selection over the screen's marks: a press sets the anchor, each move to another cell
// marks the rectangle from the anchor to that cell, a release that follows a drag keeps it. Select
// all marks the whole screen until the next press.
//
// The rectangle always runs from the anchor toward higher rows and columns; it is not normalised.
// An end left of the anchor column marks the anchor column alone, an end above the anchor row the
// anchor row alone, and Copy reads the same way, so what is copied is what is marked.
//
// Cell positions come from the mouse and may lie outside the screen (the strip right of column 79
// and below row 23, a drag that leaves the view); the press and the move take them to the nearest
// cell, so the anchor and the end are always screen cells.
class Selection {
public:
    // The screen's marks are written through `screen`; `host` lets pending events run after each
    // marked row, so a long drag never freezes the window.
    Selection(ScreenBuffer& screen, HostPort& host);

    // The press that starts a possible drag (the caller has ruled out the guarded press and the
    // keypad's right click): removes every mark and sets the anchor and the end.
    void press(int col, int row);
    // A move while a press is held: marks the rectangle from the anchor to the cell.
    void move(int col, int row);
    // The first steps of a release: sets the screen's target cell to (col, row) as given, and
    // returns true when the release ends a drag selection (the marks stay, "&Copy " is enabled);
    // false when the click goes on to the hotspots and the cursor move.
    bool release(int col, int row);
    // Removes the marks in the range and ends the drag selection. Select all and the item states
    // are left as they are.
    void ClearSel(int firstCol = 0, int firstRow = 0, int lastCol = ScreenBuffer::MaxCols - 1,
                  int lastRow = ScreenBuffer::MaxRows - 1);
    // Edit > "Select &all".
    void selectAll();
    // After a click moved the host cursor: "&Copy " off, "Select &all" on.
    void cursorMoved();

    // The selected text, as screen bytes: one line per selected row, each ended by `lineEnd`; a
    // never-written cell gives nothing, a cleared one a blank. nullopt when there is nothing to copy
    // (neither a drag selection nor Select all).
    std::optional<QByteArray> copyText(const QByteArray& lineEnd = "\r\n") const;

    bool Selecting = false;
    bool SelectionActive = false;
    bool SelectAllActive = false;
    int32_t SelAnchorRow = 0;
    int32_t SelAnchorCol = 0;
    int32_t SelEndRow = 0;
    int32_t SelEndCol = 0;

    // The states of the Edit menu's "&Copy " and "Select &all"; onItemsChanged runs after either
    // may have changed.
    bool CopyEnabled = false;
    bool SelectAllEnabled = true;
    std::function<void()> onItemsChanged;

private:
    int clampCol(int col) const { return std::clamp(col, 0, screen_.cols() - 1); }
    int clampRow(int row) const { return std::clamp(row, 0, screen_.rows() - 1); }
    void markFromAnchor();
    void setItems(bool copy, bool selectAll);

    ScreenBuffer& screen_;
    HostPort& host_;
    // Counts the marking runs and the clearings, so that a marking loop can tell that something
    // ran in between its rows.
    uint64_t markPass_ = 0;
};
