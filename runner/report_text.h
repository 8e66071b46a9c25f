#pragma once

#include "common/user_port.h"
#include "session/session_listener.h"
#include "terminal/screen_buffer.h"

#include <QByteArray>
#include <QString>

// The texts a run and a driven session report in: screen rows, quoted texts and one-line
// messages, the same words for both.
namespace runner {

// A row of the screen as its text: never-written cells and control bytes as blanks.
QByteArray screenLine(const ScreenBuffer& screen, int row);
// A text of the screen in double quotes, decoded as it is shown.
QString quoted(const QByteArray& text);
// A message of the session or the macro interpreter as one line: a box shows its reason on a line
// of its own, a report line after a colon ("Unable to connect to HOST: The host refused ..."),
// and any further line after a semicolon. A line that ends in its own punctuation needs none.
QString oneLine(const QString& text);

// Whether --trust's fingerprint (normalized, empty for none) names the certificate of `question`.
bool trustedByFingerprint(const QByteArray& trust, const CertificateQuestion& question);
// Why a certificate that did not verify was refused: its reasons and facts on one line, and the
// --trust that would take it, so an operator can check the fingerprint and pass it on.
QString untrustedReason(const CertificateQuestion& question);

// Where a trace's troubles go when nobody is there to be asked: standard error, as one line with
// its control characters visible. The run or the driven session goes on without the trace.
class TraceProblems : public DecliningUserPort {
public:
    void error(const QString& text) override;
};

} // namespace runner
