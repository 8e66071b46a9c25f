#include "transport/connect_failure.h"

namespace {

QString seconds(int limitMs) {
    const int s = (limitMs + 999) / 1000;
    return s == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(s);
}

// The library's reason as the end of a sentence: no trailing full stop of its own.
QString sentenceEnd(QString text) {
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text.isEmpty() ? QStringLiteral("no reason given") : text;
}

} // namespace

QString ConnectFailure::reason() const {
    switch (cause) {
    case Cause::None:
    case Cause::Declined:
    case Cause::ConnectionLost:
        return {};
    case Cause::CertificateChanged:
        return QStringLiteral("The host's certificate has changed since it was trusted.");
    case Cause::ClosedBeforeStart:
        return detail;
    case Cause::InvalidHostText:
        return QStringLiteral(
            "The host text names no host: a name or an address is needed, with :PORT "
            "and tls:, telnet:, telnets:, tn5250: or tn5250s: before it if need be (a 5250 device "
            "name of 1 to 10 characters, an IBM i name, before the host with @).");
    case Cause::InvalidPort:
        return QStringLiteral("The port must be a number from 0 to 65535.");
    case Cause::NameNotFound:
        return QStringLiteral("No host of that name was found.");
    case Cause::NameLookupTimedOut:
        return QStringLiteral("The name server did not answer within %1.").arg(seconds(limitMs));
    case Cause::Refused:
        return QStringLiteral("The host refused the connection (port %1).").arg(port);
    case Cause::Unreachable:
        return QStringLiteral("There is no route to the host from this machine.");
    case Cause::TimedOut:
        return QStringLiteral("The host did not answer within %1.").arg(seconds(limitMs));
    case Cause::SocketError:
        return QStringLiteral("The connection failed: %1.").arg(sentenceEnd(detail));
    case Cause::TlsTooOld:
        return QStringLiteral(
            "The host speaks only TLS 1.1 or older, which is not safe; Corvane needs TLS 1.2 "
            "or newer.");
    case Cause::TlsClientCertificate:
        return QStringLiteral("The host asks for a client certificate, which Corvane does not send.");
    case Cause::TlsNotTls:
        return telnet ? QStringLiteral("The host answered, but not with TLS: connect with telnet: instead of "
                                       "telnets:?")
                      : QStringLiteral("The host answered, but not with TLS: connect without tls:?");
    case Cause::TlsTimedOut:
        return QStringLiteral("The host did not complete the secure handshake within %1.")
            .arg(seconds(limitMs));
    case Cause::TlsClosed:
        return QStringLiteral("The host closed the connection during the secure handshake.");
    case Cause::TlsFailed:
        return QStringLiteral("The secure connection failed: %1.").arg(sentenceEnd(detail));
    case Cause::HostClosed:
        return QStringLiteral("The host closed the connection (after a sign-off this is the usual end).");
    case Cause::ResetByHost:
        return QStringLiteral("The host reset the connection.");
    case Cause::LostTimedOut:
        return QStringLiteral("The host stopped answering: the connection timed out.");
    case Cause::LostError:
        return QStringLiteral("The connection failed: %1.").arg(sentenceEnd(detail));
    case Cause::TlsAlert:
        return QStringLiteral("The host ended the secure connection with a TLS alert: %1.")
            .arg(sentenceEnd(detail));
    case Cause::RenegotiationRefused:
        return QStringLiteral(
            "The host asked to renegotiate the secure connection. Corvane refuses that on purpose (a "
            "renegotiation can splice someone else's data into the session), and the host then ended it.");
    case Cause::TelnetHost:
        return QStringLiteral("This host negotiates telnet options; connect to %1 instead.").arg(detail);
    case Cause::Not5250:
        return detail.isEmpty()
                   ? QStringLiteral("The host did not start a 5250 session.")
                   : QStringLiteral("The host did not start a 5250 session: %1.").arg(sentenceEnd(detail));
    case Cause::UnknownCodePage:
        return QStringLiteral("There is no code page for CCSID %1 on this machine: the C library's iconv has "
                              "no table for it (37, 273, 277, 278, 280, 284, 285, 297, 500, 871 and 1140 "
                              "to 1149 are among those it has).")
            .arg(detail);
    case Cause::DeviceNamesInUse:
        return QStringLiteral("All the device names given are in use: %1.").arg(detail);
    }
    return {};
}

bool ConnectFailure::lost() const {
    switch (cause) {
    case Cause::ConnectionLost:
    case Cause::ClosedBeforeStart:
    case Cause::HostClosed:
    case Cause::ResetByHost:
    case Cause::LostTimedOut:
    case Cause::LostError:
    case Cause::TlsAlert:
    case Cause::RenegotiationRefused:
        return true;
    default:
        // A TLS 1.3 host refuses a missing client certificate after the handshake, a telnet
        // server reached with a raw host text is found out by its first bytes, and a host that
        // does not start a 5250 session by its negotiation: those sessions were open, but to the
        // user they never were.
        return false;
    }
}

QString ConnectFailure::message(const QString& host) const {
    QString text =
        (lost() ? QStringLiteral("Connection lost to ") : QStringLiteral("Unable to connect to ")) + host;
    const QString why = reason();
    if (!why.isEmpty())
        text += QLatin1Char('\n') + why;
    return text;
}
