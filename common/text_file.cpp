#include "common/text_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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
    // A pipe or a device put in a file's place would hold the program at the open or never end.
    if (info.exists() && !info.isFile()) {
        report(ReadStatus::Unreadable, QStringLiteral("it is not a regular file"));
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

namespace {

QString reasonOf(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString linkRefused() {
    return QStringLiteral("it is a symbolic link, and Corvane writes no file through a link");
}

// The reason a thing found at a path is not ours to write, from its lstat.
std::optional<QString> notRegular(const struct stat& info) {
    if (S_ISLNK(info.st_mode))
        return linkRefused();
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("it is a folder");
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("it is not a regular file");
    return std::nullopt;
}

} // namespace

std::optional<QString> notWritableInPlace(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT ? std::nullopt : std::optional<QString>(reasonOf(errno));
    return notRegular(info);
}

Replacement::Replacement(QByteArray path, QByteArray temporary, int fd)
    : path_(std::move(path)), temporary_(std::move(temporary)), fd_(fd) {}

Replacement::~Replacement() {
    if (!committed_)
        ::unlink(temporary_.constData());
    if (fd_ >= 0)
        ::close(fd_);
}

std::unique_ptr<Replacement> Replacement::begin(const QString& path, std::optional<unsigned> mode,
                                                QString* error) {
    const auto failed = [error](const QString& why) {
        if (error)
            *error = why;
        return nullptr;
    };
    const QByteArray target = QFile::encodeName(path);
    struct stat info {};
    bool exists = false;
    if (::lstat(target.constData(), &info) == 0) {
        if (const std::optional<QString> why = notRegular(info))
            return failed(*why);
        exists = true;
    } else if (errno != ENOENT) {
        return failed(reasonOf(errno));
    }
    // The old file's permissions, without set-id bits; a new file's come from the umask, which
    // open() applies.
    const mode_t created = mode ? static_cast<mode_t>(*mode) : exists ? (info.st_mode & 0777) : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray temporary =
            target + '.' + QByteArray::number(QRandomGenerator::global()->generate64() & 0xffffffffffff, 36);
        const int fd =
            ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, created);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return failed(reasonOf(errno));
        }
        // The umask may have taken away more than the old file had; given, the mode is exact.
        if ((mode || exists) && ::fchmod(fd, created) != 0) {
            const int why = errno;
            ::close(fd);
            ::unlink(temporary.constData());
            return failed(reasonOf(why));
        }
        return std::unique_ptr<Replacement>(new Replacement(target, temporary, fd));
    }
    return failed(reasonOf(EEXIST));
}

bool Replacement::write(const QByteArray& data, QString* error) {
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (error)
                *error = reasonOf(n < 0 ? errno : ENOSPC);
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

bool Replacement::commit(bool sync, QString* error) {
    if ((sync && ::fdatasync(fd_) != 0) || ::rename(temporary_.constData(), path_.constData()) != 0) {
        if (error)
            *error = reasonOf(errno);
        return false;
    }
    committed_ = true;
    return true;
}

int Replacement::release() {
    return std::exchange(fd_, -1);
}

bool writeLinesAtomically(const QString& path, const QList<QByteArray>& lines, QString* error) {
    return writeAtomically(path, joined(lines), error);
}

bool writeAtomically(const QString& path, const QByteArray& data, QString* error) {
    // A write that stops partway (a full disk, a size limit) is seen by write(), so a cut-off file
    // is never renamed over the old one.
    const std::unique_ptr<Replacement> file = Replacement::begin(path, std::nullopt, error);
    return file && file->write(data, error) && file->commit(true, error);
}

bool appendLines(const QString& path, const QList<QByteArray>& lines, QString* error) {
    return appendWhole(path, joined(lines), error);
}

bool appendWhole(const QString& path, const QByteArray& data, QString* error) {
    const auto failed = [error](int why, const QString& text = {}) {
        if (error)
            *error = text.isEmpty() ? reasonOf(why) : text;
        return false;
    };
    // Not blocking: a pipe put there would otherwise hold the program until someone reads it.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return failed(errno, errno == ELOOP ? linkRefused() : QString());
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int why = errno;
        ::close(fd);
        return failed(why);
    }
    if (const std::optional<QString> why = notRegular(info)) {
        ::close(fd);
        return failed(0, *why);
    }
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int why = n < 0 ? errno : ENOSPC;
            // All or nothing: what got through is taken back.
            const bool takenBack = ::ftruncate(fd, info.st_size) == 0;
            (void)takenBack; // the reason said is the write's either way
            ::close(fd);
            return failed(why);
        }
        p += n;
        left -= n;
    }
    if (::close(fd) != 0)
        return failed(errno);
    return true;
}

} // namespace textfile
