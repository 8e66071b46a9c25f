#pragma once

#include "common/clock.h"
#include "terminal/screen_buffer.h"

#include <cstdint>
#include <functional>

// Turns the host's byte stream into changes of the ScreenBuffer: the start gate, the short-pass
// filter, the bell, the escape subset (H, A, B, C, D, J, K, m) and printable bytes. It knows no
// telnet commands and never answers the host.
class StreamInterpreter {
public:
    explicit StreamInterpreter(ScreenBuffer& screen) : screen_(screen) {}

    // The platform's beep. Every BEL outside an escape sequence counts in BellCount, but the beep
    // sounds at most once per receive pass and at most once per BeepIntervalMs of the clock: a
    // beep takes the platform a few microseconds, so a host that sends nothing but BEL bytes would
    // otherwise keep the window busy beeping long after the bytes have come.
    void setBellHandler(std::function<void()> bell) { bell_ = std::move(bell); }
    void setClock(const Clock& clock) { clock_ = &clock; }
    static constexpr int64_t BeepIntervalMs = 100;

    // One receive pass: hides the cursor cell if it is drawn at the host cursor, interprets the n
    // bytes (n < 1: nothing, the receive returned 0 or failed), then draws the cursor at the host
    // cursor again and sounds the pass's beep, if it has one. LastChunkSize becomes n.
    void receivePass(const char* data, int n);

    // Interprets bytes of a pass whose size is passSize (the short-pass filter looks at it). Bells
    // are counted; the beep is left to receivePass.
    void interpret(const char* data, int n, int passSize);

    // Values at which a parameter stops growing: larger values are kept at this, which still
    // wraps the cursor onto the screen.
    static constexpr int64_t ParamLimit = 1'000'000'000;

    bool StreamStarted = false;
    bool InEscape = false;
    int64_t EscParams[3] = {0, 0, 0};
    int32_t EscParamIndex = 0;
    // 64 bits: a host that sends bells for ever cannot make it overflow.
    int64_t BellCount = 0;
    int32_t LastChunkSize = 0;

private:
    void interpretByte(unsigned char ch);
    void startSequence();
    void bell();
    void soundBeep();
    void addDigit(int32_t index, unsigned digit);
    void escapeByte(unsigned char ch);
    int collectSequence(const unsigned char* bytes, int i, int n);
    void finishSequence(unsigned char final);
    void printRun(const unsigned char* bytes, int count);
    void printable(unsigned char ch);
    void cursorPosition();
    void cursorUp(int64_t n);
    void cursorDown(int64_t n);
    void cursorRight(int64_t n);
    void cursorLeft(int64_t n);
    void eraseInDisplay(int64_t p);
    void eraseInLine(int64_t p);
    void graphicRendition();

    ScreenBuffer& screen_;
    std::function<void()> bell_;
    const Clock* clock_ = &SteadyClock::instance();
    bool bellInPass_ = false;
    bool beeped_ = false;
    int64_t lastBeepMs_ = 0;
};
