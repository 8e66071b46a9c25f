#pragma once

#include "trace/trace_options.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The command line of corvane-run:
//
//     corvane-run [OPTIONS] HOST MACRO
//     corvane-run [OPTIONS] --hosts FILE [-j N] MACRO
//
// Options and the two positional parameters may come in any order; "--" ends the options. Every
// option that takes a value takes it as the next argument or after "=".
namespace runner {

// Exit codes, as a scheduler reads them.
enum ExitCode : int {
    ExitDone = 0,          // the macro ran to its end, or to an EXIT
    ExitInvalid = 1,       // an invalid macro statement, or no such macro
    ExitConnection = 2,    // the connection failed or was lost
    ExitTimeout = 3,       // the time limit passed
    ExitNeedsPerson = 4,   // INPUT with no answer left, CONNECT *PROMPT, PAUSE
    ExitUntrusted = 5,     // a certificate that did not verify and was not trusted
    ExitExpect = 6,        // the final screen does not hold the --expect text
    ExitUsage = 64,        // bad usage
    ExitNoReport = 70,     // a run of a --hosts list ended without a report (it crashed)
    ExitInterrupted = 130, // ended by Ctrl+C, SIGTERM or SIGHUP (one run, or a --hosts run)
};

// One answer for INPUT statements, as given: the text itself, or the name of the environment
// variable that holds it (passed on by name to the runs of a host list, so the secret never shows
// in a process list).
struct AnswerSource {
    bool fromEnvironment = false;
    QString value;
};

struct RunOptions {
    bool help = false;
    bool version = false;
    QByteArray host;
    QByteArray macro;
    QString macroFile = QStringLiteral("corvane.mac");
    QList<AnswerSource> answerSources;
    // The answers, in order, environment variables read.
    QStringList answers;
    qint64 timeoutMs = 120'000;
    QString timeoutText = QStringLiteral("120");
    std::optional<QString> screenFile; // "-" for standard output
    bool json = false;
    std::optional<QByteArray> expect;
    QByteArray trust; // a normalized SHA-256 fingerprint, empty for none
    bool pauseContinues = false;
    std::optional<QString> hostsFile;
    // --serve: one session driven a command a line on standard input (runner/serve_session.h).
    bool serve = false;
    int jobs = 1;
    TraceOptions trace;
};

struct ParsedCommandLine {
    std::optional<RunOptions> options;
    QString error; // set when options is empty: what is wrong, for the usage message
};

// `arguments` without the program name. `environment` answers --input-env (qgetenv in the
// program).
ParsedCommandLine parseRunOptions(const QStringList& arguments,
                                  const std::function<std::optional<QString>(const QString&)>& environment);

// The longest host text taken: a name has at most 253 characters, and a prefix, brackets and a
// port add a few more. A longer line of a host list is a mistake (or worse), not a host.
constexpr int MaxHostTextLength = 300;

// Why `text` is not a host text as the session takes it (apostrophes removed, trimmed) that names
// a host: too long, a control character in it, or no host; nullopt when it is one.
std::optional<QString> hostTextProblem(const QByteArray& text);
// The control-character part of it alone: blanks and tabs at the ends are all a line may add.
std::optional<QString> controlCharacterProblem(const QByteArray& text);
bool isHostText(const QByteArray& text);
// A text that was refused as a host text, for a message: its control characters shown, cut after
// 60 characters (with its length) so a huge line does not flood the terminal.
QString shownHostText(const QByteArray& text);

// The arguments that make a child process run the same macro against one host of a host list,
// with a JSON report (HOST and MACRO last).
QStringList childArguments(const RunOptions& options, const QByteArray& host);

QString usageLine();
QString helpText();

} // namespace runner
