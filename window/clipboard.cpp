#include "window/clipboard.h"

#include "common/bytes.h"

#include <QList>

QString clipboardText(const QByteArray& screenBytes) {
    return bytes::fromAnsi(screenBytes);
}

QByteArray pasteBytes(const QString& text) {
    // By code point, so that a character outside the 16-bit range (two UTF-16 units) becomes one
    // "?", as every other character without a Windows-1252 byte does.
    QByteArray out;
    out.reserve(text.size());
    for (const uint cp : text.toUcs4()) {
        char ch = cp > 0xFFFF ? '?' : bytes::toAnsi(QChar(static_cast<char16_t>(cp))).value_or('?');
        if (static_cast<unsigned char>(ch) < 0x20)
            ch = ' ';
        out += ch;
    }
    return out;
}

void copySelectionAsText(const Selection& selection, ClipboardPort& clipboard) {
    if (const std::optional<QByteArray> text = selection.copyText(ClipboardLineEnd); text && !text->isEmpty())
        clipboard.setText(clipboardText(*text));
}

PasteSource::PasteSource(QByteArray utf8, qsizetype characters)
    : utf8_(std::move(utf8)), remaining_(characters) {}

QByteArray PasteSource::take(qsizetype atMost) {
    if (offset_ >= utf8_.size() || remaining_ <= 0 || atMost <= 0)
        return {};
    // Each byte of UTF-8 makes at most one character, so a block of atMost bytes never makes more
    // than atMost bytes here; blocks end on the start of a character.
    const QByteArrayView all(utf8_);
    const qsizetype end = bytes::utf8BlockEnd(all, offset_, atMost);
    const QByteArrayView block = all.sliced(offset_, end - offset_);
    offset_ = end;
    QByteArray out;
    if (bytes::isAscii(block)) {
        out.resize(block.size());
        char* o = out.data();
        for (qsizetype i = 0; i < block.size(); ++i)
            o[i] = static_cast<unsigned char>(block[i]) < 0x20 ? ' ' : block[i];
    } else {
        const QString text = QString::fromUtf8(block);
        out.resize(text.size());
        char* o = out.data();
        for (qsizetype i = 0; i < text.size(); ++i) {
            // Checked before the paste was queued: every character has its byte.
            const char b = bytes::toAnsi(text[i]).value_or('?');
            o[i] = static_cast<unsigned char>(b) < 0x20 ? ' ' : b;
        }
    }
    remaining_ = offset_ >= utf8_.size() ? 0 : std::max<qsizetype>(remaining_ - out.size(), 0);
    return out;
}

QString pasteRefusedText(const bytes::UnsendableCharacter& character) {
    return QStringLiteral("The paste was not sent: the character %1 has no Windows-1252 byte, so the "
                          "host cannot be sent it. Nothing of the paste was sent.")
        .arg(bytes::describe(character));
}

std::optional<QString> pasteUtf8(const QByteArray& utf8, HostPort& host,
                                 const std::function<void(const QByteArray&)>& beforeSend) {
    if (utf8.isEmpty())
        return std::nullopt;
    bytes::AnsiCheck check;
    if (!check.feedUtf8(utf8))
        return pasteRefusedText(*check.found());
    if (beforeSend)
        beforeSend(pasteBytes(QString::fromUtf8(utf8)));
    host.sendPieces(SendOrigin::Paste, std::make_unique<PasteSource>(utf8, check.characters()));
    return std::nullopt;
}

std::optional<QString> pasteClipboard(const ClipboardPort& clipboard, HostPort& host,
                                      const std::function<void(const QByteArray&)>& beforeSend) {
    return pasteUtf8(clipboard.textUtf8(), host, beforeSend);
}

std::optional<QString> pastePrimarySelection(const ClipboardPort& clipboard, HostPort& host,
                                             const std::function<void(const QByteArray&)>& beforeSend) {
    return pasteUtf8(clipboard.selectionTextUtf8(), host, beforeSend);
}
