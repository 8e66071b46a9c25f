#pragma once

#include "trace/trace_options.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

// corvane-run --serve: one session driven by another program, one command a line on standard
// input, each answered by exactly one JSON line on standard output, in order. The session, the
// screen and the macro interpreter are the ones a run uses; only who decides the next step
// differs. A failed command leaves the session as it was, so the driver may go on.
namespace runner {

struct ServeSettings {
    QString macroFileName = QStringLiteral("corvane.mac");
    QByteArray trust; // a normalized SHA-256 fingerprint, empty for none
    TraceOptions trace;
};

// The longest command line taken; a longer one is answered with an error and skipped whole, so a
// runaway writer cannot make the session hold its output in memory.
constexpr qsizetype MaxCommandLineBytes = 1 << 20;

// Reads commands from `inFd` until quit or the end of input; returns the exit code of the program
// (0 after quit or a clean end of input).
int serveSession(const ServeSettings& settings, int inFd, std::FILE* out);

// The text that lists the commands, for --help.
QString serveHelpText();

} // namespace runner
