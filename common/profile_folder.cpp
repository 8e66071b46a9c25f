#include "common/profile_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace profile {

namespace {

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString cannotUse(const QString& folder, const QString& why) {
    return QStringLiteral("The profile folder %1 cannot be used: %2.").arg(folder, why);
}

// mkdir -p with mode 0700 for each folder it makes; folders that exist keep their mode.
int makeFolders(const QByteArray& path) {
    struct stat info {};
    if (::stat(path.constData(), &info) == 0)
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0) {
        if (const int error = makeFolders(path.left(slash)); error != 0)
            return error;
    }
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

} // namespace

std::optional<QString> nameProblem(const QString& name) {
    const QString quoted = QLatin1Char('"') + name + QLatin1Char('"');
    if (name.isEmpty())
        return QStringLiteral("A profile needs a name.");
    if (name.contains('/'))
        return QStringLiteral("The profile name %1 contains a slash; a profile is one folder, name it "
                              "without one.")
            .arg(quoted);
    if (name.contains(QLatin1String("..")) || name == QLatin1String("."))
        return QStringLiteral("The profile name %1 contains \"..\" or is \".\"; name the profile "
                              "with letters, digits and the like.")
            .arg(quoted);
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("The profile name contains a control character (code %1); name the "
                                  "profile with printable characters.")
                .arg(c.unicode());
    }
    return std::nullopt;
}

QString folderOf(const QString& name, const QString& xdgConfigHome, const QString& home) {
    const QString base = !xdgConfigHome.isEmpty() && QDir::isAbsolutePath(xdgConfigHome)
                             ? xdgConfigHome
                             : home + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/corvane/") + name);
}

QString folderOf(const QString& name) {
    return folderOf(name, qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath());
}

std::optional<QString> enter(const QString& folder) {
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QByteArray path = QFile::encodeName(absolute);
    if (const int error = makeFolders(path); error != 0)
        return cannotUse(absolute, reason(error));
    if (::access(path.constData(), W_OK | X_OK) != 0)
        return cannotUse(absolute, reason(errno));
    if (::chdir(path.constData()) != 0)
        return cannotUse(absolute, reason(errno));
    return std::nullopt;
}

std::optional<QString> unsafeFolder(const QString& folder) {
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    struct stat info {};
    if (::stat(QFile::encodeName(absolute).constData(), &info) != 0)
        return std::nullopt; // a folder that is not there holds nothing to redirect
    if (info.st_uid != ::geteuid())
        return QStringLiteral(
                   "The folder %1 belongs to another user (user ID %2), who can replace the files "
                   "Corvane writes there.\nUse a folder of your own for them (--dir or --profile).")
            .arg(absolute)
            .arg(info.st_uid);
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("The folder %1 can be written by other users, who can put their own files "
                              "or links where Corvane writes.\nMake it yours alone (chmod go-w) or use "
                              "another folder (--dir or --profile).")
            .arg(absolute);
    return std::nullopt;
}

std::optional<QString> unsafeFolderNotice(const QString& folder) {
    static QStringList said;
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (said.contains(absolute))
        return std::nullopt;
    said.append(absolute);
    return unsafeFolder(absolute);
}

bool enterNowhere() {
    QByteArray scratch = QFile::encodeName(QDir::tempPath()) + "/corvane-nowhere.XXXXXX";
    if (::mkdtemp(scratch.data()) == nullptr)
        return false;
    const bool entered = ::chdir(scratch.constData()) == 0;
    ::rmdir(scratch.constData());
    return entered;
}

} // namespace profile
