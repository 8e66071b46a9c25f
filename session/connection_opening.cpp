// How TerminalSession opens a connection: the name lookup off the user-interface thread, the
// connect to each address in turn, and for a TLS host the handshake and the certificate checks.
#include "session/terminal_session.h"

#include "common/bytes.h"
#include "session/trust_store.h"

namespace {

// The arguments go in with one call, which substitutes in a single pass: a "%1" inside a subject
// or issuer taken from the certificate stays plain text.
QString certificateText(const CertificateInfo& info) {
    return QStringLiteral("Subject: %1\nIssuer: %2\nValid from %3 to %4\nSHA-256 fingerprint: %5")
        .arg(info.subject, info.issuer, info.notBefore, info.notAfter, QString::fromLatin1(info.fingerprint));
}

} // namespace

TerminalSession::Opening TerminalSession::openConnection(const HostTarget& target, uint16_t port) {
    // The waits below run the event loop, so the user can disconnect or start another connection
    // before they return. The number taken here tells the attempt afterwards whether it is still
    // the latest; if not, it returns Superseded and leaves the connection to the newer one.
    const quint64 attempt = ++connectAttempt_;
    connection.close();

    std::vector<SocketAddress> addresses = NameLookup::numeric(target.name, port);
    // Numeric text gives its addresses without a lookup. Text already known to be an address is
    // not looked up either, and ends as NameNotFound if it gave none.
    if (addresses.empty() && !target.isAddress) {
        const NameLookup::Result found =
            NameLookup::run(target.name, port, pump_, clock_, LookupLimitMs, resolver);
        // Checked before failure_ is set below, as it may by now describe a newer attempt.
        if (attempt != connectAttempt_ || pump_.quitting())
            return Opening::Superseded;
        addresses = found.addresses;
        if (found.status == NameLookup::Status::TimedOut) {
            failure_.cause = ConnectFailure::Cause::NameLookupTimedOut;
            failure_.limitMs = LookupLimitMs;
            return Opening::Failed;
        }
    }
    if (addresses.empty()) {
        failure_.cause = ConnectFailure::Cause::NameNotFound;
        return Opening::Failed;
    }
    const bool connected = connection.connectTo(addresses, pump_, clock_, ConnectLimitMs, &failure_);
    if (attempt != connectAttempt_ || pump_.quitting())
        return Opening::Superseded;
    if (!connected)
        return Opening::Failed;
    if (!target.tls) {
        connection.beginSession();
        return Opening::Opened;
    }

    // Read after connectTo, which raises it on success. A later close() raises it again, so this
    // also catches a disconnect that starts no new attempt.
    const quint64 generation = connection.generation();
    TlsTransport::Options options;
    options.host = target.name;
    options.isAddress = target.isAddress;
    options.extraCertificates = ExtraCertificatesFile;
    options.systemCertificates = UseSystemCertificates;
    CertificateInfo info;
    // Kept local so that a superseded handshake does not write over failure_.
    ConnectFailure why;
    const TlsTransport::Handshake handshake =
        connection.startTls(options, pump_, clock_, HandshakeLimitMs, &info, &why);
    if (attempt != connectAttempt_ || connection.generation() != generation)
        return Opening::Superseded;
    if (handshake == TlsTransport::Handshake::Cancelled) { // the program is quitting
        connection.close();
        return Opening::Superseded;
    }
    if (handshake != TlsTransport::Handshake::Done) {
        connection.close();
        failure_ = why;
        // Set after the copy, which would otherwise replace it; reason() uses it to choose between
        // the telnet: and tls: advice.
        failure_.telnet = target.telnet;
        return Opening::Failed;
    }
    if (!info.verified()) {
        const Opening verdict = checkTrust(target, port, info, attempt);
        if (verdict == Opening::Superseded)
            return verdict;
        if (attempt != connectAttempt_ || connection.generation() != generation)
            return Opening::Superseded;
        // Refused or declined: checkTrust has set the cause, and the connection is closed without
        // a session having begun.
        if (verdict != Opening::Opened) {
            connection.close();
            return verdict;
        }
    }
    // Only now does the reader start and sendAll accept data, so no session data goes to or comes
    // from a host whose certificate was turned down.
    connection.beginSession();
    return Opening::Opened;
}

// Decides on a certificate that did not verify. The store is asked by name and port: the same
// fingerprint opens without a question, another one is refused outright, and none at all leaves
// the decision to the user.
TerminalSession::Opening TerminalSession::checkTrust(const HostTarget& target, uint16_t port,
                                                     const CertificateInfo& info, quint64 attempt) {
    // Without a trust file nothing is taken from before and nothing is remembered.
    const bool remember = !TrustFile.isEmpty();
    const TrustStore store(TrustFile);
    QString unreadable;
    const std::optional<QByteArray> trusted =
        remember ? store.fingerprintFor(target.name, port, &unreadable) : std::optional<QByteArray>();
    if (trusted && *trusted == info.fingerprint)
        return Opening::Opened;
    const QString host = bytes::fromAnsi(HostName);
    if (trusted) {
        // Someone may be in between, or the host got a new certificate: either way only the user
        // can find out, and not from this box.
        user_.error(QStringLiteral("The certificate of %1 has changed since it was trusted; the connection "
                                   "is refused.\n\nTrusted SHA-256 fingerprint: %2\n\n%3\n\nIf the host's "
                                   "certificate was changed on purpose, remove the host's line from %4.")
                        .arg(host, QString::fromLatin1(*trusted), certificateText(info), TrustFile));
        failure_.cause = ConnectFailure::Cause::CertificateChanged;
        return Opening::Refused;
    }
    const QString question = QStringLiteral("The certificate of %1 could not be verified: %2.\n\n%3\n\n")
                                 .arg(host, info.reasons.join(QStringLiteral(", ")), certificateText(info));
    // Without the file, a certificate that changed since it was trusted looks like any other
    // unknown one: the user must know that, and the file is left as it is.
    const bool fileUnreadable = !unreadable.isEmpty();
    // The placeholders are filled in each literal before it is joined to the question, so the
    // certificate text is not searched for them.
    const bool yes = user_.trustCertificate(
        question + (fileUnreadable ? QStringLiteral("The trust file %1 cannot be read (%2), so a certificate "
                                                    "that has changed since it was trusted cannot be "
                                                    "recognised.\n\nTrust this certificate for this "
                                                    "connection only?")
                                         .arg(TrustFile, unreadable)
                                   : QStringLiteral("Trust this certificate for %1 port %2?")
                                         .arg(bytes::fromAnsi(target.name), QString::number(port))),
        info.fingerprint);
    // An answer given after the attempt was replaced must not be stored or reported as declined.
    if (attempt != connectAttempt_ || pump_.quitting())
        return Opening::Superseded;
    if (!yes) {
        failure_.cause = ConnectFailure::Cause::Declined;
        return Opening::Declined;
    }
    if (fileUnreadable)
        return Opening::Opened;
    QString error;
    // A failed write costs only the memory of the answer; the connection still opens.
    if (remember && !store.trust(target.name, port, info.fingerprint, &error))
        user_.error(QStringLiteral("The certificate is trusted for this connection only: %1 could not be "
                                   "written (%2).")
                        .arg(TrustFile, error));
    return Opening::Opened;
}
