#pragma once

#include "trace/trace_options.h"

#include "runner/run_options.h"
#include "terminal/screen_buffer.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// One macro run against one host with nobody watching: the terminal session, the stream
// interpreter, the screen and the macro interpreter the window uses, behind ports that answer
// without a person. Whatever would need one (an INPUT with no answer left, CONNECT *PROMPT, a
// PAUSE, a certificate nobody vouched for) ends the run with its exit code instead of waiting.
namespace runner {

struct RunReport {
    QByteArray host;
    int exitCode = ExitDone;
    QString reason;
    double seconds = 0;
    // The final screen, a line per row at its size: 24 lines of 80 characters, or 27 of 132 on a
    // wide 5250 screen (a cell never written reads as a blank); after a lost connection, the last
    // screen the host drew.
    QList<QByteArray> screen = QList<QByteArray>(ScreenBuffer::Rows);
    int cursorRow = 1; // 1-based, as the user reads it
    int cursorCol = 1;
    quint64 sent = 0;
    quint64 received = 0;

    // The report as one line of JSON, text decoded from Windows-1252.
    QByteArray json() const;
    // The screen as written by --screen: UTF-8, each line ended by LF.
    QByteArray screenText() const;
};

struct RunSettings {
    QByteArray host;
    QByteArray macro;
    // The macro file, read once at the start: every CALL of the run reads the same text.
    QString macroFileName;
    QStringList answers;
    qint64 timeoutMs = 120'000;
    QString timeoutText = QStringLiteral("120");
    QByteArray trust;
    bool pauseContinues = false;
    std::optional<QByteArray> expect;
    TraceOptions trace;
    // A SIGTERM, SIGINT or SIGHUP ends the run as its own end does (exit 130): the report, the
    // screen and the trace are complete. For a program of one run; tests leave the signals alone.
    bool stopOnSignals = false;
};

// Runs on the calling thread, which must own a QCoreApplication (no event loop need be running;
// the waits run it). Returns when the macro has ended or the run has been stopped.
RunReport runUnattended(const RunSettings& settings);

} // namespace runner
