/*
 * Finds macros in a text file, appends new ones to it, and holds loaded macro lines by level.
 * Parsing and composing work on bytes in memory; only readFile and addMacro touch the disk. scan
 * recognises headers through headerName and matches names through lookupKey, which newNameProblem
 * also uses, so both agree on when two names are the same. MacroLineStore is separate from these
 * functions and keeps a line count per level beside the stored lines.
 */
#include "macros/macro_file.h"

#include "common/bytes.h"
#include "common/text_file.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace macrofile {

// Names are compared in this form, so case, outer blanks and the first ampersand make no
// difference: " &Log on" and "LOG ON" both give "LOG ON".
QByteArray lookupKey(const QByteArray& name) {
    QByteArray key = bytes::trimmed(bytes::asciiUpper(name));
    const qsizetype amp = key.indexOf('&');
    if (amp >= 0)
        key.remove(amp, 1);
    return key;
}

// Only the first five bytes decide, in either case. No value means the line is no header, while an
// empty value means a header without a name; scan treats the two differently. "Macro &Logon, x"
// gives "&Logon".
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

// Without content the result stays as constructed. An empty key matches no macro, so only the
// names are gathered.
Scan scan(const std::optional<QByteArray>& content, const QByteArray& key) {
    Scan result;
    if (!content)
        return result;
    bool wanted = false; // the lines below belong to the macro asked for
    int number = 0;
    for (const QByteArray& raw : textfile::splitLines(*content)) {
        // Counted before blank and comment lines are skipped, so that lineNumbers hold 1-based
        // places in the file, not places in the macro.
        ++number;
        const QByteArray line = bytes::trimmed(raw);
        if (line.isEmpty() || line.startsWith('*'))
            continue;
        if (line.size() > MaxLineLength) {
            // Only the first overlong line of the wanted macro is kept; 0 means there was none.
            if (wanted && result.overlongLine == 0)
                result.overlongLine = number;
            continue;
        }
        if (const std::optional<QByteArray> name = headerName(line)) {
            // Any header ends the macro before it, even one without a name.
            wanted = false;
            result.anyHeader = true;
            if (name->isEmpty())
                continue;
            result.names.append(*name);
            wanted = !key.isEmpty() && lookupKey(*name) == key;
            continue;
        }
        if (wanted) {
            result.lines.append(line);
            result.lineNumbers.append(number);
        }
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

// No value means the name can be used. Commas and ampersands are refused here, so headerName reads
// an accepted name back whole.
std::optional<QString> newNameProblem(const QString& name, const std::optional<QByteArray>& content) {
    const QString trimmedName = name.trimmed();
    if (trimmedName.isEmpty())
        return QString("Give the macro a name.");
    for (const QChar ch : trimmedName) {
        if (!(ch.isLetter() || ch.isDigit() || ch == ' ') || !bytes::toAnsi(ch))
            return QString("A macro name is made of letters, digits and blanks only: \"%1\" is not.")
                .arg(trimmedName);
    }
    const QByteArray key = lookupKey(bytes::toAnsi(trimmedName));
    for (const QByteArray& existing : scan(content, QByteArray()).names) {
        if (lookupKey(existing) == key)
            return QString("The macro file already has a macro named %1. Choose another name.")
                .arg(bytes::fromAnsi(existing));
    }
    return std::nullopt;
}

bool promptAsksForSecret(const QByteArray& prompt) {
    static const QByteArray words[] = {"PASSWORD", "PASSWD", "PASSPHRASE", "PIN"};
    const QByteArray upper = bytes::asciiUpper(prompt);
    const auto isWordByte = [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'); };
    for (const QByteArray& word : words) {
        // A word of its own: "PIN code" and "Password:" ask for one, "Spinner" does not.
        for (qsizetype at = upper.indexOf(word); at >= 0; at = upper.indexOf(word, at + 1)) {
            // A hit inside a longer word only moves the search on: in "SPINNER PIN" the hit at 1
            // fails because of the S before it, and the one at 8 counts.
            const qsizetype after = at + word.size();
            if ((at == 0 || !isWordByte(upper[at - 1])) &&
                (after == upper.size() || !isWordByte(upper[after])))
                return true;
        }
    }
    return false;
}

// The first line end before any 0x1a byte decides, even if others follow; text without one gets
// "\r\n".
QByteArray lineEndOf(const QByteArray& content) {
    const qsizetype end = content.indexOf('\x1a');
    const QByteArray text = end < 0 ? content : content.left(end);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            return "\n";
        if (text[i] == '\r')
            return i + 1 < text.size() && text[i + 1] == '\n' ? "\r\n" : "\r";
    }
    return "\r\n";
}

QByteArray withMacroAdded(const QByteArray& content, const QByteArray& name, const QList<QByteArray>& lines) {
    const qsizetype end = content.indexOf('\x1a');
    QByteArray out = end < 0 ? content : content.left(end);
    // The new lines follow the file's own line ends, so an editor does not find two kinds mixed.
    const QByteArray eol = lineEndOf(content);
    // Otherwise the header would run on from an unfinished last line and scan would not see it.
    if (!out.isEmpty() && !out.endsWith('\r') && !out.endsWith('\n'))
        out += eol;
    out += "MACRO " + name + eol;
    for (const QByteArray& line : lines)
        out += line + eol;
    out += eol;
    // The tail starts with the 0x1a byte itself, so the new macro lands ahead of it and nothing
    // after it is lost.
    if (end >= 0)
        out += content.mid(end);
    return out;
}

bool addMacro(const QString& path, const QByteArray& name, const QList<QByteArray>& lines, QString* error) {
    // Asked before the file is opened: a pipe put in its place would hold the window at the open,
    // and a link is never written through.
    if (const std::optional<QString> refused = textfile::notWritableInPlace(path)) {
        if (error)
            *error = *refused;
        return false;
    }
    // Stays empty when nothing exists at the path, and the new macro then becomes the whole file.
    QByteArray content;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        content = file.readAll();
        // A read that broke off leaves partial content, and writing that back would drop the rest
        // of the file.
        if (file.error() != QFileDevice::NoError) {
            if (error)
                *error = file.errorString();
            return false;
        }
        file.close();
    } else if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
        // Writing over what cannot be read would lose the user's macros.
        if (error)
            *error = file.errorString();
        return false;
    }
    return textfile::writeAtomically(path, withMacroAdded(content, name, lines), error);
}

} // namespace macrofile

bool MacroLineStore::load(int level, const QList<QByteArray>& lines) {
    if (!validLevel(level))
        return false;
    // Cleared before the size check, so a list that is too long leaves the level with no lines
    // instead of the previous macro's count.
    counts_[level - 1] = 0;
    if (lines.size() > LinesPerLevel)
        return false;
    // Slots past the new macro's end keep what an earlier, longer one left there.
    std::vector<QByteArray>& stored = lines_[static_cast<size_t>(level - 1)];
    // Storage only grows: after five lines and then two, the count is 2 and slots 3 to 5 still
    // hold the old text.
    if (stored.size() < static_cast<size_t>(lines.size()))
        stored.resize(static_cast<size_t>(lines.size()));
    std::copy(lines.begin(), lines.end(), stored.begin());
    counts_[level - 1] = static_cast<int>(lines.size());
    return true;
}

void MacroLineStore::setMacroLineCount(int level, int count) {
    if (validLevel(level))
        counts_[level - 1] = std::clamp(count, 0, static_cast<int>(LinesPerLevel));
}

// Moves the line out by swapping, so its slot is left empty and a second take of it returns
// nothing. The bound is the stored size, not the count, which stays unchanged.
QByteArray MacroLineStore::take(int level, int line) {
    if (!validLevel(level) || !validLine(line))
        return QByteArray();
    std::vector<QByteArray>& stored = lines_[static_cast<size_t>(level - 1)];
    if (static_cast<size_t>(line) > stored.size())
        return QByteArray();
    QByteArray taken;
    taken.swap(stored[static_cast<size_t>(line - 1)]);
    return taken;
}

// Returns a reference into the store, so a later load or take can change or invalidate it; copy
// the line if it must outlive them.
const QByteArray& MacroLineStore::MacroLines(int level, int line) const {
    static const QByteArray none;
    if (!validLevel(level) || !validLine(line))
        return none;
    const std::vector<QByteArray>& stored = lines_[static_cast<size_t>(level - 1)];
    return static_cast<size_t>(line) <= stored.size() ? stored[static_cast<size_t>(line - 1)] : none;
}
