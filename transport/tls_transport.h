#pragma once

#include "common/clock.h"
#include "common/event_pump.h"
#include "transport/connect_failure.h"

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
//
// The implementation lives in a module of its own (corvane-tls.so), loaded by open() the first time
// a TLS session starts: a plain session never loads or relocates the TLS library, which saves its
// start-up time and its memory. Apart from open(), which is the program's, everything here is
// inline or pure, so the module shares no compiled code with the program.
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

    // A transport over `fd`, a connected non-blocking socket that outlives this object's use of
    // it. Null when TLS cannot be loaded; `unavailable` then says why, in the loader's words.
    static std::unique_ptr<TlsTransport> open(int fd, const Options& options, QString* unavailable);

    TlsTransport() = default;
    virtual ~TlsTransport() = default;
    TlsTransport(const TlsTransport&) = delete;
    TlsTransport& operator=(const TlsTransport&) = delete;

    // Runs the handshake, waiting for the socket through `pump` so the window keeps taking
    // messages, until it completes, fails, `deadlineMs` passes on `clock`, or cancel() is called
    // from inside the wait (a disconnect, a new connection, the program quitting).
    virtual Handshake handshake(EventPump& pump, const Clock& clock, int64_t deadlineMs) = 0;
    virtual void cancel() = 0;
    // Why the handshake failed: the cause, with the library's words where it has its own.
    virtual const ConnectFailure& failure() const = 0;
    // The host asked for a client certificate during the handshake (none is ever sent).
    virtual bool certificateRequested() const = 0;
    // Why the stream ended, once it has: an alert that belongs to the handshake (a TLS 1.3 host
    // refuses a missing client certificate only after the client has finished), another alert,
    // a renegotiation refused, the host's goodbye or the socket's error; None before the end.
    virtual const ConnectFailure& endFailure() const = 0;

    // The host's certificate and how its verification went; only after a completed handshake.
    virtual CertificateInfo certificate() const = 0;
    // The protocol version agreed, as the library names it ("TLSv1.3").
    virtual QByteArray version() const = 0;

    // Encrypts `length` bytes as one record and sends it without waiting: `length` once taken, 0
    // when the socket cannot take it now (`wantRead` says whether TLS must read first), -1 when the
    // connection fails. After a 0 the same bytes must be offered again.
    virtual int write(const char* data, int length, bool* wantRead) = 0;
    // Decrypted bytes ready to be taken without blocking (reading what the socket holds first).
    virtual int bytesAvailable() = 0;
    // Takes at most `max` decrypted bytes; -1 when there are none.
    virtual int receive(char* buffer, int max) = 0;
    // Decrypted bytes already taken from the socket and not yet received.
    virtual int buffered() const = 0;
    // Bytes that can be received now without the socket having anything more: those buffered here
    // and those of a record TLS has already read.
    virtual bool hasPending() const = 0;

    // Says goodbye to the host (close_notify), without waiting for its answer.
    virtual void shutdown() = 0;
    // The host ended the TLS session (close_notify) or broke it: nothing more will come, even
    // though the TCP connection may stay open.
    virtual bool endedByHost() const = 0;
};
