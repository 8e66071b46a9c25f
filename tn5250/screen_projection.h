#pragma once

#include "tn5250/code_page.h"
#include "tn5250/display_5250.h"

#include "terminal/screen_buffer.h"

// The 5250 display shown on the screen the window draws, selects, copies and reads to macros:
// each position as a Windows-1252 byte and the display attribute in effect there. Attribute
// positions, nulls and non-display fields show as blanks, so a password is never on that screen;
// a character the screen's byte set cannot show is drawn as an inverted question mark, never
// left out. Only the rows the display marked changed are written, and a cell already showing its
// byte and attribute is not repainted.
namespace tn5250 {

// Shown for a character the Windows-1252 screen has no byte for: visibly not what the host sent.
inline constexpr char Unshowable = '\xBF';

void projectDisplay(Display5250& display, const CodePage& page, ScreenBuffer& screen);

} // namespace tn5250
