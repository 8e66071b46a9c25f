#include "keyboard/key_dispatch.h"

namespace {
// Cursor up, Cursor down: the host's VT100 mode takes this pair after an attention key as the
// signal to read the screen.
const QByteArray kUpDown("\033[A\033[B");
const QByteArray kInputInhibited(" II ");

bool isBlank(const QByteArray& text) {
    return text.isEmpty() || static_cast<unsigned char>(text[0]) <= 0x20;
}
} // namespace

KeyDispatch::KeyDispatch(const KeyMap& map, ScreenBuffer& screen, HostPort& host, MacroRunner& macros)
    : map_(map), screen_(screen), host_(host), macros_(macros) {}

bool KeyDispatch::keyPressed(quint16 key, ShiftFlags f) {
    const quint16 k = key;
    LastKeyDown = k;
    loneModifierUsed_ = false;
    if (k == KeyHome) {
        // Home would jump the grid's selected cell; the host's Home is not reachable from here.
        return true;
    }
    // Shift alone binds nothing. Tab and Print Screen act at their release.
    if (k == KeyShift || k == KeyTab || k == KeyPrintScreen)
        return false;
    const QByteArray action = map_.actionAt(keyMapRow(f), k);
    if (action.isEmpty())
        return false;
    // Set before the send: the send lets pending events run, and the character of this very
    // keystroke may be delivered during it.
    if (k == KeyPadPlus)
        SuppressChar = '+';
    else if (k == KeyPadMinus)
        SuppressChar = '-';
    if (observer)
        observer->keyAction(action);
    carryOutAction(action);
    return true;
}

void KeyDispatch::characterTyped(char ch) {
    const bool suppressed = ch == SuppressChar;
    // Cleared before the send, so that a keystroke handled during the send starts afresh and the
    // clearing afterwards cannot undo what it set.
    SuppressChar = 0;
    if (suppressed)
        return;
    // Backspace, Enter and Esc were sent by their key-down bindings.
    if (ch == 0 || ch == '\b' || ch == '\r' || ch == '\033')
        return;
    // Typed bytes are never key actions: a typed "%" is just a "%".
    if (observer)
        observer->characterTyped(ch);
    host_.sendFrom(SendOrigin::Typed, QByteArray(1, ch));
}

bool KeyDispatch::keyReleased(quint16 key, ShiftFlags f) {
    int modifier = -1;
    int entryKey = 0;
    switch (key) {
    case KeyTab:
    case KeyPrintScreen:
        modifier = keyMapRow(f);
        entryKey = key;
        break;
    // A lone Ctrl reads the Alt row and a lone Alt the Ctrl row, at key 0.
    case KeyCtrl:
        if (LastKeyDown == KeyCtrl && !loneModifierUsed_)
            modifier = keyMapRow(f | ssAlt);
        break;
    case KeyAlt:
        if (LastKeyDown == KeyAlt && !loneModifierUsed_)
            modifier = keyMapRow(f | ssCtrl);
        break;
    default:
        break;
    }
    if (modifier < 0)
        return false;
    // The lone modifier is used up by its first release: the release of the other key of the
    // pair (both Ctrl keys held, Right Ctrl reported with the left one) is no second gesture.
    if (key == KeyCtrl || key == KeyAlt)
        loneModifierUsed_ = true;
    const QByteArray action = map_.actionAt(modifier, entryKey);
    if (action.isEmpty())
        return false;
    if (observer)
        observer->keyAction(action);
    carryOutAction(action);
    return true;
}

QByteArray KeyDispatch::carryOutAction(const QByteArray& action) {
    if (action.isEmpty())
        return QByteArray();
    switch (action[0]) {
    case KeyMap::AttentionKey: {
        host_.setStatusMark(kInputInhibited);
        const QByteArray out = host_.speaks5250() ? action.mid(1) : action.mid(1) + kUpDown;
        host_.sendFrom(SendOrigin::Key, out);
        host_.showStatusLine();
        return out;
    }
    case KeyMap::MacroKey: {
        const QByteArray name = action.mid(1);
        macros_.RunMacro(name);
        return name;
    }
    case KeyMap::EndOfField:
        LocateToEnd();
        return QByteArray();
    case KeyMap::NoAction:
        return QByteArray();
    default: {
        // A copy: the send lets pending events run, and one of them may change what `action`
        // refers to.
        const QByteArray out = action;
        host_.sendFrom(SendOrigin::Key, out);
        host_.ProcessWindowsMessages();
        return out;
    }
    }
}

void KeyDispatch::LocateToEnd() {
    const int rows = screen_.rows(), cols = screen_.cols();
    // The host keeps its cursor on the screen, but nothing here may loop or read outside it if
    // it did not.
    const int startRow = qBound(0, static_cast<int>(screen_.CursorRow), rows - 1);
    const int startCol = qBound(0, static_cast<int>(screen_.CursorCol), cols - 1);
    int r = startRow, c = startCol;
    bool prevBlank = isBlank(screen_.text(c, r));
    for (;;) {
        if (++c >= cols) {
            c = 0;
            if (++r >= rows)
                r = 0;
        }
        if (r == startRow && c == startCol)
            return;
        const bool curBlank = isBlank(screen_.text(c, r));
        if (curBlank && !prevBlank)
            break;
        prevBlank = curBlank;
    }
    screen_.TargetRow = r;
    screen_.TargetCol = c;
    if (observer)
        observer->cursorMoved(c, r);
    host_.MoveCursor();
}
