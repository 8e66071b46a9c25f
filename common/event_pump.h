#pragma once

#include <cstdint>

// The event loop as the system's operations use it. ProcessWindowsMessages lets pending window
// messages run (paints, clicks, keys, the reader thread's hand-overs); waitForEvents blocks until
// something has been handled or a deadline has passed. Whoever calls either must expect anything
// event-driven to run inside the call, and must read its state again afterwards.
class EventPump {
public:
    virtual ~EventPump() = default;

    virtual void ProcessWindowsMessages() = 0;

    // Runs the event loop until at least one event has been handled or the monotonic clock
    // (Clock::nowMs) reaches deadlineMs, whichever comes first, using no CPU in between. A deadline
    // in the past processes what is pending and returns. Returns at once once quitting.
    virtual void waitForEvents(int64_t deadlineMs) = 0;

    // True once the main window has closed or the application is quitting: from then on every wait
    // returns at once, and every running macro level stops.
    virtual bool quitting() const = 0;
    virtual void quit() = 0;
};
