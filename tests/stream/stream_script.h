#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// The script language of the stream tests. See stream_script_test.cpp for the syntax.
namespace streamscript {

// One expected or pushed cell: a byte 0 to 255, or NeverWritten.
constexpr int NeverWritten = -1;
using Cells = QList<int>;

struct Failure {
    int line = 0;
    QByteArray message;
};

struct Case {
    int line = 0;     // the line of its RESET, or of its first step
    QByteArray title; // the comment nearest above its first step
    QList<int> lines; // the line number of every step
    QList<QByteArray> steps;
};

// Splits a script into cases: each RESET starts one on a fresh screen and interpreter; steps
// before the first RESET form a case of their own.
QList<Case> splitCases(const QByteArray& script);

// Runs the steps of one case on a fresh screen; the first failed step ends it.
std::optional<Failure> runCase(const Case& c);

// Reads a quoted string with C-style escapes starting at `pos` (which must be at the opening
// quote) and leaves `pos` after the closing one. With `markers`, an unescaped ~ stands for a
// never-written cell. Returns nullopt, with `error` set, for a malformed string.
std::optional<Cells> parseString(const QByteArray& s, qsizetype& pos, bool markers, QByteArray* error);

// A cell list as a script would spell it, e.g. "AB~\x1B", and in hex, e.g. 41 42 -- 1B.
QByteArray quoted(const Cells& cells);
QByteArray hexCells(const Cells& cells);

} // namespace streamscript
