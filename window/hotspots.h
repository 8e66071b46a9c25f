#pragma once

#include "session/host_port.h"
#include "terminal/screen_buffer.h"

#include <QByteArray>

// Clicks that make no selection: with hotspots on, a function-key word under the click presses
// that key and a positive number (a menu option) is sent with Enter; anything else, and every
// click with hotspots off, moves the host cursor to the clicked cell.
class Hotspots {
public:
    static constexpr const char* StartCaption = "Turn off &hotspots";
    static constexpr const char* OnCaption = "Turn off &HotSpots";
    static constexpr const char* OffCaption = "Turn on &HotSpots";
    static constexpr const char* KeyMark = " II ";
    static constexpr const char* NumberMark = "  II ";

    enum class Outcome { Key, Number, CursorMoved };

    // The word of the click at (col, row), upper-cased: the run of letters and digits that starts
    // after the nearest blank left of the clicked cell (the clicked cell itself is not examined,
    // other bytes are passed over) and ends at the first byte that is neither. Cells outside the
    // screen read as empty.
    static QByteArray wordAt(const ScreenBuffer& screen, int col, int row);
    // The word as a number: decimal, or X or 0X and hexadecimal digits (32-bit two's complement);
    // 0 for every other word and for a decimal number beyond 32 bits.
    static qint32 wordValue(const QByteArray& word);

    // What a click at the screen's TargetRow/TargetCol will do, and the word that does it.
    struct Plan {
        Outcome outcome = Outcome::CursorMoved;
        QByteArray word; // the key's name or the number; empty for a cursor move
    };
    Plan plan(const ScreenBuffer& screen) const;

    // The release of a click without a selection, at the screen's TargetRow/TargetCol.
    Outcome click(ScreenBuffer& screen, HostPort& host) const;

    // Options > hotspots: switches the mode and its caption.
    void toggle();
    const char* caption() const { return caption_; }

    bool HotspotsOn = true;

private:
    const char* caption_ = StartCaption;
};
