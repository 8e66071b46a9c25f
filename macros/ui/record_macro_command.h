#pragma once

#include "common/clock.h"
#include "common/user_port.h"
#include "macros/macro_recorder.h"

#include <QAction>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class MacroMenu;

// Macro > "Record macro...": asks for the name of the new macro, records until "Stop recording"
// (the same item) or the window's close, then adds the macro to the macro file and reloads the
// Macro menu so that it is there at once. The rules are the recorder's; this holds the menu item,
// the prompt, the timer that looks for the host's quiet moments and the saving.
class RecordMacroCommand : public QObject {
    Q_OBJECT
public:
    static constexpr const char* RecordCaption = "Record macro...";
    static constexpr const char* StopCaption = "Stop recording";

    RecordMacroCommand(const ScreenBuffer& screen, const Clock& clock, UserPort& user, MacroMenu& menu,
                       QObject* parent = nullptr);

    MacroRecorder& recorder() { return recorder_; }
    QAction* item() const { return item_; }
    bool recording() const { return recorder_.recording(); }
    QByteArray name() const { return name_; }

    // The item's command: starts a recording, or stops and saves the one running.
    void toggle();
    // Asks for a name and starts; false when the user cancelled.
    bool start();
    // Stops and saves; nothing when no recording runs.
    void stop();
    // The end of a receive pass.
    void hostPassed();

    // Where the macro file is; the one in the current directory unless a test says otherwise.
    QString filePath = QStringLiteral("corvane.mac");
    // A macro that cannot be saved goes there instead of being lost.
    std::function<void(const QString&)> setClipboardText;
    // Told when a recording starts and ends (the caption's "REC" and the grid's red dot).
    std::function<void(bool)> recordingChanged;

private:
    void schedulePoll();

    MacroRecorder recorder_;
    const Clock& clock_;
    UserPort& user_;
    MacroMenu& menu_;
    QAction* item_;
    QTimer pollTimer_;
    QByteArray name_;
};
