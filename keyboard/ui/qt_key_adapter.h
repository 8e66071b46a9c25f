#pragma once

#include "keyboard/key_dispatch.h"

#include <QByteArray>
#include <QKeySequence>
#include <QList>
#include <QObject>

class QKeyEvent;

// Feeds the grid's Qt key events to the key dispatch as the three events of a Windows keyboard:
// key-down (virtual-key code and the Shift/Alt/Ctrl held), the typed character (one Windows-1252
// byte) and key-release (code and the modifiers left after it). Installed as an event filter on
// the grid widget.
//
// The codes are the ones the configuration file stores, whatever the keyboard layout: letters by
// the key's Latin letter, digits and punctuation by their position on a US keyboard, read from the
// X keycode (evdev code + 8) that Qt gives as the native scan code.
class QtKeyAdapter : public QObject {
    Q_OBJECT
public:
    explicit QtKeyAdapter(KeyDispatch& dispatch, QObject* parent = nullptr);

    // The menu's shortcuts. A key press that matches one (it arrives when the menu item is
    // disabled) and its release are swallowed without reaching the dispatch.
    void setReservedShortcuts(const QList<QKeySequence>& shortcuts);

    // A key that has no Windows code here; above 222, so the dispatch treats it as unbound.
    static constexpr quint16 UnknownKey = 255;

    static quint16 windowsKeyCode(const QKeyEvent& e);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct HeldKey {
        int key;
        quint32 scanCode;
    };

    bool keyPress(const QKeyEvent& e);
    bool keyRelease(const QKeyEvent& e);
    // True when no shortcut can match the key (no Ctrl, Alt or Meta held, not reserved).
    bool shortcutOverride(const QKeyEvent& e);
    bool isReserved(const QKeyEvent& e) const;
    void holdReserved(const QKeyEvent& e);
    bool releaseReserved(const QKeyEvent& e);
    void deliverPendingChars();

    KeyDispatch& dispatch_;
    QList<QKeySequence> reserved_;
    QList<HeldKey> heldReserved_;
    // Characters typed by the keystroke being dispatched, not yet handed on. A keystroke that
    // arrives while its predecessor is still sending takes them out first, so every character
    // reaches the dispatch before any later key, as on Windows, where a keystroke's character is
    // queued before the next key-down.
    QByteArray pendingChars_;
};
