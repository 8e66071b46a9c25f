#pragma once

#include <string>
#include <string_view>

namespace demohost {

constexpr int Rows = 24;
constexpr int Cols = 80;

// The graphic renditions the host uses, by their SGR numbers.
enum class Attr { Normal = 0, Bold = 1, Underline = 4, Reverse = 7 };

// Writes the VT100 bytes that a terminal in AS/400 full-screen mode interprets, and keeps the cursor
// and the rendition the terminal will have once it has read them. The host needs both to echo a
// typed character or a cursor key at the right place and in the right rendition.
//
// The terminal's model is small: absolute and relative cursor moves that wrap at the screen edges,
// printable bytes that advance the cursor (wrapping from the last column to the next row, and from
// the last cell to the first), clears that never move the cursor and reset the rendition, and an
// SGR that adds to the current rendition, so a change between two non-normal renditions goes
// through ESC [ 0 m.
class VtWriter {
public:
    // ESC [ row ; col H, with the 0-based position given here sent 1-based.
    void moveTo(int row, int col);
    void setAttr(Attr attr);
    // Printable bytes at the cursor.
    void text(std::string_view s);
    // A relative move, wrapping at the screen edges as the terminal's cursor keys do. It goes out
    // as an absolute position: the terminal reads ESC [ A without a count as a move by none.
    void moveBy(int rows, int cols);
    // ESC [ 2 J and ESC [ 2 K.
    void clearScreen();
    void clearLine();
    void bell();
    // Bytes that must not touch the mirrored state: what goes out before the terminal's start gate
    // is open.
    void raw(std::string_view bytes);

    // The bytes written since the last take().
    std::string take();

    int row() const { return row_; }
    int col() const { return col_; }
    Attr attr() const { return attr_; }

private:
    void sgr(int n);

    std::string out_;
    int row_ = 0;
    int col_ = 0;
    Attr attr_ = Attr::Normal;
};

} // namespace demohost
