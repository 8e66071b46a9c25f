#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The three positional parameters: HOST or *NONE, MACRO or *NONE, PORT.
struct CommandLine {
    // The host to connect to at start-up, trimmed; absent for *NONE (any case) or no parameter.
    // An empty text is a host too: the connect dialog asks for it.
    std::optional<QByteArray> host;
    // The macro to run after the start-up connection attempt, as given; absent for *NONE.
    std::optional<QByteArray> macro;
    // The start-up port; 0 when absent or empty (the session then uses 23).
    int port = 0;
    // Set when the port is not a decimal number from 0 to 65535: the text to report; then nothing
    // is connected and no macro runs.
    std::optional<QString> error;
};

// `parameters`: the command line without the program name.
CommandLine parseCommandLine(const QStringList& parameters);

struct TraceOptions;

// Takes --trace FILE (or --trace=FILE) and --trace-keys out of `parameters`, wherever they stand
// among the options before the first positional parameter; other options stay for their own
// readers. The text of the fault for a --trace without a file, or --trace-keys without --trace.
std::optional<QString> takeTraceOptions(QStringList& parameters, TraceOptions& options);
