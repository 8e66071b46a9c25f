/*
 * Puts a connection failure into words for the user. The code that opens a connection fills in the
 * cause and, where that cause uses them, the port, the time limit and the detail text; reason()
 * picks the sentence for the cause, and message() sets a headline with the host's name above it.
 * Both only read the record, so the fields must be set before either is called.
 */
#include "session/connect_failure.h"

namespace {

// Rounds up, so a part of a second is not shown as 0: 1500 ms gives (1500 + 999) / 1000 = 2, and 1
// to 1000 ms give "1 second".
QString seconds(int limitMs) {
    const int s = (limitMs + 999) / 1000;
    return s == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(s);
}

// The library's reason as the end of a sentence: no trailing full stop of its own.
QString sentenceEnd(QString text) {
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A detail that is empty or only full stops would leave the sentence with nothing after its
    // colon.
    return text.isEmpty() ? QStringLiteral("no reason given") : text;
}

} // namespace

QString ConnectFailure::reason() const {
    // Without a default label, a compiler can warn when a new cause is not handled here; the
    // return after the switch serves a value outside the list.
    switch (cause) {
    case Cause::None:
    case Cause::Declined:
    case Cause::ConnectionLost:
        return {};
    case Cause::CertificateChanged:
        return QStringLiteral("The host's certificate has changed since it was trusted.");
    case Cause::ClosedBeforeStart:
        // The text the host sent is the whole reason, unedited; if it is empty, message() gives
        // the headline alone.
        return detail;
    case Cause::InvalidHostText:
        return QStringLiteral("The host text names no host: a name or an address is needed, with :PORT "
                              "and tls:, telnet: or telnets: before it if need be.");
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
    }
    return {};
}

QString ConnectFailure::message(const QString& host) const {
    // A TLS 1.3 host refuses a missing client certificate after the handshake, so that session was
    // lost, but to the user it never opened.
    const bool lost = cause == Cause::ConnectionLost || cause == Cause::ClosedBeforeStart;
    QString text =
        (lost ? QStringLiteral("Connection lost to ") : QStringLiteral("Unable to connect to ")) + host;
    const QString why = reason();
    if (!why.isEmpty())
        text += QLatin1Char('\n') + why;
    return text;
}
