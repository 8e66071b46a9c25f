#include "settings/host_list.h"

#include "common/bytes.h"
#include "common/text_file.h"

#include <QFileInfo>

#include <utility>

HostList::HostList(QString path) : path_(std::move(path)) {}

QList<QByteArray> HostList::read(ReadStatus* status) const {
    QList<QByteArray> entries;
    for (const QByteArray& line : textfile::readLines(path_, status).value_or(QList<QByteArray>{})) {
        QByteArray name = bytes::trimmed(line);
        if (!name.isEmpty())
            entries.append(std::move(name));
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
