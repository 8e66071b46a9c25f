#include "tests/support/scripted_pump.h"

#include <algorithm>

void ScriptedPump::at(int64_t atMs, const QString& label, std::function<void()> run) {
    insert(Event{atMs, label, std::move(run)});
}

void ScriptedPump::insert(Event event) {
    // Stable: after every event due at the same time or earlier.
    auto pos = std::upper_bound(events_.begin(), events_.end(), event.atMs,
                                [](int64_t t, const Event& e) { return t < e.atMs; });
    events_.insert(pos, std::move(event));
}

void ScriptedPump::runFront() {
    Event e = std::move(events_.front());
    events_.pop_front();
    clock_.advanceTo(e.atMs);
    log << QString("run %1 at %2").arg(e.label).arg(clock_.nowMs());
    // The event may re-enter the pump; it owns nothing of the queue by now.
    e.run();
}

void ScriptedPump::ProcessWindowsMessages() {
    ++processCalls;
    log << "pump";
    if (!events_.empty() && events_.front().atMs <= clock_.nowMs())
        runFront();
}

void ScriptedPump::waitForEvents(int64_t deadlineMs) {
    ++waitCalls;
    if (quitting_)
        return;
    log << QString("wait until %1").arg(deadlineMs);
    if (!events_.empty() && events_.front().atMs <= std::max(deadlineMs, clock_.nowMs())) {
        runFront();
        return;
    }
    clock_.advanceTo(deadlineMs);
}

EventPump::CallId ScriptedPump::callAt(int64_t atMs, std::function<void()> run) {
    const CallId id = ++lastCall_;
    insert(Event{atMs, "timer", std::move(run), id});
    return id;
}

void ScriptedPump::cancelCall(CallId id) {
    events_.erase(std::remove_if(events_.begin(), events_.end(), [id](const Event& e) { return e.id == id; }),
                  events_.end());
}

void ScriptedPump::runUntil(int64_t ms) {
    while (clock_.nowMs() < ms)
        waitForEvents(ms);
    while (!events_.empty() && events_.front().atMs <= ms)
        waitForEvents(ms);
}
