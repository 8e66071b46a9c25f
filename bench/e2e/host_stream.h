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

// The marker as a screen of its own, ending the stream of busyScreens.
std::string endMarker();

// CAN and one screen: what a host sends at the start of a session.
std::string firstScreen();

} // namespace e2ebench
