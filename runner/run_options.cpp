#include "runner/run_options.h"

#include "common/bytes.h"
#include "common/command_line.h"
#include "common/terminal_text.h"
#include "transport/host_text.h"
#include "transport/trust_store.h"

#include <cmath>

namespace runner {

namespace {

// The longest time limit taken: a week, far beyond any run, and far inside a timer's range.
constexpr double MaxTimeoutSeconds = 7 * 24 * 3600;
constexpr int MaxJobs = 256;

// Reads a limit in seconds, fractions included, and gives whole milliseconds: "1.5" gives 1500.
// Text that is no number, zero, a negative number or more than a week gives nullopt.
std::optional<qint64> timeoutMs(const QString& text) {
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > MaxTimeoutSeconds)
        return std::nullopt;
    // A tiny limit would round to 0, so 1 ms is the least: 0.0001 s is 0.1 ms, which rounds to 0
    // and becomes 1.
    return std::max<qint64>(1, std::llround(seconds * 1000));
}

using Environment = std::function<std::optional<QString>(const QString&)>;

// An answer goes to the host as Windows-1252: one with a character that has none is refused
// before anything is connected, named by that character and where it stands, never by the text
// (a password).
std::optional<QString> unsendableAnswer(const QString& option, const QString& answer) {
    const std::optional<bytes::UnsendableCharacter> bad = bytes::firstUnsendable(answer);
    if (!bad)
        return std::nullopt;
    return QStringLiteral("%1: the character %2 has no Windows-1252 byte, so the host cannot be sent it")
        .arg(option, bytes::describe(*bad));
}

// The options, one row each: the help lists them in this order. A row that refuses its value
// leaves the reason in `error` (the first one counts).
std::vector<OptionSpec> optionTable(RunOptions& o, QString& error, bool& jobsGiven,
                                    const Environment& environment) {
    const auto refuse = [&error](const QString& reason) {
        if (error.isEmpty())
            error = reason;
    };
    const auto jobs = [&o, &jobsGiven, refuse](const QString& v) {
        bool ok = false;
        const int n = v.toInt(&ok);
        if (!ok || n < 1 || n > MaxJobs)
            refuse(QStringLiteral("-j %1: give a number from 1 to %2").arg(v).arg(MaxJobs));
        o.jobs = n;
        jobsGiven = true;
    };
    std::vector<OptionSpec> table = {
        {"--macros", "FILE", "the macro file (default: corvane.mac here)",
         [&o, refuse](const QString& v) {
             if (v.isEmpty())
                 refuse(QStringLiteral("--macros needs a file name"));
             o.macroFile = v;
         }},
        {"--input", "TEXT", "answer the next INPUT with TEXT (repeatable)",
         [&o, refuse](const QString& v) {
             if (const std::optional<QString> problem = unsendableAnswer(QStringLiteral("--input"), v))
                 refuse(*problem);
             o.answerSources.append({false, v});
             o.answers.append(v);
         }},
        {"--input-env", "NAME", "the same with the variable NAME (no secret in ps)",
         [&o, refuse, &environment](const QString& v) {
             const std::optional<QString> answer = v.isEmpty() ? std::nullopt : environment(v);
             if (!answer)
                 refuse(QStringLiteral("--input-env %1: no such environment variable").arg(v));
             else if (const std::optional<QString> problem =
                          unsendableAnswer(QStringLiteral("--input-env ") + v, *answer))
                 refuse(*problem);
             o.answerSources.append({true, v});
             o.answers.append(answer.value_or(QString()));
         }},
        {"--timeout", "SECONDS", "the time limit of the whole run (default: 120)",
         [&o, refuse](const QString& v) {
             const std::optional<qint64> ms = timeoutMs(v);
             if (!ms)
                 refuse(
                     QStringLiteral("--timeout %1: not a number of seconds above 0 (at most a week)").arg(v));
             o.timeoutMs = ms.value_or(o.timeoutMs);
             o.timeoutText = v;
         }},
        {"--screen", "FILE", "write the final screen to FILE (-: standard output)",
         [&o, refuse](const QString& v) {
             if (v.isEmpty())
                 refuse(QStringLiteral("--screen needs a file name or -"));
             o.screenFile = v;
         }},
        {"--json", "", "print the result as one JSON object (below)",
         [&o](const QString&) { o.json = true; }},
        {"--serve", "", "drive one session by commands on standard input (below)",
         [&o](const QString&) { o.serve = true; }},
        {"--expect", "TEXT", "exit 6 unless the final screen holds TEXT",
         [&o, refuse](const QString& v) {
             if (v.isEmpty())
                 refuse(QStringLiteral("--expect needs a text"));
             o.expect = bytes::toAnsi(v);
         }},
        {"--trust", "FINGERPRINT", "take the TLS certificate of this SHA-256 fingerprint",
         [&o, refuse](const QString& v) {
             if (!o.trust.isEmpty())
                 refuse(QStringLiteral("--trust accepts exactly one certificate"));
             o.trust = TrustStore::normalizedFingerprint(v.toLatin1());
             if (o.trust.isEmpty())
                 refuse(
                     QStringLiteral("--trust %1: not a SHA-256 fingerprint (32 hexadecimal pairs)").arg(v));
         }},
        {"--pause", "stop|continue", "PAUSE stops with exit 4 (default) or goes on",
         [&o, refuse](const QString& v) {
             if (v == QLatin1String("continue"))
                 o.pauseContinues = true;
             else if (v == QLatin1String("stop"))
                 o.pauseContinues = false;
             else
                 refuse(QStringLiteral("--pause %1: give stop or continue").arg(v));
         }},
        {"--hosts", "FILE", "run against every host of FILE (below)",
         [&o, refuse](const QString& v) {
             if (v.isEmpty())
                 refuse(QStringLiteral("--hosts needs a file name"));
             o.hostsFile = v;
         }},
        {"-j", "N", "with --hosts: at most N at a time (default: 1)", jobs},
        {"--jobs", "N", "the same as -j", jobs},
    };
    for (OptionSpec& row : traceOptionRows(o.trace))
        table.push_back(std::move(row));
    table.push_back({"--help", "", "print this help and exit", [&o](const QString&) { o.help = true; }});
    table.push_back(
        {"--version", "", "print the version and exit", [&o](const QString&) { o.version = true; }});
    return table;
}

} // namespace

std::optional<QString> controlCharacterProblem(const QByteArray& text) {
    const QByteArray core = bytes::trimmed(text);
    // Trimming takes control bytes off both ends too; only blanks and tabs may stand there, and
    // no control character at all inside.
    const QString decoded = bytes::fromAnsi(text);
    const qsizetype coreStart = text.indexOf(core);
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const bool inside = i >= coreStart && i < coreStart + core.size();
        if (terminaltext::isControl(decoded[i]) && (inside || decoded[i] != QLatin1Char('\t')))
            return QStringLiteral("it holds the control character %1 at character %2")
                .arg(terminaltext::visible(decoded.mid(i, 1)))
                .arg(i + 1);
    }
    return std::nullopt;
}

std::optional<QString> hostTextProblem(const QByteArray& text) {
    const QByteArray core = bytes::trimmed(text);
    if (core.size() > MaxHostTextLength)
        return QStringLiteral("it is longer than %1 characters").arg(MaxHostTextLength);
    if (std::optional<QString> problem = controlCharacterProblem(text))
        return problem;
    QByteArray name = core;
    name.replace('\'', QByteArray());
    name = bytes::trimmed(name);
    if (name.isEmpty() || !parseHostText(name).valid)
        return QStringLiteral("it names no host");
    return std::nullopt;
}

bool isHostText(const QByteArray& text) {
    return !hostTextProblem(text);
}

QString shownHostText(const QByteArray& text) {
    constexpr int Shown = 60;
    const QString shown = terminaltext::visible(bytes::fromAnsi(text.left(Shown)));
    if (text.size() > Shown)
        return shown + QStringLiteral("... (%1 characters)").arg(text.size());
    return shown;
}

ParsedCommandLine parseRunOptions(const QStringList& arguments, const Environment& environment) {
    RunOptions o;
    QString error;
    bool jobsGiven = false;
    const ParsedOptions parsed = parseOptions(arguments, optionTable(o, error, jobsGiven, environment));
    const QStringList& positional = parsed.positional;
    const auto failed = [](const QString& reason) {
        ParsedCommandLine result;
        result.error = reason;
        return result;
    };
    if (parsed.error)
        return failed(*parsed.error);
    if (!error.isEmpty())
        return failed(error);
    if (const std::optional<QString> problem = traceOptionsProblem(o.trace))
        return failed(*problem);
    if (o.help || o.version) {
        ParsedCommandLine result;
        result.options = o;
        return result;
    }
    if (o.serve) {
        // The session's host and macros come as commands; only the options that shape a session
        // (--macros, --trust, --trace) mean anything here.
        if (!positional.isEmpty())
            return failed(QStringLiteral("with --serve give no HOST or MACRO (they come as commands)"));
        if (o.hostsFile || jobsGiven)
            return failed(QStringLiteral("--serve drives one session: no --hosts or -j"));
        ParsedCommandLine result;
        result.options = o;
        return result;
    }
    if (o.hostsFile) {
        if (positional.size() != 1)
            return failed(QStringLiteral("with --hosts give only MACRO"));
        if (o.screenFile)
            return failed(
                QStringLiteral("--screen cannot be used with --hosts (each JSON line holds its screen)"));
        if (!o.trace.file.isEmpty())
            return failed(QStringLiteral("--trace cannot be used with --hosts (one file, one session)"));
        o.macro = bytes::toAnsi(positional[0]);
    } else {
        if (jobsGiven)
            return failed(QStringLiteral("-j needs --hosts"));
        if (positional.size() != 2)
            return failed(positional.size() < 2 ? QStringLiteral("give HOST and MACRO")
                                                : QStringLiteral("too many parameters"));
        o.host = bytes::toAnsi(positional[0]);
        o.macro = bytes::toAnsi(positional[1]);
        if (const std::optional<QString> problem = hostTextProblem(o.host))
            return failed(QStringLiteral("%1: not a host text, %2 (HOST, HOST:PORT with a port from 1 to "
                                         "65535, [IPv6]:PORT, tls:, telnet:, telnets:, tn5250:, tn5250s:)")
                              .arg(shownHostText(o.host), *problem));
    }
    if (bytes::trimmed(o.macro).isEmpty())
        return failed(QStringLiteral("give the name of a macro"));
    ParsedCommandLine result;
    result.options = o;
    return result;
}

// Builds the single-host form, so --hosts, -j and --screen are left out; the child's screen comes
// back inside its JSON.
QStringList childArguments(const RunOptions& o, const QByteArray& host) {
    QStringList a;
    // The macro file and the limit are written even when nobody gave them: the defaults go out as
    // "corvane.mac" and "120".
    a << QStringLiteral("--json") << QStringLiteral("--macros") << o.macroFile << QStringLiteral("--timeout")
      << o.timeoutText;
    // The order must stay, since INPUT statements use the answers up in turn. An environment
    // answer travels as its name, and the child looks the value up itself.
    for (const AnswerSource& s : o.answerSources)
        a << (s.fromEnvironment ? QStringLiteral("--input-env") : QStringLiteral("--input")) << s.value;
    if (o.expect)
        a << QStringLiteral("--expect") << bytes::fromAnsi(*o.expect);
    if (!o.trust.isEmpty())
        a << QStringLiteral("--trust") << QString::fromLatin1(o.trust);
    if (o.pauseContinues)
        a << QStringLiteral("--pause") << QStringLiteral("continue");
    // The "--" keeps a host or macro that begins with a dash from being read as an option.
    a << QStringLiteral("--") << bytes::fromAnsi(host) << bytes::fromAnsi(o.macro);
    return a;
}

QString usageLine() {
    return QStringLiteral("Usage: corvane-run [OPTION]... HOST MACRO");
}

// The option list comes from the same table that parsing uses, so a new row shows up in the help
// by itself. The locals only give the handlers something to refer to.
QString helpText() {
    RunOptions unusedOptions;
    QString unusedError;
    bool unusedJobs = false;
    const Environment none = [](const QString&) { return std::optional<QString>(); };
    return usageLine() + QStringLiteral(R"(
   or: corvane-run [OPTION]... --hosts FILE [-j N] MACRO
Runs MACRO of the macro file against HOST without a window, as Corvane's window
runs it, and ends when the macro ends. No display is needed.

HOST is a host text: NAME, a.b.c.d, NAME:PORT, [IPv6]:PORT or IPv6, each
optionally after tls:, telnet: or telnets:, or after tn5250: or tn5250s: for a
5250 session (tn5250:DEVICE@HOST asks for that display device). The port is 23
unless given (992 for tls:, telnets: and tn5250s:).

Options (anywhere; -- ends them):
)") + describeOptions(optionTable(unusedOptions, unusedError, unusedJobs, none)) +
           QStringLiteral(R"(
--input and --input-env answer INPUT statements in the order given. --screen
writes 24 lines of 80 characters (27 of 132 on a wide 5250 screen), UTF-8, LF
line ends. --json prints one object: host, exit, reason, seconds, screen (its
lines), cursor (1-based row and col), sent (bytes the socket took) and
received (bytes). --trust takes exactly one certificate that does not verify,
for this run only. A macro runs at most 200 lines. At its end the run waits,
within the time limit, until everything sent has left.

Messages go to standard error as "corvane-run: HOST: reason". They never show
the text of a SEND or an INPUT answer, and every control character in them and
in --screen is shown as \xHH (JSON escapes it).

--hosts FILE holds one host text a line (# at a line's start or after a blank
starts a comment; at most 300 characters, no control character). Each host runs
in a process of its own with the other options; one JSON line is printed per
host as it finishes, then a summary line; each host's messages go to standard error. A run still there
10 s past its own --timeout is stopped. Ctrl+C ends every child.

Exit codes (with --hosts: the highest of the hosts'):
  0    the macro ran to its end, or to EXIT (also when the host closes the
       connection in answer to the macro's last SEND, as a sign-off does)
  1    an invalid macro statement (the line and its number on standard error),
       or the macro is not in the file
  2    the connection failed or was lost (with the reason), or bytes were left
       unsent at the end: the host did not read them in time, or is not
       reading (more than 16 MB waiting, or nothing taken for 30 s)
  3    the time limit passed (the message names the running line, what it
       waited for and what the message line, row 24, holds)
  4    the macro needs a person: INPUT with no answer left, CONNECT *PROMPT,
       PAUSE
  5    a TLS certificate that does not verify and is not trusted with --trust
  6    --expect given and the final screen does not hold its text
  64   bad usage: a bad option, a port outside 1 to 65535, an unreadable host
       list or a line of it that is no host text
  70   with --hosts: a host's run ended without a report (it crashed or was
       killed)
  130  ended by Ctrl+C, SIGTERM or SIGHUP: a run's reports and trace are
       written whole; with --hosts every child ended, the unfinished hosts
       named in the summary

Certificates are verified against the system's and those in CORVANE.PEM of the
current directory; CORVANE.TRUST is neither read nor written. corvane-run
writes no file but the ones named by --screen and --trace.

Example, every night at 02:00 (crontab; the script exports CORVANE_PASSWORD):
  0 2 * * * /srv/corvane/nightly.sh >> /srv/corvane/nightly.log 2>&1
where nightly.sh runs
  corvane-run --input-env CORVANE_PASSWORD --hosts partitions.txt -j 8 Nightly
)");
}

} // namespace runner
