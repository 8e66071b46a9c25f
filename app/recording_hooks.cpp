#include "app/recording_hooks.h"

#include "common/bytes.h"
#include "keyboard/key_dispatch.h"
#include "macros/macro_recorder.h"
#include "session/terminal_session.h"
#include "window/mouse_routing.h"
#include "window/ui/terminal_view.h"

void connectRecorder(MacroRecorder& recorder, KeyDispatch& dispatch, MouseRouting& mouse,
                     const TerminalSession& session) {
    dispatch.observer = &recorder;
    mouse.clicking = [&recorder, &session](const Hotspots::Plan& plan) {
        if (plan.outcome == Hotspots::Outcome::Key)
            recorder.functionKey(plan.word);
        else if (plan.outcome == Hotspots::Outcome::Number)
            recorder.numberChosen(plan.word);
        else
            recorder.cursorMoved(session.screen().TargetCol, session.screen().TargetRow);
    };
    mouse.paging = [&recorder](const QByteArray& name) { recorder.functionKey(name); };
    mouse.pastingPrimary = [&recorder](const QByteArray& bytes) { recorder.pasted(bytes); };
}

void showRecording(bool on, TerminalSession& session, TerminalView& view, const QString& caption) {
    view.setRecordingMark(on);
    const QByteArray statusLine =
        session.title().buildStatusLine(session.screen().CursorCol, session.screen().CursorRow,
                                        session.interpreter().BellCount, session.interpreter().LastChunkSize);
    const bool statusShown = bytes::toAnsi(caption) == statusLine;
    session.title().RestingMark = on ? TitleStatus::RecordingMark : TitleStatus::NoMark;
    if (statusShown)
        session.showStatusLine();
}
