#pragma once

#include <QString>

#include "common/command_line.h"

#include <cstdint>
#include <optional>
#include <vector>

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

// The rows of --trace FILE, --trace-keys and --trace-limit SIZE, for every program that runs a
// session; after the parse, traceOptionsProblem says what is wrong with what they took
// (--trace-keys or --trace-limit alone, an empty file name, a size that is none), if anything.
std::vector<OptionSpec> traceOptionRows(TraceOptions& options);
std::optional<QString> traceOptionsProblem(const TraceOptions& options);
// The bytes of a --trace-limit value: decimal, with an optional K, M or G (KiB, MiB, GiB; any
// case); nullopt for anything else or less than TraceOptions::MinimumLimitBytes.
std::optional<int64_t> traceLimitFromText(const QString& text);
