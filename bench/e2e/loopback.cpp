#include "bench/e2e/loopback.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace e2ebench {

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

Fd::~Fd() {
    if (fd_ >= 0)
        ::close(fd_);
}

int Fd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

int msUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double percentile(std::vector<double> v, double share) {
    std::sort(v.begin(), v.end());
    const auto rank = static_cast<size_t>(std::ceil(share * static_cast<double>(v.size())));
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

namespace {

void noDelay(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Writes every byte through `write` (a send or an SSL_write of a prefix of what it is given, answering
// how many bytes it took), again after a signal; false once it takes none.
template <class Write> bool writeEvery(std::string_view bytes, Write write) {
    while (!bytes.empty()) {
        const auto n = write(bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool pollFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, msUntil(deadline));
        if (r > 0)
            return true;
        if (r == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

void Connection::SslFree::operator()(SSL* ssl) const {
    SSL_free(ssl);
}

bool Connection::startTls(SSL_CTX* context, Clock::time_point deadline) {
    // Blocking reads with a time limit for the handshake, then blocking without one.
    const int limit = msUntil(deadline);
    const timeval wait{limit / 1000, (limit % 1000) * 1000};
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ssl_.reset(SSL_new(context));
    SSL_set_fd(ssl_.get(), fd_.get());
    const bool ok = SSL_accept(ssl_.get()) == 1;
    const timeval none{0, 0};
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
    return ok;
}

bool sendAll(int fd, std::string_view bytes) {
    return writeEvery(
        bytes, [fd](std::string_view rest) { return ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL); });
}

Fd connectLoopback(uint16_t port) {
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (!fd.valid() || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        return Fd{};
    noDelay(fd.get());
    return fd;
}

bool Connection::sendAll(std::string_view bytes) {
    if (!ssl_)
        return e2ebench::sendAll(fd_.get(), bytes);
    return writeEvery(bytes, [this](std::string_view rest) {
        return SSL_write(ssl_.get(), rest.data(), static_cast<int>(std::min<size_t>(rest.size(), 1 << 30)));
    });
}

bool Connection::waitReadable(Clock::time_point deadline) {
    if (ssl_ && SSL_pending(ssl_.get()) > 0)
        return true;
    return pollFor(fd_.get(), POLLIN, deadline);
}

bool Connection::readExactly(std::string& out, size_t count, Clock::time_point deadline) {
    char buffer[4096];
    while (out.size() < count) {
        if (!waitReadable(deadline))
            return false;
        const size_t want = std::min(sizeof buffer, count - out.size());
        const ssize_t n =
            ssl_ ? SSL_read(ssl_.get(), buffer, static_cast<int>(want)) : ::recv(fd_.get(), buffer, want, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

int Connection::waiting() const {
    int n = 0;
    return ::ioctl(fd_.get(), FIONREAD, &n) == 0 ? n : -1;
}

std::string Connection::readAvailable() {
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buffer, static_cast<size_t>(n));
    }
    // The host's delayed acknowledgement would otherwise hold back the client's next small segment
    // on some stacks; a real host answers a key at once with its echo, which carries the ACK.
    const int one = 1;
    ::setsockopt(fd_.get(), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    return out;
}

void Connection::drainUntilClosed(Clock::time_point deadline) {
    char buffer[65536];
    while (waitReadable(deadline)) {
        const ssize_t n = ::recv(fd_.get(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
    }
}

void Connection::shutdownWrite() {
    ::shutdown(fd_.get(), SHUT_WR);
}

Listener::Listener() {
    fd_ = Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd_.valid()) {
        error_ = std::string("socket: ") + std::strerror(errno);
        return;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = 0;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(fd_.get(), 4) != 0 ||
        ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        error_ = std::string("listen on 127.0.0.1: ") + std::strerror(errno);
        fd_ = Fd();
        return;
    }
    port_ = ntohs(sa.sin_port);
}

Connection Listener::accept(Clock::time_point deadline) {
    return Connection(acceptSocket(deadline));
}

Fd Listener::acceptSocket(Clock::time_point deadline) {
    if (!fd_.valid() || !pollFor(fd_.get(), POLLIN, deadline))
        return Fd();
    Fd fd(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (fd.valid())
        noDelay(fd.get());
    return fd;
}

} // namespace e2ebench
