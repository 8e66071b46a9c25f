#pragma once

#include "tn5250/operator_keyboard.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

// The key map, the keypad, hotspots and macros speak in byte strings: the key sequences of the
// host's VT100 full-screen mode (ESC 3 for F3, 0B for Field exit...). On a 5250 session the same
// strings are read back as operator keys and typed characters, so every existing binding keeps
// its meaning.
namespace tn5250 {

struct KeyStep {
    enum class Kind : uint8_t { Key, Character };
    Kind kind = Kind::Character;
    OperatorKey key = OperatorKey::Enter; // when kind is Key
    uint8_t character = 0;                // when kind is Character: a Windows-1252 byte

    static KeyStep ofKey(OperatorKey k) { return {Kind::Key, k, 0}; }
    static KeyStep ofCharacter(uint8_t c) { return {Kind::Character, OperatorKey::Enter, c}; }
    bool isKey() const { return kind == Kind::Key; }
    bool operator==(const KeyStep& other) const {
        return kind == other.kind && (isKey() ? key == other.key : character == other.character);
    }
};

// The steps a byte string stands for. Besides the VT100 mode's sequences, two that mode has no
// key for: ESC E Erase EOF and ESC F Field plus. An escape sequence it does not know is skipped
// whole, never typed; a byte 20-FE that is no key is a typed character; other control bytes are
// skipped.
std::vector<KeyStep> decodeKeyBytes(const QByteArray& bytes);

} // namespace tn5250
