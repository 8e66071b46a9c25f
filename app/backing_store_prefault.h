#pragma once

#include <thread>

class QWidget;

// Faults the pages of a window's pixel memory in on a thread of its own, while the window is
// still being shown and connected. Memory fresh from the system costs a page fault per 4 KB the
// first time it is written: for a window filling 1280 x 1024 that is 1280 faults, milliseconds
// that the first paint would spend otherwise. Faulting them in for writing changes no pixel, so
// the paint may start at any time. If the window is resized meanwhile and its memory unmapped, the
// system refuses the rest; memory mapped anew in its place would only be made resident, never
// changed. The thread is joined on destruction.
class BackingStorePrefault {
public:
    BackingStorePrefault() = default;
    ~BackingStorePrefault();
    BackingStorePrefault(const BackingStorePrefault&) = delete;
    BackingStorePrefault& operator=(const BackingStorePrefault&) = delete;

    // Makes the pixel memory of `window` (a shown top-level window at its final size) now and
    // starts faulting it in. Once per object.
    void start(QWidget& window);
    bool started() const { return thread_.joinable(); }

private:
    std::thread thread_;
};
