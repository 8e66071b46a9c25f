#pragma once

#include <QString>

#include <cstdint>

// What a command line asks of a session trace: --trace FILE, --trace-keys, --trace-limit SIZE.
struct TraceOptions {
    // A flooding host writes hundreds of megabytes a second into a trace; past this size the trace
    // says it stopped and the session goes on without it.
    static constexpr int64_t DefaultLimitBytes = int64_t(1) << 30;
    // The smallest limit taken: the header and the record that says the trace stopped fit.
    static constexpr int64_t MinimumLimitBytes = 1024;

    QString file; // empty: no trace
    bool keepKeys = false;
    bool keysAsked = false; // --trace-keys was given
    int64_t limitBytes = DefaultLimitBytes;
    bool limitAsked = false; // --trace-limit was given
    QString limitProblem{};  // why the --trace-limit value was not taken; empty when it was
};
