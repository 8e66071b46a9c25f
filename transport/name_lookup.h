#pragma once

#include "common/clock.h"
#include "common/event_pump.h"

#include <QByteArray>

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <vector>

// One address to connect to, IPv4 or IPv6, with its port.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    int family() const { return storage.ss_family; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
    // "127.0.0.1:23", "[::1]:23": for messages and tests.
    QByteArray text() const;
};

// The name lookup of a connection. A name server can take its time, and getaddrinfo cannot be
// interrupted, so a name is looked up on a thread of its own while the user-interface thread keeps
// taking window messages, for at most LimitMs. A lookup that has not answered by then is given
// up: its thread finishes on its own and its answer is thrown away.
class NameLookup {
public:
    static constexpr int LimitMs = 5000;

    enum class Status { Found, NotFound, TimedOut, Quitting };
    struct Result {
        Status status = Status::NotFound;
        std::vector<SocketAddress> addresses;
    };

    // Turns a name and a port into addresses, in the order they are to be tried. Runs on the
    // lookup thread.
    using Resolver = std::function<std::vector<SocketAddress>(const QByteArray& name, uint16_t port)>;

    // getaddrinfo with any address family, in the order it returns.
    static std::vector<SocketAddress> systemResolve(const QByteArray& name, uint16_t port);
    // A numeric IPv4 or IPv6 address, without asking a name server; empty for anything else.
    static std::vector<SocketAddress> numeric(const QByteArray& address, uint16_t port);

    // Looks `name` up, waiting through `pump` (so window messages keep running and anything may run
    // inside this call) until the answer comes, `limitMs` have passed on `clock`, or the program
    // quits.
    static Result run(const QByteArray& name, uint16_t port, EventPump& pump, const Clock& clock,
                      int limitMs = LimitMs, Resolver resolver = systemResolve);
};
