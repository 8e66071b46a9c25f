#pragma once

#include "common/clock.h"
#include "common/event_pump.h"
#include "session/connect_failure.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// What the user is shown about a host's certificate.
struct CertificateInfo {
    QString subject;
    QString issuer;
    QString notBefore;
    QString notAfter;
    // SHA-256 of the certificate, "AB:CD:..." (32 pairs).
    QByteArray fingerprint;
    // Why it did not verify, each named once ("expired", "self-signed", "wrong host name",
    // "unknown authority", or the library's own words); empty when it verified.
    QStringList reasons;

    bool verified() const { return reasons.isEmpty(); }
};

// TLS (1.2 or newer) over the session's own socket. It owns no socket: the connection keeps its
// descriptor and its reader thread, and this object is used only on the user-interface thread,
// under the same rules as the socket itself (the reader waits on the descriptor and hands over;
// the hand-over reads the decrypted bytes).
class TlsTransport {
public:
    enum class Handshake { Done, Failed, TimedOut, Cancelled };

    struct Options {
        // The name or address of the host text, checked against the certificate.
        QByteArray host;
        bool isAddress = false;
        // Certificates trusted besides the system's, in PEM; skipped when missing or unreadable.
        QString extraCertificates = QStringLiteral("CORVANE.PEM");
        // The system's trusted certificates (tests leave them out).
        bool systemCertificates = true;
    };

    // `fd` is a connected non-blocking socket that outlives this object's use of it.
    TlsTransport(int fd, const Options& options);
    ~TlsTransport();
    TlsTransport(const TlsTransport&) = delete;
    TlsTransport& operator=(const TlsTransport&) = delete;

    // Runs the handshake, waiting for the socket through `pump` so the window keeps taking
    // messages, until it completes, fails, `deadlineMs` passes on `clock`, or cancel() is called
    // from inside the wait (a disconnect, a new connection, the program quitting).
    Handshake handshake(EventPump& pump, const Clock& clock, int64_t deadlineMs);
    void cancel() { cancelled_ = true; }
    // Why the handshake failed: the cause, with the library's words where it has its own.
    const ConnectFailure& failure() const { return failure_; }
    // The host asked for a client certificate during the handshake (none is ever sent).
    bool certificateRequested() const;
    // The stream ended with an alert that belongs to the handshake (a TLS 1.3 host refuses a
    // missing client certificate only after the client has finished): its cause; None otherwise.
    const ConnectFailure& endFailure() const { return endFailure_; }

    // The host's certificate and how its verification went; only after a completed handshake.
    CertificateInfo certificate() const;
    // The protocol version agreed, as the library names it ("TLSv1.3").
    QByteArray version() const;

    // Encrypts `length` bytes as one record and sends it without waiting: `length` once taken, 0
    // when the socket cannot take it now (`wantRead` says whether TLS must read first), -1 when the
    // connection fails. After a 0 the same bytes must be offered again.
    int write(const char* data, int length, bool* wantRead);
    // Decrypted bytes ready to be taken without blocking (reading what the socket holds first).
    int bytesAvailable();
    // Takes at most `max` decrypted bytes; -1 when there are none.
    int receive(char* buffer, int max);
    // Decrypted bytes already taken from the socket and not yet received.
    int buffered() const { return static_cast<int>(plain_.size() - plainStart_); }
    // Bytes that can be received now without the socket having anything more: those buffered here
    // and those of a record TLS has already read.
    bool hasPending() const;

    // Says goodbye to the host (close_notify), without waiting for its answer.
    void shutdown();
    // The host ended the TLS session (close_notify) or broke it: nothing more will come, even
    // though the TCP connection may stay open.
    bool endedByHost() const { return endedByHost_; }

private:
    struct Openssl;
    void fill();
    // The first bytes the library took from the host look like a TLS record: a host that is not
    // speaking TLS is told at once, not after the handshake's time limit.
    bool hostSpeaksTls() const;
    Handshake fail(ConnectFailure::Cause cause, const QString& detail = {});

    int fd_;
    std::unique_ptr<Openssl> ssl_;
    QByteArray plain_;
    qsizetype plainStart_ = 0;
    bool cancelled_ = false;
    bool ended_ = false;
    bool endedByHost_ = false;
    bool ready_ = false;
    ConnectFailure failure_;
    ConnectFailure endFailure_;
};
