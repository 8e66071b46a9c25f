#pragma once

#include "common/user_port.h"
#include "session/session_listener.h"

class TerminalSession;

// A front end with a person in front of it, as the window and the session tests have it: the
// session's captions and screen changes go on to `view`, its failures are shown in error boxes,
// and its questions are put to the user in boxes whose answers go back to the session.
class SessionBoxes : public SessionListener {
public:
    SessionBoxes(SessionListener& view, UserPort& user) : view_(view), user_(user) {}
    // The session whose questions are answered; it must outlive its use here.
    void attach(TerminalSession& session) { session_ = &session; }

    void captionChanged(const QByteArray& caption) override { view_.captionChanged(caption); }
    void keypadCaptionChanged(const QByteArray& caption) override { view_.keypadCaptionChanged(caption); }
    void applicationTitleChanged(const QByteArray& title) override { view_.applicationTitleChanged(title); }
    void screenChanged(bool receiving) override { view_.screenChanged(receiving); }
    void bell() override { user_.beep(); }
    void connected() override { view_.connected(); }
    void connectFailed(const ConnectFailure& failure, const QString& message) override;
    void connectionLost(const ConnectFailure& failure, const QString& message) override;
    void sendStalled(qsizetype waiting) override;
    void certificateNeedsDecision(const CertificateQuestion& question) override;
    void notice(const QString& text) override { user_.info(text); }
    void trustNotStored(const QString& text) override { user_.error(text); }
    void operatorStatusChanged(const QByteArray& status) override { view_.operatorStatusChanged(status); }

private:
    SessionListener& view_;
    UserPort& user_;
    TerminalSession* session_ = nullptr;
};
