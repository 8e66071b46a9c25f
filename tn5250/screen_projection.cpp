#include "tn5250/screen_projection.h"

#include <algorithm>

namespace tn5250 {

void projectDisplay(Display5250& display, const CodePage& page, ScreenBuffer& screen) {
    const bool all = display.sizeChanged;
    display.sizeChanged = false;
    const std::array<bool, Display5250::WideRows> changed = display.takeChanges();
    // The screen takes the display's size (Clear unit 24 x 80, Clear unit alternate 27 x 132); a
    // new size blanks and repaints it all, and every row is written below.
    screen.setSize(display.rows(), display.cols());
    const int rows = std::min(display.rows(), screen.rows());
    const int cols = std::min(display.cols(), screen.cols());
    for (int row = 0; row < rows; ++row) {
        if (!all && !changed[static_cast<std::size_t>(row)])
            continue;
        const int rowStart = row * display.cols();
        uint8_t current = rowStart > 0 ? display.attributeAt(rowStart - 1) : attr::Normal;
        for (int col = 0; col < screen.cols(); ++col) {
            char shown = ' ';
            int32_t code = ScreenBuffer::attr5250(current);
            if (col < cols) {
                const uint8_t b = display.at(rowStart + col);
                if (attr::isAttribute(b)) {
                    // The attribute's own position is a plain blank: no underline or reverse of
                    // the field it opens or the one before spills onto it.
                    current = b;
                    code = ScreenBuffer::attr5250(attr::Normal);
                } else {
                    code = ScreenBuffer::attr5250(current);
                    if (b == ebcdic::Dup)
                        shown = '*';
                    else if (b != ebcdic::Null && !attr::isNonDisplay(current)) {
                        const uint8_t ansi = page.toWindows1252(b);
                        shown = ansi != 0                ? static_cast<char>(ansi)
                                : page.toUnicode(b) != 0 ? Unshowable
                                                         : ' ';
                    }
                }
            }
            if (!screen.holds(col, row, shown, code))
                screen.put(col, row, shown, code);
        }
    }
    // Rows past a shorter display stay blank.
    const int cursor = display.valid(display.cursor) ? display.cursor : 0;
    const int cursorRow = std::min(display.rowOf(cursor), screen.rows() - 1);
    const int cursorCol = std::min(display.colOf(cursor), screen.cols() - 1);
    // A cursor key, Backspace or Home moves the cursor and changes no cell: the cell it leaves and
    // the one it reaches are repainted, so the view is told to flush and the cursor is drawn where
    // the caption says it is.
    if (cursorRow != screen.ShownCursorRow || cursorCol != screen.ShownCursorCol) {
        screen.repaintCell(screen.ShownCursorCol, screen.ShownCursorRow);
        screen.repaintCell(cursorCol, cursorRow);
    }
    screen.CursorRow = cursorRow;
    screen.CursorCol = cursorCol;
    screen.ShownCursorRow = cursorRow;
    screen.ShownCursorCol = cursorCol;
}

} // namespace tn5250
