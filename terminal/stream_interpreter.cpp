#include "terminal/stream_interpreter.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {
constexpr unsigned char CAN = 0x18;
constexpr unsigned char ESC = 0x1B;
constexpr unsigned char BEL = 0x07;
constexpr unsigned char ACK = 0x06;
constexpr int Rows = ScreenBuffer::Rows;
constexpr int Cols = ScreenBuffer::Cols;

// Relative moves wrap around the screen edge once; a count of a screen or more would leave the
// cursor off the screen after a single wrap, so the count is first reduced modulo the size.
int wrap(int64_t pos, int size) {
    int64_t r = pos % size;
    if (r < 0)
        r += size;
    return static_cast<int>(r);
}

// The index of the first ESC or BEL in bytes[from, n), or n. Text runs are most of a screen, so
// eight bytes are tested at a time: x = w ^ (b * 01..01) has a zero byte where w holds b, and
// ~(((x & 7F..7F) + 7F..7F) | x | 7F..7F) has 80 hex in exactly those bytes (no carry crosses a
// byte). On a little-endian machine the lowest such bit gives the first match.
int findEscOrBel(const unsigned char* bytes, int from, int n) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t lows = 0x7F7F7F7F7F7F7F7Full;
    const auto zeroBytes = [](uint64_t x) { return ~(((x & lows) + lows) | x | lows); };
    int i = from;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, bytes + i, sizeof w);
            const uint64_t found = zeroBytes(w ^ (ones * ESC)) | zeroBytes(w ^ (ones * BEL));
            if (found)
                return i + std::countr_zero(found) / 8;
        }
    }
    while (i < n && bytes[i] != ESC && bytes[i] != BEL)
        ++i;
    return i;
}

} // namespace

void StreamInterpreter::receivePass(const char* data, int n) {
    LastChunkSize = n;
    bellInPass_ = false;
    if (screen_.CursorRow == screen_.ShownCursorRow && screen_.CursorCol == screen_.ShownCursorCol) {
        screen_.ShownCursorRow = -1;
        screen_.repaintCursorCell();
    }
    if (n >= 1)
        interpret(data, n, n);
    screen_.ShownCursorRow = screen_.CursorRow;
    screen_.ShownCursorCol = screen_.CursorCol;
    screen_.repaintCursorCell();
    if (bellInPass_)
        soundBeep();
}

void StreamInterpreter::soundBeep() {
    const int64_t now = clock_->nowMs();
    if (beeped_ && now - lastBeepMs_ < BeepIntervalMs)
        return;
    beeped_ = true;
    lastBeepMs_ = now;
    if (bell_)
        bell_();
}

inline void StreamInterpreter::addDigit(int32_t index, unsigned digit) {
    // Digits after a third ';' are ignored. A value that outgrows ParamLimit stays there: far
    // enough to wrap or clamp the cursor onto the screen, and no overflow.
    if (static_cast<uint32_t>(index) < 3) {
        const int64_t v = EscParams[index] * 10 + digit;
        EscParams[index] = v > ParamLimit ? ParamLimit : v;
    }
}

void StreamInterpreter::escapeByte(unsigned char ch) {
    const unsigned digit = ch - '0';
    if (digit <= 9)
        addDigit(EscParamIndex, digit);
    else if (ch == ';')
        EscParamIndex += EscParamIndex < 3; // past the third parameter the index only has to stay there
    else if (ch != '[')
        finishSequence(ch);
}

int StreamInterpreter::collectSequence(const unsigned char* bytes, int i, int n) {
    // escapeByte over a run of bytes, with the parameter being collected kept in a register: most
    // bytes of a sequence are digits and separators. Past the third parameter digits still
    // accumulate here but are never stored.
    int32_t index = EscParamIndex;
    const auto kept = [](int32_t at) { return static_cast<uint32_t>(at) < 3; };
    int64_t value = kept(index) ? EscParams[index] : 0;
    while (i < n) {
        const unsigned char ch = bytes[i++];
        const unsigned digit = ch - '0';
        if (digit <= 9) {
            value = std::min(value * 10 + digit, ParamLimit);
        } else if (ch == ';') {
            if (kept(index))
                EscParams[index++] = value;
            value = kept(index) ? EscParams[index] : 0;
        } else if (ch != '[') {
            if (kept(index))
                EscParams[index] = value;
            EscParamIndex = index;
            finishSequence(ch);
            return i;
        }
    }
    if (kept(index))
        EscParams[index] = value;
    EscParamIndex = index;
    return i;
}

void StreamInterpreter::finishSequence(unsigned char final) {
    switch (final) {
    case 'H':
        cursorPosition();
        break;
    case 'A':
        cursorUp(EscParams[0]);
        break;
    case 'B':
        cursorDown(EscParams[0]);
        break;
    case 'C':
        cursorRight(EscParams[0]);
        break;
    case 'D':
        cursorLeft(EscParams[0]);
        break;
    case 'J':
        eraseInDisplay(EscParams[0]);
        break;
    case 'K':
        eraseInLine(EscParams[0]);
        break;
    case 'm':
        graphicRendition();
        break;
    default:
        break; // any other byte ends the sequence and is dropped
    }
    InEscape = false;
}

inline void StreamInterpreter::startSequence() {
    InEscape = true;
    EscParamIndex = 0;
    EscParams[0] = EscParams[1] = EscParams[2] = 0;
}

void StreamInterpreter::interpret(const char* data, int n, int passSize) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    int i = 0;
    if (!StreamStarted) {
        // Everything up to the first CAN is ignored; the CAN opens the gate and shows nothing.
        const void* can = n > 0 ? std::memchr(bytes, CAN, static_cast<size_t>(n)) : nullptr;
        if (!can)
            return;
        StreamStarted = true;
        i = static_cast<int>(static_cast<const unsigned char*>(can) - bytes) + 1;
    }
    if (passSize < 3) {
        // A receive of one or two bytes drops ACK and bytes above 80 hex: stray bytes that come
        // alone are not screen data.
        for (; i < n; ++i) {
            const unsigned char ch = bytes[i];
            if (ch != ACK && ch <= 0x80)
                interpretByte(ch);
        }
        return;
    }
    while (i < n) {
        if (InEscape) {
            i = collectSequence(bytes, i, n);
            continue;
        }
        const unsigned char ch = bytes[i];
        if (ch == ESC) {
            startSequence();
            i = collectSequence(bytes, i + 1, n);
            continue;
        }
        if (ch == BEL) {
            bell();
            ++i;
            continue;
        }
        // Everything up to the next ESC or BEL is printable and goes to the screen in one run.
        const int end = findEscOrBel(bytes, i + 1, n);
        printRun(bytes + i, end - i);
        i = end;
    }
}

void StreamInterpreter::interpretByte(unsigned char ch) {
    if (InEscape)
        escapeByte(ch);
    else if (ch == ESC)
        startSequence();
    else if (ch == BEL)
        bell();
    else
        printRun(&ch, 1);
}

void StreamInterpreter::bell() {
    ++BellCount;
    bellInPass_ = true;
}

void StreamInterpreter::cursorPosition() {
    // A parameter of 0 (or none) counts as 1; positions beyond the screen are clamped to its edge.
    const int64_t row = EscParams[0] == 0 ? 1 : EscParams[0];
    const int64_t col = EscParams[1] == 0 ? 1 : EscParams[1];
    screen_.CursorRow = static_cast<int32_t>(row > Rows ? Rows - 1 : row - 1);
    screen_.CursorCol = static_cast<int32_t>(col > Cols ? Cols - 1 : col - 1);
}

void StreamInterpreter::cursorUp(int64_t n) {
    screen_.CursorRow = wrap(screen_.CursorRow - n, Rows);
}
void StreamInterpreter::cursorDown(int64_t n) {
    screen_.CursorRow = wrap(screen_.CursorRow + n, Rows);
}
void StreamInterpreter::cursorRight(int64_t n) {
    screen_.CursorCol = wrap(screen_.CursorCol + n, Cols);
}
void StreamInterpreter::cursorLeft(int64_t n) {
    screen_.CursorCol = wrap(screen_.CursorCol - n, Cols);
}

void StreamInterpreter::eraseInDisplay(int64_t p) {
    const int row = screen_.CursorRow;
    const int col = screen_.CursorCol;
    if (p == 0)
        screen_.ClearScreen(col, row, Cols - 1, Rows - 1);
    else if (p == 1)
        screen_.ClearScreen(0, 0, col, row);
    else if (p == 2)
        screen_.ClearScreen(0, 0, Cols - 1, Rows - 1);
}

void StreamInterpreter::eraseInLine(int64_t p) {
    const int row = screen_.CursorRow;
    const int col = screen_.CursorCol;
    if (p == 0)
        screen_.ClearScreen(col, row, Cols - 1, row);
    else if (p == 1)
        screen_.ClearScreen(0, row, col, row);
    else if (p == 2)
        screen_.ClearScreen(0, row, Cols - 1, row);
}

void StreamInterpreter::graphicRendition() {
    for (int i = 0; i < 3; ++i) {
        const int64_t v = EscParams[i];
        if (v == 0) {
            if (i > 0)
                return; // a 0 after the first parameter finishes the sequence
            screen_.CurrentAttr = 0;
            continue;
        }
        // The code only grows by these contributions; it saturates instead of overflowing when a
        // host repeats them without end.
        int32_t add = 0;
        if (v == 1)
            add = 1;
        else if (v == 4)
            add = 4;
        else if (v == 5)
            add = 15;
        else if (v == 7)
            add = 7;
        if (add && screen_.CurrentAttr <= INT32_MAX - add)
            screen_.CurrentAttr += add;
    }
}

void StreamInterpreter::printRun(const unsigned char* bytes, int count) {
    ScreenBuffer& s = screen_;
    while (count > 0) {
        if (!ScreenBuffer::inRange(s.CursorCol, s.CursorRow)) {
            printable(*bytes++);
            --count;
            continue;
        }
        // The part of the run that fits on the cursor's row; the cursor then advances past it,
        // to column 0 of the next row (or of row 0) when it reaches the end of the row.
        const int k = std::min(count, Cols - s.CursorCol);
        s.putRun(s.CursorCol, s.CursorRow, bytes, k, s.CurrentAttr);
        bytes += k;
        count -= k;
        s.CursorCol += k;
        if (s.CursorCol >= Cols) {
            s.CursorCol = 0;
            if (++s.CursorRow > Rows - 1)
                s.CursorRow = 0;
        }
    }
}

void StreamInterpreter::printable(unsigned char ch) {
    ScreenBuffer& s = screen_;
    const char c = static_cast<char>(ch);
    if (!s.holds(s.CursorCol, s.CursorRow, c, s.CurrentAttr))
        s.put(s.CursorCol, s.CursorRow, c, s.CurrentAttr);
    if (s.CursorCol >= Cols - 1) {
        s.CursorCol = 0;
        if (++s.CursorRow > Rows - 1)
            s.CursorRow = 0;
    } else {
        ++s.CursorCol;
    }
}
