/*
 * Turns the text of a stream test script into cases and runs them against a ScreenBuffer and a
 * StreamInterpreter, stopping a case at its first failed step. splitCases cuts the text up, and
 * runCase gives each case its own Terminal and StepRunner. The StepRunner parses one step at a
 * time with a new StepReader, then feeds bytes, sets fields or compares values. State carries over
 * from step to step only in the Terminal, so a check about the last pass depends on the PUSH or
 * FAIL before it. Strings come in through parseString, and mismatches are spelled out again
 * through quoted and hexCells.
 */
#include "tests/stream/stream_script.h"

#include "common/bytes.h"
#include "terminal/screen_buffer.h"
#include "terminal/stream_interpreter.h"
#include "tests/support/scripted_pump.h"

#include <cctype>
#include <functional>
#include <limits>

namespace streamscript {

namespace {

// Stands for * in a position. It is the lowest qint64 rather than -1, because -1 is a real
// coordinate here: a hidden cursor has row -1.
constexpr qint64 AnyOnScreen = std::numeric_limits<qint64>::min();

// Reads the words, numbers, strings and punctuation of one step.
class StepReader {
public:
    explicit StepReader(const QByteArray& text) : s_(text) {}

    bool atEnd() {
        skipBlanks();
        return pos_ >= s_.size();
    }
    // Takes letters and '?' only, so a digit, blank or '=' ends the word. Gives an empty array,
    // without recording an error, when none is there; flag relies on that.
    QByteArray word() {
        skipBlanks();
        const qsizetype begin = pos_;
        // The cast matters: isalpha is undefined for the negative values a plain char can have.
        while (pos_ < s_.size() && (std::isalpha(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '?'))
            ++pos_;
        return s_.mid(begin, pos_ - begin);
    }
    // Moves past the character only when it matches; otherwise it records an error and stays where
    // it is.
    bool punct(char c) {
        skipBlanks();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return fail(QByteArray("expected '") + c + "'");
    }
    // Looks ahead without recording an error, so callers can use it to choose between forms. It
    // does skip blanks.
    bool peek(char c) {
        skipBlanks();
        return pos_ < s_.size() && s_[pos_] == c;
    }
    std::optional<qint64> number() {
        skipBlanks();
        const qsizetype begin = pos_;
        if (pos_ < s_.size() && (s_[pos_] == '-' || s_[pos_] == '+'))
            ++pos_;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_])))
            ++pos_;
        bool ok = false;
        // The conversion also rejects an empty slice, a lone sign and a value too large for
        // qint64, so all three end as the same error.
        const qint64 v = s_.mid(begin, pos_ - begin).toLongLong(&ok);
        if (!ok) {
            fail("expected a number");
            return std::nullopt;
        }
        return v;
    }
    // row,col; with `wildcards`, * for either stands for any value on the screen.
    std::optional<std::pair<qint64, qint64>> position(bool wildcards = false) {
        const auto row = coordinate(wildcards);
        if (!row || !punct(','))
            return std::nullopt;
        const auto col = coordinate(wildcards);
        if (!col)
            return std::nullopt;
        return std::make_pair(*row, *col);
    }
    // The '*' is accepted only when the caller asks for wildcards. Without them it reaches number,
    // which fails.
    std::optional<qint64> coordinate(bool wildcards) {
        if (wildcards && peek('*')) {
            punct('*');
            return AnyOnScreen;
        }
        return number();
    }
    std::optional<Cells> string(bool markers) {
        skipBlanks();
        if (pos_ >= s_.size() || s_[pos_] != '"') {
            fail("expected a quoted string");
            return std::nullopt;
        }
        QByteArray error;
        // parseString moves pos_ itself, so after a success reading goes on behind the closing
        // quote.
        auto cells = parseString(s_, pos_, markers, &error);
        if (!cells)
            fail(error);
        return cells;
    }
    // "..." ["*" N] ... : the strings one after the other, each repeated N times.
    std::optional<QByteArray> bytesList() {
        QByteArray out;
        do {
            // Markers are off, so ~ is an ordinary byte and NeverWritten cannot turn up in the
            // casts to char below.
            const auto cells = string(false);
            if (!cells)
                return std::nullopt;
            QByteArray part;
            for (int c : *cells)
                part.append(static_cast<char>(c));
            qint64 times = 1;
            if (peek('*')) {
                punct('*');
                const auto n = number();
                // Zero is allowed and drops the string: "A" * 3 "B" * 0 "C" gives AAAC. The upper
                // limit holds for each string, not for the joined result. When number itself
                // failed, its error stays, because fail keeps the first one.
                if (!n || *n < 0 || *n > 1'000'000) {
                    fail("bad repeat count");
                    return std::nullopt;
                }
                times = *n;
            }
            for (qint64 i = 0; i < times; ++i)
                out.append(part);
        } while (peek('"'));
        return out;
    }
    std::optional<bool> flag() {
        // For 0 or 1 the word is empty and only blanks have been passed, so number can still read
        // the digit.
        const QByteArray w = word();
        if (w == "yes")
            return true;
        if (w == "no")
            return false;
        const auto n = number();
        if (n && (*n == 0 || *n == 1))
            return *n == 1;
        fail("expected yes, no, 0 or 1");
        return std::nullopt;
    }

    // Keeps the first error, which is the one nearest the cause; callers further up may add theirs
    // without hiding it. Returns false so that punct can pass it straight on. Columns count from
    // 1.
    bool fail(const QByteArray& what) {
        if (error_.isEmpty())
            error_ = what + " at column " + QByteArray::number(pos_ + 1);
        return false;
    }
    const QByteArray& error() const { return error_; }

private:
    void skipBlanks() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t'))
            ++pos_;
    }

    QByteArray s_;
    qsizetype pos_ = 0;
    QByteArray error_;
};

// Reads count cells of a row from column from on, in the form parseString gives, so the two lists
// can be compared directly. The caller makes sure the span fits the screen. ScreenBuffer takes the
// column first, while scripts and positions here put the row first.
Cells cellsOfRow(const ScreenBuffer& screen, int row, int from, int count) {
    Cells out;
    for (int col = from; col < from + count; ++col) {
        if (!screen.isWritten(col, row))
            out.append(NeverWritten);
        else
            out.append(static_cast<unsigned char>(screen.text(col, row).at(0)));
    }
    return out;
}

QByteArray position(qint64 row, qint64 col) {
    auto text = [](qint64 v) { return v == AnyOnScreen ? QByteArray("*") : QByteArray::number(v); };
    return text(row) + "," + text(col);
}

// The screen, the interpreter and what the test observes of them: the beeps sounded and the damage
// of the last receive pass.
struct Terminal {
    // Each pass happens a second after the one before, so the beep's rate limit never hides the
    // one beep a pass with bells sounds.
    FakeClock clock;
    // Declared before the interpreter, which is constructed with a reference to it and destroyed
    // before it.
    ScreenBuffer screen;
    StreamInterpreter interpreter{screen};
    // Counts over the whole case; no pass resets it.
    int beeps = 0;
    // Written by pass alone, so SET steps and checks leave it as the last pass did.
    ScreenBuffer::Damage damage{};

    // ShownCursorRow when the last pass first asked for a repaint: -1 if it hid the cursor first.
    std::optional<int32_t> shownRowAtFirstRepaint;

    // Both callbacks capture this, so a Terminal has to stay at one address for as long as its
    // members live.
    Terminal() {
        interpreter.setBellHandler([this] { ++beeps; });
        interpreter.setClock(clock);
        // Runs at repaint requests. Only the first one after a reset is stored, as later ones
        // would overwrite the cursor state that checkHidden asks about.
        screen.setDamageListener([this] {
            if (!shownRowAtFirstRepaint)
                shownRowAtFirstRepaint = screen.ShownCursorRow;
        });
    }

    // Runs one receive pass and records its effects. Damage left from before is taken and dropped,
    // and the stored cursor row is cleared first, so that what remains afterwards belongs to this
    // pass alone. n is 0 for an empty receive and -1 for a failed one.
    void pass(const char* data, int n) {
        screen.takeDamage();
        shownRowAtFirstRepaint.reset();
        clock.advanceBy(1000);
        interpreter.receivePass(data, n);
        damage = screen.takeDamage();
    }
    // Adds up the spans with both ends included: columns 2 to 5 count as 4 cells, even if the
    // cells between the ends did not change.
    int damagedCells() const {
        int n = 0;
        for (const auto& row : damage)
            if (!row.empty())
                n += row.last - row.first + 1;
        return n;
    }
    bool repainted(qint64 row, qint64 col) const {
        // Has to come before the index into damage. The column needs no such test, as it is only
        // compared with the span; a cell off the screen simply counts as not repainted.
        if (row < 0 || row >= ScreenBuffer::Rows)
            return false;
        const auto& d = damage[row];
        return !d.empty() && col >= d.first && col <= d.last;
    }
};

// Runs steps against one Terminal. The private methods share a three-way result: nullopt when the
// step cannot be read, with the reason left in the StepReader; an empty array for success; any
// other text is the failure message. A new handler has to keep to this, or run will report it
// wrongly.
class StepRunner {
public:
    explicit StepRunner(Terminal& t) : t_(t) {}

    // Runs one step; on failure returns the message.
    std::optional<QByteArray> run(const QByteArray& step) {
        StepReader r(step);
        const QByteArray cmd = r.word();
        std::optional<QByteArray> result;
        if (cmd == "RESET")
            result = QByteArray(); // a case starts on a fresh terminal already
        else if (cmd == "PUSH")
            result = push(r);
        else if (cmd == "FAIL")
            result = failedReceive();
        else if (cmd == "SET")
            result = set(r);
        else if (cmd.startsWith('?'))
            result = check(cmd.mid(1), r);
        else
            return "unknown step \"" + cmd + "\"";
        // Syntax errors are looked at first, since a result is worth nothing if the step was
        // misread.
        if (!result || !r.error().isEmpty())
            return "cannot read the step: " + r.error();
        if (!result->isEmpty())
            return result;
        // Comes after the step has run, so ?bells = 0 0 fails here when the count is 0, but
        // reports the mismatch when it is not.
        if (!r.atEnd())
            return QByteArray("cannot read the step: unexpected text after it");
        return std::nullopt;
    }

private:
    std::optional<QByteArray> push(StepReader& r) {
        const auto data = r.bytesList();
        if (!data)
            return std::nullopt;
        t_.pass(data->constData(), static_cast<int>(data->size()));
        return QByteArray();
    }
    std::optional<QByteArray> failedReceive() {
        // The length -1 stands for the failed receive, so there are no bytes to point to.
        t_.pass(nullptr, -1);
        return QByteArray();
    }
    std::optional<QByteArray> set(StepReader& r) {
        const QByteArray what = r.word();
        if (!r.punct('='))
            return std::nullopt;
        ScreenBuffer& s = t_.screen;
        if (what == "shown" || what == "cursor") {
            // Without wildcards, as a field needs a definite value to be set to.
            const auto p = r.position();
            if (!p)
                return std::nullopt;
            // References, so the assignments below reach the screen's own fields; plain auto would
            // change only local copies.
            auto& row = what == "shown" ? s.ShownCursorRow : s.CursorRow;
            auto& col = what == "shown" ? s.ShownCursorCol : s.CursorCol;
            row = static_cast<int32_t>(p->first);
            col = static_cast<int32_t>(p->second);
        } else if (what == "started") {
            const auto f = r.flag();
            if (!f)
                return std::nullopt;
            t_.interpreter.StreamStarted = *f;
        } else {
            return "unknown setting \"" + what + "\"";
        }
        return QByteArray();
    }

    std::optional<QByteArray> check(const QByteArray& what, StepReader& r) {
        using Handler = std::optional<QByteArray> (StepRunner::*)(StepReader&);
        // Names stand without their '?', which run has cut off. As word reads letters only, a name
        // with a digit or underscore would never match.
        static const QList<std::pair<QByteArray, Handler>> handlers = {
            {"cursor", &StepRunner::checkCursor},
            {"shown", &StepRunner::checkShown},
            {"row", &StepRunner::checkRow},
            {"cell", &StepRunner::checkCell},
            {"attr", &StepRunner::checkAttr},
            {"curattr", &StepRunner::checkCurAttr},
            {"bells", &StepRunner::checkBells},
            {"beeps", &StepRunner::checkBeeps},
            {"started", &StepRunner::checkStarted},
            {"inescape", &StepRunner::checkEscape},
            {"chunk", &StepRunner::checkChunk},
            {"damage", &StepRunner::checkDamage},
            {"repainted", &StepRunner::checkRepainted},
            {"hidden", &StepRunner::checkHidden},
        };
        for (const auto& [name, handler] : handlers)
            if (name == what)
                return (this->*handler)(r);
        return "unknown check \"?" + what + "\"";
    }

    static QByteArray mismatch(const QByteArray& what, const QByteArray& expected, const QByteArray& actual) {
        return what + ": expected " + expected + ", actual " + actual;
    }
    // Compares a cursor with the R,C of the step. A * still demands a place on the screen, so
    // ?shown = *,* fails for a cursor hidden at row -1. With the cursor at 23,4, the check *,5
    // accepts the row, rejects the column and reports "expected *,5, actual 23,4".
    std::optional<QByteArray> comparePosition(StepReader& r, const char* what, qint64 row, qint64 col) {
        if (!r.punct('='))
            return std::nullopt;
        const auto p = r.position(true);
        if (!p)
            return std::nullopt;
        const bool rowOk = p->first == AnyOnScreen ? row >= 0 && row < ScreenBuffer::Rows : p->first == row;
        const bool colOk = p->second == AnyOnScreen ? col >= 0 && col < ScreenBuffer::Cols : p->second == col;
        if (!rowOk || !colOk)
            return mismatch(what, position(p->first, p->second), position(row, col));
        return QByteArray();
    }
    std::optional<QByteArray> compareNumber(StepReader& r, const char* what, qint64 actual) {
        if (!r.punct('='))
            return std::nullopt;
        const auto n = r.number();
        if (!n)
            return std::nullopt;
        if (*n != actual)
            return mismatch(what, QByteArray::number(*n), QByteArray::number(actual));
        return QByteArray();
    }
    // Gives both spellings, so AB appears as "AB" [41 42].
    static QByteArray describe(const Cells& cells) {
        return "\"" + quoted(cells) + "\" [" + hexCells(cells) + "]";
    }
    // Compares only as many cells as are expected. A row that holds ABC passes the check "AB"; to
    // prove that the text ends there, the script writes "AB~". An empty string compares nothing
    // and passes.
    std::optional<QByteArray> compareCells(const QByteArray& what, const Cells& expected, int row, int col) {
        const Cells actual = cellsOfRow(t_.screen, row, col, static_cast<int>(expected.size()));
        if (expected != actual)
            return mismatch(what, describe(expected), describe(actual));
        return QByteArray();
    }

    std::optional<QByteArray> checkCursor(StepReader& r) {
        return comparePosition(r, "cursor", t_.screen.CursorRow, t_.screen.CursorCol);
    }
    std::optional<QByteArray> checkShown(StepReader& r) {
        return comparePosition(r, "shown cursor", t_.screen.ShownCursorRow, t_.screen.ShownCursorCol);
    }
    std::optional<QByteArray> checkRow(StepReader& r) {
        const auto row = r.number();
        if (!row || !r.punct('='))
            return std::nullopt;
        const auto expected = r.string(true);
        if (!expected)
            return std::nullopt;
        // Tested before any cell is read. The text starts at column 0, so its length alone tells
        // whether it fits. The step is readable, so this is a message of its own and not a
        // nullopt.
        if (*row < 0 || *row >= ScreenBuffer::Rows || expected->size() > ScreenBuffer::Cols)
            return QByteArray("the row lies off the screen");
        return compareCells("row " + QByteArray::number(*row), *expected, static_cast<int>(*row), 0);
    }
    std::optional<QByteArray> checkCell(StepReader& r) {
        const auto p = r.position();
        if (!p || !r.punct('='))
            return std::nullopt;
        Cells expected;
        // The markers are on here, so "~" and the bare word empty ask for the same thing.
        if (r.peek('"')) {
            const auto cells = r.string(true);
            if (!cells)
                return std::nullopt;
            expected = *cells;
        } else if (r.word() == "empty") {
            expected = {NeverWritten};
        } else {
            r.fail("expected a quoted string or empty");
            return std::nullopt;
        }
        if (expected.size() != 1)
            return QByteArray("a cell holds one byte");
        // inRange takes the column first, the reverse of the pair.
        if (!ScreenBuffer::inRange(static_cast<int>(p->second), static_cast<int>(p->first)))
            return QByteArray("the cell lies off the screen");
        return compareCells("cell " + position(p->first, p->second), expected, static_cast<int>(p->first),
                            static_cast<int>(p->second));
    }
    std::optional<QByteArray> checkAttr(StepReader& r) {
        const auto p = r.position();
        if (!p)
            return std::nullopt;
        // Held in a local because compareNumber gets only a pointer to its text.
        const QByteArray what = "attr of cell " + position(p->first, p->second);
        return compareNumber(r, what.constData(),
                             t_.screen.attr(static_cast<int>(p->second), static_cast<int>(p->first)));
    }
    std::optional<QByteArray> checkCurAttr(StepReader& r) {
        return compareNumber(r, "CurrentAttr", t_.screen.CurrentAttr);
    }
    std::optional<QByteArray> checkBells(StepReader& r) {
        return compareNumber(r, "BellCount", t_.interpreter.BellCount);
    }
    // Counts the calls of the bell handler, whereas checkBells reads the interpreter's own
    // BellCount; a pass with several bells can tell them apart.
    std::optional<QByteArray> checkBeeps(StepReader& r) {
        return compareNumber(r, "beeps sounded", t_.beeps);
    }
    // Read as a number, so only digits will do here, although SET started also takes yes and no.
    std::optional<QByteArray> checkStarted(StepReader& r) {
        return compareNumber(r, "StreamStarted", t_.interpreter.StreamStarted ? 1 : 0);
    }
    std::optional<QByteArray> checkEscape(StepReader& r) {
        return compareNumber(r, "InEscape", t_.interpreter.InEscape ? 1 : 0);
    }
    std::optional<QByteArray> checkChunk(StepReader& r) {
        return compareNumber(r, "LastChunkSize", t_.interpreter.LastChunkSize);
    }
    std::optional<QByteArray> checkDamage(StepReader& r) {
        return compareNumber(r, "cells repainted by the last pass", t_.damagedCells());
    }
    std::optional<QByteArray> checkHidden(StepReader& r) {
        if (!r.punct('='))
            return std::nullopt;
        const auto expected = r.flag();
        if (!expected)
            return std::nullopt;
        // An empty optional equals no number, so a pass that asked for no repaint counts as not
        // hidden.
        const bool actual = t_.shownRowAtFirstRepaint == -1;
        if (*expected != actual)
            return mismatch("cursor hidden during the pass", *expected ? "yes" : "no", actual ? "yes" : "no");
        return QByteArray();
    }
    std::optional<QByteArray> checkRepainted(StepReader& r) {
        const auto p = r.position();
        if (!p || !r.punct('='))
            return std::nullopt;
        const auto expected = r.flag();
        if (!expected)
            return std::nullopt;
        const bool actual = t_.repainted(p->first, p->second);
        if (*expected != actual)
            return mismatch("repaint of cell " + position(p->first, p->second), *expected ? "yes" : "no",
                            actual ? "yes" : "no");
        return QByteArray();
    }

    // Not owned; runCase declares the Terminal before the runner, so it outlives it.
    Terminal& t_;
};

} // namespace

// Reads one byte at a time and moves pos along, also on failure, where pos stays at the point the
// error names. The error pointer may be null. Cells are returned only once the closing quote is
// found, never in part.
std::optional<Cells> parseString(const QByteArray& s, qsizetype& pos, bool markers, QByteArray* error) {
    auto fail = [&](const char* what) -> std::optional<Cells> {
        if (error)
            *error = QByteArray(what) + " at column " + QByteArray::number(pos + 1);
        return std::nullopt;
    };
    if (pos >= s.size() || s[pos] != '"')
        return fail("expected a quoted string");
    ++pos;
    Cells out;
    while (true) {
        if (pos >= s.size())
            return fail("unterminated string");
        const char c = s[pos++];
        if (c == '"')
            return out;
        if (c == '~' && markers) {
            out.append(NeverWritten);
            continue;
        }
        if (c != '\\') {
            // Going through unsigned char keeps byte 0xFF at 255; as a negative char it could
            // equal NeverWritten.
            out.append(static_cast<unsigned char>(c));
            continue;
        }
        if (pos >= s.size())
            return fail("unterminated string");
        const char e = s[pos++];
        switch (e) {
        case 'e':
            out.append(0x1B);
            break;
        case 'r':
            out.append(0x0D);
            break;
        case 'n':
            out.append(0x0A);
            break;
        case 't':
            out.append(0x09);
            break;
        // These three stand for themselves. \~ gives the byte 0x7E whether markers are on or not,
        // which is how a check asks for a real tilde.
        case '\\':
        case '"':
        case '~':
            out.append(static_cast<unsigned char>(e));
            break;
        case 'x': {
            // Each digit is tested against the end of the text before it is read, and a missing
            // one counts as invalid. Exactly two are taken, unlike in C: \x1B gives 1 * 16 + 11 =
            // 27, and \x41B gives 0x41 followed by the letter B.
            const int hi = pos < s.size() ? bytes::hexDigit(s[pos]) : -1;
            const int lo = pos + 1 < s.size() ? bytes::hexDigit(s[pos + 1]) : -1;
            if (hi < 0 || lo < 0)
                return fail("\\x needs two hex digits");
            out.append(hi * 16 + lo);
            pos += 2;
            break;
        }
        default:
            return fail("unknown escape");
        }
    }
}

// Escapes whatever parseString would read differently, so with markers on the result reads back as
// the same cells. Return, newline and tab come out in hex, for example \x0D.
QByteArray quoted(const Cells& cells) {
    QByteArray out;
    for (int c : cells) {
        // Has to be the first test: NeverWritten is -1 and would otherwise fall into the branch
        // for values below 0x20.
        if (c == NeverWritten)
            out += '~';
        else if (c == '~' || c == '\\' || c == '"')
            out += '\\' + QByteArray(1, static_cast<char>(c));
        else if (c == 0x1B)
            out += "\\e";
        else if (c < 0x20 || c >= 0x7F)
            out += "\\x" + QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
        else
            out += static_cast<char>(c);
    }
    return out;
}

QByteArray hexCells(const Cells& cells) {
    QByteArray out;
    for (int c : cells) {
        if (!out.isEmpty())
            out += ' ';
        // The dashes keep a never-written cell apart from a written FF, which is what -1 would
        // become as a char.
        out += c == NeverWritten ? QByteArray("--") : bytes::hex(QByteArray(1, static_cast<char>(c)));
    }
    return out;
}

// Walks the lines once, collecting steps in current and closing it at the next RESET or at the
// end. The text of a step is not checked here; errors in it show up in runCase. A script without
// steps gives an empty list.
QList<Case> splitCases(const QByteArray& script) {
    QList<Case> cases;
    Case current;
    QByteArray comment;
    const QList<QByteArray> lines = script.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray line = bytes::trimmed(lines[i]);
        // Counts blank and comment lines too, so it matches the line an editor shows.
        const int number = i + 1;
        if (line.isEmpty())
            continue;
        if (line.startsWith('#')) {
            comment = bytes::trimmed(line.mid(1));
            continue;
        }
        // Only the bare word splits. RESET with more text after it stays a step of the current
        // case and fails there as unexpected text.
        const bool reset = line == "RESET";
        // The test for steps keeps a RESET at the top of the script from producing an empty case
        // before it.
        if (reset && !current.steps.isEmpty()) {
            cases.append(current);
            current = Case();
        }
        if (current.steps.isEmpty()) {
            current.line = number;
            current.title = comment;
        }
        // Each step uses up the comment above it, so a remark in the middle of a case cannot
        // become the title of the next one.
        comment.clear();
        // lines and steps grow together; runCase uses one index for both.
        current.lines.append(number);
        current.steps.append(line);
    }
    if (!current.steps.isEmpty())
        cases.append(current);
    return cases;
}

// The new Terminal made here is what gives a case its fresh start; the RESET step itself changes
// nothing.
std::optional<Failure> runCase(const Case& c) {
    Terminal terminal;
    StepRunner runner(terminal);
    for (int i = 0; i < c.steps.size(); ++i)
        if (auto message = runner.run(c.steps[i]))
            return Failure{c.lines[i], *message};
    return std::nullopt;
}

} // namespace streamscript
