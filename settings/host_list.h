#pragma once

#include "common/text_file.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The list of hosts connected to before, most recent first, kept one name or dotted address per
// line in CORVANE.HST. There is no header, no count and no comment syntax. The file has no limit;
// the connect dialog offers its most recent entries only.
class HostList {
public:
    explicit HostList(QString path = QStringLiteral("CORVANE.HST"));

    // How many entries the connect dialog offers: the first of the file, the most recent. The
    // others stay in the file and are written back with it.
    static constexpr qsizetype Offered = 100;

    const QString& path() const { return path_; }

    // Unreadable: the list shows empty, and writing it would destroy the user's hosts.
    using ReadStatus = textfile::ReadStatus;

    // Every line trimmed (bytes 20 hex and below go at both ends), empty lines skipped, duplicates
    // kept in file order. A file that is missing or cannot be read is an empty list; `status`
    // (when given) tells the two apart.
    QList<QByteArray> read(ReadStatus* status = nullptr) const;
    // The file as it stands, for entriesOf; nullopt when missing or unreadable (`status` says which).
    std::optional<QByteArray> readContent(ReadStatus* status = nullptr) const;
    // The entries of a file's content as read() makes them, only the first `limit` (all when
    // negative): a list of a million lines costs only what is taken.
    static QList<QByteArray> entriesOf(const QByteArray& content, qsizetype limit = -1);

    // The list as it is written after connecting to `typed`: the name trimmed first, in the letter
    // case just typed, then every entry whose ASCII upper-case form differs from the name's, in list
    // order. A name of blanks only becomes an empty first line, which the next read skips.
    static QList<QByteArray> listFor(const QByteArray& typed, const QList<QByteArray>& entries);

    // Writes listFor(typed, entries) through a temporary file renamed over the old one. On failure
    // the old file is intact, `error` (when given) says why, and the result is false.
    bool write(const QByteArray& typed, const QList<QByteArray>& entries, QString* error = nullptr) const;

    // The report for a list that was not written because it could not be read:
    // "The host list CORVANE.HST cannot be read; it was left unchanged."
    QString unreadableMessage() const;

private:
    QString path_;
};
