#pragma once

#include <QByteArray>

#include <array>

// The host's function keys by name: the one table that the key map, the keypad, the macros,
// the hotspots and auto refresh share. It belongs to the terminal model, not to the keyboard,
// so a part that only names function keys needs nothing of the key handling.

// One row of the function-key name table. Rows 1 to 31 hold the bytes after an ESC, which is put
// in front when the row is delivered; the later rows hold their whole sequence.
struct FkeyEntry {
    const char* name;
    const char* stored;
};

inline constexpr int FkeyEscRows = 31;

// Names of the host's function keys and the bytes the host's VT100 mode takes for them, in lookup
// order. No row carries the attention suffix: each user decides what follows the bytes.
inline constexpr std::array<FkeyEntry, 41> FkeyTable{{
    {"F1", "1"},        {"F2", "2"},        {"F3", "3"},          {"F4", "4"},        {"F5", "5"},
    {"F6", "6"},        {"F7", "7"},        {"F8", "8"},          {"F9", "9"},        {"F10", "0"},
    {"F11", "-"},       {"F12", "="},       {"NEWLINE", "\n"},    {"F13", "!"},       {"F14", "@"},
    {"F15", "#"},       {"F16", "$"},       {"F17", "%"},         {"F18", "^"},       {"F19", "&"},
    {"F20", "*"},       {"F21", "("},       {"F22", ")"},         {"F23", "_"},       {"F24", "+"},
    {"RESET", "R"},     {"BACKTAB", "\t"},  {"UP", "[A"},         {"DOWN", "[B"},     {"RIGHT", "[C"},
    {"LEFT", "[D"},     {"ENTER", "\r"},    {"PAGEDOWN", "\x04"}, {"PAGEDN", "\x04"}, {"MORE", "\x04"},
    {"PGDN", "\x04"},   {"PAGEUP", "\x02"}, {"PGUP", "\x02"},     {"TAB", "\t"},      {"FIELD EXIT", "\x0b"},
    {"FLDXIT", "\x0b"},
}};

// The bytes of the first table row named exactly `name` (case-sensitive, same length), or empty
// when there is none. Callers that want case-insensitive names upper-case them first.
QByteArray functionKeyBytes(const QByteArray& name);
