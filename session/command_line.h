#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "session/trace_options.h"

#include <functional>
#include <optional>
#include <vector>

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

// --- options -----------------------------------------------------------------------------------
//
// A program's options are a table: one row per option, read by parseOptions. Adding an option is
// adding a row (and the field its `take` fills).

struct OptionSpec {
    // "--profile", or a short form such as "-j".
    QString name;
    // The value's name in the help ("NAME"); empty for an option without a value.
    QString valueName;
    // One line of --help.
    QString help;
    // Called with the value (empty for an option without one), in command-line order.
    std::function<void(const QString& value)> take;
};

struct ParsedOptions {
    // The words that are not options, in order.
    QStringList positional;
    // Set when the command line is not usable: what is wrong, for standard error.
    std::optional<QString> error;
};

// Reads `arguments` (without the program name) through the table. A word that starts with "--"
// is an option wherever it stands, until a word "--", after which every word is positional: so a
// mistyped option is refused instead of being taken for a host or a macro. A value follows its
// option as the next word or after "=" ("--profile=work"). A word with a single "-" that no row
// names is positional (the toolkit's own options, such as -platform, are taken out later).
ParsedOptions parseOptions(const QStringList& arguments, const std::vector<OptionSpec>& table);

// The table as the options section of --help: one aligned line per row.
QString describeOptions(const std::vector<OptionSpec>& table);

// The version line of --version: "corvane 3.4.0", or "corvane-demohost (corvane) 3.4.0" for the
// package's other programs.
QString versionLine(const QString& program);

// The rows of --trace FILE, --trace-keys and --trace-limit SIZE, for every program that runs a
// session; after the parse, traceOptionsProblem says what is wrong with what they took
// (--trace-keys or --trace-limit alone, an empty file name, a size that is none), if anything.
std::vector<OptionSpec> traceOptionRows(TraceOptions& options);
std::optional<QString> traceOptionsProblem(const TraceOptions& options);
// The bytes of a --trace-limit value: decimal, with an optional K, M or G (KiB, MiB, GiB; any
// case); nullopt for anything else or less than TraceOptions::MinimumLimitBytes.
std::optional<int64_t> traceLimitFromText(const QString& text);

// --- corvane, the window ------------------------------------------------------------------------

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
// What goes to standard error for a command line that is not usable: the reason, the usage line
// and where to find more.
QString usageError(const QString& program, const QString& reason, const QString& usageLine);

// Exit status of a command line that is not usable (EX_USAGE).
inline constexpr int UsageExitCode = 64;
