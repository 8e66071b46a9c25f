#include "macros/macro_file.h"

#include "common/bytes.h"
#include "common/text_file.h"

#include <algorithm>

namespace macrofile {

QByteArray lookupKey(const QByteArray& name) {
    QByteArray key = bytes::trimmed(bytes::asciiUpper(name));
    const qsizetype amp = key.indexOf('&');
    if (amp >= 0)
        key.remove(amp, 1);
    return key;
}

std::optional<QByteArray> headerName(const QByteArray& trimmedLine) {
    if (bytes::asciiUpper(trimmedLine.left(5)) != "MACRO")
        return std::nullopt;
    QByteArray name = bytes::trimmed(trimmedLine.mid(5));
    const qsizetype comma = name.indexOf(',');
    if (comma >= 0)
        name.truncate(comma);
    return bytes::trimmed(name);
}

QString shown(const QByteArray& text) {
    if (text.size() <= ShownLength)
        return bytes::fromAnsi(text);
    return bytes::fromAnsi(text.left(ShownLength)) + QStringLiteral("...");
}

Scan scan(const std::optional<QByteArray>& content, const QByteArray& key) {
    Scan result;
    if (!content)
        return result;
    bool wanted = false; // the lines below belong to the macro asked for
    int number = 0;
    for (const QByteArray& raw : textfile::splitLines(*content)) {
        ++number;
        const QByteArray line = bytes::trimmed(raw);
        if (line.isEmpty() || line.startsWith('*'))
            continue;
        if (line.size() > MaxLineLength) {
            if (wanted && result.overlongLine == 0)
                result.overlongLine = number;
            continue;
        }
        if (const std::optional<QByteArray> name = headerName(line)) {
            wanted = false;
            result.anyHeader = true;
            if (name->isEmpty())
                continue;
            result.names.append(*name);
            wanted = !key.isEmpty() && lookupKey(*name) == key;
            continue;
        }
        if (wanted)
            result.lines.append(line);
    }
    return result;
}

FileRead readFile() {
    textfile::ReadStatus status = textfile::ReadStatus::Read;
    QString reason;
    std::optional<QByteArray> content = textfile::readFile(QString::fromLatin1(FileName), &status, &reason);
    if (status == textfile::ReadStatus::Unreadable)
        return FileRead::unreadableBecause(reason);
    return FileRead(std::move(content));
}

QString unreadableMessage(const QString& reason) {
    return QStringLiteral("The macro file %1 cannot be read: %2").arg(QString::fromLatin1(FileName), reason);
}

} // namespace macrofile

bool MacroLineStore::load(int level, const QList<QByteArray>& lines) {
    if (!validLevel(level))
        return false;
    counts_[level - 1] = 0;
    if (lines.size() > LinesPerLevel)
        return false;
    int n = 0;
    for (const QByteArray& line : lines)
        lines_[slot(level, ++n)] = line;
    counts_[level - 1] = n;
    return true;
}

void MacroLineStore::setMacroLineCount(int level, int count) {
    if (validLevel(level))
        counts_[level - 1] = std::clamp(count, 0, static_cast<int>(LinesPerLevel));
}

QByteArray MacroLineStore::take(int level, int line) {
    if (!validLevel(level) || !validLine(line))
        return QByteArray();
    QByteArray taken;
    taken.swap(lines_[slot(level, line)]);
    return taken;
}

const QByteArray& MacroLineStore::MacroLines(int level, int line) const {
    static const QByteArray none;
    if (!validLevel(level) || !validLine(line))
        return none;
    return lines_[slot(level, line)];
}
