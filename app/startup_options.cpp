#include "app/startup_options.h"

#include "common/bytes.h"
#include "common/command_line.h"

namespace {

bool isNone(const QString& parameter) {
    return bytes::asciiUpper(bytes::toAnsi(parameter)) == "*NONE";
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
         tls:, telnets: and tn5250s:)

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
  tn5250:HOST, tn5250s:HOST           a 5250 session (TN5250), over TLS with s
  tn5250:DEV@HOST;ccsid=N;wide        the device name, code page, 27 x 132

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
