#pragma once

#include "session/session_listener.h"
#include "session/terminal_session.h"

#include <cstdio>

// The session's listener of a benchmark: nothing is shown, failures go to standard error, and a
// host that stops reading is waited for, as a user who pasted would.
struct SilentListener : SessionListener {
    void captionChanged(const QByteArray&) override {}
    void keypadCaptionChanged(const QByteArray&) override {}
    void applicationTitleChanged(const QByteArray&) override {}
    void screenChanged(bool) override {}
    void connectFailed(const ConnectFailure&, const QString& message) override { report(message); }
    void connectionLost(const ConnectFailure&, const QString& message) override { report(message); }
    void sendStalled(qsizetype) override {
        if (session)
            session->keepWaiting();
    }
    static void report(const QString& message) {
        if (!message.isEmpty())
            std::fprintf(stderr, "  %s\n", qPrintable(message));
    }
    TerminalSession* session = nullptr;
};
