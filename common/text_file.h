#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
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
// intact, `error` (when given) says why, and the result is false. The new file keeps the old one's
// permissions (a new file gets the umask's). Something at `path` that is not a regular file (a
// symbolic link, a device, a folder) is never written through and never replaced: in a folder
// others can write, a link put there in place of the file would otherwise send the write to
// whatever it points at.
bool writeLinesAtomically(const QString& path, const QList<QByteArray>& lines, QString* error = nullptr);
// The same for content given whole, written exactly as it is.
bool writeAtomically(const QString& path, const QByteArray& content, QString* error = nullptr);

// Appends the lines, each followed by CR LF, creating the file when it does not exist.
bool appendLines(const QString& path, const QList<QByteArray>& lines, QString* error = nullptr);
// Appends the bytes whole or not at all (what a full disk let through is taken back). A link at
// `path` is not followed and anything but a regular file is refused, as for the writes above.
bool appendWhole(const QString& path, const QByteArray& data, QString* error = nullptr);

// A new file that takes the place of `path` when it is committed: made in the same folder under a
// name of its own with O_EXCL, so nothing planted in the folder is followed, and renamed over
// `path` (a rename replaces a link, it never writes through it). Until then the old file is
// untouched; a replacement never committed is removed.
class Replacement {
public:
    // Null, with the reason in `error`, when `path` holds something other than a regular file or
    // the new file cannot be made. `mode` is the new file's permissions; without one it takes the
    // old file's, or the umask's for a new file.
    static std::unique_ptr<Replacement> begin(const QString& path, std::optional<unsigned> mode,
                                              QString* error);
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    int fd() const { return fd_; }
    // Writes the bytes whole; false with the reason otherwise.
    bool write(const QByteArray& data, QString* error);
    // Renames the new file over `path`. With `sync`, its content is on the disk first, so a crash
    // leaves the old file or the new one, never an empty one.
    bool commit(bool sync, QString* error);
    // Hands the open file over (after commit): the caller closes it.
    int release();

private:
    Replacement(QByteArray path, QByteArray temporary, int fd);
    QByteArray path_;
    QByteArray temporary_;
    int fd_;
    bool committed_ = false;
};

// Why a file must not be written at `path`, or nothing when writing it is safe: a symbolic link
// or anything else that is not a regular file.
std::optional<QString> notWritableInPlace(const QString& path);

} // namespace textfile
