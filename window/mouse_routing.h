#pragma once

#include "keyboard/key_map.h"
#include "session/host_port.h"
#include "session/screen_buffer.h"
#include "window/clipboard.h"
#include "window/hotspots.h"
#include "window/selection.h"

#include <functional>

// Where the terminal view's mouse goes: a right click alone opens the keypad, any other press and
// its moves make a selection, a release ends the selection or goes to the hotspots and the cursor
// move, and the wheel pages. Cells are (column, row) under the pointer, not bounded to the screen;
// the flags are those of the event (buttons held, Shift/Alt/Ctrl, ssDouble for the second press of
// a double click).
class MouseRouting {
public:
    MouseRouting(ScreenBuffer& screen, HostPort& host, Selection& selection, Hotspots& hotspots,
                 ClipboardPort& clipboard);

    void mousePressed(ShiftFlags f, int col, int row);
    void mouseMoved(ShiftFlags f, int col, int row);
    void mouseReleased(int col, int row);
    // Wheel notches: positive pages up (toward earlier records), negative pages down. Each notch is
    // the Page up or Page down key as if it were pressed.
    void wheel(int notches);

    // True while presses are to be ignored (just after the window was activated again).
    std::function<bool()> activationGuard;
    // Opens the keypad where the pointer is.
    std::function<void()> openKeypad;

private:
    void sendPage(const char* name);

    ScreenBuffer& screen_;
    HostPort& host_;
    Selection& selection_;
    Hotspots& hotspots_;
    ClipboardPort& clipboard_;
    // The keypad opens under the pointer, so the release of its click belongs to the keypad, not
    // to the screen below.
    bool keypadClick_ = false;
};
