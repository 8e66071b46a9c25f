#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The option table that every program of the package reads its command line with (corvane,
// corvane-run, corvane-replay), and the lines they print for --version and a bad command line.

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

// What goes to standard error for a command line that is not usable: the reason, the usage line
// and where to find more.
QString usageError(const QString& program, const QString& reason, const QString& usageLine);

// Exit status of a command line that is not usable (EX_USAGE).
inline constexpr int UsageExitCode = 64;
