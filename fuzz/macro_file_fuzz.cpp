// The macro file is outside input: whatever its bytes, reading it must keep the file's rules, and
// running any macro of it must read only screen cells that exist, end, and leave no level behind.
// The first line of the input is the name to run; the rest is the file.
#include "common/bytes.h"
#include "fuzz/fuzz_support.h"
#include "macros/macro_interpreter.h"
#include "macros/windowless_macro_view.h"
#include "terminal/screen_buffer.h"

#include <cstdint>

namespace {

// Time moves only in the pump; a send is answered at once, so every quiet-period wait ends after
// one wait call, and a WAIT whose text never shows gives up once the pump has had enough.
struct Rig : HostPort, UserPort, EventPump, Clock {
    Rig() {
        view.onClose = [this] { quitting_ = true; };
    }
    WindowlessMacroView view;
    // HostPort
    void SendString(const QByteArray&) override { last = now; }
    void ProcessWindowsMessages() override { tick(); }
    void MoveCursor() override {}
    void moveCursorTo(int col, int row) override {
        FUZZ_CHECK(row >= 0 && row < ScreenBuffer::Rows && col >= 0 && col < ScreenBuffer::Cols);
    }
    void showStatusLine() override {}
    void setStatusMark(const QByteArray&) override {}
    int64_t lastReceiveMs() const override { return last; }
    void resetLastReceive() override { last = 0; }
    // UserPort
    void error(const QString&) override { tick(); }
    void info(const QString&) override { tick(); }
    bool confirm(const QString&) override { return true; }
    int choose(const QString&, const QStringList&) override { return 0; }
    std::optional<QString> input(const QString&, const QString&, const QString& text, InputKind) override {
        tick();
        if (++inputs % 2)
            return std::nullopt;
        return text;
    }
    void beep() override {}
    // EventPump
    void waitForEvents(int64_t deadlineMs) override {
        tick();
        if (deadlineMs > now)
            now = deadlineMs;
    }
    bool quitting() const override { return quitting_; }
    void quit() override { quitting_ = true; }
    // The macros schedule no timers.
    CallId callAt(int64_t, std::function<void()>) override { return ++lastCall; }
    void cancelCall(CallId) override {}
    CallId lastCall = 0;
    // Clock
    int64_t nowMs() const override { return now; }

    void tick() {
        if (++ticks > 2000)
            quitting_ = true;
    }

    ScreenBuffer screen;
    int64_t now = 1000;
    int64_t last = 0;
    int ticks = 0;
    int inputs = 0;
    bool quitting_ = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype cut = input.indexOf('\n');
    const QByteArray name = cut < 0 ? input : input.left(cut);
    const QByteArray content = cut < 0 ? QByteArray() : input.mid(cut + 1);

    const macrofile::Scan scan = macrofile::scan(content, macrofile::lookupKey(name));
    for (const QByteArray& n : scan.names) {
        FUZZ_CHECK(!n.isEmpty() && bytes::trimmed(n) == n && !n.contains(','));
        FUZZ_CHECK(scan.anyHeader);
    }
    for (const QByteArray& line : scan.lines) {
        FUZZ_CHECK(!line.isEmpty() && bytes::trimmed(line) == line && !line.startsWith('*'));
        FUZZ_CHECK(!macrofile::headerName(line));
        FUZZ_CHECK(!line.contains('\r') && !line.contains('\x1a'));
    }

    Rig rig;
    // Some text on the screen, so that WAITs can match.
    const QByteArray text = "Sign On  User  Password  Main Menu  Selection or command ===>";
    for (int i = 0; i < static_cast<int>(text.size()); ++i)
        rig.screen.setText(i, 5, text[i]);
    MacroInterpreter macros(
        rig, rig.screen, [&rig](const QByteArray&) { rig.tick(); }, rig.view, rig, rig, rig);
    macros.readMacroFile = [&content] { return std::optional<QByteArray>(content); };
    macros.RunMacro(name);
    FUZZ_CHECK(macros.MacroLevel == 0);
    for (int level = 1; level <= MacroLineStore::Levels; ++level)
        FUZZ_CHECK(macros.store.MacroLineCount(level) == 0);
    return 0;
}

std::vector<QByteArray> fuzzSeeds() {
    return {
        QByteArray("Logon\n* sign on\r\nMACRO Logon, signs on\r\nWAIT 06,01 Sign On\r\nSEND USER1\r\nSEND "
                   "%TAB\r\nSEND %ENTER\r\nMACRO Queue\r\nCALL Logon\r\nSEND %F3\r\n"),
        QByteArray(
            "A\nMACROA\rGOTO 24,80\rGOTO 5,5\rWAIT 01,80 AB\rWAIT 24,80 XY\rINPUT x\rINPUT y\rPAUSE\r"),
        QByteArray("&loop\nMACRO Loop\r\nCALL Loop\r\nMACRO\r\nSEND lost\r\n\x1aMACRO after\r\n"),
        QByteArray("b\nMACRO B , x\r\n  send %f99  \r\nCONNECT *prompt\r\nEXIT\r\nSEND never\r\n"),
    };
}
