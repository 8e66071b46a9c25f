#pragma once

#include "tn5250/display_5250.h"

#include <QByteArray>

#include <cstdint>

// What the display sends the host: the answer to a read (the cursor, the AID, the fields the read
// asks for) and the bare records of System request, Attention and Help in an error state.
namespace tn5250 {

namespace aid {
inline constexpr uint8_t Enter = 0xF1;
inline constexpr uint8_t Help = 0xF3;
inline constexpr uint8_t RollDown = 0xF4; // Page up
inline constexpr uint8_t RollUp = 0xF5;   // Page down
inline constexpr uint8_t Print = 0xF6;
inline constexpr uint8_t RecordBackspace = 0xF8;
inline constexpr uint8_t Clear = 0xBD;
inline constexpr uint8_t Pa1 = 0x6C, Pa2 = 0x6E, Pa3 = 0x6B;
inline constexpr uint8_t QueryReply = 0x88;
inline constexpr uint8_t Immediate = 0x00;
// F1-F12 are 31-3C, F13-F24 B1-BC.
inline constexpr uint8_t functionKey(int n) {
    return static_cast<uint8_t>(n <= 12 ? 0x30 + n : 0xB0 + (n - 12));
}
// The AID keys that send only the cursor and the AID, never a field.
inline constexpr bool sendsNoFields(uint8_t a) {
    return a == Clear || a == Help || a == Print || a == RecordBackspace;
}
} // namespace aid

// The data of an answer to `read`: the cursor's row and column (1-based), the AID, then the
// fields. For the modified-field reads each field whose MDT is on, in format-table order, as SBA,
// the row and column of its first data position, and its text: trailing nulls dropped, leading and
// embedded ones sent as blanks (kept as nulls for the alternate read); a field of nulls sends its
// SBA alone. Read input fields sends every input field so, and nothing but the cursor and the AID
// while the master MDT is off. A signed-numeric field leaves its sign position out and marks a
// minus there by the zone D in its last digit.
QByteArray readAnswerData(const Display5250& display, uint8_t aidCode, PendingRead read);

// The whole record for the host (opcode 00, no flags) holding readAnswerData.
QByteArray readAnswerRecord(const Display5250& display, uint8_t aidCode, PendingRead read);

// System request and Attention: a header with their flag and nothing else.
QByteArray systemRequestRecord();
QByteArray attentionRecord();
// Help in an error state: the HLP flag and the error code, four packed decimal digits.
QByteArray helpInErrorRecord(uint16_t errorCode);

} // namespace tn5250
