#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// The certificates the user chose to trust although they did not verify, one per host and port, in
// CORVANE.TRUST in the current directory:
//
//     HOST PORT FINGERPRINT
//
// HOST is the name or address as looked up (ASCII letters in lower case, an IPv6 address without
// brackets), PORT decimal, FINGERPRINT the certificate's SHA-256 digest as 32 hexadecimal pairs
// separated by colons. Fields are separated by blanks. A line that does not have this form is
// skipped on reading and kept as it is on writing.
class TrustStore {
public:
    struct Entry {
        QByteArray host;
        uint16_t port = 0;
        QByteArray fingerprint;
        bool operator==(const Entry&) const = default;
    };

    explicit TrustStore(QString path = QStringLiteral("CORVANE.TRUST"));
    const QString& path() const { return path_; }

    // The entry a line holds, if it is one.
    static std::optional<Entry> parseLine(const QByteArray& line);
    // The form a host takes in the file.
    static QByteArray hostKey(const QByteArray& host);
    // "AB:CD:...": 32 pairs in upper case, from any letter case with or without colons; empty for
    // anything that is not 32 bytes written in hexadecimal.
    static QByteArray normalizedFingerprint(const QByteArray& text);

    // Every entry of the file, in file order; a missing or unreadable file holds none.
    // `unreadable` (when given) says why a file that is there cannot be read, empty otherwise.
    QList<Entry> read(QString* unreadable = nullptr) const;
    // The fingerprint trusted for this host and port; the last line for them counts.
    std::optional<QByteArray> fingerprintFor(const QByteArray& host, uint16_t port,
                                             QString* unreadable = nullptr) const;
    // Trusts `fingerprint` for the host and port, replacing what was trusted for them before,
    // through a temporary file renamed over the old one.
    bool trust(const QByteArray& host, uint16_t port, const QByteArray& fingerprint,
               QString* error = nullptr) const;

private:
    QString path_;
};
