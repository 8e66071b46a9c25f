#pragma once

#include "keyboard/key_map.h"

#include <QByteArray>
#include <QList>

// The vocabulary and the rules of the keyboard mapping dialog, without the dialog: the numbered
// string table of key names and host functions, the two lists built from it, which list entry a
// key-map slot shows and what an entry stores.
namespace keymapdialog {

// The numbered string table:
//   1 to 222    the name of the key with that virtual-key code (empty for codes without one);
//   301 to 354  the names of the host functions (354 and any gap are empty);
//   401 to 454  the action of function id - 100, as stored text (see decodeStoredText).
// Any other id is empty.
QByteArray stringTable(int id);

// Stored text to action bytes: "#" and three decimal digits give the byte of that value, every
// other character gives its own byte.
QByteArray decodeStoredText(const QByteArray& text);

inline constexpr int FirstKeyId = 1, LastKeyId = 222;
inline constexpr int FirstFunctionId = 301, LastFunctionId = 354;
inline constexpr int ActionIdOffset = 100;

// The modifier index of the dialog's check boxes: Shift, Alt, Ctrl joined in that order, as the
// key map numbers the combinations (none 0, S 1, A 2, C 3, SA 4, SC 5, AC 6, SAC 7).
int modifierIndex(bool shift, bool alt, bool ctrl);

inline const QByteArray NoneEntry = "[NONE]";
inline const QByteArray MacroPrefix = "Macro:";

// The dialog's two lists as its opening builds them.
class MappingLists {
public:
    // The key list: "[NONE]" (key code 0, the lone-modifier entry), then every named key in code
    // order. The function list: "[NONE]", the host functions in table order, then "Macro:" and
    // each macro name.
    void rebuild(const QList<QByteArray>& macroNames);

    const QList<QByteArray>& keyNames() const { return keyNames_; }
    const QList<QByteArray>& functionNames() const { return functionNames_; }
    // The key code of a key-list entry; no selection (or an entry out of range) is key code 0.
    int keyCode(int keyEntry) const;
    // Entries up to this one are host functions (0 is "[NONE]"); later ones are macros.
    int lastFunctionEntry() const { return static_cast<int>(FunctionActions.size()) - 1; }

    // The function-list entry that shows `action`: a macro action ("@" name) its macro's entry, any
    // other action the first function with exactly that action, and "[NONE]" (entry 0) for an
    // empty action and for everything the list cannot name.
    int entryFor(const QByteArray& action) const;
    // What applying an entry stores: "^" for "[NONE]", a function's action, or "@" and the macro
    // name. Nothing selected stores "^" as well.
    QByteArray actionFor(int functionEntry) const;

    // Indexed by entry, as the dialog names them.
    QList<int> KeyListCodes;
    QList<QByteArray> FunctionActions;

private:
    QList<QByteArray> keyNames_;
    QList<QByteArray> functionNames_;
};

} // namespace keymapdialog
