#include "window/ui/qt_clipboard.h"

#include "window/ui/x11_selection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// The text's bytes as the clipboard's owner sent them. Most X11 programs (GTK, Qt, the browsers)
// offer "text/plain;charset=utf-8" beside UTF8_STRING; asked for by that name, Qt hands the bytes
// over as they came, where text() first makes UTF-16 of them (twice a long paste's size, beside
// the bytes themselves, and the time to make it). An owner that offers only UTF8_STRING (xclip,
// xsel) is read over an X connection of our own; this program itself, or another platform, is
// asked for its text.
QByteArray utf8Text(QClipboard::Mode mode) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard->mimeData(mode);
    if (!data)
        return {};
    static const QString utf8Format = QStringLiteral("text/plain;charset=utf-8");
    if (data->hasFormat(utf8Format)) {
        QByteArray bytes = data->data(utf8Format);
        if (bytes.endsWith('\0')) // as Qt's own text() leaves it out
            bytes.chop(1);
        if (!bytes.isEmpty())
            return bytes;
    }
    const bool ours = mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
    if (!ours && QGuiApplication::platformName() == QLatin1String("xcb") && data->hasText()) {
        if (std::optional<QByteArray> bytes = readX11Selection(mode == QClipboard::Selection)) {
            if (bytes->endsWith('\0'))
                bytes->chop(1);
            return *bytes;
        }
    }
    return data->text().toUtf8();
}

} // namespace

QString QtClipboard::text() const {
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

QByteArray QtClipboard::textUtf8() const {
    return utf8Text(QClipboard::Clipboard);
}

void QtClipboard::setText(const QString& text) {
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

QString QtClipboard::selectionText() const {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard->supportsSelection() ? clipboard->text(QClipboard::Selection) : QString();
}

QByteArray QtClipboard::selectionTextUtf8() const {
    return QGuiApplication::clipboard()->supportsSelection() ? utf8Text(QClipboard::Selection) : QByteArray();
}

void QtClipboard::setSelectionText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection())
        clipboard->setText(text, QClipboard::Selection);
}
