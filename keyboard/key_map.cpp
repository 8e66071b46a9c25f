#include "keyboard/key_map.h"

#include <iterator>

ShiftFlags shiftFlagsOf(Qt::KeyboardModifiers modifiers) {
    ShiftFlags f = 0;
    if (modifiers & Qt::ShiftModifier)
        f |= ssShift;
    if (modifiers & Qt::AltModifier)
        f |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        f |= ssCtrl;
    return f;
}

namespace {

// The bindings that make a PC keyboard act like a 5250 keyboard in the host's VT100 mode.
struct DefaultBinding {
    int modifier;
    int key;
    const char* action;
};

// Octal escapes keep each byte apart from the character after it ("\0331" is ESC then "1").
constexpr DefaultBinding kDefaults[] = {
    {0, 8, "\010"},          // Backspace
    {0, 9, "\t"},            // Tab
    {0, 13, "%\r"},          // Enter
    {0, 27, "\001"},         // Attn
    {0, 33, "%\002"},        // Page up
    {0, 34, "%\004"},        // Page down
    {0, 36, "%\017"},        // Home (never reached: key-down swallows Home)
    {0, 37, "\033[D"},       // Cursor left
    {0, 38, "\033[A"},       // Cursor up
    {0, 39, "\033[C"},       // Cursor right
    {0, 40, "\033[B"},       // Cursor down
    {0, 44, "%\033S"},       // System request
    {0, 45, "\033I"},        // Insert
    {0, 46, "\177"},         // Delete
    {0, 107, "\013"},        // keypad plus: Field exit
    {0, 109, "\033M"},       // keypad minus: Field minus
    {0, 112, "%\0331"},      // F1
    {0, 113, "%\0332"},      // F2
    {0, 114, "%\0333"},      // F3
    {0, 115, "%\0334"},      // F4
    {0, 116, "%\0335"},      // F5
    {0, 117, "%\0336"},      // F6
    {0, 118, "%\0337"},      // F7
    {0, 119, "%\0338"},      // F8
    {0, 120, "%\0339"},      // F9
    {0, 121, "%\0330"},      // F10
    {0, 122, "%\033-"},      // F11
    {0, 123, "%\033="},      // F12
    {0, 145, "%\033H"},      // Scroll Lock
    {1, 9, "\033\t"},        // Shift+Tab: Field backspace
    {1, 13, "\033\n"},       // Shift+Enter: New line
    {1, 27, "\033"},         // Shift+Esc
    {1, 37, "\033[D\033[D"}, // Shift+Left: 2X Cursor left
    {1, 38, "\033[A\033[A"}, // Shift+Up
    {1, 39, "\033[C\033[C"}, // Shift+Right: 2X Cursor right
    {1, 40, "\033[B\033[B"}, // Shift+Down
    {1, 44, "%\033P"},       // Shift+Print Screen: Print
    {1, 45, "\033D"},        // Shift+Insert: Duplicate
    {1, 112, "%\033!"},      // Shift+F1: F13
    {1, 113, "%\033@"},      // F14
    {1, 114, "%\033#"},      // F15
    {1, 115, "%\033$"},      // F16
    {1, 116, "%\033%"},      // F17
    {1, 117, "%\033^"},      // F18
    {1, 118, "%\033&"},      // F19
    {1, 119, "%\033*"},      // F20
    {1, 120, "%\033("},      // F21
    {1, 121, "%\033)"},      // F22
    {1, 122, "%\033_"},      // F23
    {1, 123, "%\033+"},      // F24
    // A lone modifier reads the other modifier's row at key 0: a lone Ctrl reads the Alt row and
    // sends Field exit, a lone Alt reads the Ctrl row and sends Error reset.
    {2, 0, "\013"},
    {3, 0, "\033R"},
};
static_assert(std::size(kDefaults) == 52);

} // namespace

int keyMapRow(ShiftFlags f) {
    switch (f) {
    case ssShift:
        return 1;
    case ssAlt:
        return 2;
    case ssCtrl:
        return 3;
    case ssShift | ssAlt:
        return 4;
    case ssShift | ssCtrl:
        return 5;
    case ssAlt | ssCtrl:
        return 6;
    case ssShift | ssAlt | ssCtrl:
        return 7;
    default:
        return 0;
    }
}

QByteArray KeyMap::actionAt(int modifier, int key) const {
    if (!inRange(modifier, key))
        return QByteArray();
    return entries_[modifier * Keys + key];
}

void KeyMap::setActionAt(int modifier, int key, const QByteArray& action) {
    if (!inRange(modifier, key))
        return;
    entries_[modifier * Keys + key] = action;
}

void KeyMap::applyDefaultBindings(const QByteArray& mode) {
    if (mode == "RESET") {
        for (QByteArray& entry : entries_)
            entry.clear();
    }
    for (const DefaultBinding& d : kDefaults)
        setActionAt(d.modifier, d.key, QByteArray(d.action));
}
