#pragma once

#include "common/user_port.h"
#include "terminal/screen_buffer.h"

#include <QByteArray>
#include <QString>

// The screen capture file: each capture appends the whole screen as 24 lines of 80 characters,
// CR LF after each, a never-written cell written as a blank.
class ScreenCapture {
public:
    static constexpr const char* FileName = "CORVANE.SCR";
    static constexpr const char* ClearQuestion = "Clear screen capture file?";

    // `path` is the capture file; the application uses FileName in the current directory.
    explicit ScreenCapture(QString path = FileName) : path_(std::move(path)) {}

    // The 24 lines one capture appends.
    static QByteArray screenLines(const ScreenBuffer& screen);

    // Edit > "Capture &screen to file". A file that can be neither appended to nor created, or a
    // write that fails, is reported to the user; the file is then left as it was, without a
    // partial capture.
    void captureScreen(const ScreenBuffer& screen, UserPort& user) const;
    // Edit > "C&lear Screen Capture File": asks, then deletes the file. A missing file is no
    // error; a file that stays is reported.
    void clearCaptureFile(UserPort& user) const;

    const QString& path() const { return path_; }

private:
    QString path_;
};
