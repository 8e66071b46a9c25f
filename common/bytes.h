#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Byte-string helpers shared by every subsystem. All text in the model is Windows-1252 bytes;
// QString appears only at the edges (painting, clipboard, captions, message boxes).
namespace bytes {

// Removes every byte of value 20 hex or less at both ends (blanks, tabs, control bytes).
QByteArray trimmed(const QByteArray& s);

// Upper-cases only the ASCII letters a to z; every other byte stays as it is.
QByteArray asciiUpper(const QByteArray& s);
char asciiUpper(char c);

// The value of one hexadecimal digit (either case), -1 for any other byte.
int hexDigit(char c);

// Integer conversion as the configuration and macro files use it: leading blanks, then an optional
// sign and decimal digits, or a prefix $, X or 0X (either case of X) and hexadecimal digits, and
// nothing after them. Hexadecimal reads as a 32-bit two's-complement value. Anything else, and a
// decimal value outside the signed 32-bit range, gives nullopt.
std::optional<qint32> toInt(const QByteArray& s);
inline qint32 toIntDef(const QByteArray& s, qint32 def) {
    return toInt(s).value_or(def);
}

// Decimal text of a number, the way every file and caption writes it.
inline QByteArray decimal(qint64 v) {
    return QByteArray::number(v);
}

// The last `width` (1 to 4) decimal digits of a value from 0 up, with leading zeros: the value plus
// 10^width, less its first digit, as the configuration and the refresh settings write numbers.
inline QByteArray zeroFill(qint64 value, int width) {
    static constexpr qint64 kPowers[] = {1, 10, 100, 1000, 10000};
    return decimal(value + kPowers[width < 1 ? 1 : width > 4 ? 4 : width]).mid(1);
}

// Windows-1252 conversions at the edges. A character with no Windows-1252 byte has no value
// (toAnsi of a string writes "?" for it).
QChar fromAnsi(char c);
QString fromAnsi(const QByteArray& s);
std::optional<char> toAnsi(QChar ch);
QByteArray toAnsi(const QString& s);

// A character that has no Windows-1252 byte, so it cannot be sent as it is: its code point and
// its position in the text, counted in characters (code points) from 1.
struct UnsendableCharacter {
    char32_t codePoint = 0;
    qsizetype position = 0;
    bool operator==(const UnsendableCharacter&) const = default;
};

// Finds the first character with no Windows-1252 byte in a text given whole or piece by piece
// (each piece ending on a whole character). Every text that goes to the host from outside the
// model (a paste, a runner's --input, an INPUT answer) passes it, so none is ever sent with a
// silent substitute.
class AnsiCheck {
public:
    // Checks the next piece; false once such a character has been found (in this piece or before).
    bool feed(QStringView piece);
    // The same for a whole text in UTF-8, decoded a block at a time; a byte that is not UTF-8
    // (a character cut off at the end included) counts as U+FFFD, as Qt's decoder makes it.
    bool feedUtf8(QByteArrayView utf8);
    const std::optional<UnsendableCharacter>& found() const { return found_; }
    // The characters checked so far (up to the one found).
    qsizetype characters() const { return characters_; }

private:
    std::optional<UnsendableCharacter> found_;
    qsizetype characters_ = 0;
};

// Where a block of UTF-8 that starts at `from` and holds at most about `size` bytes ends: on the
// start of a character, so each block decodes on its own; at least one character further.
qsizetype utf8BlockEnd(QByteArrayView utf8, qsizetype from, qsizetype size);
// No byte of 80 hex or more: every byte is a character of its own, the same in Windows-1252.
bool isAscii(QByteArrayView bytes);

std::optional<UnsendableCharacter> firstUnsendable(QStringView text);
// "U+4E2D at position 3"
QString describe(const UnsendableCharacter& character);

// "1B 5B 41": for test failure messages and logs of wire bytes.
QByteArray hex(const QByteArray& s);

} // namespace bytes
