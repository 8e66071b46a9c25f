#pragma once

#include "tn5250/code_page.h"
#include "tn5250/data_stream.h"
#include "tn5250/display_5250.h"
#include "tn5250/key_language.h"
#include "tn5250/operator_keyboard.h"

#include "terminal/screen_buffer.h"

#include <QByteArray>

#include <memory>
#include <vector>

// A 5250 display terminal: the display, the data stream that fills it, the operator's keys that
// edit it, its code page, and the screen the window draws, kept showing it. The session hands it
// the host's records and the user's bytes and sends the records it gives back; nothing here knows
// the socket.
namespace tn5250 {

class Terminal5250 {
public:
    // A record for the host and whether it carries what the operator typed (field contents, a saved
    // screen image): a trace leaves those out unless told to keep typed text.
    struct Outbound {
        QByteArray record;
        bool carriesFields = false;
    };
    // What a key or typed text did: the records to send, and why a key was not taken.
    struct KeyResult {
        std::vector<Outbound> records;
        bool refused = false;
        QByteArray status; // the reason, for the status line, when refused
    };

    Terminal5250(ScreenBuffer& screen, std::shared_ptr<const CodePage> page);

    // One record from the host: the replies to send go to `replies`; the screen shows the result.
    void receiveRecord(const QByteArray& record, std::vector<Outbound>& replies);

    // Bytes in the key language of the key map, the keypad, the hotspots and the macros' function
    // keys: each function key, cursor key or edit key as its 5250 operation, other bytes typed.
    KeyResult keyBytes(const QByteArray& bytes);
    // Text the user typed or pasted, or a macro's SEND text, as Windows-1252 bytes: each byte
    // typed into the fields. Control bytes are function keys as in keyBytes. Stops at the first
    // character not taken, so nothing goes where the user did not mean it.
    KeyResult typeText(const QByteArray& windows1252);
    // A click or a macro's GOTO: the cursor moves on the display, nothing is sent.
    void moveCursorTo(int col, int row);

    // The 5250 state for the caption's status: keyboard locked (and why), insert mode, a message
    // waiting; empty when none holds.
    QByteArray statusMark() const;
    // The operator's status row, for a window that has no caption to show it (no window manager):
    // the keyboard lock with its reason, insert mode, a message waiting, the device name when one
    // is known (empty: none), and the cursor as row/column, 1-based.
    QByteArray statusRow(const QByteArray& deviceName) const;
    int alarmCount() const { return stream_.alarmCount(); }

    // Whether the host may switch the display to 27 x 132 (Clear unit alternate), as a display of
    // the terminal type IBM-3477-FC can; false: a 24 x 80 display that refuses it.
    void setWideScreenAllowed(bool allowed) { stream_.setWideScreenAllowed(allowed); }
    bool wideScreenAllowed() const { return stream_.wideScreenAllowed(); }

    Display5250& display() { return display_; }
    const Display5250& display() const { return display_; }
    const CodePage& codePage() const { return *page_; }
    // Shows the display again on a screen that was cleared.
    void showAll();

private:
    void apply(const std::vector<KeyStep>& steps, KeyResult& result);
    void show();

    ScreenBuffer& screen_;
    std::shared_ptr<const CodePage> page_;
    Display5250 display_;
    DataStream stream_{display_};
    OperatorKeyboard keyboard_{display_};
};

} // namespace tn5250
