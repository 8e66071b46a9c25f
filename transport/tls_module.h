#pragma once

#include "transport/tls_transport.h"

#include <QString>
#include <QStringList>

#include <memory>

// The entry point of the TLS module, corvane_tls_create_1: a transport over `fd`. The number in the
// name goes up whenever TlsTransport or its types change, so a module of another build is refused
// by its name instead of being called with the wrong layout.
using TlsFactory = void (*)(int fd, const TlsTransport::Options& options,
                            std::unique_ptr<TlsTransport>* transport);

// Finding and loading the module. Only fixed places are tried, worked out from where the running
// program is: never a search path, the working folder or a variable of the environment, since
// whatever names the file chooses the code that handles every TLS session.
namespace TlsModule {

// The module's file name, "corvane-tls.so".
QString fileName();
// Where the module of a program in `programFolder` is, in the order tried: beside the program (the
// build tree), then the installed place (lib/corvane/ of the same prefix).
QStringList places(const QString& programFolder);
// The folder of the running program (/proc/self/exe), empty when it cannot be read.
QString programFolder();

struct Loaded {
    TlsFactory factory = nullptr;
    // Why there is no factory: the loader's words for each place tried.
    QString failure;
};
// Loads the first of `places` that exists (the last one tried is reported when none does) and
// looks up its entry point. Every call loads anew; TlsTransport::open loads once per process.
Loaded load(const QStringList& places);

} // namespace TlsModule
