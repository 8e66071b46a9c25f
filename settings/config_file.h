#pragma once

#include "keyboard/key_map.h"
#include "window/display_settings.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Where the main window stands. Loading always gives the maximised state; the four edges are the
// normal geometry, each one only when the file gave it. Saving writes either the state or, for a
// window that is not maximised, all four.
struct WindowPlacement {
    bool maximized = true;
    std::optional<int> top;
    std::optional<int> left;
    std::optional<int> height;
    std::optional<int> width;
    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// Everything CORVANE.CFG keeps across a restart.
struct Config {
    DisplaySettings display;
    WindowPlacement placement;
    KeyMap keyMap;
};

// The configuration file: KEY=value lines, read by the first three characters of each line and a
// value at a fixed position, written on the user's request only.
namespace config {

inline const QString FileName = QStringLiteral("CORVANE.CFG");

// A value read as this is a missing value and is never applied.
inline constexpr int Missing = 9999;

// The defaults a load starts from: maximised, "Lucida Console" 16, the green screen, and the
// default key map written over `keyMap` without clearing it, so bindings of keys without a default
// survive.
Config defaults(const KeyMap& keyMap);

// Applies one line of the file. Lines with an unknown prefix, numbers that do not convert and
// values out of range change nothing.
void applyLine(Config& config, const QByteArray& line);
void applyLines(Config& config, const QList<QByteArray>& lines);

// The defaults over `keyMap`, then the file at `path`. A missing file leaves the defaults; so does
// one that is there but cannot be read, and then `unreadable` (when given) says why.
Config loadConfiguration(const QString& path, const KeyMap& keyMap, QString* unreadable = nullptr);

// The report for a configuration that is there but cannot be read:
// "The configuration CORVANE.CFG cannot be read (REASON); the defaults are in force."
QString unreadableMessage(const QString& path, const QString& reason);

// Appends the line key=value.
void appendConfigLine(QList<QByteArray>& lines, const QByteArray& key, const QByteArray& value);

// The last `width` (1 to 4) decimal digits of value + 10^width: 7 with width 3 is "007".
QByteArray ZeroFill(int value, int width);

// The lines of the file for `config`: FNAME, FSIZE, MAXIMUM or TOP/LEFT/HEIGHT/WIDTH, SCREEN, then
// one MAPKEY line per non-empty key-map slot, modifier by modifier, key by key.
QList<QByteArray> configLines(const Config& config);

// Writes configLines(config) to a temporary file in the same folder and renames it over `path`.
// On failure the old file is intact, `error` says why, and the result is false. A file that is
// there but cannot be read is never written over: it may hold the user's key map.
bool saveConfig(const QString& path, const Config& config, QString* error = nullptr);

} // namespace config
