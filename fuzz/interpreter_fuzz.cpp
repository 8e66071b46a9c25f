// Fuzzes the host stream interpreter with the bytes of several receive passes.
//
// Input: one byte of flags (bit 0: the start gate is open already), then passes, each a length
// byte L and its data: L = 0 is a receive that returned 0 bytes, L = 1 a failed receive (-1),
// L = 255 takes the rest of the input (at most a full receive buffer), and any other L is a pass of
// the next L - 1 bytes. After every pass the cursor must be on the screen, drawn where the host
// cursor is, the damage inside the screen and the attribute code not negative.

#include "fuzz/fuzz_support.h"
#include "session/screen_buffer.h"
#include "session/stream_interpreter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

constexpr int ReceiveBuffer = 8000;

void checkAfterPass(ScreenBuffer& screen, const StreamInterpreter& interpreter) {
    FUZZ_CHECK(ScreenBuffer::inRange(screen.CursorCol, screen.CursorRow));
    FUZZ_CHECK(screen.ShownCursorRow == screen.CursorRow && screen.ShownCursorCol == screen.CursorCol);
    FUZZ_CHECK(screen.CurrentAttr >= 0);
    FUZZ_CHECK(interpreter.EscParamIndex >= 0);
    for (const auto& row : screen.takeDamage())
        FUZZ_CHECK(row.empty() || (row.first >= 0 && row.last < ScreenBuffer::Cols));
}

// Builds an input in the layout above.
class Input {
public:
    explicit Input(bool gateOpen) { data_.append(gateOpen ? '\x01' : '\x00'); }
    Input& pass(const QByteArray& bytes) {
        data_.append(static_cast<char>(bytes.size() + 1));
        data_.append(bytes);
        return *this;
    }
    Input& rest(const QByteArray& bytes) {
        data_.append('\xff');
        data_.append(bytes);
        return *this;
    }
    Input& empty() {
        data_.append('\x00');
        return *this;
    }
    Input& failed() {
        data_.append('\x01');
        return *this;
    }
    operator QByteArray() const { return data_; }

private:
    QByteArray data_;
};

} // namespace

std::vector<QByteArray> fuzzSeeds() {
    const QByteArray screen = "\x18\x1b[2J\x1b[1;1H\x1b[1mSign On\x1b[0m\x1b[3;10HUser  . . . \x1b[4m          "
                              "\x1b[0m\x1b[24;1H\x1b[7mF3=Exit\x1b[m\x1b[K\x1b[1J\x1b[3;22H";
    return {
        Input(false).rest(screen),
        Input(false).pass("\xff\xfd\x18").pass("\xff\xfb\x01").pass("\x06").pass("\x81\x82").rest(screen),
        Input(true).pass("\x1b[5A\x1b[5B\x1b[3C\x1b[2D\x1b[24;80HA").pass("\x1b[99999999999999999999;5H"),
        Input(true).pass("\x1b[?7h\x1b" "7H\x1bx\x07\x1b[5\x07").empty().failed().pass("\x1b[").pass("1;4;7;5m"),
        Input(true).pass("\x1b[1;4mX\x1b[2K\x1b[3J\x1b[5K\x1b[0J\x1b[1K").pass("\r\n\x08\t"),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    ScreenBuffer screen;
    StreamInterpreter interpreter(screen);
    interpreter.StreamStarted = (data[0] & 1) != 0;
    size_t pos = 1;
    while (pos < size) {
        const uint8_t length = data[pos++];
        const char* pass = reinterpret_cast<const char*>(data + pos);
        if (length == 0) {
            interpreter.receivePass(pass, 0);
        } else if (length == 1) {
            interpreter.receivePass(nullptr, -1);
        } else {
            const size_t wanted = length == 255 ? size - pos : size_t(length - 1);
            const size_t n = std::min({wanted, size - pos, size_t(ReceiveBuffer)});
            interpreter.receivePass(pass, static_cast<int>(n));
            pos += n;
        }
        checkAfterPass(screen, interpreter);
    }
    for (int row = 0; row < ScreenBuffer::Rows; ++row)
        for (int col = 0; col < ScreenBuffer::Cols; ++col)
            FUZZ_CHECK(screen.attr(col, row) >= 0);
    return 0;
}
