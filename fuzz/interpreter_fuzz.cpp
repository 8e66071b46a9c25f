// Fuzzes the host stream interpreter with the bytes of several receive passes.
//
// Input: one byte of flags (bit 0: the start gate is open already), then passes, each a length
// byte L and its data: L = 0 is a receive that returned 0 bytes, L = 1 a failed receive (-1),
// L = 255 takes the rest of the input (at most a full receive buffer), and any other L is a pass of
// the next L - 1 bytes. After every pass the cursor must be on the screen, drawn where the host
// cursor is, the damage inside the screen and the attribute code not negative; and the screen
// must be what a plain byte-by-byte reading of the rules gives, every changed cell repainted.

#include "fuzz/fuzz_support.h"
#include "terminal/screen_buffer.h"
#include "terminal/stream_interpreter.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr int ReceiveBuffer = 8000;

ScreenBuffer::Damage checkAfterPass(ScreenBuffer& screen, const StreamInterpreter& interpreter) {
    FUZZ_CHECK(ScreenBuffer::inRange(screen.CursorCol, screen.CursorRow));
    FUZZ_CHECK(screen.ShownCursorRow == screen.CursorRow && screen.ShownCursorCol == screen.CursorCol);
    FUZZ_CHECK(screen.CurrentAttr >= 0);
    FUZZ_CHECK(interpreter.EscParamIndex >= 0);
    const ScreenBuffer::Damage damage = screen.takeDamage();
    for (const auto& row : damage)
        FUZZ_CHECK(row.empty() || (row.first >= 0 && row.last < ScreenBuffer::Cols));
    return damage;
}

// The rules read byte by byte, as plainly as possible and sharing no code with the interpreter,
// whose runs and word-wide loops must come to exactly the same screen. Where the rules leave the
// result free (huge parameters, positions beyond the screen) it makes the interpreter's choices:
// parameters stop at ParamLimit, positions are clamped, relative moves wrap as often as needed.
class Reference {
public:
    struct Cell {
        int ch = -1; // -1: never written
        int32_t attr = 0;
        bool operator==(const Cell&) const = default;
    };
    static constexpr int Rows = ScreenBuffer::Rows;
    static constexpr int Cols = ScreenBuffer::Cols;

    explicit Reference(bool started) : started_(started) {}

    void pass(const unsigned char* data, int n) {
        changed.clear();
        for (int i = 0; i < n; ++i)
            byte(data[i], n);
    }

    Cell cells[Rows][Cols];
    int row = 0;
    int col = 0;
    int32_t attr = 0;
    int32_t bells = 0;
    bool inEscape = false;
    std::vector<std::pair<int, int>> changed; // (row, col) of the cells the last pass changed

private:
    void byte(unsigned char ch, int n) {
        if (!started_) {
            started_ = ch == 0x18;
            return;
        }
        if (n < 3 && (ch == 0x06 || ch > 0x80))
            return;
        if (inEscape) {
            sequenceByte(ch);
        } else if (ch == 0x1B) {
            inEscape = true;
            index_ = 0;
            params_[0] = params_[1] = params_[2] = 0;
        } else if (ch == 0x07) {
            ++bells;
        } else {
            print(ch);
        }
    }
    void sequenceByte(unsigned char ch) {
        if (ch >= '0' && ch <= '9') {
            if (index_ < 3)
                params_[index_] =
                    std::min<int64_t>(params_[index_] * 10 + (ch - '0'), StreamInterpreter::ParamLimit);
            return;
        }
        if (ch == ';') {
            ++index_;
            return;
        }
        if (ch == '[')
            return;
        inEscape = false;
        const int64_t p0 = params_[0];
        switch (ch) {
        case 'H':
            row = static_cast<int>(std::min<int64_t>(std::max<int64_t>(p0, 1), Rows) - 1);
            col = static_cast<int>(std::min<int64_t>(std::max<int64_t>(params_[1], 1), Cols) - 1);
            break;
        case 'A':
            row = static_cast<int>(((row - p0) % Rows + Rows) % Rows);
            break;
        case 'B':
            row = static_cast<int>((row + p0) % Rows);
            break;
        case 'C':
            col = static_cast<int>((col + p0) % Cols);
            break;
        case 'D':
            col = static_cast<int>(((col - p0) % Cols + Cols) % Cols);
            break;
        case 'J':
            if (p0 == 0)
                clear(col, row, Cols - 1, Rows - 1);
            else if (p0 == 1)
                clear(0, 0, col, row);
            else if (p0 == 2)
                clear(0, 0, Cols - 1, Rows - 1);
            break;
        case 'K':
            if (p0 == 0)
                clear(col, row, Cols - 1, row);
            else if (p0 == 1)
                clear(0, row, col, row);
            else if (p0 == 2)
                clear(0, row, Cols - 1, row);
            break;
        case 'm':
            for (int i = 0; i < 3; ++i) {
                const int64_t v = params_[i];
                if (v == 0) {
                    if (i > 0)
                        break;
                    attr = 0;
                    continue;
                }
                const int32_t add = v == 1 ? 1 : v == 4 ? 4 : v == 5 ? 15 : v == 7 ? 7 : 0;
                if (attr <= INT32_MAX - add)
                    attr += add;
            }
            break;
        default:
            break;
        }
    }
    // Visits the cells from the start on in reading order while they are not past the end.
    void clear(int startCol, int startRow, int endCol, int endRow) {
        attr = 0;
        int c = startCol;
        int r = startRow;
        do {
            Cell& cell = cells[r][c];
            if (cell.attr > 0 || cell.ch != ' ')
                set(r, c, Cell{' ', 0});
            if (++c == Cols) {
                c = 0;
                ++r;
            }
        } while (r < endRow || (r == endRow && c <= endCol));
    }
    void set(int r, int c, Cell cell) {
        if (!(cells[r][c] == cell))
            changed.emplace_back(r, c);
        cells[r][c] = cell;
    }
    void print(unsigned char ch) {
        set(row, col, Cell{ch, attr});
        if (col >= Cols - 1) {
            col = 0;
            if (++row > Rows - 1)
                row = 0;
        } else {
            ++col;
        }
    }

    bool started_;
    int64_t params_[3] = {0, 0, 0};
    int index_ = 0;
};

bool sameCell(const ScreenBuffer& screen, const Reference& reference, int row, int col) {
    const Reference::Cell& want = reference.cells[row][col];
    const ScreenBuffer::Cell& got = screen.cell(col, row);
    return got.written == (want.ch >= 0) && (!got.written || got.ch == want.ch) && got.attr == want.attr;
}

// After a pass: the state, and every cell the pass changed, with its repaint.
void checkPass(const ScreenBuffer& screen, const StreamInterpreter& interpreter, const Reference& reference,
               const ScreenBuffer::Damage& damage) {
    FUZZ_CHECK(screen.CursorRow == reference.row && screen.CursorCol == reference.col);
    FUZZ_CHECK(screen.CurrentAttr == reference.attr);
    FUZZ_CHECK(interpreter.BellCount == reference.bells);
    FUZZ_CHECK(interpreter.InEscape == reference.inEscape);
    for (const auto& [row, col] : reference.changed) {
        FUZZ_CHECK(sameCell(screen, reference, row, col));
        FUZZ_CHECK(!damage[row].empty() && damage[row].first <= col && col <= damage[row].last);
    }
}

// At the end: the whole screen, which also catches a cell the interpreter changed on its own.
void checkScreen(const ScreenBuffer& screen, const Reference& reference) {
    for (int row = 0; row < Reference::Rows; ++row)
        for (int col = 0; col < Reference::Cols; ++col)
            FUZZ_CHECK(sameCell(screen, reference, row, col));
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
    const QByteArray screen =
        "\x18\x1b[2J\x1b[1;1H\x1b[1mSign On\x1b[0m\x1b[3;10HUser  . . . \x1b[4m          "
        "\x1b[0m\x1b[24;1H\x1b[7mF3=Exit\x1b[m\x1b[K\x1b[1J\x1b[3;22H";
    return {
        Input(false).rest(screen),
        Input(false).pass("\xff\xfd\x18").pass("\xff\xfb\x01").pass("\x06").pass("\x81\x82").rest(screen),
        Input(true).pass("\x1b[5A\x1b[5B\x1b[3C\x1b[2D\x1b[24;80HA").pass("\x1b[99999999999999999999;5H"),
        Input(true)
            .pass("\x1b[?7h\x1b"
                  "7H\x1bx\x07\x1b[5\x07")
            .empty()
            .failed()
            .pass("\x1b[")
            .pass("1;4;7;5m"),
        Input(true).pass("\x1b[1;4mX\x1b[2K\x1b[3J\x1b[5K\x1b[0J\x1b[1K").pass("\r\n\x08\t"),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    ScreenBuffer screen;
    StreamInterpreter interpreter(screen);
    interpreter.StreamStarted = (data[0] & 1) != 0;
    Reference reference(interpreter.StreamStarted);
    size_t pos = 1;
    while (pos < size) {
        const uint8_t length = data[pos++];
        const auto* pass = data + pos;
        int n = 0;
        if (length == 1) {
            n = -1;
        } else if (length > 1) {
            const size_t wanted = length == 255 ? size - pos : size_t(length - 1);
            n = static_cast<int>(std::min({wanted, size - pos, size_t(ReceiveBuffer)}));
            pos += static_cast<size_t>(n);
        }
        interpreter.receivePass(n < 0 ? nullptr : reinterpret_cast<const char*>(pass), n);
        reference.pass(pass, n);
        checkPass(screen, interpreter, reference, checkAfterPass(screen, interpreter));
    }
    checkScreen(screen, reference);
    return 0;
}
