#include "common/bytes.h"

#include <cstring>

namespace bytes {

QByteArray trimmed(const QByteArray& s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && static_cast<unsigned char>(s[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 0x20)
        --end;
    return s.mid(begin, end - begin);
}

char asciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

QByteArray asciiUpper(const QByteArray& s) {
    QByteArray out = s;
    for (char& c : out)
        c = asciiUpper(c);
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<qint32> toInt(const QByteArray& s) {
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && s[i] == ' ')
        ++i;
    if (i >= n)
        return std::nullopt;

    bool hexForm = false;
    if (s[i] == '$' || s[i] == 'x' || s[i] == 'X') {
        hexForm = true;
        ++i;
    } else if (s[i] == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hexForm = true;
        i += 2;
    }
    if (hexForm) {
        if (i >= n)
            return std::nullopt;
        quint64 v = 0;
        for (; i < n; ++i) {
            const int d = hexDigit(s[i]);
            if (d < 0)
                return std::nullopt;
            v = (v << 4) | static_cast<quint64>(d);
            if (v > 0xFFFFFFFFull)
                return std::nullopt;
        }
        return static_cast<qint32>(static_cast<quint32>(v));
    }

    bool negative = false;
    if (s[i] == '+' || s[i] == '-') {
        negative = s[i] == '-';
        ++i;
    }
    if (i >= n)
        return std::nullopt;
    qint64 v = 0;
    for (; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return std::nullopt;
        v = v * 10 + (s[i] - '0');
        if (v > 0x80000000ll)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > 0x7FFFFFFFll)
        return std::nullopt;
    return static_cast<qint32>(v);
}

// Windows-1252 differs from Latin-1 only in 80 to 9F. The five bytes that Windows-1252 leaves
// undefined (81, 8D, 8F, 90, 9D) map to the C1 control of the same value, as Windows itself does,
// so every byte survives a round trip.
static const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                         0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QChar fromAnsi(char c) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 && b <= 0x9F)
        return QChar(kCp1252High[b - 0x80]);
    return QChar(static_cast<char16_t>(b));
}

QString fromAnsi(const QByteArray& s) {
    QString out;
    out.reserve(s.size());
    for (char c : s)
        out.append(fromAnsi(c));
    return out;
}

std::optional<char> toAnsi(QChar ch) {
    const char16_t u = ch.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<char>(u);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == u)
            return static_cast<char>(0x80 + i);
    return std::nullopt;
}

QByteArray toAnsi(const QString& s) {
    QByteArray out;
    out.reserve(s.size());
    for (QChar ch : s)
        out.append(toAnsi(ch).value_or('?'));
    return out;
}

bool AnsiCheck::feed(QStringView piece) {
    if (found_)
        return false;
    const qsizetype size = piece.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar ch = piece[i];
        ++characters_;
        if (ch.unicode() < 0x80) // the most of any text: no table to look at
            continue;
        char32_t codePoint = ch.unicode();
        if (ch.isHighSurrogate() && i + 1 < size && piece[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(ch, piece[i + 1]);
            ++i;
        } else if (toAnsi(ch)) {
            continue;
        }
        found_ = UnsendableCharacter{codePoint, characters_};
        return false;
    }
    return true;
}

qsizetype utf8BlockEnd(QByteArrayView utf8, qsizetype from, qsizetype size) {
    const auto continuation = [&utf8](qsizetype at) {
        return at < utf8.size() && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80;
    };
    qsizetype end = std::min(utf8.size(), from + std::max<qsizetype>(size, 1));
    // Back to the start of the character the end cuts (a character has at most three more bytes).
    for (int back = 0; back < 3 && end > from + 1 && continuation(end); ++back)
        --end;
    // A block too small for its one character holds it whole.
    while (continuation(end))
        ++end;
    return end;
}

bool isAscii(QByteArrayView bytes) {
    const char* p = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    quint64 seen = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, p + i, sizeof word);
        seen |= word;
    }
    for (; i < n; ++i)
        seen |= static_cast<unsigned char>(p[i]);
    return (seen & 0x8080808080808080ull) == 0;
}

bool AnsiCheck::feedUtf8(QByteArrayView utf8) {
    // A block at a time, so a long paste never lies in memory as UTF-16 whole; a block of ASCII,
    // the most of any text, needs no decoding at all.
    constexpr qsizetype Block = 256 * 1024;
    for (qsizetype at = 0; at < utf8.size() && !found_;) {
        const qsizetype end = utf8BlockEnd(utf8, at, Block);
        const QByteArrayView block = utf8.sliced(at, end - at);
        if (isAscii(block))
            characters_ += block.size();
        else
            feed(QString::fromUtf8(block));
        at = end;
    }
    return !found_;
}

std::optional<UnsendableCharacter> firstUnsendable(QStringView text) {
    AnsiCheck check;
    check.feed(text);
    return check.found();
}

QString describe(const UnsendableCharacter& character) {
    const QString hexDigits = QString::number(static_cast<uint>(character.codePoint), 16).toUpper();
    return QStringLiteral("U+%1 at position %2")
        .arg(hexDigits.rightJustified(4, QLatin1Char('0')))
        .arg(character.position);
}

QByteArray hex(const QByteArray& s) {
    return s.toHex(' ').toUpper();
}

} // namespace bytes
