// The macro recorder writes what the host shows (WAIT texts, INPUT prompts) and what keys and
// macro names hold into the macro file: whatever the host sends and the user does, every line it
// writes must be one line of the file, a statement the interpreter takes or a comment, and read
// back as it was written.
#include "common/bytes.h"
#include "fuzz/fuzz_support.h"
#include "macros/macro_file.h"
#include "macros/macro_interpreter.h"
#include "macros/macro_recorder.h"
#include "terminal/screen_buffer.h"
#include "terminal/stream_interpreter.h"
#include "tests/support/scripted_pump.h"

#include <cstdint>

namespace {

// The input is a script, one operation after another: a byte that picks it, then its bytes.
class Script {
public:
    Script(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    int byte() { return at_ < size_ ? data_[at_++] : 0; }
    QByteArray bytes(int max) {
        const int n = byte() % (max + 1);
        QByteArray out;
        for (int i = 0; i < n && more(); ++i)
            out += static_cast<char>(byte());
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void checkLine(const QByteArray& line) {
    FUZZ_CHECK(!line.isEmpty() && bytes::trimmed(line) == line);
    for (const char ch : line)
        FUZZ_CHECK(static_cast<unsigned char>(ch) >= 0x20);
    FUZZ_CHECK(!macrofile::headerName(line));
    if (line.startsWith('*'))
        return;
    const qsizetype blank = line.indexOf(' ');
    FUZZ_CHECK(blank >= 4 && blank <= 7);
    const QByteArray word = line.left(blank);
    const QByteArray argument = line.mid(blank + 1);
    FUZZ_CHECK(word == "SEND" || word == "GOTO" || word == "WAIT" || word == "INPUT" || word == "CALL");
    FUZZ_CHECK(!argument.isEmpty());
    if (word == "GOTO")
        FUZZ_CHECK(parseRowCol(argument).row > 0);
    if (word == "WAIT") {
        const qsizetype space = argument.indexOf(' ');
        FUZZ_CHECK(space > 0 && space + 1 < argument.size());
        FUZZ_CHECK(parseRowCol(argument.left(space + 1)).row > 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const names[] = {"F3", "ENTER", "pagedown", "FIELD EXIT", "NOSUCH", ""};
    ScreenBuffer screen;
    StreamInterpreter interpreter(screen);
    interpreter.StreamStarted = true;
    FakeClock clock;
    MacroRecorder recorder(screen, clock);
    recorder.start();
    Script script(data, size);
    while (script.more()) {
        switch (script.byte() % 9) {
        case 0: {
            const QByteArray pass = script.bytes(64);
            interpreter.receivePass(pass.constData(), static_cast<int>(pass.size()));
            recorder.hostPassed();
            break;
        }
        case 1:
            recorder.characterTyped(static_cast<char>(script.byte()));
            break;
        case 2:
            recorder.keyAction(script.bytes(8));
            break;
        case 3:
            clock.advanceBy(script.byte());
            recorder.poll();
            break;
        case 4: {
            const int row = script.byte() % 30 - 3;
            const int col = script.byte() % 90 - 5;
            recorder.cursorMoved(col, row);
            break;
        }
        case 5:
            recorder.functionKey(names[script.byte() % std::size(names)]);
            break;
        case 6:
            recorder.pasted(script.bytes(16));
            break;
        case 7:
            recorder.macroCalled(script.bytes(8));
            break;
        case 8:
            recorder.numberChosen(QByteArray::number(script.byte()));
            break;
        }
    }
    const QList<QByteArray> lines = recorder.finish();
    QList<QByteArray> statements;
    for (const QByteArray& line : lines) {
        checkLine(line);
        if (!line.startsWith('*'))
            statements << line;
    }
    const macrofile::Scan back =
        macrofile::scan(macrofile::withMacroAdded(QByteArray(), "Fuzz", lines), "FUZZ");
    FUZZ_CHECK(back.lines == statements);
    FUZZ_CHECK(!recorder.recording() && recorder.finish().isEmpty());
    return 0;
}

std::vector<QByteArray> fuzzSeeds() {
    // Typed text echoed, a password not echoed, Enter answered with a new screen, keys and calls.
    QByteArray signOn;
    const auto pass = [&signOn](const QByteArray& bytes) {
        signOn += '\0';
        signOn += static_cast<char>(bytes.size());
        signOn += bytes;
    };
    const auto type = [&signOn](const QByteArray& text) {
        for (const char ch : text) {
            signOn += '\1';
            signOn += ch;
        }
    };
    pass("\x1b[1;35HSign On\x1b[6;17HUser . . :\x1b[7;17HPassword . . :\x1b[6;53H");
    type("QSECOFR");
    pass("QSECOFR");
    signOn += QByteArray("\2\1\t", 3);
    pass("\x1b[7;53H");
    type("SECRET");
    pass("\x1b[7;59H");
    signOn += QByteArray("\2\2%\r", 4);
    pass("\x1b[2J\x1b[1;2HMAIN\x1b[21;7H");
    signOn += QByteArray("\3\xff", 2);
    signOn += QByteArray("\7\5Logon\4\5\12\5\1\10\7", 15);
    return {signOn,
            QByteArray("\1%\1f\1"
                       "3\0\3%f3\3\xff",
                       13),
            QByteArray("\2\4@a\rb\7\2\x1a\n\6\3 \t \5\4", 17)};
}
