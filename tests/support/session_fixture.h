#pragma once

#include "common/qt_event_pump.h"
#include "session/session_boxes.h"
#include "session/terminal_session.h"
#include "tests/support/caption_window.h"
#include "tests/support/scripted_pump.h"
#include "tests/support/scripted_user.h"

// A session as a front end holds it, for the tests that run one against a host over loopback on
// Qt's event loop: the window (a CaptionWindow, or a test's own kind of one), the user who answers
// the boxes as scripted, the boxes in front of the window and attached to the session. A test's
// fixture derives from it and adds its host and settings; the members keep their order, so the
// session ends before the boxes and the window it talks to.
template <class Window = CaptionWindow> struct SessionFixture {
    Window window;
    ScriptedUser user;
    QtEventPump pump;
    SessionBoxes boxes{window, user};
    TerminalSession session{boxes, pump};
    BoxesAttached attached{boxes, session};
};

// The same on the fake clock: time passes only as the test runs the scripted pump, so a session's
// time limits are reached at once and exactly.
struct ClockedSessionFixture {
    FakeClock clock{0};
    ScriptedPump pump{clock};
    CaptionWindow window;
    ScriptedUser user;
    SessionBoxes boxes{window, user};
    TerminalSession session{boxes, pump, clock};
    BoxesAttached attached{boxes, session};
};
