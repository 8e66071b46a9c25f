#include "transport/host_connector.h"

#include <QSocketNotifier>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// What a connect's error number means to the user; 0 is no answer in time.
static ConnectFailure connectFailure(int error, const SocketAddress& address, int timeoutMs) {
    ConnectFailure why;
    if (address.family() == AF_INET6)
        why.port = ntohs(reinterpret_cast<const sockaddr_in6*>(&address.storage)->sin6_port);
    else if (address.family() == AF_INET)
        why.port = ntohs(reinterpret_cast<const sockaddr_in*>(&address.storage)->sin_port);
    switch (error) {
    case 0:
    case ETIMEDOUT:
        why.cause = ConnectFailure::Cause::TimedOut;
        why.limitMs = timeoutMs;
        break;
    case ECONNREFUSED:
        why.cause = ConnectFailure::Cause::Refused;
        break;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case EADDRNOTAVAIL:
        why.cause = ConnectFailure::Cause::Unreachable;
        break;
    default:
        why.cause = ConnectFailure::Cause::SocketError;
        why.detail = QString::fromLocal8Bit(std::strerror(error));
        break;
    }
    return why;
}

namespace {

// One address being connected to while the others race it.
struct ConnectAttempt {
    int fd = -1;
    const SocketAddress* address = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;
};

// Which failure of several addresses to report: a refusal says most (the host is there and the
// port is closed), then a time-out, then whatever came last.
void keepFailure(ConnectFailure& kept, const ConnectFailure& why) {
    using Cause = ConnectFailure::Cause;
    if (kept.cause == Cause::Refused)
        return;
    if (kept.cause == Cause::TimedOut && why.cause != Cause::Refused)
        return;
    kept = why;
}

} // namespace

int HostConnector::connect(const std::vector<SocketAddress>& addresses, EventPump& pump, const Clock& clock,
                           int timeoutMs, const std::function<bool()>& givenUp, ConnectFailure* why) {
    const int64_t deadline = clock.nowMs() + timeoutMs;
    ConnectFailure last;
    last.cause = ConnectFailure::Cause::NameNotFound; // no address at all
    bool failedOnce = false;
    const auto failed = [&](const ConnectFailure& f) {
        if (!failedOnce)
            last = f;
        else
            keepFailure(last, f);
        failedOnce = true;
    };
    // The addresses race as RFC 8305 has them, in the resolver's order: the next one starts when
    // the one before has not connected within AttemptDelayMs (or has failed), the first to connect
    // wins and the others are closed. A broken IPv6 route thus costs a quarter of a second, not
    // the whole limit. Meanwhile the event loop runs, so the window repaints and its menus work;
    // a close() (a disconnect, or another connection) or the program's end gives the attempt up.
    std::vector<ConnectAttempt> racing;
    size_t next = 0;
    int64_t nextStartMs = clock.nowMs();
    int winner = -1;
    const auto closeAll = [&racing] {
        for (ConnectAttempt& a : racing) {
            a.notifier.reset();
            ::close(a.fd);
        }
        racing.clear();
    };
    for (;;) {
        if (givenUp() || pump.quitting())
            break;
        // Start what is due: the next address when its delay has passed, or at once when nothing
        // is on its way.
        while (winner < 0 && next < addresses.size() && (racing.empty() || clock.nowMs() >= nextStartMs)) {
            const SocketAddress& address = addresses[next++];
            const int fd = ::socket(address.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) {
                failed(connectFailure(errno, address, timeoutMs));
                continue;
            }
            if (::connect(fd, address.get(), address.length) == 0) {
                winner = fd;
                break;
            }
            if (errno != EINPROGRESS) {
                failed(connectFailure(errno, address, timeoutMs));
                ::close(fd);
                continue;
            }
            ConnectAttempt attempt;
            attempt.fd = fd;
            attempt.address = &address;
            // The notifier only ends the wait: readiness is asked of the socket itself below, so
            // a host on this machine that has answered already is taken at once (the greeting then
            // goes out before the window's first paint), and a pump with a clock of its own works
            // the same.
            attempt.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
            racing.push_back(std::move(attempt));
            nextStartMs = clock.nowMs() + AttemptDelayMs;
        }
        // Which of those on their way have an answer.
        for (size_t i = 0; winner < 0 && i < racing.size();) {
            pollfd ready{racing[i].fd, POLLOUT, 0};
            if (::poll(&ready, 1, 0) != 1) {
                ++i;
                continue;
            }
            int err = 0;
            socklen_t len = sizeof err;
            if (::getsockopt(racing[i].fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                err = errno;
            if (err == 0) {
                winner = racing[i].fd;
                racing[i].notifier.reset();
                racing.erase(racing.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
            failed(connectFailure(err, *racing[i].address, timeoutMs));
            racing[i].notifier.reset();
            ::close(racing[i].fd);
            racing.erase(racing.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (winner >= 0)
            break;
        if (racing.empty() && next >= addresses.size())
            break; // every address has answered, none with a connection
        const int64_t now = clock.nowMs();
        if (now >= deadline) {
            // The time ran out on those still on their way: that is the answer unless another
            // address said more.
            if (last.cause != ConnectFailure::Cause::Refused)
                last = connectFailure(0, *racing.front().address, timeoutMs);
            break;
        }
        const int64_t wakeAt = next < addresses.size() ? std::min(deadline, nextStartMs) : deadline;
        pump.waitForEvents(wakeAt);
    }
    closeAll();
    if (winner < 0 || givenUp() || pump.quitting()) {
        if (winner >= 0)
            ::close(winner);
        if (why)
            *why = last;
        return -1;
    }
    const int one = 1;
    ::setsockopt(winner, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one); // keys go out at once
    // An urgent byte is data like any other: kept in the stream, it reaches the interpreter in
    // order instead of waiting out of band as an "exceptional condition".
    ::setsockopt(winner, SOL_SOCKET, SO_OOBINLINE, &one, sizeof one);
    return winner;
}
