#pragma once

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

// The 5250 display as the host sees it: the regeneration buffer (one byte per position, EBCDIC
// characters and attribute bytes), the format table of fields, the cursor and the insert cursor
// (home) address, the keyboard state, the error line and the read the host is waiting for.
//
// It knows no socket and no widget: the data-stream interpreter writes it, the operator's keys
// edit it, and the screen projection shows it. Positions are linear addresses, row * cols + col,
// 0-based; the wire's row and column are 1-based. Every accessor checks its address, since all of
// them come from the host or the mouse.
namespace tn5250 {

// The field format word: the first word of a Start of field order. Only the top two bits (01)
// and the adjust code in the low three bits have a confirmed position; the others follow the
// order of the field properties in the documents at hand and are marked where they are used.
namespace ffw {
inline constexpr uint16_t Marker = 0x4000;            // bits 0-1 are always 01
inline constexpr uint16_t Bypass = 0x2000;            // protected: the operator cannot type here
inline constexpr uint16_t DupEnable = 0x1000;         // the Dup key may fill the field
inline constexpr uint16_t Modified = 0x0800;          // the field's MDT bit
inline constexpr uint16_t ShiftMask = 0x0700;         // FieldShift << 8
inline constexpr uint16_t AutoEnter = 0x0080;         // filling the field presses Enter
inline constexpr uint16_t FieldExitRequired = 0x0040; // leaving the field needs Field exit
inline constexpr uint16_t Monocase = 0x0020;          // a-z are typed as A-Z
inline constexpr uint16_t MandatoryEnter = 0x0008;    // no AID until something was typed here
inline constexpr uint16_t AdjustMask = 0x0007;        // FieldAdjust
} // namespace ffw

enum class FieldShift : uint8_t {
    Alphanumeric = 0,
    AlphabeticOnly = 1,
    NumericShift = 2,
    NumericOnly = 3,
    Katakana = 4,
    DigitsOnly = 5,
    IoOnly = 6,
    SignedNumeric = 7,
};

enum class FieldAdjust : uint8_t {
    None = 0,
    RightZeroFill = 5,
    RightBlankFill = 6,
    MandatoryFill = 7,
};

// EBCDIC bytes with a meaning of their own in the buffer.
namespace ebcdic {
inline constexpr uint8_t Null = 0x00;
inline constexpr uint8_t Dup = 0x1C; // a position filled by the Dup key
inline constexpr uint8_t Space = 0x40;
inline constexpr uint8_t Minus = 0x60;
inline constexpr uint8_t Zero = 0xF0;
inline constexpr uint8_t Nine = 0xF9;
inline bool isDigit(uint8_t b) {
    return b >= Zero && b <= Nine;
}
} // namespace ebcdic

// Display attributes: a byte 20-3F takes one position, shows as a blank, and holds for the
// positions after it until the next one.
namespace attr {
inline constexpr uint8_t First = 0x20;
inline constexpr uint8_t Last = 0x3F;
inline constexpr uint8_t Normal = 0x20;   // green
inline constexpr uint8_t FieldEnd = 0x20; // written after a field's last position
inline bool isAttribute(uint8_t b) {
    return b >= First && b <= Last;
}
// The low three bits all set: nothing of the field is shown (password fields).
inline bool isNonDisplay(uint8_t a) {
    return (a & 0x07) == 0x07;
}
inline bool isReverse(uint8_t a) {
    return !isNonDisplay(a) && (a & 0x01);
}
inline bool isUnderline(uint8_t a) {
    return !isNonDisplay(a) && (a & 0x04);
}
} // namespace attr

// One entry of the format table: an input (or output-only) field the host defined with SF.
struct Field {
    int attributeAddress = 0; // the position of its attribute byte
    int start = 0;            // its first data position (attributeAddress + 1)
    int length = 0;           // data positions, never past the end of the screen
    uint16_t formatWord = 0;  // 0 for an output-only field (an SF without FFW)
    uint8_t attribute = attr::Normal;
    // The field control words the host gave, in order (resequencing, transparency, self-check).
    std::vector<uint16_t> controlWords;

    int end() const { return start + length; } // one past the last data position
    bool contains(int address) const { return address >= start && address < end(); }
    bool isInput() const { return formatWord != 0; }
    bool bypass() const { return !isInput() || (formatWord & ffw::Bypass); }
    bool modified() const { return formatWord & ffw::Modified; }
    FieldShift shift() const { return static_cast<FieldShift>((formatWord & ffw::ShiftMask) >> 8); }
    FieldAdjust adjust() const { return static_cast<FieldAdjust>(formatWord & ffw::AdjustMask); }
    bool autoEnter() const { return formatWord & ffw::AutoEnter; }
    bool fieldExitRequired() const { return formatWord & ffw::FieldExitRequired; }
    bool monocase() const { return formatWord & ffw::Monocase; }
    bool mandatoryEnter() const { return formatWord & ffw::MandatoryEnter; }
    bool dupEnabled() const { return formatWord & ffw::DupEnable; }
    bool signedNumeric() const { return shift() == FieldShift::SignedNumeric; }
    bool numeric() const {
        const FieldShift s = shift();
        return s == FieldShift::NumericOnly || s == FieldShift::DigitsOnly || s == FieldShift::SignedNumeric;
    }
};

// The read command the host is waiting for an AID key to answer.
enum class PendingRead : uint8_t {
    None,
    InputFields,       // 04 42: every input field
    ModifiedFields,    // 04 52: the fields whose MDT is on
    ModifiedAlternate, // 04 82: as 52, nulls kept
};

// Why the operator cannot type now.
enum class KeyboardLock : uint8_t {
    None,
    Host,  // input inhibited: Clear unit, a new format table, an AID sent and not yet answered
    Error, // an operator error or Write error code: only Error reset unlocks it
};

class Display5250 {
public:
    static constexpr int DefaultRows = 24, DefaultCols = 80;
    static constexpr int WideRows = 27, WideCols = 132;
    static constexpr int MaxPositions = WideRows * WideCols;

    Display5250() { clearUnit(DefaultRows, DefaultCols); }

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    int positions() const { return rows_ * cols_; }
    bool valid(int address) const { return address >= 0 && address < positions(); }
    // The address of a 1-based row and column from the wire, or -1 when off the screen.
    int addressOf(int row1, int col1) const {
        if (row1 < 1 || row1 > rows_ || col1 < 1 || col1 > cols_)
            return -1;
        return (row1 - 1) * cols_ + (col1 - 1);
    }
    int rowOf(int address) const { return address / cols_; }
    int colOf(int address) const { return address % cols_; }

    // The buffer byte at `address` (Null off the screen).
    uint8_t at(int address) const { return valid(address) ? buffer_[address] : ebcdic::Null; }
    void set(int address, uint8_t b) {
        if (!valid(address))
            return;
        if (buffer_[address] != b) {
            buffer_[address] = b;
            markChanged(address);
        }
    }
    // The attribute in effect at `address`: the nearest attribute byte at or before it on the
    // screen, Normal before the first.
    uint8_t attributeAt(int address) const {
        for (int a = std::min(address, positions() - 1); a >= 0; --a)
            if (attr::isAttribute(buffer_[a]))
                return buffer_[a];
        return attr::Normal;
    }

    // Clear unit: the screen in the given size, all nulls, no fields, the keyboard locked, no
    // error, no pending read, the cursor at row 1 column 1 and the home address there too.
    void clearUnit(int rows = DefaultRows, int cols = DefaultCols) {
        rows_ = rows;
        cols_ = cols;
        buffer_.fill(ebcdic::Null);
        fields.clear();
        cursor = 0;
        homeAddress = 0;
        homeSet = false;
        lock = KeyboardLock::Host;
        awaitingHost = false;
        insertMode = false;
        pendingRead = PendingRead::None;
        masterModified = false;
        leaveErrorStateQuietly();
        errorRow = rows_ - 1;
        sizeChanged = true;
        markAllChanged();
    }
    void clearFormatTable() {
        fields.clear();
        masterModified = false;
    }

    // The index in `fields` of the field whose data positions hold `address`, or -1.
    int fieldAt(int address) const {
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].contains(address))
                return static_cast<int>(i);
        return -1;
    }
    // The input field (not bypass) at `address`, or -1.
    int inputFieldAt(int address) const {
        const int i = fieldAt(address);
        return i >= 0 && !fields[static_cast<std::size_t>(i)].bypass() ? i : -1;
    }
    void setModified(Field& f) {
        f.formatWord |= ffw::Modified;
        masterModified = true;
    }

    // The error line: Write error code and an operator error show their message on `errorRow`,
    // saving what was there; Error reset puts it back.
    bool inErrorState() const { return errorState_; }
    // The message fills the error line from firstCol through lastCol (0-based; -1: the last
    // column), so that an error shown in a window leaves the window's border as it is.
    void enterErrorState(const QByteArray& message, uint16_t code = 0, int firstCol = 0, int lastCol = -1) {
        if (!errorState_) {
            savedErrorLine_.resize(cols_);
            for (int c = 0; c < cols_; ++c)
                savedErrorLine_[c] = static_cast<char>(at(errorRow * cols_ + c));
        }
        errorState_ = true;
        errorCode = code;
        const int from = std::clamp(firstCol, 0, cols_ - 1);
        const int to = lastCol < 0 ? cols_ - 1 : std::clamp(lastCol, from, cols_ - 1);
        for (int c = from; c <= to; ++c)
            set(errorRow * cols_ + c,
                c - from < message.size() ? static_cast<uint8_t>(message[c - from]) : ebcdic::Null);
        lock = KeyboardLock::Error;
        insertMode = false;
    }
    void leaveErrorState() {
        if (!errorState_)
            return;
        for (int c = 0; c < cols_ && c < savedErrorLine_.size(); ++c)
            set(errorRow * cols_ + c, static_cast<uint8_t>(savedErrorLine_[c]));
        leaveErrorStateQuietly();
        lock = KeyboardLock::None;
    }

    // The error line as it was before the error state began (empty outside it): what Save screen
    // keeps so that Restore screen can bring the error state back whole.
    const QByteArray& savedErrorLine() const { return savedErrorLine_; }
    // Puts the display back into an error state saved earlier: the message is on the screen already
    // (the buffer is restored with it), so only the state and the line to put back are set.
    void restoreErrorState(const QByteArray& savedLine, uint16_t code) {
        errorState_ = true;
        errorCode = code;
        savedErrorLine_ = savedLine;
    }

    // What changed since the last takeChanges(): one flag per row, and the size.
    bool hasChanges() const { return anyChange_; }
    std::array<bool, WideRows> takeChanges() {
        std::array<bool, WideRows> rows = changedRows_;
        changedRows_.fill(false);
        anyChange_ = false;
        return rows;
    }
    void markChanged(int address) {
        if (!valid(address))
            return;
        changedRows_[static_cast<std::size_t>(rowOf(address))] = true;
        anyChange_ = true;
    }
    void markAllChanged() {
        changedRows_.fill(true);
        anyChange_ = true;
    }

    // The format table in the order the host defined it.
    std::vector<Field> fields;
    int cursor = 0;
    // The insert cursor (IC) address: where the cursor goes when the keyboard unlocks, and where
    // Home takes it.
    int homeAddress = 0;
    bool homeSet = false;
    KeyboardLock lock = KeyboardLock::Host;
    // An AID or a help request went out and the host has not unlocked the keyboard since: the
    // host's lock is then the system's wait, not a screen that takes no input yet.
    bool awaitingHost = false;
    bool insertMode = false;
    bool messageWaiting = false;
    PendingRead pendingRead = PendingRead::None;
    bool masterModified = false;
    // The row the error line is on (SOH may name another; the last row until then).
    int errorRow = DefaultRows - 1;
    // The code of the error shown (for Help in an error state), 0 when none was given.
    uint16_t errorCode = 0;
    // Set by clearUnit; the projection clears it once it has taken the new size.
    bool sizeChanged = true;

private:
    void leaveErrorStateQuietly() {
        errorState_ = false;
        errorCode = 0;
        savedErrorLine_.clear();
    }

    int rows_ = DefaultRows;
    int cols_ = DefaultCols;
    std::array<uint8_t, MaxPositions> buffer_{};
    bool errorState_ = false;
    QByteArray savedErrorLine_;
    std::array<bool, WideRows> changedRows_{};
    bool anyChange_ = false;
};

} // namespace tn5250
