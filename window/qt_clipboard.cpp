#include "window/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// The text's bytes as the clipboard's owner sent them. An X11 owner offers UTF8_STRING; asked for
// by that name, Qt hands its bytes over as they came, where text() would first make UTF-16 of
// them (twice a long paste's size, and the time to make it). Another owner (this program itself,
// another platform) is asked for its text.
QByteArray utf8Text(QClipboard::Mode mode) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    if (!data)
        return {};
    QByteArray bytes = data->data(QStringLiteral("UTF8_STRING"));
    if (bytes.isEmpty())
        return data->text().toUtf8();
    if (bytes.endsWith('\0')) // as Qt's own text() leaves it out
        bytes.chop(1);
    return bytes;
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
