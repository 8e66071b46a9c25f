#pragma once

#include <cstdint>
#include <functional>

#include <QtGlobal>

// The event loop as the system's operations use it. ProcessWindowsMessages lets pending window
// messages run (paints, clicks, keys, the reader thread's hand-overs); waitForEvents blocks until
// something has been handled or a deadline has passed. Whoever calls either must expect anything
// event-driven to run inside the call, and must read its state again afterwards.
class EventPump {
public:
    virtual ~EventPump() = default;

    virtual void ProcessWindowsMessages() = 0;
    // Lets what waits of the user's input run (keys, clicks, paints, timers) but no socket: a
    // receive slice cut short by a host that never stops sending calls it, so a key pressed during
    // the slice goes before the next one. A pump with nothing to offer does nothing.
    virtual void processUserInput() {}

    // Runs the event loop until at least one event has been handled or the monotonic clock
    // (Clock::nowMs) reaches deadlineMs, whichever comes first, using no CPU in between. A deadline
    // in the past processes what is pending and returns. Returns at once once quitting.
    virtual void waitForEvents(int64_t deadlineMs) = 0;

    // True once the main window has closed or the application is quitting: from then on every wait
    // returns at once, and every running macro level stops.
    virtual bool quitting() const = 0;
    virtual void quit() = 0;

    // A call of `run` from the event loop once the monotonic clock reaches atMs (at once, from
    // the next pass of the loop, when it already has). The id is never 0 and is never reused;
    // cancelCall drops a call that has not run, and ignores one that has.
    using CallId = quint64;
    virtual CallId callAt(int64_t atMs, std::function<void()> run) = 0;
    virtual void cancelCall(CallId id) = 0;
};

// One pending call on a pump, dropped when replaced, stopped or destroyed: the timer of a rule
// that owns a time (the activation guard, the refresh tick).
class PumpTimer {
public:
    explicit PumpTimer(EventPump& pump) : pump_(pump) {}
    ~PumpTimer() { stop(); }
    PumpTimer(const PumpTimer&) = delete;
    PumpTimer& operator=(const PumpTimer&) = delete;

    // Replaces any pending call.
    void startAt(int64_t atMs, std::function<void()> run) {
        stop();
        dueMs_ = atMs;
        id_ = pump_.callAt(atMs, [this, run = std::move(run)] {
            id_ = 0;
            run();
        });
    }
    void stop() {
        if (id_ != 0)
            pump_.cancelCall(id_);
        id_ = 0;
    }
    bool isActive() const { return id_ != 0; }
    // When the pending call is due; meaningful while active.
    int64_t dueMs() const { return dueMs_; }

private:
    EventPump& pump_;
    EventPump::CallId id_ = 0;
    int64_t dueMs_ = 0;
};
