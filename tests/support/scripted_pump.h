#pragma once

#include "common/clock.h"
#include "common/event_pump.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>

// A clock that moves only when told to.
class FakeClock : public Clock {
public:
    explicit FakeClock(int64_t startMs = 1000) : now_(startMs) {}
    int64_t nowMs() const override { return now_; }
    void advanceTo(int64_t ms) {
        if (ms > now_)
            now_ = ms;
    }
    void advanceBy(int64_t ms) { advanceTo(now_ + ms); }

private:
    int64_t now_;
};

// An event loop that plays a script: each event (a host batch, a key, a timer tick, a click on a
// Cancel button) is due at a time on the fake clock, and every call lets at most one event run.
// ProcessWindowsMessages runs the next event if it is due now; waitForEvents runs the next event
// if it is due by the deadline (moving the clock to it), or else moves the clock to the deadline.
// Events may schedule further events and may re-enter whatever called the pump: that is what
// re-entrant interleavings are made of.
class ScriptedPump : public EventPump {
public:
    explicit ScriptedPump(FakeClock& clock) : clock_(clock) {}

    // Schedules `run` at `atMs` (events due at the same time run in the order they were added).
    void at(int64_t atMs, const QString& label, std::function<void()> run);
    // Schedules `run` `delayMs` after the clock's present time.
    void after(int64_t delayMs, const QString& label, std::function<void()> run) {
        at(clock_.nowMs() + delayMs, label, std::move(run));
    }

    void ProcessWindowsMessages() override;
    void waitForEvents(int64_t deadlineMs) override;
    bool quitting() const override { return quitting_; }
    void quit() override { quitting_ = true; }
    // Timers are events like the others, labelled "timer".
    CallId callAt(int64_t atMs, std::function<void()> run) override;
    void cancelCall(CallId id) override;

    bool idle() const { return events_.empty(); }
    // Runs the script, timers included, until the clock reaches `ms`; what is due at `ms` itself
    // runs too.
    void runUntil(int64_t ms);
    // Every call and event in order: "pump", "wait until 1100", "run key F3 at 1050".
    QStringList log;
    int processCalls = 0;
    int waitCalls = 0;

private:
    struct Event {
        int64_t atMs;
        QString label;
        std::function<void()> run;
        CallId id = 0;
    };
    void runFront();
    void insert(Event event);

    FakeClock& clock_;
    std::deque<Event> events_;
    bool quitting_ = false;
    CallId lastCall_ = 0;
};
