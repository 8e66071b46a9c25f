#include "settings/config_file.h"

#include "common/bytes.h"
#include "common/text_file.h"

#include <QFileInfo>

#include <algorithm>

namespace config {

namespace {

// A number at a fixed position: at most `count` characters from `from` (0-based), as the shared
// integer conversion reads them, or `def`.
int numberAt(const QByteArray& line, qsizetype from, qsizetype count, int def) {
    return bytes::toIntDef(line.mid(from, count), def);
}

// Each placement value sits right after its key as the writer spells it ("TOP=" is 4 characters).
// The character after the prefix is never looked at, so TOP:100 counts as well.
std::optional<int> placementValue(const QByteArray& line, qsizetype keyLength) {
    const int v = numberAt(line, keyLength + 1, 4, Missing);
    if (v >= Missing)
        return std::nullopt;
    return v;
}

// MAPKEY=MKKKBBBBBB...: the modifier index in one digit, the key code in three, then three digits
// per action byte. Any bad field drops the whole line.
void applyMapKey(KeyMap& keyMap, const QByteArray& line) {
    QByteArray rest = line.mid(7);
    const int modifier = numberAt(rest, 0, 1, -1);
    if (modifier < 0 || modifier >= KeyMap::Modifiers)
        return;
    rest.remove(0, 1);
    const int key = numberAt(rest, 0, 3, -1);
    if (key < 0 || key >= KeyMap::Keys)
        return;
    rest.remove(0, 3);
    QByteArray action;
    while (!rest.isEmpty()) {
        const int b = numberAt(rest, 0, 3, 0);
        if (b < 1 || b > 255)
            return;
        action.append(static_cast<char>(b));
        rest.remove(0, 3);
    }
    if (!action.isEmpty())
        keyMap.setActionAt(modifier, key, action);
}

} // namespace

Config defaults(const KeyMap& keyMap) {
    Config c;
    c.keyMap = keyMap;
    c.keyMap.applyDefaultBindings("");
    return c;
}

void applyLine(Config& c, const QByteArray& line) {
    const QByteArray prefix = line.left(3);
    if (prefix == "TOP") {
        if (const auto v = placementValue(line, 3))
            c.placement.top = v;
    } else if (prefix == "LEF") {
        if (const auto v = placementValue(line, 4))
            c.placement.left = v;
    } else if (prefix == "WID") {
        if (const auto v = placementValue(line, 5))
            c.placement.width = v;
    } else if (prefix == "HEI") {
        if (const auto v = placementValue(line, 6))
            c.placement.height = v;
    } else if (prefix == "MAX") {
        // Only the prefix counts: MAXIMUM=NO maximises as well.
        c.placement.maximized = true;
    } else if (prefix == "FNA") {
        c.display.fontFace = line.mid(6);
    } else if (prefix == "FSI") {
        const int size = numberAt(line, 6, 4, 0);
        if (size >= 1)
            c.display.fontPointSize = size;
    } else if (prefix == "SCR") {
        c.display.screenType = line.mid(7, 2);
    } else if (prefix == "MAP") {
        applyMapKey(c.keyMap, line);
    }
}

void applyLines(Config& c, const QList<QByteArray>& lines) {
    for (const QByteArray& line : lines)
        applyLine(c, line);
}

Config loadConfiguration(const QString& path, const KeyMap& keyMap, QString* unreadable) {
    Config c = defaults(keyMap);
    textfile::ReadStatus status = textfile::ReadStatus::Read;
    QString reason;
    if (const std::optional<QList<QByteArray>> lines = textfile::readLines(path, &status, &reason))
        applyLines(c, *lines);
    if (unreadable)
        *unreadable = status == textfile::ReadStatus::Unreadable ? reason : QString();
    return c;
}

QString unreadableMessage(const QString& path, const QString& reason) {
    return QStringLiteral("The configuration %1 cannot be read (%2); the defaults are in force.")
        .arg(QFileInfo(path).fileName(), reason);
}

void appendConfigLine(QList<QByteArray>& lines, const QByteArray& key, const QByteArray& value) {
    lines.append(key + '=' + value);
}

QByteArray ZeroFill(int value, int width) {
    return bytes::zeroFill(value, width);
}

QList<QByteArray> configLines(const Config& c) {
    QList<QByteArray> lines;
    appendConfigLine(lines, "FNAME", c.display.fontFace);
    appendConfigLine(lines, "FSIZE", bytes::decimal(c.display.fontPointSize));
    if (c.placement.maximized) {
        appendConfigLine(lines, "MAXIMUM", "YES");
    } else {
        appendConfigLine(lines, "TOP", bytes::decimal(c.placement.top.value_or(0)));
        appendConfigLine(lines, "LEFT", bytes::decimal(c.placement.left.value_or(0)));
        appendConfigLine(lines, "HEIGHT", bytes::decimal(c.placement.height.value_or(0)));
        appendConfigLine(lines, "WIDTH", bytes::decimal(c.placement.width.value_or(0)));
    }
    appendConfigLine(lines, "SCREEN", c.display.screenType);
    for (int modifier = 0; modifier < KeyMap::Modifiers; ++modifier) {
        for (int key = 0; key < KeyMap::Keys; ++key) {
            const QByteArray action = c.keyMap.actionAt(modifier, key);
            if (action.isEmpty())
                continue;
            QByteArray value = ZeroFill(modifier, 1) + ZeroFill(key, 3);
            for (char b : action)
                value += ZeroFill(static_cast<unsigned char>(b), 3);
            appendConfigLine(lines, "MAPKEY", value);
        }
    }
    return lines;
}

bool saveConfig(const QString& path, const Config& c, QString* error) {
    textfile::ReadStatus status = textfile::ReadStatus::Read;
    QString reason;
    textfile::readFile(path, &status, &reason);
    if (status == textfile::ReadStatus::Unreadable) {
        if (error)
            *error = QStringLiteral("it exists but cannot be read (%1), and was left unchanged").arg(reason);
        return false;
    }
    return textfile::writeLinesAtomically(path, configLines(c), error);
}

} // namespace config
