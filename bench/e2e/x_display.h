#pragma once

#include "bench/e2e/loopback.h"

#include <X11/Xlib.h>

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2ebench {

// The benchmark's own connection to the X server: finds the measured program's window, watches its
// caption, reads its pixels and presses keys through the XTEST extension, the way a real keyboard
// reaches the server.
class XDisplay {
public:
    XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;
    ~XDisplay();

    bool open() const { return dpy_ != nullptr; }
    // Empty when the display is usable (it is open and has XTEST).
    const std::string& error() const { return error_; }

    // The largest viewable top-level window of the process, waiting for it until the deadline.
    std::optional<Window> findWindow(pid_t pid, Clock::time_point deadline);
    // How many top-level windows of the process are viewable (a menu that opens is one more).
    int viewableWindows(pid_t pid);
    // _NET_WM_NAME, or WM_NAME when that is missing.
    std::string caption(Window w);
    // Waits until the caption satisfies `done`, reading it at every change. True when it did before
    // the deadline.
    bool waitCaption(Window w, const std::function<bool(const std::string&)>& done,
                     Clock::time_point deadline);
    // The colours of a grid of points spread over the window's lower nine tenths (where the screen
    // grid is, below any menu bar); empty when the window cannot be read.
    std::vector<unsigned long> samplePoints(Window w);
    // Puts the pointer in the middle of the window and gives it the keyboard focus: there is no
    // window manager to do either.
    void focus(Window w);
    KeyCode keyCode(const char* keysymName);
    // One press or release through XTEST, flushed to the server at once.
    void fakeKey(KeyCode code, bool press);

private:
    Display* dpy_ = nullptr;
    std::string error_;
};

// The most frequent value and the share of points that have it.
struct Majority {
    unsigned long value = 0;
    double share = 0;
};
Majority majorityOf(const std::vector<unsigned long>& points);

} // namespace e2ebench
