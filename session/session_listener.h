#pragma once

#include "transport/connect_failure.h"
#include "transport/tls_transport.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// A certificate that did not verify and that nothing trusted before: what a front end needs to
// decide whether to take it. The session waits for the decision (TerminalSession::trustAndConnect).
struct CertificateQuestion {
    QString host;      // the host text as the caption shows it
    QByteArray name;   // the host's name or address, as the trust file keys it
    uint16_t port = 0; // with the port
    CertificateInfo certificate;
    QString trustFile;
    // Why the trust file cannot be read (empty when it can, or when there is none): a certificate
    // that changed since it was trusted then looks like any other unknown one, and only this
    // connection can trust it.
    QString trustFileUnreadable;

    // The certificate's facts, one to a line: subject, issuer, validity and SHA-256 fingerprint.
    QString certificateText() const;
    // "The certificate of HOST could not be verified: REASONS." and the facts on the lines below.
    QString unverifiedText() const;
    // The same on one line, its parts parted by semicolons, for a report that has no box.
    QString unverifiedLine() const;
    // The whole question a person is asked, the answer Yes or No.
    QString question() const;
};

// What a front end answers to a certificate question.
enum class TrustChoice {
    No,     // the attempt ends, with no second box
    Once,   // this connection only
    Always, // stored in the trust file when there is one that can be read
};

// How the terminal session tells its front end (the window, corvane-run, a test) what happened.
// Every notification only reports: none returns anything, and the session never waits on one.
// Where a decision is needed (a host that does not read, a certificate), the front end answers by
// calling the session back, in the notification or later from the event loop.
class SessionListener {
public:
    virtual ~SessionListener() = default;

    virtual void captionChanged(const QByteArray& caption) = 0;
    virtual void keypadCaptionChanged(const QByteArray& caption) = 0;
    virtual void applicationTitleChanged(const QByteArray& title) = 0;
    // The screen changed. While `receiving`, a slice of reading ended with data still waiting:
    // repainting when the next frame is due shows a host that keeps sending at a steady rate; else
    // what is damaged is repainted now.
    virtual void screenChanged(bool receiving) = 0;
    // A BEL from the host.
    virtual void bell() {}

    // A connection is open to the host (the caption's host text).
    virtual void connected() {}
    // An attempt ended without a session. `message` is what the user is told ("Unable to connect
    // to ..." with the reason, or why a changed certificate was refused); empty for the user's own
    // No to a certificate.
    virtual void connectFailed(const ConnectFailure& failure, const QString& message) {
        (void)failure;
        (void)message;
    }
    // A session ended by itself, or a send found no connection: `failure` says how it ended
    // (Cause::None when nothing had ever been connected) and `message` is what the user is told.
    virtual void connectionLost(const ConnectFailure& failure, const QString& message) {
        (void)failure;
        (void)message;
    }
    // The host has stopped reading what is sent; `waiting` bytes wait. Nothing is dropped: the
    // front end calls keepWaiting() or disconnectStalled().
    virtual void sendStalled(qsizetype waiting) { (void)waiting; }
    // A TLS host's certificate did not verify and was never trusted: the attempt waits until the
    // front end calls trustAndConnect() (or the attempt is superseded).
    virtual void certificateNeedsDecision(const CertificateQuestion& question) { (void)question; }
    // Something the user should read that is no failure: a telnet host that shows no screen.
    virtual void notice(const QString& text) { (void)text; }
    // A certificate was trusted for this connection only, since the trust file could not be
    // written: `text` says so.
    virtual void trustNotStored(const QString& text) { (void)text; }
    // The operator's status of a 5250 session as one line (keyboard lock and why, insert mode,
    // message waiting, device name, cursor), told whenever it changes; empty when no 5250 session
    // is open. A window that has no caption to show (no window manager) shows it as a row.
    virtual void operatorStatusChanged(const QByteArray& status) { (void)status; }
};
