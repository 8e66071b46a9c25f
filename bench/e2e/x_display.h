#pragma once

#include "bench/e2e/loopback.h"

#include <X11/Xlib.h>

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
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
    // How many changes of the caption the server has reported since the last call, without
    // waiting (waitCaption selects them).
    int captionChanges(Window w);
    // The colours of a grid of points spread over the window's lower nine tenths (where the screen
    // grid is, below any menu bar); empty when the window cannot be read.
    std::vector<unsigned long> samplePoints(Window w);
    // Puts the pointer in the middle of the window and gives it the keyboard focus: there is no
    // window manager to do either.
    void focus(Window w);
    // The window's width and height, or nothing when it cannot be read.
    std::optional<std::pair<int, int>> size(Window w);
    // The pixels of a rectangle of the window; an empty picture when it cannot be read.
    struct Picture;
    Picture pixels(Window w, int x, int y, int width, int height);
    KeyCode keyCode(const char* keysymName);
    // One press or release through XTEST, flushed to the server at once.
    void fakeKey(KeyCode code, bool press);

private:
    Display* dpy_ = nullptr;
    std::string error_;
};

// A rectangle's pixels as the server sends them, row after row: two reads of one rectangle have
// equal data exactly when its pixels are equal.
struct XDisplay::Picture {
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
    int bytesPerPixel = 0;
    std::string data;

    bool empty() const { return data.empty(); }
    // Whether the pixel at (x, y) differs between two pictures of the same rectangle.
    bool differsAt(const Picture& other, int x, int y) const {
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(bytesPerLine) +
                          static_cast<size_t>(x) * static_cast<size_t>(bytesPerPixel);
        return data.compare(at, static_cast<size_t>(bytesPerPixel), other.data, at,
                            static_cast<size_t>(bytesPerPixel)) != 0;
    }
};

// The most frequent value and the share of points that have it.
struct Majority {
    unsigned long value = 0;
    double share = 0;
};
Majority majorityOf(const std::vector<unsigned long>& points);

} // namespace e2ebench
