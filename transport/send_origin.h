#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

// Who a send to the host is for. A session trace records it with every send, and keeps the bytes
// of what a user wrote (typed characters, pastes, INPUT answers, the text of a macro SEND) only
// when asked to: a password is one of those.
enum class SendOrigin : uint8_t {
    Program,     // anything the program sends on its own that has no name below
    Key,         // a key binding: function keys, Enter, cursor keys, attention keys
    Typed,       // a typed character that no binding took
    Keypad,      // the keypad window
    Hotspot,     // a click on a hotspot, the mouse wheel's pages
    Paste,       // Edit > Paste
    MacroKey,    // a macro SEND of a function-key name (%F3)
    MacroText,   // a macro SEND of text
    Input,       // the answer to a macro INPUT box
    Refresh,     // auto refresh
    Greeting,    // the greeting after a connect
    TelnetReply, // telnet negotiation
    CursorMove,  // the cursor keys of a move request
    Redraw,      // Edit > Redraw screen
    FieldData,   // a 5250 record that carries the fields the user typed (an AID's answer, a saved screen)
};

// The name a trace writes: "key", "typed", "macro-text", ...
const char* sendOriginName(SendOrigin origin);
std::optional<SendOrigin> sendOriginFromName(const QByteArray& name);
// What a user wrote, which a trace leaves out unless told to keep it.
bool isUserText(SendOrigin origin);
