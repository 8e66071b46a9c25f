#pragma once

#include "tn5250/display_5250.h"

#include <QByteArray>

#include <cstdint>

// The operator's keys on a 5250 display: typed characters go into the input field at the cursor
// under that field's rules, the editing and cursor keys act on the display locally, and the AID
// keys answer the read the host is waiting for. Nothing here sends: each key tells the caller what
// to send (a whole record, unframed) or why the key was not taken.
namespace tn5250 {

enum class OperatorKey : uint8_t {
    Enter,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    F13,
    F14,
    F15,
    F16,
    F17,
    F18,
    F19,
    F20,
    F21,
    F22,
    F23,
    F24,
    Clear,
    Help,
    Print,
    RollUp,   // Page down
    RollDown, // Page up
    RecordBackspace,
    Pa1,
    Pa2,
    Pa3,
    Tab,
    Backtab, // Field backspace
    Up,
    Down,
    Left,
    Right,
    Home,
    NewLine,
    FieldExit,
    FieldPlus,
    FieldMinus,
    Dup,
    Insert,
    Delete,
    Backspace,
    EraseEof,
    EraseInput,
    ErrorReset,
    SystemRequest,
    Attention,
    TestRequest,
    EndOfField,
};

// F1 to F24 by number (1-24).
constexpr OperatorKey functionKey(int n) {
    return static_cast<OperatorKey>(static_cast<int>(OperatorKey::F1) + (n - 1));
}

// The codes of the operator errors this keyboard raises, as IBM display stations number them;
// they are shown on the error line and sent with Help in the error state.
namespace operator_error {
inline constexpr uint16_t NoInputInField = 4;
inline constexpr uint16_t ProtectedArea = 5;
inline constexpr uint16_t AlphabeticOnly = 8;
inline constexpr uint16_t NumericOnly = 9;
inline constexpr uint16_t DigitsOnly = 10;
inline constexpr uint16_t SignPosition = 11;
inline constexpr uint16_t NoRoomToInsert = 12;
inline constexpr uint16_t MandatoryFill = 14;
inline constexpr uint16_t FieldMinusNotAllowed = 16;
inline constexpr uint16_t FieldExitRequired = 18;
inline constexpr uint16_t DupNotAllowed = 19;
inline constexpr uint16_t MandatoryEnter = 21;
inline constexpr uint16_t LastPositionNotDigit = 26;
} // namespace operator_error

class OperatorKeyboard {
public:
    explicit OperatorKeyboard(Display5250& display) : display_(display) {}

    struct Outcome {
        QByteArray record;    // a whole record for the host (unframed); empty: nothing to send
        bool refused = false; // the key was not taken: keyboard locked, protected position, a
                              // character the field does not allow...
        QByteArray status;    // a short reason for the status line when refused, e.g. "Input inhibited"
    };

    // One typed character, already in EBCDIC.
    Outcome type(uint8_t ebcdic);
    Outcome press(OperatorKey key);
    // A click or a macro's GOTO: local, nothing sent. An address off the screen is ignored.
    void moveCursorTo(int address);

private:
    // The data positions of a field the operator types into: a signed-numeric field keeps its last
    // position for the sign.
    static int dataEnd(const Field& f) { return f.signedNumeric() && f.length > 1 ? f.end() - 1 : f.end(); }

    Outcome operatorError(uint16_t code);
    Outcome aid(uint8_t aidCode);
    Outcome help();
    Outcome fieldExit(OperatorKey key);
    Outcome dup();
    Outcome eraseEof();
    Outcome deleteCharacter();
    void eraseInput();
    Field* inputFieldAtCursor();
    // The first position of the input field after `address` on the screen (wrapping), or -1.
    int nextFieldStart(int address) const;
    int previousFieldStart(int address) const;
    int firstFieldStart() const;
    void advanceFrom(const Field& f);
    void setCursor(int address);

    Display5250& display_;
    // Where the cursor was left after filling the last position of a field that needs Field exit:
    // typing there again is the operator error that asks for Field exit. -1: none.
    int parkedAtFieldEnd_ = -1;
};

} // namespace tn5250
