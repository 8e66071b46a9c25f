#include "keyboard/ui/qt_key_adapter.h"

#include "common/bytes.h"

#include <QKeyEvent>

namespace {

constexpr quint16 kBackspace = 8, kTab = 9, kShift = 16, kCtrl = 17, kAlt = 18, kSpace = 32, kDigit2 = 50,
                  kDigit6 = 54, kLetterA = 65, kLetterZ = 90, kOemMinus = 189, kOemOpenBracket = 219,
                  kOemBackslash = 220, kOemCloseBracket = 221;

bool isModifierCode(quint16 code) {
    return code == kShift || code == kCtrl || code == kAlt;
}

// The flag a modifier key contributes: Windows counts it as held at its own key-down and as gone
// at its own release, whatever the toolkit reported.
ShiftFlags ownFlag(quint16 code) {
    switch (code) {
    case kShift:
        return ssShift;
    case kCtrl:
        return ssCtrl;
    case kAlt:
        return ssAlt;
    default:
        return 0;
    }
}

quint16 keypadCode(int key) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<quint16>(96 + (key - Qt::Key_0));
    switch (key) {
    case Qt::Key_Asterisk:
        return 106;
    case Qt::Key_Plus:
        return 107;
    case Qt::Key_Minus:
        return 109;
    case Qt::Key_Period:
    case Qt::Key_Comma:
        return 110;
    case Qt::Key_Slash:
        return 111;
    default:
        return 0;
    }
}

// Keys that are the same whatever the layout.
quint16 namedKeyCode(int key) {
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<quint16>(112 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace:
        return kBackspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: // Shift+Tab
        return kTab;
    case Qt::Key_Clear:
        return 12;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return kShift;
    case Qt::Key_Control:
        return kCtrl;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: // Windows reports AltGr as a Ctrl and an Alt; its lone release is Alt's
        return kAlt;
    case Qt::Key_Pause:
        return 19;
    case Qt::Key_CapsLock:
        return 20;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return kSpace;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Print:
    case Qt::Key_SysReq: // Alt+Print Screen
        return 44;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
        return 91;
    case Qt::Key_Super_R:
        return 92;
    case Qt::Key_Menu:
        return 93;
    case Qt::Key_NumLock:
        return 144;
    case Qt::Key_ScrollLock:
        return 145;
    default:
        return 0;
    }
}

// The digit row and the punctuation keys by X keycode, i.e. by their place on a US keyboard.
quint16 positionalCode(quint32 x) {
    if (x >= 10 && x <= 18) // 1 to 9
        return static_cast<quint16>(49 + (x - 10));
    switch (x) {
    case 19:
        return 48; // 0
    case 47:
        return 186; // ; :
    case 21:
        return 187; // = +
    case 59:
        return 188; // , <
    case 20:
        return 189; // - _
    case 60:
        return 190; // . >
    case 61:
        return 191; // / ?
    case 49:
        return 192; // ` ~
    case 34:
        return 219; // [ {
    case 51:
        return 220; // \ |
    case 35:
        return 221; // ] }
    case 48:
        return 222; // ' "
    case 94:
        return 226; // the extra key of ISO keyboards; no code of the map
    default:
        return 0;
    }
}

// The same keys by the character Qt reports, as a US layout types them (with and without Shift).
quint16 usCharacterCode(int key) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<quint16>(key);
    switch (key) {
    case Qt::Key_ParenRight:
        return 48;
    case Qt::Key_Exclam:
        return 49;
    case Qt::Key_At:
        return 50;
    case Qt::Key_NumberSign:
        return 51;
    case Qt::Key_Dollar:
        return 52;
    case Qt::Key_Percent:
        return 53;
    case Qt::Key_AsciiCircum:
        return 54;
    case Qt::Key_Ampersand:
        return 55;
    case Qt::Key_Asterisk:
        return 56;
    case Qt::Key_ParenLeft:
        return 57;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        return 186;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        return 187;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return 188;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return 189;
    case Qt::Key_Period:
    case Qt::Key_Greater:
        return 190;
    case Qt::Key_Slash:
    case Qt::Key_Question:
        return 191;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return 192;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return 219;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return 220;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return 221;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return 222;
    default:
        return 0;
    }
}

// The letter keys by X keycode, for layouts whose letters are not Latin.
quint16 letterPositionCode(quint32 x) {
    static constexpr char rows[] = "QWERTYUIOP" // X keycodes 24 to 33
                                   "...."
                                   "ASDFGHJKL" // 38 to 46
                                   "....."
                                   "ZXCVBNM"; // 52 to 58
    if (x < 24 || x > 58)
        return 0;
    const char c = rows[x - 24];
    return c == '.' ? 0 : static_cast<quint16>(c);
}

// The character a keystroke types on Windows, where Ctrl turns a letter into its control code
// even when the toolkit reports no text, and an Alt combination types nothing (it belongs to the
// menu).
QByteArray typedChars(const QKeyEvent& e, quint16 code) {
    const Qt::KeyboardModifiers m = e.modifiers();
    const bool ctrl = m & Qt::ControlModifier, alt = m & Qt::AltModifier, shift = m & Qt::ShiftModifier;
    if (alt)
        return QByteArray();
    switch (e.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return QByteArray(); // Tab acts at its release
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return ctrl ? "\n" : "\r";
    case Qt::Key_Backspace:
        return ctrl ? "\x7f" : "\b";
    case Qt::Key_Escape:
        return "\x1b";
    default:
        break;
    }
    if (ctrl) {
        if (code >= kLetterA && code <= kLetterZ)
            return QByteArray(1, static_cast<char>(code - kLetterA + 1));
        switch (code) {
        case kOemOpenBracket:
            return "\x1b";
        case kOemBackslash:
            return "\x1c";
        case kOemCloseBracket:
            return "\x1d";
        case kSpace:
            return " ";
        case kDigit2:
            return shift ? QByteArray(1, '\0') : QByteArray();
        case kDigit6:
            return shift ? "\x1e" : "";
        case kOemMinus:
            return shift ? "\x1f" : "";
        default:
            return QByteArray();
        }
    }
    QByteArray out;
    for (const QChar ch : e.text()) {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7f)
            continue; // control text of keys such as Delete: Windows types nothing for them
        if (const std::optional<char> b = bytes::toAnsi(ch))
            out += *b;
    }
    return out;
}

} // namespace

QtKeyAdapter::QtKeyAdapter(KeyDispatch& dispatch, QObject* parent) : QObject(parent), dispatch_(dispatch) {}

void QtKeyAdapter::setReservedShortcuts(const QList<QKeySequence>& shortcuts) {
    reserved_ = shortcuts;
}

quint16 QtKeyAdapter::windowsKeyCode(const QKeyEvent& e) {
    const int key = e.key();
    const quint32 scan = e.nativeScanCode();
    if (e.modifiers() & Qt::KeypadModifier) {
        if (const quint16 code = keypadCode(key))
            return code;
    }
    if (const quint16 code = namedKeyCode(key))
        return code;
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<quint16>(key);
    if (const quint16 code = positionalCode(scan))
        return code;
    if (const quint16 code = usCharacterCode(key))
        return code;
    if (const quint16 code = letterPositionCode(scan))
        return code;
    return UnknownKey;
}

bool QtKeyAdapter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepted only for a key no shortcut can be: the menu's shortcuts all hold Ctrl and its
        // access keys Alt, so they still fire, while a plain key skips the search through every
        // shortcut and goes straight to the grid, as it would anyway.
        event->setAccepted(shortcutOverride(static_cast<const QKeyEvent&>(*event)));
        return true;
    case QEvent::KeyPress:
        return keyPress(static_cast<const QKeyEvent&>(*event));
    case QEvent::KeyRelease:
        return keyRelease(static_cast<const QKeyEvent&>(*event));
    default:
        return QObject::eventFilter(watched, event);
    }
}

bool QtKeyAdapter::shortcutOverride(const QKeyEvent& e) {
    const bool reserved = isReserved(e);
    const bool plain =
        !reserved && !(e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const quint16 code = windowsKeyCode(e);
    if (e.isAutoRepeat() && isModifierCode(code))
        return plain;
    if (reserved)
        holdReserved(e);
    // When a shortcut takes the key, no key press follows; the key still came down after any
    // held modifier, so that modifier is no longer a lone one.
    dispatch_.LastKeyDown = code;
    return plain;
}

bool QtKeyAdapter::keyPress(const QKeyEvent& e) {
    deliverPendingChars();
    const quint16 code = windowsKeyCode(e);
    if (isReserved(e)) {
        holdReserved(e);
        dispatch_.LastKeyDown = code;
        return true;
    }
    // A held modifier's auto-repeat is not another key-down: it would end the lone modifier.
    if (e.isAutoRepeat() && isModifierCode(code))
        return false;
    const ShiftFlags f = shiftFlagsOf(e.modifiers()) | ownFlag(code);
    pendingChars_ += typedChars(e, code);
    const bool swallowed = dispatch_.keyPressed(code, f);
    // The character follows its key-down, also when the key-down took the key.
    deliverPendingChars();
    // Tab and Shift+Tab never move the focus out of the grid.
    return swallowed || code == kTab;
}

bool QtKeyAdapter::keyRelease(const QKeyEvent& e) {
    // Windows repeats only the key-down of a held key; the toolkit's repeated releases are not
    // releases.
    if (e.isAutoRepeat())
        return false;
    deliverPendingChars();
    if (releaseReserved(e))
        return true;
    const quint16 code = windowsKeyCode(e);
    const ShiftFlags f = shiftFlagsOf(e.modifiers()) & ~ownFlag(code);
    return dispatch_.keyReleased(code, f);
}

bool QtKeyAdapter::isReserved(const QKeyEvent& e) const {
    const Qt::KeyboardModifiers m =
        e.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QKeyCombination pressed(m, static_cast<Qt::Key>(e.key()));
    for (const QKeySequence& s : reserved_) {
        if (s.count() == 1 && s[0] == pressed)
            return true;
    }
    return false;
}

void QtKeyAdapter::holdReserved(const QKeyEvent& e) {
    for (const HeldKey& h : heldReserved_) {
        if (h.key == e.key())
            return;
    }
    heldReserved_.append({e.key(), e.nativeScanCode()});
}

// The release of a reserved key is swallowed too; it is matched by its physical key where there is
// one, as the modifiers, and with them Qt's key, may have changed since the press.
bool QtKeyAdapter::releaseReserved(const QKeyEvent& e) {
    for (qsizetype i = 0; i < heldReserved_.size(); ++i) {
        const HeldKey& h = heldReserved_[i];
        if ((h.scanCode != 0 && h.scanCode == e.nativeScanCode()) || h.key == e.key()) {
            heldReserved_.removeAt(i);
            return true;
        }
    }
    return false;
}

void QtKeyAdapter::deliverPendingChars() {
    // Taken out one at a time before the send: the send may re-enter and take the rest.
    while (!pendingChars_.isEmpty()) {
        const char ch = pendingChars_.front();
        pendingChars_.remove(0, 1);
        dispatch_.characterTyped(ch);
    }
}
