#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "trace/trace_options.h"

#include <optional>

// corvane's own command line: its options and the three positional parameters.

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

// `parameters`: the positional parameters (the command line without the program name and the
// options).
CommandLine parseCommandLine(const QStringList& parameters);

struct StartupOptions {
    bool help = false;
    bool version = false;
    // --profile NAME: the files live in the profile's folder; --dir DIR: in DIR.
    std::optional<QString> profile;
    std::optional<QString> dir;
    // --connect-dialog: without HOST, the connect dialog opens at start-up (the desktop entry's
    // start, which has no host to give).
    bool connectDialog = false;
    TraceOptions trace;
    // HOST, MACRO and PORT, for parseCommandLine.
    QStringList positional;
    std::optional<QString> error;
};

StartupOptions parseStartupOptions(const QStringList& arguments);

// "Usage: corvane [OPTION]... [HOST|*NONE] [MACRO|*NONE] [PORT]"
QString startupUsageLine();
// The whole --help text.
QString startupHelp();
