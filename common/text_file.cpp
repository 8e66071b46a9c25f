#include "common/text_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace textfile {

QList<QByteArray> splitLines(const QByteArray& content) {
    QList<QByteArray> lines;
    QByteArray line;
    const qsizetype n = content.size();
    bool pending = false; // bytes (or an unended line) since the last line end
    for (qsizetype i = 0; i < n; ++i) {
        const char c = content[i];
        if (c == '\x1a')
            break;
        if (c == '\r' || c == '\n') {
            lines.append(line);
            line.clear();
            pending = false;
            if (c == '\r' && i + 1 < n && content[i + 1] == '\n')
                ++i;
            continue;
        }
        line.append(c);
        pending = true;
    }
    if (pending)
        lines.append(line);
    return lines;
}

std::optional<QByteArray> readFile(const QString& path, ReadStatus* status, QString* reason) {
    const auto report = [status, reason](ReadStatus s, const QString& why) {
        if (status)
            *status = s;
        if (reason)
            *reason = why;
    };
    const QFileInfo info(path);
    // A folder opens on some systems and then reads as nothing: it is never a file of ours.
    if (info.isDir()) {
        report(ReadStatus::Unreadable, QStringLiteral("it is a folder"));
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A link whose target is gone is still something the user put there.
        if (info.exists() || info.isSymLink())
            report(ReadStatus::Unreadable, info.isSymLink() && !info.exists()
                                               ? QStringLiteral("it is a link to nothing")
                                               : file.errorString());
        else
            report(ReadStatus::Missing, QString());
        return std::nullopt;
    }
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        report(ReadStatus::Unreadable, file.errorString());
        return std::nullopt;
    }
    report(ReadStatus::Read, QString());
    return content;
}

std::optional<QList<QByteArray>> readLines(const QString& path, ReadStatus* status, QString* reason) {
    const std::optional<QByteArray> content = readFile(path, status, reason);
    if (!content)
        return std::nullopt;
    return splitLines(*content);
}

static QByteArray joined(const QList<QByteArray>& lines) {
    QByteArray out;
    for (const QByteArray& line : lines) {
        out.append(line);
        out.append("\r\n");
    }
    return out;
}

bool writeLinesAtomically(const QString& path, const QList<QByteArray>& lines, QString* error) {
    return writeAtomically(path, joined(lines), error);
}

bool writeAtomically(const QString& path, const QByteArray& data, QString* error) {
    QSaveFile file(path);
    // The explicit flush matters: a write that stops partway (a full disk, a size limit) shows only
    // there, since commit() flushes while closing, does not look at the result and would rename the
    // cut-off file over the old one.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.flush() ||
        !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

bool appendLines(const QString& path, const QList<QByteArray>& lines, QString* error) {
    QFile file(path);
    const QByteArray data = joined(lines);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(data) != data.size() ||
        !file.flush()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace textfile
