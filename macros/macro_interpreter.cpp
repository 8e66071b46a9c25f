#include "macros/macro_interpreter.h"

#include "common/bytes.h"
#include "terminal/function_keys.h"
#include "terminal/screen_buffer.h"

#include <algorithm>

namespace {

// Nothing can change before the next event while no batch has come: the wait blocks this long at
// a time, which costs nothing, rather than to a deadline no clock can reach.
constexpr int64_t IdleWakeMs = 3'600'000;

int pairValue(const QByteArray& pair) {
    return bytes::toIntDef(pair, 99);
}

} // namespace

RowCol parseRowCol(const QByteArray& text, int rows, int cols) {
    const QByteArray s = ' ' + text + ' ';
    const qsizetype comma = s.indexOf(',');
    if (comma < 0)
        return {};
    // The blank in front means a comma always has one character before it; a second one may be
    // missing, and then the pair is what there is.
    const qsizetype rowStart = std::max<qsizetype>(0, comma - 2);
    const int row = pairValue(s.mid(rowStart, comma - rowStart));
    const QByteArray three = s.mid(comma + 1, 3);
    const bool threeDigits =
        cols > 99 && three.size() == 3 &&
        std::all_of(three.begin(), three.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int col = threeDigits ? three.toInt() : pairValue(s.mid(comma + 1, 2));
    if (row < 1 || row > rows || col < 1 || col > cols)
        return {};
    return {row, col};
}

QByteArray statementForMessage(const QByteArray& statement) {
    const QByteArray padded = statement + ' ';
    const qsizetype blank = padded.indexOf(' ');
    if (bytes::asciiUpper(statement.left(blank)) != "SEND")
        return statement;
    const QByteArray argument = bytes::trimmed(padded.mid(blank + 1));
    // The same test as Send: only a known key name is sent as a key.
    if (argument.startsWith('%') && !functionKeyBytes(bytes::asciiUpper(argument.mid(1))).isEmpty())
        return statement;
    return statement.left(blank) + " (text not shown)";
}

MacroInterpreter::MacroInterpreter(HostPort& host, const ScreenBuffer& screen, ConnectTo connect,
                                   MacroView& view, UserPort& user, EventPump& pump, const Clock& clock)
    : host_(host), screen_(screen), connect_(std::move(connect)), view_(view), user_(user), pump_(pump),
      clock_(clock) {}

void MacroInterpreter::RunMacro(const QByteArray& requested) {
    // A copy: the caller's text (a menu caption, a key action) may change while the macro runs.
    const QByteArray name = requested;
    if (MacroLevel >= MacroLineStore::Levels) {
        // Refused before anything changes, so the levels below see nothing but a CALL that
        // returned at once.
        user_.error("Macro " + macrofile::shown(name) + " was not run: macros nest at most " +
                    QString::number(MacroLineStore::Levels) + " levels deep.");
        return;
    }
    const int level = ++MacroLevel;
    frames_.resize(level - 1);
    frames_.push_back(Frame{name, 0, 0, QByteArray()});
    if (level == 1) {
        view_.clearLastKeyDown();
        view_.disableMenuItems();
        CancelRequested = false;
        view_.setCancelMacroEnabled(true);
        CancelAllRequested = false;
    } else {
        view_.setCancelAllButton(true);
    }
    loadMacro(name);
    view_.setCancelMacroLabel(cancelCaption(name), cancelWidth(name));
    view_.setCancelMacroVisible(true);

    // The count is taken once; a nested run at a deeper level never touches this level's lines.
    const int count = store.MacroLineCount(level);
    frames_[level - 1].count = count;
    for (int i = 1; i <= count; ++i) {
        if (stopRequested())
            break;
        const QByteArray line = bytes::trimmed(store.take(level, i));
        if (line.isEmpty())
            continue;
        frames_[level - 1].line = i;
        frames_[level - 1].statement = line;
        if (!runLine(name, line))
            break;
    }

    store.setMacroLineCount(level, 0);
    frames_.resize(level - 1);
    MacroLevel = level - 1;
    if (MacroLevel == 0) {
        view_.enableMenuItems();
        view_.setCancelMacroEnabled(false);
        view_.setCancelMacroVisible(false);
        view_.focusGrid();
    }
    if (MacroLevel == 1)
        view_.setCancelAllButton(false);
}

void MacroInterpreter::loadMacro(const QByteArray& name) {
    store.setMacroLineCount(MacroLevel, 0);
    const QByteArray key = macrofile::lookupKey(name);
    // An empty name names no macro; the file is not even read, and the menu stays as it is.
    if (key.isEmpty())
        return;
    const macrofile::FileRead read = readMacroFile();
    const macrofile::Scan scan = macrofile::scan(read.content, key);
    view_.setMacroMenuVisible(scan.anyHeader);
    if (!read.unreadable.isEmpty()) {
        // The macro runs nothing, as for a missing file; but this file is there, and the user
        // must hear why nothing happens.
        user_.error(macrofile::unreadableMessage(read.unreadable));
        return;
    }
    if (scan.overlongLine > 0) {
        user_.error("Macro " + macrofile::shown(name) + ": line " + QString::number(scan.overlongLine) +
                    " is longer than " + QString::number(macrofile::MaxLineLength) + " characters.");
        return;
    }
    if (!store.load(MacroLevel, scan.lines))
        user_.error("Macro " + macrofile::shown(name) + " was not run: it has " +
                    QString::number(scan.lines.size()) + " lines, and a macro may have at most " +
                    QString::number(MacroLineStore::LinesPerLevel) + ".");
}

void MacroInterpreter::waitUntilHostQuiet() {
    for (;;) {
        host_.ProcessWindowsMessages();
        if (stopRequested())
            return;
        const int64_t last = host_.lastReceiveMs();
        const int64_t now = clock_.nowMs();
        if (last > 0 && now - last > QuietPeriodMs)
            return;
        // Only an event (a batch, a click on Cancel) or the end of the quiet period can change the
        // outcome, so sleep until the earlier of the two.
        pump_.waitForEvents(last > 0 ? last + QuietPeriodMs + 1 : now + IdleWakeMs);
    }
}

void MacroInterpreter::reportInvalidCommand(const QByteArray& line) {
    user_.error("Invalid macro command:\r" + macrofile::shown(line));
}

bool MacroInterpreter::runLine(const QByteArray& name, const QByteArray& line) {
    // The command word is 4 to 7 characters, ended by the first blank (or the end of the line).
    const QByteArray padded = line + ' ';
    const qsizetype blank = padded.indexOf(' ');
    if (blank < 4 || blank > 7) {
        reportInvalidCommand(line);
        return false;
    }
    const QByteArray word = bytes::asciiUpper(line.left(blank));
    const QByteArray argument = bytes::trimmed(padded.mid(blank + 1));

    Step step = Step::Invalid;
    if (word == "SEND")
        step = Send(argument);
    else if (word == "EXIT")
        step = Exit();
    else if (word == "GOTO")
        step = Goto(argument);
    else if (word == "WAIT")
        step = Wait(argument);
    else if (word == "INPUT")
        step = Input(name, argument);
    else if (word == "CALL")
        step = Call(name, argument);
    else if (word == "CONNECT")
        step = Connect(argument);
    else if (word == "PAUSE")
        step = Pause(name);
    if (step == Step::Invalid)
        reportInvalidCommand(line);
    return step == Step::Next;
}

MacroInterpreter::Step MacroInterpreter::Send(const QByteArray& argument) {
    QByteArray text = argument;
    // A macro's text may be a password; its function keys are not.
    SendOrigin origin = SendOrigin::MacroText;
    if (argument.startsWith('%')) {
        const QByteArray sequence = functionKeyBytes(bytes::asciiUpper(argument.mid(1)));
        if (!sequence.isEmpty()) {
            text = sequence;
            origin = SendOrigin::MacroKey;
        }
    }
    // Reset first: only a batch that arrives after this send ends the wait.
    host_.resetLastReceive();
    host_.sendFrom(origin, text);
    waitUntilHostQuiet();
    return Step::Next;
}

MacroInterpreter::Step MacroInterpreter::Exit() {
    // The close ends the program once control is back in the main loop; every wait returns from
    // then on, so the levels below stop as well.
    view_.closeMainWindow();
    return Step::Stop;
}

MacroInterpreter::Step MacroInterpreter::Goto(const QByteArray& argument) {
    const RowCol at = parseRowCol(argument, screen_.rows(), screen_.cols());
    if (at.row < 0)
        return Step::Invalid;
    host_.moveCursorTo(at.col - 1, at.row - 1);
    host_.ProcessWindowsMessages();
    return Step::Next;
}

MacroInterpreter::Step MacroInterpreter::Wait(const QByteArray& argument) {
    const qsizetype blank = argument.indexOf(' ');
    if (blank < 0)
        return Step::Invalid;
    const RowCol at = parseRowCol(argument.left(blank + 1), screen_.rows(), screen_.cols());
    // Blanks after the first one belong to the awaited text.
    const QByteArray text = argument.mid(blank + 1);
    if (at.row < 0 || text.isEmpty())
        return Step::Invalid;
    for (;;) {
        waitUntilHostQuiet();
        // A cancelled wait counts as done; the run's own check stops it before the next line.
        if (stopRequested())
            return Step::Next;
        if (screenHolds(at.col - 1, at.row - 1, text))
            return Step::Next;
        // Compare again only once the host has sent something new and gone quiet.
        host_.resetLastReceive();
    }
}

bool MacroInterpreter::screenHolds(int col, int row, const QByteArray& text) const {
    const int cols = screen_.cols();
    const qsizetype cells = qsizetype(screen_.rows()) * cols;
    const qsizetype first = qsizetype(row) * cols + col;
    if (first < 0 || first + text.size() > cells)
        return false;
    for (qsizetype k = 0; k < text.size(); ++k) {
        const qsizetype at = first + k;
        const QByteArray cell = screen_.text(static_cast<int>(at % cols), static_cast<int>(at / cols));
        if (cell.size() != 1 || cell[0] != text[k])
            return false;
    }
    return true;
}

MacroInterpreter::Step MacroInterpreter::Input(const QByteArray& name, const QByteArray& argument) {
    // A prompt that asks for a password gets a box that hides what is typed.
    const InputKind kind = macrofile::promptAsksForSecret(argument) ? InputKind::Secret : InputKind::Plain;
    for (;;) {
        const std::optional<QString> answer =
            user_.input(macrofile::shown(name), macrofile::shown(argument), QString(), kind);
        if (!answer)
            return Step::Stop;
        // An answer is sent as it was typed or not at all: the user hears which character the
        // host cannot be sent, and is asked again (Cancel still ends the macro).
        const std::optional<bytes::UnsendableCharacter> bad = bytes::firstUnsendable(*answer);
        if (!bad) {
            host_.sendFrom(SendOrigin::Input, bytes::toAnsi(*answer));
            return Step::Next;
        }
        user_.error(QStringLiteral("The answer was not sent: the character %1 has no Windows-1252 byte, so "
                                   "the host cannot be sent it.")
                        .arg(bytes::describe(*bad)));
    }
}

MacroInterpreter::Step MacroInterpreter::Call(const QByteArray& name, const QByteArray& argument) {
    RunMacro(argument);
    // Cancel stopped only the called macro; the button is this macro's again.
    CancelRequested = false;
    view_.setCancelMacroLabel(cancelCaption(name), cancelWidth(name));
    return Step::Next;
}

MacroInterpreter::Step MacroInterpreter::Connect(const QByteArray& argument) {
    if (connect_)
        connect_(bytes::asciiUpper(argument) == "*PROMPT" ? QByteArray() : argument);
    return Step::Next;
}

MacroInterpreter::Step MacroInterpreter::Pause(const QByteArray& name) {
    user_.info("Macro " + macrofile::shown(name) + " paused.\rClick OK to continue");
    return Step::Next;
}
