#include "session/session_boxes.h"

#include "session/terminal_session.h"

void SessionBoxes::connectFailed(const ConnectFailure& failure, const QString& message) {
    view_.connectFailed(failure, message);
    // The user's own No needs no error.
    if (!message.isEmpty())
        user_.error(message);
}

void SessionBoxes::connectionLost(const ConnectFailure& failure, const QString& message) {
    view_.connectionLost(failure, message);
    user_.error(message);
}

void SessionBoxes::sendStalled(qsizetype waiting) {
    const int choice = user_.choose(TerminalSession::stalledText(waiting),
                                    {QStringLiteral("Keep waiting"), QStringLiteral("Disconnect")});
    if (!session_)
        return;
    if (choice == 1)
        session_->disconnectStalled();
    else
        session_->keepWaiting();
}

void SessionBoxes::certificateNeedsDecision(const CertificateQuestion& question) {
    const bool yes = user_.trustCertificate(question.question(), question.certificate.fingerprint);
    if (session_)
        session_->trustAndConnect(yes ? TrustChoice::Always : TrustChoice::No);
}
