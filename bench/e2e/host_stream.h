#pragma once

#include <cstddef>
#include <string>

namespace e2ebench {

// What a busy IBM i job screen sends, over and over: every row positioned with ESC [ r ; c H and
// rewritten, with bold headings, underlined input fields, a reverse-image message line and erased
// blank rows. Each screen shows different list rows and figures, so most cells change from one
// screen to the next. Only ASCII, no scrolling and no row longer than the screen, so a VT100
// terminal such as xterm shows the same screens from the same bytes.
struct HostStream {
    std::string bytes;
    int screens = 0;
};

// CAN (which opens the terminal's stream), then whole screens until at least `minBytes` are there,
// then the end marker: every cell a reverse-image blank, and a BEL. The marker's colour fills the
// window, and the BEL counts in the caption, so the end can be seen from outside the program.
HostStream busyScreens(size_t minBytes);

// The plain streams that measure the byte path beside the interpreter alone, after CAN and until at
// least `minBytes` are there, then the end marker:
//   screens  ESC [ H and 1920 printable characters (24 rows of 80 by autowrap), over and over
//   moves    ESC [ r ; c H and 3 characters at pseudo-random places (c at most 78)
//   sgr      ESC [ H, then bold, reverse or normal before every one of 1920 characters
// An unknown kind gives an empty stream.
HostStream plainStream(const std::string& kind, size_t minBytes);

// The marker as a screen of its own, ending the stream of busyScreens.
std::string endMarker();

// CAN and one screen: what a host sends at the start of a session.
std::string firstScreen();

} // namespace e2ebench
