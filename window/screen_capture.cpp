#include "window/screen_capture.h"

#include "common/text_file.h"

#include <QFile>

QByteArray ScreenCapture::screenLines(const ScreenBuffer& screen) {
    QByteArray out;
    out.reserve(screen.rows() * (screen.cols() + 2));
    for (int row = 0; row < screen.rows(); ++row) {
        for (int col = 0; col < screen.cols(); ++col) {
            const ScreenBuffer::Cell& c = screen.cell(col, row);
            out += c.written ? static_cast<char>(c.ch) : ' ';
        }
        out += "\r\n";
    }
    return out;
}

void ScreenCapture::captureScreen(const ScreenBuffer& screen, UserPort& user) const {
    const QByteArray lines = screenLines(screen);
    QString reason;
    // Append creates a missing file; a capture is all the screen's lines or nothing. A link put in place of
    // the file is never followed.
    if (!textfile::appendWhole(path_, lines, &reason))
        user.error("Unable to write the screen capture file " + path_ + ": " + reason);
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
