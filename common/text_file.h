#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The system's own text files (configuration, host list, macros, capture) live in the current
// directory. Lines are written with CR LF. On reading a line ends at CR (an LF right after it is
// dropped) or at a lone LF, since files edited on this platform end their lines that way; a
// Ctrl+Z (1A) ends the file.
namespace textfile {

// Splits file content into lines by the rules above. A last line without an ending counts.
QList<QByteArray> splitLines(const QByteArray& content);

enum class ReadStatus {
    Read,       // the file was read whole
    Missing,    // nothing stands at the path: writing a new file there is safe
    Unreadable, // something stands there that cannot be read (no permission, a folder, an I/O
                // error): writing over it would destroy what the user has
};

// The whole content of a file; nullopt when it cannot be read whole. `status` (when given) tells a
// missing file from one that is there but cannot be read, and `reason` (when given) says why such
// a file cannot be read, in the system's words ("Permission denied").
std::optional<QByteArray> readFile(const QString& path, ReadStatus* status = nullptr,
                                   QString* reason = nullptr);

// The lines of a file, as readFile reads it.
std::optional<QList<QByteArray>> readLines(const QString& path, ReadStatus* status = nullptr,
                                           QString* reason = nullptr);

// Writes every line followed by CR LF to a temporary file in the same folder and renames it over
// `path`, so a crash or a full disk never leaves a half-written file. On failure the old file is
// intact, `error` (when given) says why, and the result is false.
bool writeLinesAtomically(const QString& path, const QList<QByteArray>& lines, QString* error = nullptr);
// The same for content given whole, written exactly as it is.
bool writeAtomically(const QString& path, const QByteArray& content, QString* error = nullptr);

// Appends the lines, each followed by CR LF, creating the file when it does not exist.
bool appendLines(const QString& path, const QList<QByteArray>& lines, QString* error = nullptr);

} // namespace textfile
