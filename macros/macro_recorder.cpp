#include "macros/macro_recorder.h"

#include "common/bytes.h"
#include "keyboard/key_map.h"
#include "macros/macro_file.h"
#include "terminal/function_keys.h"

#include <algorithm>

namespace {

bool isBlank(char ch) {
    return static_cast<unsigned char>(ch) <= 0x20;
}

// Bytes a macro line can carry as they are: no control byte, which could end the line or the file.
bool isPrintable(char ch) {
    const auto u = static_cast<unsigned char>(ch);
    return u >= 0x20 && u != 0x7f;
}

bool allPrintable(const QByteArray& bytes) {
    return !bytes.isEmpty() && std::all_of(bytes.begin(), bytes.end(), isPrintable);
}

// Cells are counted in reading order over the screen at its current size.
int cellCount(const ScreenBuffer& screen) {
    return screen.rows() * screen.cols();
}

// The cell the host cursor is on, kept on the screen.
int cursorCell(const ScreenBuffer& screen) {
    return std::clamp(static_cast<int>(screen.CursorRow), 0, screen.rows() - 1) * screen.cols() +
           std::clamp(static_cast<int>(screen.CursorCol), 0, screen.cols() - 1);
}

// The byte a cell shows, 0 for a cell never written (no typed byte is 0).
char cellByte(const ScreenBuffer& screen, int cell) {
    const QByteArray t = screen.text(cell % screen.cols(), cell / screen.cols());
    return t.isEmpty() ? '\0' : t[0];
}

QByteArray twoDigits(int oneBased) {
    return (oneBased < 10 ? "0" : "") + QByteArray::number(oneBased);
}

QByteArray position(int row, int col) {
    return twoDigits(row + 1) + ',' + twoDigits(col + 1);
}

// What one SEND line can carry after "SEND ": a longer line is no statement.
constexpr qsizetype SendRoom = macrofile::MaxLineLength - 5;

// A place to cut a long text between two SENDs: no blank on either side (SEND would drop it), and
// no "%" to start the next piece (it could read as a key name).
bool cutsCleanly(const QByteArray& text, qsizetype at) {
    return !isBlank(text[at - 1]) && !isBlank(text[at]) && text[at] != '%';
}

// SEND trims its argument and takes one that starts with "%" for a key name when the rest is one:
// typed text is cut so that it still goes out as typed. Text longer than a line (a long paste)
// goes out in several SENDs.
QList<QByteArray> sendLines(const QByteArray& text) {
    QList<QByteArray> out;
    QByteArray core = bytes::trimmed(text);
    bool keyPrefix = false;
    if (core.startsWith('%') && !functionKeyBytes(bytes::asciiUpper(core.mid(1))).isEmpty()) {
        out << "SEND %"; // "%" alone names no key, so it goes out as itself
        core = core.mid(1);
        keyPrefix = true;
    }
    bool blanksLost = core.size() + (keyPrefix ? 1 : 0) != text.size();
    while (core.size() > SendRoom) {
        qsizetype cut = SendRoom;
        while (cut > 0 && !cutsCleanly(core, cut))
            --cut;
        if (cut == 0) {
            // A line's worth without a clean place: cut anyway, and say what is lost.
            cut = SendRoom;
            blanksLost = true;
        }
        out << "SEND " + bytes::trimmed(core.left(cut));
        const QByteArray rest = core.mid(cut);
        core = bytes::trimmed(rest);
        blanksLost = blanksLost || core.size() != rest.size();
    }
    if (!core.isEmpty())
        out << "SEND " + core;
    if (blanksLost)
        out << "* blanks typed before or after this text are left out: SEND drops them";
    return out;
}

} // namespace

MacroRecorder::MacroRecorder(const ScreenBuffer& screen, const Clock& clock)
    : screen_(screen), clock_(clock) {}

void MacroRecorder::start() {
    entries_.clear();
    passes_ = 0;
    passesAtStep_ = -1;
    lastPassMs_ = 0;
    recording_ = true;
    // The replay starts from the screen the recording started from: until the host shows it, the
    // keys would go to another screen (or to none, before the sign-on panel is there).
    const QByteArray wait = screenWaitLine(rowsOf(screen_));
    if (!wait.isEmpty()) {
        Entry e;
        e.line = wait;
        e.open = false;
        entries_.push_back(std::move(e));
    }
}

QList<QByteArray> MacroRecorder::finish() {
    if (!recording_)
        return {};
    attention();
    step();
    QList<QByteArray> result = lines();
    recording_ = false;
    entries_.clear();
    return result;
}

// --- what the user does ----------------------------------------------------------------------

void MacroRecorder::characterTyped(char ch) {
    if (!recording_)
        return;
    // A control character typed with Ctrl is a key, not text.
    if (!isPrintable(ch))
        sendKeyBytes(QByteArray(1, ch));
    else
        appendTyped(ch);
}

void MacroRecorder::pasted(const QByteArray& bytes) {
    if (!recording_)
        return;
    for (const char ch : bytes)
        appendTyped(isPrintable(ch) ? ch : ' ');
}

void MacroRecorder::keyAction(const QByteArray& action) {
    if (!recording_ || action.isEmpty())
        return;
    const QByteArray rest = action.mid(1);
    switch (action[0]) {
    case KeyMap::AttentionKey: {
        // Nothing but the Cursor up, Cursor down that follow every attention key goes out.
        if (rest.isEmpty())
            return;
        const QByteArray name = keyName(rest);
        if (!name.isEmpty()) {
            sendAttention("SEND %" + name);
        } else if (allPrintable(rest) && !rest.startsWith('%') &&
                   sendLines(rest) == QList<QByteArray>{"SEND " + rest}) {
            // Only bytes that one SEND carries as they are (blanks alone, or around the text, it
            // would drop).
            sendAttention("SEND " + rest);
        } else {
            attention();
            step();
            add("* a key that sends " + bytes::hex(rest) + " is left out: no macro statement sends it");
        }
        return;
    }
    case KeyMap::MacroKey:
        macroCalled(rest);
        return;
    case KeyMap::EndOfField: // the cursor move it makes is told on its own
    case KeyMap::NoAction:
        return;
    default:
        break;
    }
    // Backspace within the typing just recorded takes back its last character, as on the host.
    if (action == "\b" && !entries_.empty() && entries_.back().kind == Entry::Kind::Run &&
        entries_.back().open && !entries_.back().typed.empty()) {
        entries_.back().typed.pop_back();
        return;
    }
    sendKeyBytes(action);
}

void MacroRecorder::cursorMoved(int col, int row) {
    if (!recording_)
        return;
    row = std::clamp(row, 0, screen_.rows() - 1);
    col = std::clamp(col, 0, screen_.cols() - 1);
    // The move sends nothing when the cursor is there already.
    if (row == screen_.CursorRow && col == screen_.CursorCol)
        return;
    step();
    add("GOTO " + position(row, col));
}

void MacroRecorder::functionKey(const QByteArray& name) {
    if (!recording_)
        return;
    const QByteArray upper = bytes::asciiUpper(name);
    if (functionKeyBytes(upper).isEmpty()) {
        attention();
        step();
        add("* a key named " + (allPrintable(upper) ? upper : bytes::hex(upper)) +
            " is left out: no macro statement sends it");
        return;
    }
    sendAttention("SEND %" + upper);
}

void MacroRecorder::numberChosen(const QByteArray& number) {
    if (!recording_)
        return;
    attention();
    step();
    for (const QByteArray& line : sendLines(number))
        add(line);
    sendAttention("SEND %ENTER");
}

void MacroRecorder::macroCalled(const QByteArray& name) {
    const QByteArray trimmedName = bytes::trimmed(name);
    if (!recording_ || trimmedName.isEmpty())
        return;
    attention();
    step();
    // A control byte could end the line, or the file, in the middle of the name.
    if (allPrintable(trimmedName))
        add("CALL " + trimmedName);
    else
        add("* a macro was run whose name a CALL line cannot hold: " + bytes::hex(trimmedName));
}

void MacroRecorder::sendKeyBytes(const QByteArray& bytes) {
    if (allPrintable(bytes)) {
        // Printable bytes of a key are text on the host like typed ones, and are kept out of the file
        // the same way when the host does not show them.
        for (const char ch : bytes)
            appendTyped(ch);
        return;
    }
    step();
    const QByteArray name = keyName(bytes);
    if (!name.isEmpty())
        add("SEND %" + name);
    else
        add("* a key that sends " + bytes::hex(bytes) + " is left out: no macro statement sends it");
}

void MacroRecorder::sendAttention(const QByteArray& sendLine) {
    attention();
    step();
    Entry e;
    e.kind = Entry::Kind::Wait;
    e.line = sendLine;
    e.before = rowsOf(screen_);
    entries_.push_back(std::move(e));
    passesAtStep_ = passes_;
}

void MacroRecorder::appendTyped(char ch) {
    if (entries_.empty() || entries_.back().kind != Entry::Kind::Run || !entries_.back().open) {
        step();
        Entry e;
        e.kind = Entry::Kind::Run;
        const int row = std::clamp(static_cast<int>(screen_.CursorRow), 0, screen_.rows() - 1);
        const int col = std::clamp(static_cast<int>(screen_.CursorCol), 0, screen_.cols() - 1);
        e.before = rowsOf(screen_);
        e.prompt = promptLeftOf(e.before, col, row);
        e.settled = passesAtStep_ != passes_;
        e.typed.push_back({ch, row * screen_.cols() + col, 0, passes_});
        e.typed.back().before = cellByte(screen_, e.typed.back().cell);
        entries_.push_back(std::move(e));
        return;
    }
    std::vector<Typed>& typed = entries_.back().typed;
    // The host's cursor moves on by one cell per character, from the last cell to the first.
    const int cell = (typed.front().cell + static_cast<int>(typed.size())) % cellCount(screen_);
    typed.push_back({ch, cell, cellByte(screen_, cell), passes_});
}

void MacroRecorder::add(const QByteArray& line) {
    passesAtStep_ = passes_;
    Entry e;
    e.line = line;
    e.open = false;
    entries_.push_back(std::move(e));
}

void MacroRecorder::step() {
    for (Entry& e : entries_) {
        if (!e.open)
            continue;
        if (e.kind == Entry::Kind::Run)
            e.open = false;
        else if (e.kind == Entry::Kind::Wait)
            decideWait(e);
    }
}

void MacroRecorder::attention() {
    for (Entry& e : entries_) {
        if (e.kind != Entry::Kind::Run)
            continue;
        decideRun(e);
        for (Typed& t : e.typed)
            if (t.echo == Echo::Pending)
                decide(t);
    }
}

// The host's cursor stands right after the last character it has taken, so typing it showed ends
// there: the first characters of the run, each on a cell that did not hold it when typing began.
void MacroRecorder::settle(Entry& run) {
    const int n = static_cast<int>(run.typed.size());
    const int cursor = cursorCell(screen_);
    const int cells = cellCount(screen_);
    const int cols = screen_.cols();
    // The screen when typing began; a host that changed the size since leaves cells it had not.
    const auto before = [&run, cols](int cell) {
        const QByteArray row = run.before.value(cell / cols);
        return cell % cols < row.size() ? row[cell % cols] : ' ';
    };
    for (int m = n; m >= 1; --m) {
        const int start = ((cursor - m) % cells + cells) % cells;
        bool shown = true;
        for (int k = 0; k < m && shown; ++k) {
            const int cell = (start + k) % cells;
            const char ch = run.typed[static_cast<size_t>(k)].ch;
            shown = cellByte(screen_, cell) == ch && before(cell) != ch;
        }
        if (!shown)
            continue;
        for (int k = 0; k < n; ++k) {
            Typed& t = run.typed[static_cast<size_t>(k)];
            t.cell = (start + k) % cells;
            t.before = before(t.cell);
        }
        run.prompt = promptLeftOf(run.before, start % cols, start / cols);
        run.settled = true;
        return;
    }
}

// Typing whose place the host never showed is decided where the host took it: the cursor, once
// the host has answered all of it, stands that many cells further on.
void MacroRecorder::decideRun(Entry& run) {
    if (run.settled || run.typed.empty() || run.typed.back().passes >= passes_)
        return;
    const int cursor = cursorCell(screen_);
    const int cells = cellCount(screen_);
    const int start = ((cursor - static_cast<int>(run.typed.size())) % cells + cells) % cells;
    run.prompt = promptLeftOf(rowsOf(screen_), start % screen_.cols(), start / screen_.cols());
    run.settled = true;
}

// --- what the host does ----------------------------------------------------------------------

void MacroRecorder::hostPassed() {
    if (!recording_)
        return;
    ++passes_;
    lastPassMs_ = clock_.nowMs();
    for (Entry& e : entries_)
        if (e.kind == Entry::Kind::Wait && e.open)
            e.answered = true;
    lookForEchoes();
}

void MacroRecorder::lookForEchoes() {
    for (Entry& e : entries_) {
        // Only while something of it waits for its echo: a decided run stays as decided.
        if (e.kind == Entry::Kind::Run && !e.settled &&
            std::any_of(e.typed.begin(), e.typed.end(),
                        [](const Typed& t) { return t.echo == Echo::Pending; }))
            settle(e);
        for (Typed& t : e.typed) {
            if (t.echo != Echo::Pending || t.passes >= passes_)
                continue;
            if (t.before != t.ch && cellByte(screen_, t.cell) == t.ch)
                t.echo = Echo::Echoed;
        }
    }
}

void MacroRecorder::poll() {
    if (!recording_ || lastPassMs_ == 0 || clock_.nowMs() - lastPassMs_ <= QuietPeriodMs)
        return;
    for (Entry& e : entries_) {
        if (e.kind == Entry::Kind::Run && std::any_of(e.typed.begin(), e.typed.end(), [this](const Typed& t) {
                return t.echo == Echo::Pending && t.passes < passes_;
            }))
            decideRun(e);
        for (Typed& t : e.typed)
            if (t.echo == Echo::Pending && t.passes < passes_)
                decide(t);
        // A host may answer with a pass that changes nothing yet (a cursor position): the WAIT is
        // chosen once the screen shows something new, or at the next step of the user.
        if (e.kind == Entry::Kind::Wait && e.open && e.answered && rowsOf(screen_) != e.before)
            decideWait(e);
    }
}

std::optional<int64_t> MacroRecorder::nextPollAt() const {
    if (!recording_ || lastPassMs_ == 0)
        return std::nullopt;
    for (const Entry& e : entries_) {
        if (e.kind == Entry::Kind::Wait && e.open && e.answered)
            return lastPassMs_ + QuietPeriodMs + 1;
        for (const Typed& t : e.typed)
            if (t.echo == Echo::Pending && t.passes < passes_)
                return lastPassMs_ + QuietPeriodMs + 1;
    }
    return std::nullopt;
}

void MacroRecorder::decide(Typed& t) const {
    if (cellByte(screen_, t.cell) != t.ch)
        t.echo = Echo::Hidden;
    else if (t.before == t.ch)
        t.echo = Echo::Unknown; // it showed before: whether the host echoed cannot be seen
    else
        t.echo = Echo::Echoed;
}

void MacroRecorder::decideWait(Entry& e) {
    e.prompt = waitLine(screen_, e.before, secrets());
    e.open = false;
}

QList<QByteArray> MacroRecorder::secrets() const {
    QList<QByteArray> out;
    for (const Entry& e : entries_) {
        if (e.kind != Entry::Kind::Run)
            continue;
        QByteArray text;
        bool hidden = false;
        for (const Typed& t : e.typed) {
            text += t.ch;
            hidden = hidden || t.echo == Echo::Hidden || t.echo == Echo::Pending;
        }
        text = bytes::trimmed(text);
        if (hidden && !text.isEmpty())
            out << text;
    }
    return out;
}

// --- the lines -------------------------------------------------------------------------------

QList<QByteArray> MacroRecorder::lines() const {
    QList<QByteArray> out;
    for (const Entry& e : entries_)
        out << render(e);
    return out;
}

QList<QByteArray> MacroRecorder::render(const Entry& e) const {
    switch (e.kind) {
    case Entry::Kind::Line:
        return {e.line};
    case Entry::Kind::Wait:
        if (e.open)
            return {e.line};
        return {e.line, e.prompt};
    case Entry::Kind::Run:
        break;
    }
    QByteArray text;
    bool hidden = false, pending = false;
    for (const Typed& t : e.typed) {
        text += t.ch;
        hidden = hidden || t.echo == Echo::Hidden;
        pending = pending || t.echo == Echo::Pending;
    }
    if (hidden)
        return {secretInputLine(e.prompt)};
    // Not known yet whether the host shows it: nothing of it is given away meanwhile.
    if (pending || text.isEmpty())
        return {};
    return sendLines(text);
}

QByteArray MacroRecorder::keyName(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return {};
    for (const FkeyEntry& row : FkeyTable)
        if (functionKeyBytes(row.name) == bytes)
            return row.name;
    return {};
}

QList<QByteArray> MacroRecorder::rowsOf(const ScreenBuffer& screen) {
    QList<QByteArray> rows;
    for (int r = 0; r < screen.rows(); ++r) {
        QByteArray row(screen.cols(), ' ');
        for (int c = 0; c < screen.cols(); ++c) {
            const QByteArray t = screen.text(c, r);
            if (!t.isEmpty())
                row[c] = t[0];
        }
        rows << row;
    }
    return rows;
}

QByteArray MacroRecorder::waitLine(const ScreenBuffer& after, const QList<QByteArray>& before,
                                   const QList<QByteArray>& secrets) {
    const QList<QByteArray> rows = rowsOf(after);
    int top = -1;
    const int cols = after.cols();
    for (int r = 0; r < after.rows() && top < 0; ++r)
        if (rows[r] != before.value(r))
            top = r;
    if (top < 0)
        return "* no WAIT here: the screen did not change";
    const QByteArray& row = rows[top];
    for (int c = 0; c < cols;) {
        while (c < cols && isBlank(row[c]))
            ++c;
        const int start = c;
        while (c < cols && !isBlank(row[c]))
            ++c;
        const QByteArray text = row.mid(start, c - start);
        if (text.size() < MinWaitText)
            continue;
        const bool secret = std::any_of(secrets.begin(), secrets.end(), [&](const QByteArray& s) {
            return s.size() >= 3 && text.contains(s);
        });
        if (!secret)
            return "WAIT " + position(top, start) + ' ' + text;
    }
    return "* no WAIT here: row " + twoDigits(top + 1) + ", the first that changed, shows no text of " +
           QByteArray::number(MinWaitText) + " characters";
}

QByteArray MacroRecorder::secretInputLine(const QByteArray& prompt) {
    if (macrofile::promptAsksForSecret(prompt))
        return "INPUT " + prompt;
    return "INPUT " + prompt + " (password)";
}

QByteArray MacroRecorder::screenWaitLine(const QList<QByteArray>& rows) {
    for (int r = 0; r < rows.size(); ++r) {
        const QByteArray& row = rows[r];
        for (int c = 0; c < row.size();) {
            while (c < row.size() && isBlank(row[c]))
                ++c;
            const int start = c;
            while (c < row.size() && !isBlank(row[c]))
                ++c;
            if (c - start >= MinWaitText)
                return "WAIT " + position(r, start) + ' ' + row.mid(start, c - start);
        }
    }
    return {};
}

QByteArray MacroRecorder::promptLeftOf(const QList<QByteArray>& rows, int col, int row) {
    QByteArray left = rows.value(row).left(std::max(col, 0));
    for (char& ch : left)
        if (isBlank(ch))
            ch = ' ';
    // Dot leaders and the colon belong to the layout, not to what is asked.
    while (!left.isEmpty() && (left.endsWith(' ') || left.endsWith('.') || left.endsWith(':')))
        left.chop(1);
    const qsizetype gap = left.lastIndexOf("   ");
    if (gap >= 0)
        left = left.mid(gap + 3);
    left = bytes::trimmed(left);
    return left.isEmpty() ? QByteArray(DefaultPrompt) : left;
}
