#include "tests/support/scripted_pump.h"

#include <algorithm>

void ScriptedPump::at(int64_t atMs, const QString& label, std::function<void()> run) {
    // Stable: after every event due at the same time or earlier.
    auto pos = std::upper_bound(events_.begin(), events_.end(), atMs,
                                [](int64_t t, const Event& e) { return t < e.atMs; });
    events_.insert(pos, Event{atMs, label, std::move(run)});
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
