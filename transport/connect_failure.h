#pragma once

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstdint>
#include <cstring>

// Why a connection could not be opened, or why a session ended: found where it
// happens (the connect, the name lookup, the TLS handshake, the host's first bytes) and carried up
// as data, so that any front end words it the same way. reason() is the plain-words line shown
// under "Unable to connect to " + host.
struct ConnectFailure {
    enum class Cause {
        None,
        InvalidHostText,      // the host text names no host
        InvalidPort,          // the port given is no TCP port
        NameNotFound,         // the name server knows no such name
        NameLookupTimedOut,   // the name server did not answer in time
        Refused,              // nothing listens on the port
        Unreachable,          // no route to the host
        TimedOut,             // the host did not answer the connect in time
        SocketError,          // any other error of the connect: `detail` says which
        TlsTooOld,            // the host offers only TLS 1.1 or older
        TlsClientCertificate, // the host wants a client certificate
        TlsNotTls,            // the host answered, but not with TLS
        TlsTimedOut,          // the handshake did not complete in time
        TlsClosed,            // the host closed the connection during the handshake
        TlsFailed,            // any other handshake failure: `detail` holds the library's reason
        CertificateChanged,   // the host shows another certificate than the one trusted
        Declined,             // the user did not trust the certificate: nothing to report
        // A session that was open ends:
        ConnectionLost,       // the host closed it or the network failed, for no reason known here
        ClosedBeforeStart,    // a telnet host closed before it asked for the terminal type;
                              // `detail` is the text it sent
        HostClosed,           // the host closed the connection in an orderly way (a sign-off does)
        ResetByHost,          // the host reset the connection
        LostTimedOut,         // the host stopped answering and the system gave the connection up
        LostError,            // any other error of an open connection: `detail` says which
        TlsAlert,             // the host ended the secure session with an alert: `detail` names it
        RenegotiationRefused, // the host wanted to renegotiate TLS, which Corvane refuses
        // A raw host text for a telnet server, which waits for answers the raw mode never gives:
        // `detail` is the telnet: host text to use instead.
        TelnetHost,
        // A tn5250: host text for a host that did not start a 5250 session (it refused or never
        // asked for an option 5250 needs, or sent a VT100 screen): `detail` says what, as
        // TelnetProtocol::not5250Reason() words it.
        Not5250,
        // A tn5250: host text whose CCSID (";ccsid=N", or the setting) has no code page here:
        // `detail` is the CCSID. Nothing was connected.
        UnknownCodePage,
        // The host found every display device name the host text gave in use (it asked for
        // another after the last one, RFC 4777 section 7): `detail` is the names, as given.
        DeviceNamesInUse,
    };

    Cause cause = Cause::None;
    // The port that was tried (for a refused connection).
    uint16_t port = 0;
    // The time limit that ran out, in milliseconds.
    int limitMs = 0;
    // The library's or the system's own words, for the causes that carry them.
    QString detail;
    // The host text was telnets: rather than tls: (the advice for a plain host differs).
    bool telnet = false;

    bool failed() const { return cause != Cause::None; }
    // The user said No: the session ends without an error box.
    bool silent() const { return cause == Cause::Declined; }
    // The plain-words reason; empty for None, Declined and ConnectionLost.
    QString reason() const;
    // A session that had been opened ended (rather than one that could not be opened).
    bool lost() const;

    // The loss of an open connection whose socket said `error` (0: the stream ended). Inline, as
    // the TLS module, which shares no compiled code with the program, words its losses with it.
    static ConnectFailure lostWith(int error) {
        ConnectFailure why;
        switch (error) {
        case 0:
        case EPIPE: // a send after the host's close
            why.cause = Cause::HostClosed;
            break;
        case ECONNRESET:
        case ECONNABORTED:
            why.cause = Cause::ResetByHost;
            break;
        case ETIMEDOUT:
            why.cause = Cause::LostTimedOut;
            break;
        default:
            why.cause = Cause::LostError;
            why.detail = QString::fromLocal8Bit(std::strerror(error));
            break;
        }
        return why;
    }
    // The whole report for `host`: "Unable to connect to " + host, or "Connection lost to " + host
    // for a session that had been opened, then the reason on a line of its own when there is one.
    QString message(const QString& host) const;
};
