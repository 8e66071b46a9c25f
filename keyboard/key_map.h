#pragma once

#include <QByteArray>
#include <Qt>

// The function-key names were declared here first; the key map still brings them along.
#include "terminal/function_keys.h"

#include <array>

// The modifier and mouse-button state of a key or mouse event. Only Shift, Alt and Ctrl select a
// key-map row; the mouse bits are here because mouse events carry the same set.
enum ShiftFlag : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64
};
using ShiftFlags = unsigned;

// Shift, Alt and Ctrl of a Qt event's modifiers, the one conversion the keys and the mouse share
// (the Meta key has no flag: the host knows no such key).
ShiftFlags shiftFlagsOf(Qt::KeyboardModifiers modifiers);

// The key-map row of a flag set, 0 to 7: 0 none, 1 Shift, 2 Alt, 3 Ctrl, 4 Shift+Alt, 5 Shift+Ctrl,
// 6 Alt+Ctrl, 7 all three. The set is compared as a whole, so anything else in it (a mouse button,
// a double click) gives 0. It is an index, not a bit mask: Ctrl alone is 3.
int keyMapRow(ShiftFlags f);

// What each key does: 8 modifier rows of 223 key actions, indexed by Windows virtual-key code 0 to
// 222. Code 0 is the entry that a modifier pressed and released on its own reads.
//
// A key action is a byte string whose first byte says what it is:
//   "%"   attention key: the rest is sent, followed by Cursor up, Cursor down;
//   "@"   the rest names a macro to run;
//   FF    End of Field: move the host cursor to the end of the text;
//   "^"   bound to nothing: the key is swallowed and nothing is sent;
//   other the whole action is sent as it is.
// An empty action means the combination is not bound at all.
class KeyMap {
public:
    static constexpr int Modifiers = 8, Keys = 223;

    static constexpr char AttentionKey = '%';
    static constexpr char MacroKey = '@';
    static constexpr char EndOfField = '\xff';
    static constexpr char NoAction = '^';

    // A modifier outside 0..7 or a key outside 0..222 reads as unbound.
    QByteArray actionAt(int modifier, int key) const;
    // Out-of-range slots are ignored.
    void setActionAt(int modifier, int key, const QByteArray& action);
    // "RESET" (exactly) empties every entry first. Then the default bindings are written over
    // whatever is there; entries without a default keep their content.
    void applyDefaultBindings(const QByteArray& mode);

private:
    static bool inRange(int modifier, int key) {
        return modifier >= 0 && modifier < Modifiers && key >= 0 && key < Keys;
    }
    std::array<QByteArray, Modifiers * Keys> entries_;
};
