// How TerminalSession opens a connection: the name lookup off the user-interface thread, the
// connect to each address in turn, and for a TLS host the handshake and the certificate checks.
#include "session/terminal_session.h"

#include "common/bytes.h"
#include "transport/trust_store.h"

namespace {

// A front end that answers later does so from the event loop; the wait sleeps this long at a time,
// since only an event can bring the answer.
constexpr int64_t DecisionWakeMs = 3'600'000;

} // namespace

QString CertificateQuestion::certificateText() const {
    return QStringLiteral("Subject: %1\nIssuer: %2\nValid from %3 to %4\nSHA-256 fingerprint: %5")
        .arg(certificate.subject, certificate.issuer, certificate.notBefore, certificate.notAfter,
             QString::fromLatin1(certificate.fingerprint));
}

QString CertificateQuestion::unverifiedText() const {
    return QStringLiteral("The certificate of %1 could not be verified: %2.\n\n%3")
        .arg(host, certificate.reasons.join(QStringLiteral(", ")), certificateText());
}

QString CertificateQuestion::unverifiedLine() const {
    return unverifiedText()
        .replace(QLatin1String(".\n\n"), QLatin1String("; "))
        .replace(QLatin1String("\n\n"), QLatin1String("; "))
        .replace(QLatin1Char('\n'), QLatin1String("; "));
}

QString CertificateQuestion::question() const {
    // Without the file, a certificate that changed since it was trusted looks like any other
    // unknown one: the user must know that.
    return unverifiedText() + QStringLiteral("\n\n") +
           (!trustFileUnreadable.isEmpty()
                ? QStringLiteral("The trust file %1 cannot be read (%2), so a certificate that has changed "
                                 "since it was trusted cannot be recognised.\n\nTrust this certificate for "
                                 "this connection only?")
                      .arg(trustFile, trustFileUnreadable)
                : QStringLiteral("Trust this certificate for %1 port %2?")
                      .arg(bytes::fromAnsi(name), QString::number(port)));
}

void TerminalSession::trustAndConnect(TrustChoice choice) {
    if (trustAttempt_ != 0 && trustAttempt_ == connectAttempt_)
        trustChoice_ = choice;
}

TerminalSession::Opening TerminalSession::openConnection(const HostTarget& target, uint16_t port) {
    const quint64 attempt = ++connectAttempt_;
    connection_.close();

    std::vector<SocketAddress> addresses = NameLookup::numeric(target.name, port);
    if (addresses.empty() && !target.isAddress) {
        const NameLookup::Result found =
            NameLookup::run(target.name, port, pump_, clock_, settings_.lookupLimitMs, settings_.resolver);
        if (attempt != connectAttempt_ || pump_.quitting())
            return Opening::Superseded;
        addresses = found.addresses;
        if (found.status == NameLookup::Status::TimedOut) {
            failure_.cause = ConnectFailure::Cause::NameLookupTimedOut;
            failure_.limitMs = settings_.lookupLimitMs;
            return Opening::Failed;
        }
    }
    if (addresses.empty()) {
        failure_.cause = ConnectFailure::Cause::NameNotFound;
        return Opening::Failed;
    }
    const bool connected =
        connection_.connectTo(addresses, pump_, clock_, settings_.connectLimitMs, &failure_);
    if (attempt != connectAttempt_ || pump_.quitting())
        return Opening::Superseded;
    if (!connected)
        return Opening::Failed;
    if (!target.tls) {
        connection_.beginSession();
        return Opening::Opened;
    }

    const quint64 generation = connection_.generation();
    TlsTransport::Options options;
    options.host = target.name;
    options.isAddress = target.isAddress;
    options.extraCertificates = settings_.extraCertificatesFile;
    options.systemCertificates = settings_.useSystemCertificates;
    CertificateInfo info;
    ConnectFailure why;
    const TlsTransport::Handshake handshake =
        connection_.startTls(options, pump_, clock_, settings_.handshakeLimitMs, &info, &why);
    if (attempt != connectAttempt_ || connection_.generation() != generation)
        return Opening::Superseded;
    if (handshake == TlsTransport::Handshake::Cancelled) { // the program is quitting
        connection_.close();
        return Opening::Superseded;
    }
    if (handshake != TlsTransport::Handshake::Done) {
        connection_.close();
        failure_ = why;
        failure_.telnet = target.telnet;
        return Opening::Failed;
    }
    if (!info.verified()) {
        const Opening verdict = checkTrust(target, port, info, attempt);
        if (verdict == Opening::Superseded)
            return verdict;
        if (attempt != connectAttempt_ || connection_.generation() != generation)
            return Opening::Superseded;
        if (verdict != Opening::Opened) {
            connection_.close();
            return verdict;
        }
    }
    connection_.beginSession();
    return Opening::Opened;
}

TerminalSession::Opening TerminalSession::checkTrust(const HostTarget& target, uint16_t port,
                                                     const CertificateInfo& info, quint64 attempt) {
    // Without a trust file nothing is taken from before and nothing is remembered.
    const bool remember = !settings_.trustFile.isEmpty();
    const TrustStore store(settings_.trustFile);
    QString unreadable;
    const std::optional<QByteArray> trusted =
        remember ? store.fingerprintFor(target.name, port, &unreadable) : std::optional<QByteArray>();
    if (trusted && *trusted == info.fingerprint)
        return Opening::Opened;
    CertificateQuestion question;
    question.host = bytes::fromAnsi(HostName);
    question.name = target.name;
    question.port = port;
    question.certificate = info;
    question.trustFile = settings_.trustFile;
    question.trustFileUnreadable = unreadable;
    if (trusted) {
        // Someone may be in between, or the host got a new certificate: either way only the user
        // can find out, and not from this box.
        failure_.cause = ConnectFailure::Cause::CertificateChanged;
        listener_.connectFailed(
            failure_, QStringLiteral("The certificate of %1 has changed since it was trusted; the connection "
                                     "is refused.\n\nTrusted SHA-256 fingerprint: %2\n\n%3\n\nIf the host's "
                                     "certificate was changed on purpose, remove the host's line from %4.")
                          .arg(question.host, QString::fromLatin1(*trusted), question.certificateText(),
                               settings_.trustFile));
        return Opening::Refused;
    }
    // The front end answers in the notification or later, from the event loop; meanwhile a
    // disconnect, another attempt or the program's end supersedes this one.
    trustAttempt_ = attempt;
    trustChoice_.reset();
    listener_.certificateNeedsDecision(question);
    while (!trustChoice_ && attempt == connectAttempt_ && !pump_.quitting())
        pump_.waitForEvents(clock_.nowMs() + DecisionWakeMs);
    trustAttempt_ = 0;
    const std::optional<TrustChoice> choice = trustChoice_;
    trustChoice_.reset();
    if (attempt != connectAttempt_ || pump_.quitting() || !choice)
        return Opening::Superseded;
    if (*choice == TrustChoice::No) {
        failure_.cause = ConnectFailure::Cause::Declined;
        listener_.connectFailed(failure_, QString());
        return Opening::Declined;
    }
    // A file that cannot be read is not written either: the certificate it holds for the host
    // would be lost.
    if (*choice == TrustChoice::Once || !unreadable.isEmpty())
        return Opening::Opened;
    QString error;
    if (remember && !store.trust(target.name, port, info.fingerprint, &error))
        listener_.trustNotStored(
            QStringLiteral("The certificate is trusted for this connection only: %1 could "
                           "not be written (%2).")
                .arg(settings_.trustFile, error));
    return Opening::Opened;
}
