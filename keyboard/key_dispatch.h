#pragma once

#include "common/macro_runner.h"
#include "keyboard/key_map.h"
#include "session/host_port.h"
#include "terminal/screen_buffer.h"

#include <QByteArray>
#include <QtGlobal>

// Told of what the keyboard is about to send, before it goes out (the macro recorder listens).
class KeyObserver {
public:
    virtual ~KeyObserver() = default;
    // A character that no binding took, sent as it is.
    virtual void characterTyped(char ch) = 0;
    // A key-map action about to be carried out (its kinds as KeyMap describes them).
    virtual void keyAction(const QByteArray& action) = 0;
    // End of field is about to send the host cursor to this cell (0-based).
    virtual void cursorMoved(int col, int row) = 0;
};

// Turns the grid's three keyboard events into host input through the key map. The events are
// those of a Windows keyboard: a key-down with the virtual-key code and the modifiers held, the
// character the keystroke typed, and a key-release with the modifiers left after it.
class KeyDispatch {
public:
    // The host side (send, pump, cursor moves, caption) is the session's; "@" bindings start macros.
    KeyDispatch(const KeyMap& map, ScreenBuffer& screen, HostPort& host, MacroRunner& macros);

    // True when the key was taken (bound, or Home): the grid must not act on it.
    bool keyPressed(quint16 key, ShiftFlags f);
    void characterTyped(char ch);
    // Tab, Print Screen and a lone Ctrl or Alt act here. True when the release was taken.
    bool keyReleased(quint16 key, ShiftFlags f);

    // Carries out a key action (an empty one does nothing). Returns what it came to for each kind:
    // the bytes sent, the macro name run, or empty when nothing went to the host.
    QByteArray carryOutAction(const QByteArray& action);
    // Moves the host cursor to the first blank cell after a non-blank one, reading forward from
    // the cursor and wrapping from the last cell to the first.
    void LocateToEnd();

    quint16 LastKeyDown = 0;
    char SuppressChar = 0;
    KeyObserver* observer = nullptr;

    static constexpr quint16 KeyBackspace = 8, KeyTab = 9, KeyEnter = 13, KeyShift = 16, KeyCtrl = 17,
                             KeyAlt = 18, KeyEsc = 27, KeyHome = 36, KeyPrintScreen = 44, KeyPadPlus = 107,
                             KeyPadMinus = 109;

private:
    const KeyMap& map_;
    ScreenBuffer& screen_;
    HostPort& host_;
    MacroRunner& macros_;
    // Set by the release that acted as a lone Ctrl or Alt, cleared by the next key-down.
    bool loneModifierUsed_ = false;
};
