#include "transport/tls_module.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

// Bound at link time in a program that has the transport built in (the tests); null in the
// programs a user starts, which load the module on the first TLS session.
extern "C" void corvane_tls_create_1(int fd, const TlsTransport::Options& options,
                                     std::unique_ptr<TlsTransport>* transport) __attribute__((weak));

namespace TlsModule {

QString fileName() {
    return QStringLiteral(CORVANE_TLS_MODULE);
}

QStringList places(const QString& programFolder) {
    if (programFolder.isEmpty())
        return {};
    const QDir folder(programFolder);
    return {
        QDir::cleanPath(folder.filePath(fileName())),
        QDir::cleanPath(folder.filePath(QStringLiteral(CORVANE_TLS_MODULE_DIR_FROM_BIN "/") + fileName()))};
}

QString programFolder() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    return QFileInfo(QFile::decodeName(QByteArray(path, n))).path();
}

Loaded load(const QStringList& places) {
    Loaded loaded;
    if (places.isEmpty()) {
        loaded.failure = QStringLiteral("the folder of the program is not known");
        return loaded;
    }
    // A place that holds no file is passed over; the first that does decides, so a module that is
    // there but broken is reported instead of being hidden by the next place.
    QString tried = places.last();
    for (const QString& place : places) {
        if (QFileInfo::exists(place)) {
            tried = place;
            break;
        }
    }
    ::dlerror();
    // Local: the module's symbols stay its own and never stand in for the program's.
    void* module = ::dlopen(QFile::encodeName(tried).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = ::dlerror();
        loaded.failure = why ? QString::fromLocal8Bit(why) : tried + QStringLiteral(": cannot be loaded");
        if (!QFileInfo::exists(tried) && places.size() > 1)
            loaded.failure += QStringLiteral(" (nor is it in ") + places.first() + QLatin1Char(')');
        return loaded;
    }
    void* entry = ::dlsym(module, "corvane_tls_create_1");
    if (!entry) {
        const char* why = ::dlerror();
        loaded.failure = why ? QString::fromLocal8Bit(why) : tried + QStringLiteral(": no entry point");
        // Not a module of this build: it stays loaded (unloading code that may have started
        // threads is not safe), but it is never called.
        return loaded;
    }
    loaded.factory = reinterpret_cast<TlsFactory>(entry);
    return loaded;
}

} // namespace TlsModule

std::unique_ptr<TlsTransport> TlsTransport::open(int fd, const Options& options, QString* unavailable) {
    // Once per process: a module found stays loaded for the next session, and a missing one is not
    // looked for again on every connect.
    static const TlsModule::Loaded loaded = [] {
        TlsModule::Loaded linked;
        if (&corvane_tls_create_1 != nullptr) {
            linked.factory = &corvane_tls_create_1;
            return linked;
        }
        return TlsModule::load(TlsModule::places(TlsModule::programFolder()));
    }();
    if (!loaded.factory) {
        if (unavailable)
            *unavailable = loaded.failure;
        return nullptr;
    }
    std::unique_ptr<TlsTransport> transport;
    loaded.factory(fd, options, &transport);
    if (!transport && unavailable)
        *unavailable = QStringLiteral("the TLS module made no transport");
    return transport;
}
