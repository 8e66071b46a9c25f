#include "transport/trust_store.h"

#include "common/bytes.h"
#include "common/text_file.h"

#include <utility>

namespace {

QList<QByteArray> fields(const QByteArray& line) {
    QList<QByteArray> out;
    QByteArray current;
    for (const char c : line) {
        if (static_cast<unsigned char>(c) <= 0x20) {
            if (!current.isEmpty())
                out.append(std::exchange(current, QByteArray()));
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        out.append(current);
    return out;
}

} // namespace

TrustStore::TrustStore(QString path) : path_(std::move(path)) {}

QByteArray TrustStore::hostKey(const QByteArray& host) {
    QByteArray key = host;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

QByteArray TrustStore::normalizedFingerprint(const QByteArray& text) {
    QByteArray digits;
    for (const char c : text) {
        if (c == ':')
            continue;
        if (bytes::hexDigit(c) < 0)
            return QByteArray();
        digits += bytes::asciiUpper(c);
    }
    if (digits.size() != 64)
        return QByteArray();
    QByteArray out;
    for (int i = 0; i < 64; i += 2) {
        if (i > 0)
            out += ':';
        out += digits.mid(i, 2);
    }
    return out;
}

std::optional<TrustStore::Entry> TrustStore::parseLine(const QByteArray& line) {
    const QList<QByteArray> f = fields(line);
    if (f.size() != 3)
        return std::nullopt;
    const QByteArray& portText = f[1];
    if (portText.isEmpty() || portText.size() > 5)
        return std::nullopt;
    int port = 0;
    for (const char c : portText) {
        if (c < '0' || c > '9')
            return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535)
        return std::nullopt;
    QByteArray fingerprint = normalizedFingerprint(f[2]);
    if (fingerprint.isEmpty())
        return std::nullopt;
    return Entry{hostKey(f[0]), static_cast<uint16_t>(port), std::move(fingerprint)};
}

QList<TrustStore::Entry> TrustStore::read(QString* unreadable) const {
    QList<Entry> entries;
    textfile::ReadStatus status = textfile::ReadStatus::Read;
    QString reason;
    const std::optional<QList<QByteArray>> lines = textfile::readLines(path_, &status, &reason);
    if (unreadable)
        *unreadable = status == textfile::ReadStatus::Unreadable ? reason : QString();
    if (!lines)
        return entries;
    for (const QByteArray& line : *lines)
        if (std::optional<Entry> e = parseLine(line))
            entries.append(std::move(*e));
    return entries;
}

std::optional<QByteArray> TrustStore::fingerprintFor(const QByteArray& host, uint16_t port,
                                                     QString* unreadable) const {
    const QByteArray key = hostKey(host);
    std::optional<QByteArray> found;
    for (const Entry& e : read(unreadable))
        if (e.host == key && e.port == port)
            found = e.fingerprint;
    return found;
}

bool TrustStore::trust(const QByteArray& host, uint16_t port, const QByteArray& fingerprint,
                       QString* error) const {
    const Entry added{hostKey(host), port, normalizedFingerprint(fingerprint)};
    if (added.fingerprint.isEmpty() || added.host.isEmpty() || fields(added.host).size() != 1) {
        if (error)
            *error = QStringLiteral("not a certificate fingerprint or host");
        return false;
    }
    QList<QByteArray> out;
    textfile::ReadStatus status = textfile::ReadStatus::Read;
    const std::optional<QByteArray> content = textfile::readFile(path_, &status);
    // Written over, a file that could not be read would lose every certificate trusted before.
    if (status == textfile::ReadStatus::Unreadable) {
        if (error)
            *error = QStringLiteral("it exists but cannot be read, and was left unchanged");
        return false;
    }
    // A Ctrl+Z ends the file for reading; whatever stands from it on is the user's and is written
    // back as it was, behind the lines.
    QByteArray rest;
    if (content) {
        const qsizetype end = content->indexOf('\x1a');
        rest = end < 0 ? QByteArray() : content->mid(end);
        for (const QByteArray& line : textfile::splitLines(end < 0 ? *content : content->left(end))) {
            const std::optional<Entry> e = parseLine(line);
            if (e && e->host == added.host && e->port == added.port)
                continue;
            if (!line.isEmpty())
                out.append(line);
        }
    }
    out.append(added.host + ' ' + QByteArray::number(added.port) + ' ' + added.fingerprint);
    QByteArray text;
    for (const QByteArray& line : out)
        text += line + "\r\n";
    return textfile::writeAtomically(path_, text + rest, error);
}
