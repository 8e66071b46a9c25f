#pragma once

#include "terminal/screen_buffer.h"
#include "trace/trace_replay.h"

#include <QString>
#include <QWidget>

class TerminalView;

// corvane-replay --window: the trace's screens in the real terminal view, stepped with keys.
// Right, Space or N: the next pass; Left, Backspace or P: the one before (the trace is played
// again from its start, as the interpreter cannot go back); End: the last; Home: the start;
// Q or Esc: close. The caption names the pass shown.
class ReplayWindow : public QWidget {
    Q_OBJECT
public:
    ReplayWindow(TraceReplay& replay, const QString& name, QWidget* parent = nullptr);

    void next();
    void previous();
    void last();
    void first();
    const ScreenBuffer& shown() const { return shown_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showPass(int pass);

    TraceReplay& replay_;
    QString name_;
    ScreenBuffer shown_; // what the view draws: the replay's screen after the pass shown
    TerminalView* view_ = nullptr;
};
