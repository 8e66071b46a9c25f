#include "runner/report_text.h"

#include "common/bytes.h"
#include "common/terminal_text.h"
#include "transport/trust_store.h"

#include <QStringList>

#include <cstdio>

namespace runner {

QByteArray screenLine(const ScreenBuffer& screen, int row) {
    QByteArray line(screen.cols(), ' ');
    for (int col = 0; col < screen.cols(); ++col) {
        const ScreenBuffer::Cell& cell = screen.cell(col, row);
        if (cell.written && cell.ch >= 0x20)
            line[col] = static_cast<char>(cell.ch);
    }
    return line;
}

QString quoted(const QByteArray& text) {
    return QLatin1Char('"') + bytes::fromAnsi(text) + QLatin1Char('"');
}

QString oneLine(const QString& text) {
    QString line;
    bool first = true;
    for (const QString& part : QString(text)
                                   .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                                   .replace(QLatin1Char('\r'), QLatin1Char('\n'))
                                   .split(QLatin1Char('\n'))) {
        const QString piece = part.trimmed();
        if (piece.isEmpty())
            continue;
        if (!line.isEmpty()) {
            const QChar last = line.back();
            if (last == QLatin1Char('.') || last == QLatin1Char(':') || last == QLatin1Char(';') ||
                last == QLatin1Char('!') || last == QLatin1Char('?'))
                line += QLatin1Char(' ');
            else
                line += first ? QStringLiteral(": ") : QStringLiteral("; ");
            first = false;
        }
        line += piece;
    }
    return line;
}

bool trustedByFingerprint(const QByteArray& trust, const CertificateQuestion& question) {
    return !trust.isEmpty() && TrustStore::normalizedFingerprint(question.certificate.fingerprint) == trust;
}

QString untrustedReason(const CertificateQuestion& question) {
    return question.unverifiedLine() + QStringLiteral("; not trusted (--trust %1 would accept it)")
                                           .arg(QString::fromLatin1(question.certificate.fingerprint));
}

void TraceProblems::error(const QString& text) {
    std::fprintf(stderr, "corvane-run: %s\n", terminaltext::visible(oneLine(text)).toLocal8Bit().constData());
}

} // namespace runner
