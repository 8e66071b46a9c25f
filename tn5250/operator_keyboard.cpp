#include "tn5250/operator_keyboard.h"

#include "tn5250/gds_record.h"
#include "tn5250/inbound_record.h"

#include <algorithm>
#include <vector>

namespace tn5250 {

namespace {

const QByteArray kInputInhibited = QByteArrayLiteral("Input inhibited");
const QByteArray kPressErrorReset = QByteArrayLiteral("Press Error reset");
const QByteArray kNotACharacter = QByteArrayLiteral("Not a character");

// The text shown with each operator error code. 0005 is IBM's own wording (message KBD0005); the
// others say the same thing as IBM's error list in words of our own.
const char* operatorErrorText(uint16_t code) {
    switch (code) {
    case operator_error::NoInputInField:
        return "No input allowed in this field.";
    case operator_error::ProtectedArea:
        return "Cursor in protected area of display.";
    case operator_error::AlphabeticOnly:
        return "Only letters, comma, period, hyphen and blank allowed.";
    case operator_error::NumericOnly:
        return "Only digits, plus, minus, period, comma and blank allowed.";
    case operator_error::DigitsOnly:
        return "Only digits 0 through 9 allowed.";
    case operator_error::SignPosition:
        return "The last position is for the sign: use Field+ or Field-.";
    case operator_error::NoRoomToInsert:
        return "No room to insert data.";
    case operator_error::MandatoryFill:
        return "Mandatory fill field: fill it completely or leave it empty.";
    case operator_error::FieldMinusNotAllowed:
        return "Field- not allowed in this field.";
    case operator_error::FieldExitRequired:
        return "Use Field exit to leave this field.";
    case operator_error::DupNotAllowed:
        return "Dup not allowed in this field.";
    case operator_error::MandatoryEnter:
        return "Mandatory enter field: type data before Enter.";
    case operator_error::LastPositionNotDigit:
        return "Last position must be 0 through 9 for Field-.";
    default:
        return "Keyboard error.";
    }
}

// The error messages use only characters of the invariant set, which every single-byte EBCDIC code
// page places alike, so the error line needs no code page of its own.
uint8_t invariantEbcdic(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(0xF0 + (c - '0'));
    if (c >= 'A' && c <= 'I')
        return static_cast<uint8_t>(0xC1 + (c - 'A'));
    if (c >= 'J' && c <= 'R')
        return static_cast<uint8_t>(0xD1 + (c - 'J'));
    if (c >= 'S' && c <= 'Z')
        return static_cast<uint8_t>(0xE2 + (c - 'S'));
    if (c >= 'a' && c <= 'i')
        return static_cast<uint8_t>(0x81 + (c - 'a'));
    if (c >= 'j' && c <= 'r')
        return static_cast<uint8_t>(0x91 + (c - 'j'));
    if (c >= 's' && c <= 'z')
        return static_cast<uint8_t>(0xA2 + (c - 's'));
    switch (c) {
    case '.':
        return 0x4B;
    case ',':
        return 0x6B;
    case '-':
        return 0x60;
    case '+':
        return 0x4E;
    case ':':
        return 0x7A;
    default:
        return ebcdic::Space;
    }
}

// The Latin letters in EBCDIC: A-I C1-C9, J-R D1-D9, S-Z E2-E9, and the same 40 lower.
bool isUpperLetter(uint8_t b) {
    return (b >= 0xC1 && b <= 0xC9) || (b >= 0xD1 && b <= 0xD9) || (b >= 0xE2 && b <= 0xE9);
}
bool isLowerLetter(uint8_t b) {
    return (b >= 0x81 && b <= 0x89) || (b >= 0x91 && b <= 0x99) || (b >= 0xA2 && b <= 0xA9);
}

constexpr uint8_t Plus = 0x4E, Period = 0x4B, Comma = 0x6B;

// Whether a field of `shift` takes the character, and the error code when it does not. The sets
// are those of the DDS keyboard shifts: X letters, comma, period, hyphen and blank; Y digits,
// plus, minus, period, comma and blank; S and D digits only; I nothing from the keyboard.
uint16_t refusalFor(FieldShift shift, uint8_t b) {
    switch (shift) {
    case FieldShift::AlphabeticOnly:
        return isUpperLetter(b) || isLowerLetter(b) || b == Comma || b == Period || b == ebcdic::Minus ||
                       b == ebcdic::Space
                   ? 0
                   : operator_error::AlphabeticOnly;
    case FieldShift::NumericOnly:
        return ebcdic::isDigit(b) || b == Plus || b == ebcdic::Minus || b == Period || b == Comma ||
                       b == ebcdic::Space
                   ? 0
                   : operator_error::NumericOnly;
    case FieldShift::DigitsOnly:
    case FieldShift::SignedNumeric:
        return ebcdic::isDigit(b) ? 0 : operator_error::DigitsOnly;
    case FieldShift::IoOnly:
        return operator_error::NoInputInField;
    case FieldShift::Alphanumeric:
    case FieldShift::NumericShift:
    case FieldShift::Katakana:
        break;
    }
    return 0;
}

bool isAidKey(OperatorKey key) {
    switch (key) {
    case OperatorKey::Enter:
    case OperatorKey::Clear:
    case OperatorKey::Help:
    case OperatorKey::Print:
    case OperatorKey::RollUp:
    case OperatorKey::RollDown:
    case OperatorKey::RecordBackspace:
    case OperatorKey::Pa1:
    case OperatorKey::Pa2:
    case OperatorKey::Pa3:
        return true;
    default:
        return key >= OperatorKey::F1 && key <= OperatorKey::F24;
    }
}

uint8_t aidCodeOf(OperatorKey key) {
    switch (key) {
    case OperatorKey::Enter:
        return aid::Enter;
    case OperatorKey::Clear:
        return aid::Clear;
    case OperatorKey::Help:
        return aid::Help;
    case OperatorKey::Print:
        return aid::Print;
    case OperatorKey::RollUp:
        return aid::RollUp;
    case OperatorKey::RollDown:
        return aid::RollDown;
    case OperatorKey::RecordBackspace:
        return aid::RecordBackspace;
    case OperatorKey::Pa1:
        return aid::Pa1;
    case OperatorKey::Pa2:
        return aid::Pa2;
    case OperatorKey::Pa3:
        return aid::Pa3;
    default:
        return aid::functionKey(static_cast<int>(key) - static_cast<int>(OperatorKey::F1) + 1);
    }
}

OperatorKeyboard::Outcome refusal(const QByteArray& status) {
    OperatorKeyboard::Outcome out;
    out.refused = true;
    out.status = status;
    return out;
}

} // namespace

void OperatorKeyboard::setCursor(int address) {
    if (!display_.valid(address))
        return;
    if (display_.cursor != address) {
        display_.markChanged(display_.cursor);
        display_.markChanged(address);
    }
    display_.cursor = address;
    parkedAtFieldEnd_ = -1;
}

void OperatorKeyboard::moveCursorTo(int address) {
    setCursor(address);
}

Field* OperatorKeyboard::inputFieldAtCursor() {
    const int i = display_.inputFieldAt(display_.cursor);
    return i >= 0 ? &display_.fields[static_cast<std::size_t>(i)] : nullptr;
}

int OperatorKeyboard::firstFieldStart() const {
    int best = -1;
    for (const Field& f : display_.fields)
        if (!f.bypass() && f.length > 0 && display_.valid(f.start) && (best < 0 || f.start < best))
            best = f.start;
    return best;
}

int OperatorKeyboard::nextFieldStart(int address) const {
    int after = -1;
    for (const Field& f : display_.fields)
        if (!f.bypass() && f.length > 0 && display_.valid(f.start) && f.start > address &&
            (after < 0 || f.start < after))
            after = f.start;
    return after >= 0 ? after : firstFieldStart();
}

int OperatorKeyboard::previousFieldStart(int address) const {
    int before = -1, last = -1;
    for (const Field& f : display_.fields) {
        if (f.bypass() || f.length <= 0 || !display_.valid(f.start))
            continue;
        if (f.start < address && f.start > before)
            before = f.start;
        last = std::max(last, f.start);
    }
    return before >= 0 ? before : last;
}

// Leaving a field forward (its last position typed, Field exit, Dup): the next input field, or
// the same one again when it is the only one.
void OperatorKeyboard::advanceFrom(const Field& f) {
    const int next = nextFieldStart(f.start);
    setCursor(next >= 0 ? next : f.start);
}

OperatorKeyboard::Outcome OperatorKeyboard::operatorError(uint16_t code) {
    const QByteArray text = QByteArray::number(code).rightJustified(4, '0') + ' ' + operatorErrorText(code);
    QByteArray message;
    message.reserve(text.size());
    for (const char c : text)
        message.append(static_cast<char>(invariantEbcdic(c)));
    display_.enterErrorState(message, code);
    return refusal(text);
}

// The field rules read the field format word through Field's helpers. Only its top two bits and
// the place of the adjust code are confirmed; the positions of bypass, Dup, MDT, the shift code,
// auto enter, Field exit required, monocase and mandatory enter, and the adjust values 5, 6 and 7,
// are unconfirmed working guesses until a real host's trace settles them.
OperatorKeyboard::Outcome OperatorKeyboard::type(uint8_t ch) {
    if (display_.lock == KeyboardLock::Host)
        return refusal(kInputInhibited);
    if (display_.lock == KeyboardLock::Error)
        return refusal(kPressErrorReset);
    // EBCDIC 00-3F are controls and FF is no character: nothing a field can hold as typed.
    if (ch < ebcdic::Space || ch == 0xFF)
        return refusal(kNotACharacter);
    Field* f = inputFieldAtCursor();
    if (!f)
        return operatorError(operator_error::ProtectedArea);
    const int cursor = display_.cursor;
    const int end = dataEnd(*f);
    if (cursor >= end)
        return operatorError(operator_error::SignPosition);
    if (cursor == parkedAtFieldEnd_)
        return operatorError(operator_error::FieldExitRequired);
    if (f->monocase() && isLowerLetter(ch))
        ch = static_cast<uint8_t>(ch + 0x40);
    if (const uint16_t code = refusalFor(f->shift(), ch))
        return operatorError(code);
    if (display_.insertMode) {
        // The characters from the cursor on move right by one; the last one must be free, or the
        // insert would push a character out of the field.
        if (display_.at(end - 1) != ebcdic::Null)
            return operatorError(operator_error::NoRoomToInsert);
        for (int a = end - 1; a > cursor; --a)
            display_.set(a, display_.at(a - 1));
    }
    display_.set(cursor, ch);
    display_.setModified(*f);
    if (cursor + 1 < end) {
        setCursor(cursor + 1);
        return {};
    }
    // The last position is filled.
    if (f->autoEnter())
        return aid(aid::Enter);
    if (f->signedNumeric() && end < f->end()) {
        // A signed-numeric field is left with Field+, Field- or Field exit (or a cursor key): the
        // cursor waits on the sign position.
        setCursor(end);
        return {};
    }
    if (f->fieldExitRequired()) {
        // The cursor stays on the last position until the operator presses Field exit (or moves).
        setCursor(cursor);
        parkedAtFieldEnd_ = cursor;
        return {};
    }
    advanceFrom(*f);
    return {};
}

OperatorKeyboard::Outcome OperatorKeyboard::press(OperatorKey key) {
    // The keys the display takes whatever the keyboard state: they reach the host outside any read.
    // System request, Attention and Test request leave the lock and the pending read as they are:
    // the host answers them with its own records (Cancel invite, Save screen...; for Attention
    // that flow is unconfirmed), and a host that ignores them (an attention program of *NONE)
    // must not leave the keyboard locked for good.
    switch (key) {
    case OperatorKey::SystemRequest:
        return {systemRequestRecord(), false, {}};
    case OperatorKey::Attention:
        return {attentionRecord(), false, {}};
    case OperatorKey::TestRequest:
        return {gds::makeRecord(gds::opcode::NoOperation, gds::flag::TestRequest), false, {}};
    case OperatorKey::ErrorReset:
        // Reset also ends insert mode; it unlocks only an operator error or the host's error
        // message, never the host's own lock (input inhibited until the host answers). Nothing is
        // sent: no AID and no header flag exists for it (inferred, unconfirmed in so many words).
        display_.insertMode = false;
        if (display_.inErrorState())
            display_.leaveErrorState();
        else if (display_.lock == KeyboardLock::Error)
            display_.lock = KeyboardLock::None;
        return {};
    default:
        break;
    }
    if (display_.lock == KeyboardLock::Host)
        return refusal(kInputInhibited);
    if (display_.lock == KeyboardLock::Error)
        return key == OperatorKey::Help ? help() : refusal(kPressErrorReset);
    if (isAidKey(key))
        return key == OperatorKey::Help ? help() : aid(aidCodeOf(key));

    const int positions = display_.positions();
    const int cursor = display_.cursor;
    switch (key) {
    case OperatorKey::FieldExit:
    case OperatorKey::FieldPlus:
    case OperatorKey::FieldMinus:
        return fieldExit(key);
    case OperatorKey::Dup:
        return dup();
    case OperatorKey::EraseEof:
        return eraseEof();
    case OperatorKey::Delete:
        return deleteCharacter();
    case OperatorKey::EraseInput:
        eraseInput();
        return {};
    case OperatorKey::Insert:
        display_.insertMode = !display_.insertMode;
        return {};
    case OperatorKey::Tab:
        if (const int next = nextFieldStart(cursor); next >= 0)
            setCursor(next);
        return {};
    case OperatorKey::Backtab: {
        // Field backspace: to the start of the field the cursor is in, or from there to the
        // previous input field's.
        const Field* f = inputFieldAtCursor();
        if (f && cursor != f->start)
            setCursor(f->start);
        else if (const int prev = previousFieldStart(cursor); prev >= 0)
            setCursor(prev);
        return {};
    }
    case OperatorKey::Home: {
        const int first = firstFieldStart();
        setCursor(display_.homeSet && display_.valid(display_.homeAddress) ? display_.homeAddress
                  : first >= 0                                             ? first
                                                                           : 0);
        return {};
    }
    case OperatorKey::NewLine: {
        const int row = display_.rowOf(cursor);
        int target = -1;
        for (const Field& f : display_.fields)
            if (!f.bypass() && f.length > 0 && display_.valid(f.start) && display_.rowOf(f.start) > row &&
                (target < 0 || f.start < target))
                target = f.start;
        if (target < 0)
            target = firstFieldStart();
        // With no input field at all, the first position of the next row.
        setCursor(target >= 0 ? target : ((row + 1) % display_.rows()) * display_.cols());
        return {};
    }
    case OperatorKey::Left:
        setCursor((cursor - 1 + positions) % positions);
        return {};
    case OperatorKey::Right:
        setCursor((cursor + 1) % positions);
        return {};
    case OperatorKey::Up:
        setCursor((cursor - display_.cols() + positions) % positions);
        return {};
    case OperatorKey::Down:
        setCursor((cursor + display_.cols()) % positions);
        return {};
    case OperatorKey::Backspace: {
        // The 5250 Backspace moves the cursor left without erasing; at a field's first position
        // it goes to the last position of the previous input field.
        const Field* f = inputFieldAtCursor();
        if (!f || cursor > f->start) {
            setCursor((cursor - 1 + positions) % positions);
            return {};
        }
        const int prev = previousFieldStart(cursor);
        const int i = display_.inputFieldAt(prev);
        if (i >= 0)
            setCursor(dataEnd(display_.fields[static_cast<std::size_t>(i)]) - 1);
        return {};
    }
    case OperatorKey::EndOfField: {
        // After the last character of the field (not past its last position); the field's start
        // when it holds nothing.
        const Field* f = inputFieldAtCursor();
        if (!f)
            return {};
        const int end = dataEnd(*f);
        int last = end - 1;
        while (last >= f->start && (display_.at(last) == ebcdic::Null || display_.at(last) == ebcdic::Space))
            --last;
        setCursor(std::min(last + 1, end - 1));
        return {};
    }
    default:
        return {};
    }
}

OperatorKeyboard::Outcome OperatorKeyboard::aid(uint8_t aidCode) {
    if (display_.pendingRead == PendingRead::None)
        return refusal(kInputInhibited);
    if (aidCode == aid::Enter) {
        for (const Field& f : display_.fields) {
            if (!f.bypass() && f.mandatoryEnter() && !f.modified()) {
                setCursor(f.start);
                return operatorError(operator_error::MandatoryEnter);
            }
        }
    }
    Outcome out;
    out.record = readAnswerRecord(display_, aidCode, display_.pendingRead);
    display_.pendingRead = PendingRead::None;
    // Input inhibited until the host answers with a write that unlocks the keyboard. No document
    // at hand says so in so many words (unconfirmed), but every host flow relies on it: IBM i
    // unlocks the keyboard on its next output unless told not to.
    display_.lock = KeyboardLock::Host;
    display_.awaitingHost = true;
    parkedAtFieldEnd_ = -1;
    return out;
}

OperatorKeyboard::Outcome OperatorKeyboard::help() {
    if (!display_.inErrorState())
        return aid(aid::Help);
    // Help in the error state asks the host for the error's help text: the header's Help flag and
    // the code, answering no read. The error line goes back as it was, and the keyboard waits
    // for the host.
    Outcome out;
    out.record = helpInErrorRecord(display_.errorCode);
    display_.leaveErrorState();
    display_.lock = KeyboardLock::Host;
    display_.awaitingHost = true;
    return out;
}

OperatorKeyboard::Outcome OperatorKeyboard::fieldExit(OperatorKey key) {
    Field* f = inputFieldAtCursor();
    if (!f)
        return operatorError(operator_error::ProtectedArea);
    const bool minus = key == OperatorKey::FieldMinus;
    const FieldShift shift = f->shift();
    if (minus && shift != FieldShift::SignedNumeric && shift != FieldShift::NumericOnly)
        return operatorError(operator_error::FieldMinusNotAllowed);
    const int end = dataEnd(*f);
    // Parked after the last position of a field that needs Field exit, nothing is under the
    // cursor to erase.
    const int from = display_.cursor == parkedAtFieldEnd_ ? end : std::min(display_.cursor, end);
    if (f->adjust() == FieldAdjust::MandatoryFill && from > f->start && from < end)
        return operatorError(operator_error::MandatoryFill);

    // What the field will hold, worked out before anything changes so a refusal leaves it as it was.
    std::vector<uint8_t> data;
    for (int a = f->start; a < end; ++a)
        data.push_back(a < from ? display_.at(a) : ebcdic::Null);
    // A signed-numeric field is always shown right-adjusted (blank fill unless zero fill was asked).
    const FieldAdjust adjust = f->adjust();
    const bool adjustRight =
        adjust == FieldAdjust::RightZeroFill || adjust == FieldAdjust::RightBlankFill || f->signedNumeric();
    if (adjustRight) {
        const uint8_t fill = adjust == FieldAdjust::RightZeroFill ? ebcdic::Zero : ebcdic::Space;
        const auto lastUsed =
            std::find_if(data.rbegin(), data.rend(), [](uint8_t b) { return b != ebcdic::Null; });
        const auto used = static_cast<std::size_t>(data.rend() - lastUsed);
        std::vector<uint8_t> adjusted(data.size() - used, fill);
        for (std::size_t i = 0; i < used; ++i)
            adjusted.push_back(data[i] == ebcdic::Null ? fill : data[i]);
        data = adjusted;
    }
    if (minus && shift == FieldShift::NumericOnly) {
        // A numeric-only field has no sign position: Field- turns the zone of its last digit to D.
        const auto last =
            std::find_if(data.rbegin(), data.rend(), [](uint8_t b) { return b != ebcdic::Null; });
        if (last == data.rend() || !ebcdic::isDigit(*last))
            return operatorError(operator_error::LastPositionNotDigit);
        *last = static_cast<uint8_t>(0xD0 | (*last & 0x0F));
    }
    for (int a = f->start; a < end; ++a)
        display_.set(a, data[static_cast<std::size_t>(a - f->start)]);
    if (f->signedNumeric() && end < f->end())
        display_.set(end, minus ? ebcdic::Minus : ebcdic::Null);
    display_.setModified(*f);
    advanceFrom(*f);
    return {};
}

OperatorKeyboard::Outcome OperatorKeyboard::dup() {
    Field* f = inputFieldAtCursor();
    if (!f)
        return operatorError(operator_error::ProtectedArea);
    if (!f->dupEnabled())
        return operatorError(operator_error::DupNotAllowed);
    for (int a = display_.cursor; a < dataEnd(*f); ++a)
        display_.set(a, ebcdic::Dup);
    display_.setModified(*f);
    advanceFrom(*f);
    return {};
}

OperatorKeyboard::Outcome OperatorKeyboard::eraseEof() {
    Field* f = inputFieldAtCursor();
    if (!f)
        return operatorError(operator_error::ProtectedArea);
    for (int a = display_.cursor; a < f->end(); ++a)
        display_.set(a, ebcdic::Null);
    display_.setModified(*f);
    return {};
}

OperatorKeyboard::Outcome OperatorKeyboard::deleteCharacter() {
    Field* f = inputFieldAtCursor();
    if (!f)
        return operatorError(operator_error::ProtectedArea);
    const int end = dataEnd(*f);
    if (display_.cursor >= end) {
        // The sign position of a signed-numeric field: the sign goes.
        display_.set(display_.cursor, ebcdic::Null);
    } else {
        for (int a = display_.cursor; a + 1 < end; ++a)
            display_.set(a, display_.at(a + 1));
        display_.set(end - 1, ebcdic::Null);
    }
    display_.setModified(*f);
    return {};
}

void OperatorKeyboard::eraseInput() {
    // As IBM's Erase Input: the input fields the operator changed (MDT on) become nulls; their MDT
    // stays on, so the next read tells the host they are empty now.
    for (const Field& f : display_.fields)
        if (!f.bypass() && f.modified())
            for (int a = f.start; a < f.end(); ++a)
                display_.set(a, ebcdic::Null);
    if (const int first = firstFieldStart(); first >= 0)
        setCursor(first);
}

} // namespace tn5250
