#pragma once

#include "session/session_boxes.h"
#include "session/terminal_session.h"

#include <QByteArray>

// The window around a session in tests that only read its caption: it keeps the last caption and
// counts repaint requests. Boxes and questions go to a SessionBoxes in front of it.
class CaptionWindow : public SessionListener {
public:
    void captionChanged(const QByteArray& c) override { caption = c; }
    void keypadCaptionChanged(const QByteArray&) override {}
    void applicationTitleChanged(const QByteArray&) override {}
    void screenChanged(bool) override { ++screenChanges; }

    QByteArray caption;
    int screenChanges = 0;
};

// In a fixture, after the boxes and the session: the answers of the boxes go to the session.
struct BoxesAttached {
    BoxesAttached(SessionBoxes& boxes, TerminalSession& session) { boxes.attach(session); }
};
