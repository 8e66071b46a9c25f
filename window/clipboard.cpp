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

namespace {

void pasteText(const QString& text, HostPort& host) {
    if (text.isEmpty())
        return;
    host.sendFrom(SendOrigin::Paste, pasteBytes(text));
}

} // namespace

void pasteClipboard(const ClipboardPort& clipboard, HostPort& host) {
    pasteText(clipboard.text(), host);
}

void pastePrimarySelection(const ClipboardPort& clipboard, HostPort& host) {
    pasteText(clipboard.selectionText(), host);
}
