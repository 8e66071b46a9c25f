#include "transport/name_lookup.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <thread>
#include <unistd.h>

namespace {

// What the lookup thread and the waiting user-interface thread share. The thread writes one byte
// into the pipe when it has answered, which wakes the waiting event loop; whoever lets go of the
// state last closes the pipe, so a thread that answers after the wait was given up writes into a
// pipe that still exists.
struct Shared {
    std::mutex mutex;
    bool done = false; // guarded by mutex
    std::vector<SocketAddress> addresses;
    int wakeRead = -1;
    int wakeWrite = -1;

    ~Shared() {
        if (wakeRead >= 0)
            ::close(wakeRead);
        if (wakeWrite >= 0)
            ::close(wakeWrite);
    }
};

std::vector<SocketAddress> lookUp(const QByteArray& name, uint16_t port, int flags) {
    std::vector<SocketAddress> out;
    if (name.isEmpty() || name.contains('\0'))
        return out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = flags;
    addrinfo* list = nullptr;
    const QByteArray service = QByteArray::number(port);
    if (::getaddrinfo(name.constData(), service.constData(), &hints, &list) != 0)
        return out;
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        if ((ai->ai_family != AF_INET && ai->ai_family != AF_INET6) ||
            ai->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        SocketAddress a;
        std::memcpy(&a.storage, ai->ai_addr, ai->ai_addrlen);
        a.length = ai->ai_addrlen;
        out.push_back(a);
    }
    ::freeaddrinfo(list);
    return out;
}

} // namespace

QByteArray SocketAddress::text() const {
    char host[INET6_ADDRSTRLEN] = {};
    if (family() == AF_INET) {
        const auto* sin = reinterpret_cast<const sockaddr_in*>(&storage);
        ::inet_ntop(AF_INET, &sin->sin_addr, host, sizeof host);
        return QByteArray(host) + ':' + QByteArray::number(ntohs(sin->sin_port));
    }
    if (family() == AF_INET6) {
        const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(&storage);
        ::inet_ntop(AF_INET6, &sin6->sin6_addr, host, sizeof host);
        return '[' + QByteArray(host) + "]:" + QByteArray::number(ntohs(sin6->sin6_port));
    }
    return QByteArray();
}

std::vector<SocketAddress> NameLookup::systemResolve(const QByteArray& name, uint16_t port) {
    return lookUp(name, port, 0);
}

std::vector<SocketAddress> NameLookup::numeric(const QByteArray& address, uint16_t port) {
    return lookUp(address, port, AI_NUMERICHOST);
}

NameLookup::Result NameLookup::run(const QByteArray& name, uint16_t port, EventPump& pump, const Clock& clock,
                                   int limitMs, Resolver resolver) {
    Result result;
    auto shared = std::make_shared<Shared>();
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return result;
    shared->wakeRead = pipeFds[0];
    shared->wakeWrite = pipeFds[1];

    std::thread([shared, name, port, resolver = std::move(resolver)] {
        std::vector<SocketAddress> found = resolver(name, port);
        {
            std::lock_guard lock(shared->mutex);
            shared->addresses = std::move(found);
            shared->done = true;
        }
        const char b = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(shared->wakeWrite, &b, 1);
    }).detach();

    // The notifier's event is what ends the wait once the answer is there.
    std::unique_ptr<QSocketNotifier> notifier;
    if (QCoreApplication::instance())
        notifier = std::make_unique<QSocketNotifier>(shared->wakeRead, QSocketNotifier::Read);
    const int64_t deadline = clock.nowMs() + limitMs;
    for (;;) {
        {
            std::lock_guard lock(shared->mutex);
            if (shared->done) {
                result.addresses = std::move(shared->addresses);
                result.status = result.addresses.empty() ? Status::NotFound : Status::Found;
                return result;
            }
        }
        if (pump.quitting()) {
            result.status = Status::Quitting;
            return result;
        }
        if (clock.nowMs() >= deadline) {
            result.status = Status::TimedOut;
            return result;
        }
        pump.waitForEvents(deadline);
    }
}
