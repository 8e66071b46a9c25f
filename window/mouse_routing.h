#pragma once

#include "common/clock.h"
#include "common/event_pump.h"
#include "keyboard/key_map.h"
#include "session/host_port.h"
#include "terminal/screen_buffer.h"
#include "window/clipboard.h"
#include "window/hotspots.h"
#include "window/selection.h"

#include <functional>

// Where the terminal view's mouse goes: a right click alone opens the keypad, any other press and
// its moves make a selection, a release ends the selection or goes to the hotspots and the cursor
// move (a middle click pastes the primary selection instead), and the wheel pages. Cells are
// (column, row) under the pointer, not bounded to the screen; the flags are those of the event
// (buttons held, Shift/Alt/Ctrl, ssDouble for the second press of a double click).
class MouseRouting {
public:
    // How long after the window is activated again presses are ignored: the click that brought
    // the window forward is not meant for the screen.
    static constexpr int64_t ActivationGuardMs = 500;

    MouseRouting(ScreenBuffer& screen, HostPort& host, Selection& selection, Hotspots& hotspots,
                 ClipboardPort& clipboard, EventPump& pump, const Clock& clock = SteadyClock::instance());

    void mousePressed(ShiftFlags f, int col, int row);
    void mouseMoved(ShiftFlags f, int col, int row);
    // `button`: the button let go, ssLeft, ssRight or ssMiddle.
    void mouseReleased(int col, int row, ShiftFlags button = ssLeft);
    // Wheel notches: positive pages up (toward earlier records), negative pages down. Each notch is
    // the Page up or Page down key as if it were pressed.
    void wheel(int notches);

    // The window was activated again (not the first time): presses are ignored for
    // ActivationGuardMs.
    void windowReactivated();
    // True while presses are ignored.
    bool activationGuarded() const { return activationGuard_.isActive(); }
    // Opens the keypad where the pointer is.
    std::function<void()> openKeypad;
    // Told before a click without a selection does what it plans (the macro recorder listens).
    std::function<void(const Hotspots::Plan&)> clicking;
    // Told before the wheel sends a page key, by its name.
    std::function<void(const QByteArray&)> paging;
    // A middle click is about to paste these bytes of the primary selection.
    std::function<void(const QByteArray&)> pastingPrimary;
    // A middle click's paste was refused, and nothing sent: the box text that says why.
    std::function<void(const QString&)> pasteRefused;

private:
    void sendPage(const char* name);

    ScreenBuffer& screen_;
    HostPort& host_;
    Selection& selection_;
    Hotspots& hotspots_;
    ClipboardPort& clipboard_;
    const Clock& clock_;
    // Pending while presses are ignored; its expiry ends the guard.
    PumpTimer activationGuard_;
    // The keypad opens under the pointer, so the release of its click belongs to the keypad, not
    // to the screen below.
    bool keypadClick_ = false;
};
