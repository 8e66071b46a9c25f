#include "session/command_line.h"

#include "common/bytes.h"

#include <algorithm>

namespace {

bool isNone(const QString& parameter) {
    return bytes::asciiUpper(bytes::toAnsi(parameter)) == "*NONE";
}

const OptionSpec* findOption(const std::vector<OptionSpec>& table, const QString& name) {
    const auto row =
        std::find_if(table.begin(), table.end(), [&](const OptionSpec& o) { return o.name == name; });
    return row == table.end() ? nullptr : &*row;
}

QString optionLabel(const OptionSpec& option) {
    return option.valueName.isEmpty() ? option.name : option.name + ' ' + option.valueName;
}

} // namespace

CommandLine parseCommandLine(const QStringList& p) {
    CommandLine line;
    if (p.size() >= 3) {
        const QByteArray port = bytes::trimmed(bytes::toAnsi(p[2]));
        if (!port.isEmpty()) {
            bool digitsOnly = true;
            for (char c : port)
                digitsOnly = digitsOnly && c >= '0' && c <= '9';
            // Leading zeros do not change the number; past them, nine digits at most, so the
            // value cannot overflow before it is compared.
            qsizetype first = 0;
            while (first + 1 < port.size() && port[first] == '0')
                ++first;
            digitsOnly = digitsOnly && port.size() - first <= 9;
            const int value = digitsOnly ? port.mid(first).toInt() : -1;
            if (!digitsOnly || value > 65535) {
                line.error = "Invalid port number: " + bytes::fromAnsi(port) +
                             "\nThe port must be a decimal number from 0 to 65535.";
                return line;
            }
            line.port = value;
        }
    }
    if (!p.isEmpty() && !isNone(p[0]))
        line.host = bytes::trimmed(bytes::toAnsi(p[0]));
    if (p.size() >= 2 && !isNone(p[1]))
        line.macro = bytes::toAnsi(p[1]);
    return line;
}

ParsedOptions parseOptions(const QStringList& arguments, const std::vector<OptionSpec>& table) {
    ParsedOptions parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        if (word == QLatin1String("--")) {
            parsed.positional += arguments.mid(i + 1);
            break;
        }
        if (!word.startsWith('-') || word == QLatin1String("-")) {
            parsed.positional.append(word);
            continue;
        }
        const qsizetype equals = word.startsWith(QLatin1String("--")) ? word.indexOf('=') : -1;
        const QString name = equals < 0 ? word : word.left(equals);
        const OptionSpec* option = findOption(table, name);
        if (option == nullptr) {
            if (word.startsWith(QLatin1String("--"))) {
                parsed.error = QStringLiteral("unknown option: ") + name;
                return parsed;
            }
            parsed.positional.append(word);
            continue;
        }
        QString value;
        if (option->valueName.isEmpty()) {
            if (equals >= 0) {
                parsed.error = name + QStringLiteral(" takes no value");
                return parsed;
            }
        } else if (equals >= 0) {
            value = word.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            parsed.error = name + QStringLiteral(" needs a value: ") + optionLabel(*option);
            return parsed;
        }
        option->take(value);
    }
    return parsed;
}

QString describeOptions(const std::vector<OptionSpec>& table) {
    qsizetype width = 0;
    for (const OptionSpec& option : table)
        width = std::max(width, optionLabel(option).size());
    QString text;
    for (const OptionSpec& option : table)
        text += QStringLiteral("  ") + optionLabel(option).leftJustified(width + 2) + option.help + '\n';
    return text;
}

QString versionLine(const QString& program) {
    const QString version = QStringLiteral(CORVANE_VERSION);
    return program == QLatin1String("corvane") ? program + ' ' + version
                                               : program + QStringLiteral(" (corvane) ") + version;
}

std::vector<OptionSpec> traceOptionRows(TraceOptions& o) {
    return {
        {"--trace", "FILE", "record the session into FILE, without what is typed (see Session traces)",
         [&o](const QString& v) {
             o.file = v;
             // An empty name is no trace; the check below says so.
             o.keysAsked = o.keysAsked || v.isEmpty();
         }},
        {"--trace-keys", "", "keep what is typed, pasted and answered in the trace too",
         [&o](const QString&) {
             o.keepKeys = true;
             o.keysAsked = true;
         }},
        {"--trace-limit", "SIZE",
         "stop the trace at SIZE bytes (K, M, G: KiB, MiB, GiB; default 1G); the session goes on",
         [&o](const QString& v) {
             o.limitAsked = true;
             const std::optional<int64_t> bytes = traceLimitFromText(v);
             if (bytes)
                 o.limitBytes = *bytes;
             else
                 o.limitProblem = QStringLiteral("--trace-limit takes a size from 1K on (bytes, or with K, "
                                                 "M or G), not \"%1\"")
                                      .arg(v);
         }},
    };
}

std::optional<int64_t> traceLimitFromText(const QString& text) {
    QString digits = text;
    int shift = 0;
    if (!digits.isEmpty()) {
        switch (digits.back().toUpper().unicode()) {
        case 'K':
            shift = 10;
            break;
        case 'M':
            shift = 20;
            break;
        case 'G':
            shift = 30;
            break;
        default:
            break;
        }
        if (shift != 0)
            digits.chop(1);
    }
    if (digits.isEmpty() || digits.size() > 15)
        return std::nullopt;
    for (const QChar c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    const int64_t value = digits.toLongLong();
    if (value > (INT64_MAX >> shift))
        return std::nullopt;
    const int64_t bytes = value << shift;
    if (bytes < TraceOptions::MinimumLimitBytes)
        return std::nullopt;
    return bytes;
}

std::optional<QString> traceOptionsProblem(const TraceOptions& o) {
    if (o.keysAsked && o.file.isEmpty())
        return o.keepKeys ? QStringLiteral("--trace-keys needs --trace FILE")
                          : QStringLiteral("--trace needs a file name");
    if (!o.limitProblem.isEmpty())
        return o.limitProblem;
    if (o.limitAsked && o.file.isEmpty())
        return QStringLiteral("--trace-limit needs --trace FILE");
    return std::nullopt;
}

namespace {

std::vector<OptionSpec> startupOptionTable(StartupOptions& o) {
    std::vector<OptionSpec> table = traceOptionRows(o.trace);
    const std::vector<OptionSpec> own = {
        {"--profile", "NAME", "keep the files in $XDG_CONFIG_HOME/corvane/NAME (made on first use)",
         [&o](const QString& v) { o.profile = v; }},
        {"--dir", "DIR", "keep the files in the folder DIR", [&o](const QString& v) { o.dir = v; }},
        {"--connect-dialog", "", "without HOST, open the connect dialog at start-up",
         [&o](const QString&) { o.connectDialog = true; }},
        {"--help", "", "print this help and exit", [&o](const QString&) { o.help = true; }},
        {"--version", "", "print the version and exit", [&o](const QString&) { o.version = true; }},
    };
    table.insert(table.begin(), own.begin(), own.end());
    return table;
}

} // namespace

StartupOptions parseStartupOptions(const QStringList& arguments) {
    StartupOptions options;
    ParsedOptions parsed = parseOptions(arguments, startupOptionTable(options));
    options.positional = parsed.positional;
    options.error = parsed.error;
    if (!options.error && options.profile && options.dir)
        options.error = QStringLiteral("--profile and --dir cannot be given together");
    if (!options.error && options.dir && options.dir->isEmpty())
        options.error = QStringLiteral("--dir needs a folder");
    if (!options.error)
        options.error = traceOptionsProblem(options.trace);
    return options;
}

QString startupUsageLine() {
    return QStringLiteral("Usage: corvane [OPTION]... [HOST|*NONE] [MACRO|*NONE] [PORT]");
}

QString startupHelp() {
    StartupOptions unused;
    return startupUsageLine() + QStringLiteral(R"(
A terminal for IBM i hosts in VT100 full-screen mode.

  HOST   the host to connect to at start-up, as a host text (below);
         *NONE (any case) or absent: File > Connect asks for one
  MACRO  a macro of corvane.mac to run after the start-up connection attempt;
         *NONE or absent: none
  PORT   the TCP port of the start-up connection; absent or empty: 23 (992 for
         tls: and telnets:)

Options (before HOST; -- ends them, so a macro may begin with --):
)") + describeOptions(startupOptionTable(unused)) +
           QStringLiteral(R"(
Host texts:
  as400a, 10.1.2.3                    a name or an IPv4 address
  as400a:2323, [2001:db8::5]:2323     with a port, which wins over PORT
  2001:db8::5, [2001:db8::5]          an IPv6 address
  tls:HOST                            any of the above over TLS
  telnet:HOST                         a telnet server that negotiates first
  telnets:HOST                        the same over TLS

Files, in the current directory (or the profile's folder, or DIR):
  CORVANE.CFG    screen font, window placement, screen type, key map
  CORVANE.HST    the hosts connected to, most recent first
  corvane.mac    the macros; the recorder appends the macros it records
  CORVANE.SCR    screen captures, appended
  CORVANE.PEM    certificates trusted besides the system's, for TLS hosts
  CORVANE.TRUST  the certificates you chose to trust

Without --profile or --dir the files are those of the current directory.
A profile's folder is $XDG_CONFIG_HOME/corvane/NAME, or ~/.config/corvane/NAME
when XDG_CONFIG_HOME is not set; it is made with mode 0700 on first use.
)");
}

QString usageError(const QString& program, const QString& reason, const QString& usageLine) {
    return program + QStringLiteral(": ") + reason + '\n' + usageLine + QStringLiteral("\nTry '") + program +
           QStringLiteral(" --help' for more information.\n");
}
