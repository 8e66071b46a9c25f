#include "settings/host_list.h"

#include "common/bytes.h"
#include "common/text_file.h"

#include <QFileInfo>

#include <utility>

HostList::HostList(QString path) : path_(std::move(path)) {}

QList<QByteArray> HostList::read(ReadStatus* status) const {
    return entriesOf(readContent(status).value_or(QByteArray()));
}

std::optional<QByteArray> HostList::readContent(ReadStatus* status) const {
    return textfile::readFile(path_, status);
}

// The lines as textfile::splitLines cuts them (CR, CR LF or LF; Ctrl+Z ends the file), cut here one
// at a time so that no more are made than are wanted.
QList<QByteArray> HostList::entriesOf(const QByteArray& content, qsizetype limit) {
    QList<QByteArray> entries;
    const qsizetype n = content.size();
    qsizetype start = 0;
    while (start < n && (limit < 0 || entries.size() < limit)) {
        qsizetype end = start;
        while (end < n && content[end] != '\r' && content[end] != '\n' && content[end] != '\x1a')
            ++end;
        QByteArray name = bytes::trimmed(content.mid(start, end - start));
        if (!name.isEmpty())
            entries.append(std::move(name));
        if (end >= n || content[end] == '\x1a')
            break;
        start = end + 1;
        if (content[end] == '\r' && start < n && content[start] == '\n')
            ++start;
    }
    return entries;
}

QList<QByteArray> HostList::listFor(const QByteArray& typed, const QList<QByteArray>& entries) {
    const QByteArray chosen = bytes::trimmed(typed);
    const QByteArray chosenUpper = bytes::asciiUpper(chosen);
    QList<QByteArray> lines{chosen};
    // Entries that differ from the new name only in letter case are the same host: they leave the
    // list so that it holds the host once, spelled as last typed.
    for (const QByteArray& entry : entries)
        if (bytes::asciiUpper(entry) != chosenUpper)
            lines.append(entry);
    return lines;
}

bool HostList::write(const QByteArray& typed, const QList<QByteArray>& entries, QString* error) const {
    return textfile::writeLinesAtomically(path_, listFor(typed, entries), error);
}

QString HostList::unreadableMessage() const {
    return QStringLiteral("The host list %1 cannot be read; it was left unchanged.")
        .arg(QFileInfo(path_).fileName());
}
