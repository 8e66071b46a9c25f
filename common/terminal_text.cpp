#include "common/terminal_text.h"

namespace terminaltext {

namespace {

constexpr char HexDigits[] = "0123456789abcdef";

} // namespace

bool isControl(QChar ch) {
    const char16_t u = ch.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f);
}

QString visible(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        if (!isControl(ch)) {
            out.append(ch);
            continue;
        }
        const char16_t u = ch.unicode();
        out.append(QLatin1String("\\x"));
        out.append(QLatin1Char(HexDigits[u >> 4]));
        out.append(QLatin1Char(HexDigits[u & 15]));
    }
    return out;
}

QByteArray jsonWithControlsEscaped(const QByteArray& json) {
    QByteArray out;
    out.reserve(json.size());
    for (qsizetype i = 0; i < json.size(); ++i) {
        const auto b = static_cast<unsigned char>(json[i]);
        // Outside strings a JSON text is plain ASCII, and in UTF-8 C2 is only ever the lead byte
        // of U+0080 to U+00BF: these two cases are exactly DEL and the C1 controls.
        if (b == 0x7f) {
            out += "\\u007f";
        } else if (b == 0xc2 && i + 1 < json.size() && static_cast<unsigned char>(json[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(json[i + 1]) <= 0x9f) {
            const auto c = static_cast<unsigned char>(json[++i]);
            out += "\\u00";
            out += HexDigits[c >> 4];
            out += HexDigits[c & 15];
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

} // namespace terminaltext
