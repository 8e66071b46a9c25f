#pragma once

#include "tn5250/display_5250.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

// The 5250 data stream from host to display: one record at a time, its opcode and the commands
// in it (Clear unit, Write to display with its orders, Write error code, the reads, Save and
// Restore screen, Roll, Write structured field), written into a Display5250. What the display
// answers (an immediate read, a saved screen, the Query Reply, Cancel Invite, a negative response)
// is handed back as whole records for the session to frame and send.
//
// Nothing the host sends is trusted: every length, address, field length and count is checked
// against the record and the screen. A command or order that is not understood, or one whose
// parameters are wrong, ends the processing of its record there; nothing before it is undone and
// nothing after it is read.
namespace tn5250 {

// The negative response codes a display sends with the ERR flag.
namespace negative {
inline constexpr uint32_t WideScreenNotSupported = 0x10030101; // Clear unit alternate on a 24 x 80 display
inline constexpr uint32_t InvalidParameter = 0x10030105;       // Clear unit alternate with a parameter not 00
} // namespace negative

class DataStream {
public:
    explicit DataStream(Display5250& display);

    // One record from the host: the GDS header and its data, FF un-doubled, without IAC EOR.
    // The records to send back (each a whole record with its header, unframed) are appended to replies.
    void receiveRecord(const QByteArray& record, std::vector<QByteArray>& replies);

    // Whether the display may switch to 27 x 132 (Clear unit alternate); false: it rejects it as a
    // 24 x 80 display does. It also decides what the Query Reply says of the screen sizes.
    void setWideScreenAllowed(bool allowed) { wideScreenAllowed_ = allowed; }
    bool wideScreenAllowed() const { return wideScreenAllowed_; }

    int alarmCount() const { return alarmCount_; } // CC2 04 "sound the alarm" seen, counted
    // Records or commands refused as malformed or not understood (for traces and tests).
    int rejectedCount() const { return rejectedCount_; }

    // The data of the Query Reply (from the cursor on), as this display describes itself.
    QByteArray queryReplyData() const;
    // The screen image Save screen answers with: 04 12 and the display's whole state, so that the
    // host can send it back as it is as a Restore screen.
    QByteArray saveImage() const;
    // Brings back an image of saveImage() (after its 04 12); false, and the display cleared as by
    // Clear unit, when it is short or not one of ours.
    bool restoreImage(const uint8_t* image, std::size_t size);

private:
    class Reader;
    enum class Outcome { Continue, StopRecord };

    Outcome command(Reader& in, uint8_t opcode, std::vector<QByteArray>& replies);
    Outcome answer(std::vector<QByteArray>& replies, QByteArray record);
    Outcome writeToDisplay(Reader& in);
    Outcome writeErrorCode(Reader& in, int firstCol = 0, int lastCol = -1);
    Outcome writeErrorCodeToWindow(Reader& in);
    int displayStructuredField(const uint8_t* body, std::size_t size, int address);
    bool createWindow(const uint8_t* body, std::size_t size, int address, int& inside);
    Outcome roll(Reader& in);
    Outcome structuredFields(Reader& in, std::vector<QByteArray>& replies);
    bool startOfField(Reader& in, int& address, int& afterField);
    void controlCharacter1(uint8_t cc1);
    void controlCharacter2(uint8_t cc2, bool cursorOrder, bool cursorIsMove, int cursorOrderAddress);
    void clearUnit(int rows, int cols);
    void lockKeyboard();
    int firstInputPosition() const;

    Display5250& display_;
    bool wideScreenAllowed_ = false;
    int alarmCount_ = 0;
    int rejectedCount_ = 0;
    int answersLeft_ = 0;
};

} // namespace tn5250
