#include "window/screen_capture.h"

#include <QFile>

QByteArray ScreenCapture::screenLines(const ScreenBuffer& screen) {
    QByteArray out;
    out.reserve(ScreenBuffer::Rows * (ScreenBuffer::Cols + 2));
    for (int row = 0; row < ScreenBuffer::Rows; ++row) {
        for (int col = 0; col < ScreenBuffer::Cols; ++col) {
            const ScreenBuffer::Cell& c = screen.cell(col, row);
            out += c.written ? static_cast<char>(c.ch) : ' ';
        }
        out += "\r\n";
    }
    return out;
}

void ScreenCapture::captureScreen(const ScreenBuffer& screen, UserPort& user) const {
    const QByteArray lines = screenLines(screen);
    QFile file(path_);
    // Append creates a missing file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        user.error("Unable to write the screen capture file " + path_ + ": " + file.errorString());
        return;
    }
    const qint64 before = file.size();
    const bool written = file.write(lines) == lines.size() && file.flush();
    if (!written) {
        const QString reason = file.errorString();
        // A capture is all 24 lines or nothing: what a full disk let through is taken back.
        file.resize(before);
        file.close();
        user.error("Unable to write the screen capture file " + path_ + ": " + reason);
        return;
    }
    file.close();
}

void ScreenCapture::clearCaptureFile(UserPort& user) const {
    if (!user.confirm(ClearQuestion))
        return;
    QFile file(path_);
    if (!file.exists())
        return;
    if (!file.remove())
        user.error("Unable to delete the screen capture file " + path_ + ": " + file.errorString());
}
