#pragma once

#include <cstdint>

// Time for every rule of the system that measures it (the receive time the macro waits compare,
// their quiet period, the activation guard, the refresh tick): milliseconds on a monotonic clock,
// so neither midnight nor a change of the wall clock matters. Tests drive a fake one.
class Clock {
public:
    virtual ~Clock() = default;
    // Never 0: a receive time of 0 means "reset" to the macro waits.
    virtual int64_t nowMs() const = 0;
};

// The real clock: std::chrono::steady_clock.
class SteadyClock : public Clock {
public:
    int64_t nowMs() const override;
    // The process's one instance, for code that is not handed another.
    static SteadyClock& instance();
};
