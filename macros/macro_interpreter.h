#pragma once

#include "common/clock.h"
#include "common/event_pump.h"
#include "common/macro_runner.h"
#include "common/user_port.h"
#include "macros/macro_file.h"
#include "session/host_port.h"
#include "terminal/screen_buffer.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// What a macro shows on the window: the two Cancel buttons over the grid and the menu bar.
class MacroView {
public:
    virtual ~MacroView() = default;
    // The six entries of the menu bar: no menu command may start while a macro runs.
    virtual void disableMenuItems() = 0;
    virtual void enableMenuItems() = 0;
    // The Macro menu as a whole; a run that reads the file shows it when the file holds a header.
    virtual void setMacroMenuVisible(bool visible) = 0;
    virtual void setCancelMacroEnabled(bool enabled) = 0;
    virtual void setCancelMacroVisible(bool visible) = 0;
    virtual void setCancelMacroLabel(const QByteArray& caption, int width) = 0;
    // Shown and enabled, or hidden and disabled.
    virtual void setCancelAllButton(bool shown) = 0;
    virtual void focusGrid() = 0;
    // EXIT: the window's own close, which ends the program.
    virtual void closeMainWindow() = 0;
    // A key held down when a macro starts must not count as the key that a later lone Ctrl or Alt
    // release belongs to.
    virtual void clearLastKeyDown() = 0;
};

// A position as macros write it: row, comma, column, 1-based. The two characters just before and
// just after the first comma (with a blank added at each end of the text) are converted as a
// whole, 99 when they do not convert. Rows 1 to `rows` and columns 1 to `cols` are valid (24 and
// 80 on a standard screen). A screen of more than 99 columns (a wide 5250 screen's 132) takes a
// column of three decimal digits after the comma as a whole, so "27,132" is its last cell; any
// other text after the comma is read as on a standard screen.
struct RowCol {
    int row = -1; // -1 when the text is not a valid position
    int col = -1;
};
RowCol parseRowCol(const QByteArray& text, int rows = ScreenBuffer::Rows, int cols = ScreenBuffer::Cols);

// A trimmed statement as a message or report may show it. The text of a SEND may be a password,
// so it is left out, as a trace leaves it out: "SEND (text not shown)". The word stays, and so
// does a function key (SEND %ENTER), which a trace keeps too. Other statements are shown whole:
// an INPUT shows its prompt, never an answer.
QByteArray statementForMessage(const QByteArray& statement);

// Runs macros statement by statement on the user-interface thread. A run lets every pending event
// run while it waits, and any of those events (a key, a refresh tick) may start another run, one
// level deeper, before this one goes on: all state lives in members and is read again after every
// call that can run events.
class MacroInterpreter : public MacroRunner {
public:
    static constexpr int64_t QuietPeriodMs = 100;

    // CONNECT: the front end's connect, given the host text (empty for CONNECT *PROMPT). It opens a
    // new session to it, or, when the text names no host, does what that front end does then: the
    // window asks for a host, a run without a person ends.
    using ConnectTo = std::function<void(const QByteArray& hostText)>;

    // `host` takes the sends and cursor moves and tells when the host last answered; `screen` is
    // what WAIT reads. Sends, cursor moves and the connect let pending events run, so anything can
    // happen inside them, a nested macro included.
    MacroInterpreter(HostPort& host, const ScreenBuffer& screen, ConnectTo connect, MacroView& view,
                     UserPort& user, EventPump& pump, const Clock& clock);

    void RunMacro(const QByteArray& name) override;
    void cancelCurrentMacro() { CancelRequested = true; }
    void cancelAllMacros() { CancelAllRequested = true; }

    // The quiet-period wait: returns once the host has answered and then been quiet for more than
    // the quiet period, or when the run is to stop.
    void waitUntilHostQuiet();
    void reportInvalidCommand(const QByteArray& line);

    // Where each running level stands, outermost first: the macro's name as asked for, how many
    // lines it has, the number of the line being run (1-based, as the line store counts) and that
    // line. A run that nobody watches reports from it where it stopped and what it waited for.
    struct Frame {
        QByteArray name;
        int count = 0;
        int line = 0;
        QByteArray statement;
    };
    const std::vector<Frame>& frames() const { return frames_; }

    int MacroLevel = 0;
    bool CancelRequested = false;
    bool CancelAllRequested = false;
    MacroLineStore store;

    // Where a run reads the macro file; the file in the current directory unless a test says
    // otherwise.
    std::function<macrofile::FileRead()> readMacroFile = macrofile::readFile;

    static QByteArray cancelCaption(const QByteArray& name) { return "Cancel " + name; }
    static int cancelWidth(const QByteArray& name) { return 10 * static_cast<int>(name.size()) + 80; }

private:
    // The run at this level is to leave its loop: Cancel, Cancel all, or the program ending.
    bool stopRequested() const { return CancelRequested || CancelAllRequested || pump_.quitting(); }
    // What a command did: go on with the next line, stop the run quietly, or stop it with the
    // invalid-command box.
    enum class Step { Next, Stop, Invalid };
    void loadMacro(const QByteArray& name);
    // Carries out one trimmed, non-empty line; false when the run stops at it.
    bool runLine(const QByteArray& name, const QByteArray& line);
    Step Send(const QByteArray& argument);
    Step Goto(const QByteArray& argument);
    Step Wait(const QByteArray& argument);
    Step Input(const QByteArray& name, const QByteArray& argument);
    Step Call(const QByteArray& name, const QByteArray& argument);
    Step Connect(const QByteArray& argument);
    Step Pause(const QByteArray& name);
    Step Exit();
    bool screenHolds(int col, int row, const QByteArray& text) const;

    std::vector<Frame> frames_;
    HostPort& host_;
    const ScreenBuffer& screen_;
    ConnectTo connect_;
    MacroView& view_;
    UserPort& user_;
    EventPump& pump_;
    const Clock& clock_;
};
