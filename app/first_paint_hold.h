#pragma once

#include "common/clock.h"
#include "common/event_pump.h"

#include <cstdint>

class QWidget;

// The first frame of a window that connects at start-up waits a moment for the host's first
// screen. A host on the same network answers within milliseconds, and painting the empty screen
// first makes the host's screen wait behind a whole frame that nobody looks at: filling the
// window's memory the first time, and the X server reading it back, before the next frame may
// start. With the hold, the window's first frame is the host's screen. A host that is slower
// than LimitMs gets the empty frame at the limit and its screen after, as before.
class FirstPaintHold {
public:
    static constexpr int64_t LimitMs = 25;

    FirstPaintHold(QWidget& window, EventPump& pump, const Clock& clock)
        : window_(window), timer_(pump), clock_(clock) {}

    // At the window's first showing, before it has painted: no paint until a release.
    void start();
    // The host's screen is there and the caller repaints it at once: that synchronous repaint
    // paints the whole window. (An update queued instead would not come: the toolkit takes the
    // exposure it skipped as the request already sent.)
    void releaseBeforePaint();
    // The session did not open, or the limit has passed: the whole window paints now.
    void releaseWithPaint();
    bool holding() const { return holding_; }

private:
    QWidget& window_;
    PumpTimer timer_;
    const Clock& clock_;
    bool holding_ = false;
};
