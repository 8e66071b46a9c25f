#include "tn5250/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace tn5250 {

namespace {

// The 32 bytes 80-9F, where Windows-1252 differs from Latin-1; 0 where it defines nothing.
constexpr std::array<char16_t, 32> kWindows1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

QByteArray iconvName(int ccsid) {
    // glibc names the pages IBM037, IBM273, ... IBM1140: three digits at least.
    return "IBM" + QByteArray::number(ccsid).rightJustified(3, '0');
}

// One byte through iconv; U+0000 when it has no character there.
char32_t convertByte(iconv_t cd, uint8_t byte) {
    char in[1] = {static_cast<char>(byte)};
    char32_t out[2] = {0, 0};
    char* inPtr = in;
    std::size_t inLeft = 1;
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t outLeft = sizeof(out);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
        return 0;
    return sizeof(out) - outLeft == sizeof(char32_t) ? out[0] : 0;
}

} // namespace

std::optional<DeviceCharacters> deviceCharactersOf(int ccsid) {
    // IBM i's table "National language keyboard types and SBCS code pages" gives the keyboard
    // type of each code page, all of them character set 697: AGB 273, DMB 277 (Danish; Norway's
    // keyboard shares the page), FNB 278, ITB 280, FAB 297, INB 500, ICB 871. UNCONFIRMED: the
    // rows for the US (USB, 37), Spain (SPB, 284) and the UK (UKB, 285) lie past the part of
    // that table that could be read; the three-letter types are the ones of the same naming.
    struct Row {
        int ccsid;
        const char* keyboardType;
    };
    static constexpr Row rows[] = {{37, "USB"},  {273, "AGB"}, {277, "DMB"}, {278, "FNB"}, {280, "ITB"},
                                   {284, "SPB"}, {285, "UKB"}, {297, "FAB"}, {500, "INB"}, {871, "ICB"}};
    // The euro variants 1140 to 1149 follow the ten pages above in this order, each the same
    // page with the euro sign; their character set is 695 (the one IBM's host code page tables
    // name with them, "1146-1/695-1"). UNCONFIRMED: that a host takes KBDTYPE of the base page
    // with CODEPAGE 114x and CHARSET 695 (the KBDTYPE table lists no euro rows).
    const bool euro = ccsid >= 1140 && ccsid <= 1149;
    const int base = euro ? rows[ccsid - 1140].ccsid : ccsid;
    for (const Row& row : rows)
        if (row.ccsid == base)
            return DeviceCharacters{row.keyboardType, ccsid, euro ? 695 : 697};
    return std::nullopt;
}

uint8_t windows1252Of(char32_t ch) {
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return static_cast<uint8_t>(ch);
    for (std::size_t i = 0; i < kWindows1252High.size(); ++i)
        if (kWindows1252High[i] != 0 && kWindows1252High[i] == ch)
            return static_cast<uint8_t>(0x80 + i);
    return 0;
}

char32_t unicodeOfWindows1252(uint8_t b) {
    if (b >= 0x80 && b <= 0x9F)
        return kWindows1252High[b - 0x80];
    return b;
}

std::shared_ptr<const CodePage> CodePage::forCcsid(int ccsid) {
    // Made once per CCSID and shared: every session of a page reads the same tables.
    static std::mutex mutex;
    static std::map<int, std::shared_ptr<const CodePage>> made;
    const std::lock_guard<std::mutex> guard(mutex);
    if (auto it = made.find(ccsid); it != made.end())
        return it->second;
    if (ccsid <= 0 || ccsid > 99999)
        return nullptr;
    iconv_t cd = iconv_open("UTF-32LE", iconvName(ccsid).constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    std::shared_ptr<CodePage> page(new CodePage);
    page->ccsid_ = ccsid;
    for (int b = 0; b < 256; ++b) {
        const char32_t ch = convertByte(cd, static_cast<uint8_t>(b));
        page->toUnicode_[static_cast<std::size_t>(b)] = ch;
    }
    iconv_close(cd);
    for (int b = 0; b < 256; ++b) {
        const char32_t ch = page->toUnicode_[static_cast<std::size_t>(b)];
        // Controls are never shown as themselves: a screen position holds a character or a blank.
        const uint8_t ansi = ch >= 0x20 && ch != 0x7F && !(ch >= 0x80 && ch < 0xA0) ? windows1252Of(ch) : 0;
        page->toWindows1252_[static_cast<std::size_t>(b)] = ansi;
        // The first EBCDIC byte of a character wins (a page may hold one twice).
        if (ansi != 0 && page->fromWindows1252_[ansi] == 0)
            page->fromWindows1252_[ansi] = static_cast<uint8_t>(b);
    }
    made[ccsid] = page;
    return page;
}

std::optional<uint8_t> CodePage::fromUnicode(char32_t ch) const {
    if (ch == 0)
        return uint8_t{0};
    for (int b = 1; b < 256; ++b)
        if (toUnicode_[static_cast<std::size_t>(b)] == ch)
            return static_cast<uint8_t>(b);
    return std::nullopt;
}

QByteArray CodePage::encode(const QString& text, uint8_t substitute) const {
    QByteArray out;
    const QList<uint> chars = text.toUcs4();
    out.reserve(chars.size());
    for (const uint ch : chars)
        out.append(static_cast<char>(fromUnicode(static_cast<char32_t>(ch)).value_or(substitute)));
    return out;
}

QString CodePage::decode(const QByteArray& ebcdic) const {
    QString out;
    out.reserve(ebcdic.size());
    for (const char b : ebcdic) {
        const char32_t ch = toUnicode_[static_cast<uint8_t>(b)];
        out.append(QString::fromUcs4(&ch, 1));
    }
    return out;
}

} // namespace tn5250
