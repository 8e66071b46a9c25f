#include "tn5250/key_language.h"

#include <optional>

namespace tn5250 {

namespace {

constexpr uint8_t Esc = 0x1B;

// The single control bytes of the VT100 mode's key list.
std::optional<OperatorKey> controlKey(uint8_t b) {
    switch (b) {
    case 0x01:
        return OperatorKey::Attention;
    case 0x02:
        return OperatorKey::RollDown; // Page up
    case 0x04:
        return OperatorKey::RollUp; // Page down
    case 0x05:
        return OperatorKey::EraseInput;
    case 0x08:
        return OperatorKey::Backspace;
    case 0x09:
        return OperatorKey::Tab;
    case 0x0A:
        return OperatorKey::NewLine;
    case 0x0B:
        return OperatorKey::FieldExit;
    case 0x0D:
        return OperatorKey::Enter;
    case 0x0F:
        return OperatorKey::Home;
    case 0x14:
        return OperatorKey::TestRequest;
    case 0x1F:
        return OperatorKey::Help;
    case 0x7F:
        return OperatorKey::Delete;
    case 0xFF:
        return OperatorKey::EndOfField;
    default:
        return std::nullopt;
    }
}

// ESC and one byte.
std::optional<OperatorKey> escapeKey(uint8_t b) {
    if (b >= '1' && b <= '9')
        return functionKey(b - '0');
    switch (b) {
    case '0':
        return OperatorKey::F10;
    case '-':
        return OperatorKey::F11;
    case '=':
        return OperatorKey::F12;
    case '!':
        return OperatorKey::F13;
    case '@':
        return OperatorKey::F14;
    case '#':
        return OperatorKey::F15;
    case '$':
        return OperatorKey::F16;
    case '%':
        return OperatorKey::F17;
    case '^':
        return OperatorKey::F18;
    case '&':
        return OperatorKey::F19;
    case '*':
        return OperatorKey::F20;
    case '(':
        return OperatorKey::F21;
    case ')':
        return OperatorKey::F22;
    case '_':
        return OperatorKey::F23;
    case '+':
        return OperatorKey::F24;
    case 'C':
        return OperatorKey::Clear;
    case 'D':
        return OperatorKey::Dup;
    case 'R':
        return OperatorKey::ErrorReset;
    case 'M':
        return OperatorKey::FieldMinus;
    case 'I':
        return OperatorKey::Insert;
    case 'P':
        return OperatorKey::Print;
    case 'S':
        return OperatorKey::SystemRequest;
    case 0x09:
        return OperatorKey::Backtab; // Field backspace
    case 0x0A:
        return OperatorKey::NewLine;
    // Not in the VT100 mode's list, which has no key for them: letters it leaves unused.
    case 'E':
        return OperatorKey::EraseEof;
    case 'F':
        return OperatorKey::FieldPlus;
    default:
        return std::nullopt;
    }
}

} // namespace

std::vector<KeyStep> decodeKeyBytes(const QByteArray& bytes) {
    std::vector<KeyStep> steps;
    const auto n = bytes.size();
    qsizetype i = 0;
    const auto at = [&](qsizetype k) { return static_cast<uint8_t>(bytes[k]); };
    while (i < n) {
        const uint8_t b = at(i);
        if (b != Esc) {
            if (const auto key = controlKey(b))
                steps.push_back(KeyStep::ofKey(*key));
            else if (b >= 0x20)
                steps.push_back(KeyStep::ofCharacter(b));
            ++i;
            continue;
        }
        if (i + 1 >= n) // a lone ESC at the end: no key
            break;
        const uint8_t second = at(i + 1);
        if (second == '[') {
            // A control sequence: parameter and intermediate bytes (20-3F), then its final byte
            // (40-7E). The arrows are the only ones known; any other is dropped whole.
            qsizetype k = i + 2;
            while (k < n && at(k) >= 0x20 && at(k) <= 0x3F)
                ++k;
            if (k < n && k == i + 2) {
                const uint8_t final = at(k);
                const std::optional<OperatorKey> arrow = final == 'A'   ? std::optional(OperatorKey::Up)
                                                         : final == 'B' ? std::optional(OperatorKey::Down)
                                                         : final == 'C' ? std::optional(OperatorKey::Right)
                                                         : final == 'D' ? std::optional(OperatorKey::Left)
                                                                        : std::nullopt;
                if (arrow)
                    steps.push_back(KeyStep::ofKey(*arrow));
            }
            // The final byte ends the sequence; a byte that cannot end one is left to be read anew.
            i = k < n && at(k) >= 0x40 && at(k) <= 0x7E ? k + 1 : k;
            continue;
        }
        if (second == Esc) { // ESC ESC: the first one begins nothing
            ++i;
            continue;
        }
        if (const auto key = escapeKey(second))
            steps.push_back(KeyStep::ofKey(*key));
        i += 2;
    }
    return steps;
}

} // namespace tn5250
