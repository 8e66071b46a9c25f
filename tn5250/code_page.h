#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

// An EBCDIC code page (a CCSID) as two tables made once through the C library's iconv: each of
// the 256 EBCDIC bytes to its character, and back. The 5250 screen holds EBCDIC; this is where it
// meets the rest of the program, which shows and types Windows-1252 bytes and Unicode text.
namespace tn5250 {

class CodePage {
public:
    static constexpr int DefaultCcsid = 37;

    // The code page of `ccsid` (its iconv name is IBM + the number, with leading zeros for the
    // three-digit ones), or nothing when the C library has no such table.
    static std::shared_ptr<const CodePage> forCcsid(int ccsid);

    int ccsid() const { return ccsid_; }

    // The character of an EBCDIC byte; U+0000 for a byte the table leaves undefined.
    char32_t toUnicode(uint8_t ebcdic) const { return toUnicode_[ebcdic]; }
    // The EBCDIC byte of a character, or nothing when this code page cannot hold it.
    std::optional<uint8_t> fromUnicode(char32_t ch) const;

    // The same, against the Windows-1252 bytes the screen shows: 0 where the byte has no
    // Windows-1252 character (a control, or a letter outside that set).
    uint8_t toWindows1252(uint8_t ebcdic) const { return toWindows1252_[ebcdic]; }
    std::optional<uint8_t> fromWindows1252(uint8_t ansi) const {
        const uint8_t e = fromWindows1252_[ansi];
        if (e == 0 && ansi != 0)
            return std::nullopt;
        return e;
    }

    // EBCDIC bytes from Unicode text: characters the code page cannot hold become `substitute`.
    QByteArray encode(const QString& text, uint8_t substitute = 0x6F /* '?' in every SBCS page here */) const;
    QString decode(const QByteArray& ebcdic) const;

private:
    CodePage() = default;

    int ccsid_ = 0;
    std::array<char32_t, 256> toUnicode_{};
    std::array<uint8_t, 256> toWindows1252_{};
    std::array<uint8_t, 256> fromWindows1252_{};
};

// What a display device of a CCSID is made with on the host (CRTDEVDSP's KBDTYPE, and the
// character set and code page of its CHRID), for NEW-ENVIRON's KBDTYPE, CHARSET and CODEPAGE
// (RFC 4777 section 4).
struct DeviceCharacters {
    QByteArray keyboardType;
    int codePage = 0;
    int characterSet = 0;
};
// Those of the CCSIDs Corvane knows a keyboard type for (37, 273, 277, 278, 280, 284, 285, 297,
// 500, 871 and their euro variants 1140 to 1149), nothing for another.
std::optional<DeviceCharacters> deviceCharactersOf(int ccsid);

// The Windows-1252 byte of a character, 0 when it has none (the one table of it the 5250 side uses).
uint8_t windows1252Of(char32_t ch);
char32_t unicodeOfWindows1252(uint8_t b);

} // namespace tn5250
