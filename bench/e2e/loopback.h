#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace e2ebench {

using Clock = std::chrono::steady_clock;

// A socket descriptor that is closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();

private:
    int fd_ = -1;
};

// One accepted connection of the measuring host. Blocking sends, reads with a deadline; plain, or
// TLS once startTls has run.
class Connection {
public:
    explicit Connection(Fd fd) : fd_(std::move(fd)) {}

    // The server side of a TLS handshake; false when it does not complete by the deadline.
    bool startTls(SSL_CTX* context, Clock::time_point deadline);

    bool valid() const { return fd_.valid(); }
    // Sends every byte, blocking while the peer's buffers are full. False when the peer is gone.
    bool sendAll(std::string_view bytes);
    // Appends what arrives to `out` until it holds `count` bytes or the deadline passes.
    bool readExactly(std::string& out, size_t count, Clock::time_point deadline);
    // Waits until at least one byte can be read or the deadline passes; true when one can.
    bool waitReadable(Clock::time_point deadline);
    // Everything that can be read now, without waiting: empty when nothing is there, or at the end.
    std::string readAvailable();
    // Bytes that have arrived and wait to be read, without reading them.
    int waiting() const;
    // Blocks until the peer closes its side or the deadline passes, dropping what arrives, so closing
    // here afterwards never resets a connection with unread data.
    void drainUntilClosed(Clock::time_point deadline);
    // No more bytes will be sent: the peer reads the end of the stream after the last byte.
    void shutdownWrite();

private:
    struct SslFree {
        void operator()(SSL* ssl) const;
    };
    Fd fd_;
    std::unique_ptr<SSL, SslFree> ssl_;
};

// A listening socket on 127.0.0.1 and a port the system picks.
class Listener {
public:
    // Empty error() on success.
    Listener();

    const std::string& error() const { return error_; }
    uint16_t port() const { return port_; }
    // The next connection, or an invalid one when none came before the deadline.
    Connection accept(Clock::time_point deadline);
    // The same as a bare socket (TCP_NODELAY set), for a relay that polls it itself.
    Fd acceptSocket(Clock::time_point deadline);

private:
    Fd fd_;
    uint16_t port_ = 0;
    std::string error_;
};

// A connection to 127.0.0.1:PORT with TCP_NODELAY set, or an invalid one when nothing listens there.
Fd connectLoopback(uint16_t port);

// Sends every byte on a plain socket, blocking while the peer's buffers are full. False when the
// peer is gone (no SIGPIPE).
bool sendAll(int fd, std::string_view bytes);

// Milliseconds left until a deadline, for poll(): never negative.
int msUntil(Clock::time_point deadline);

// The time between two points in milliseconds, with the fractions.
double msBetween(Clock::time_point from, Clock::time_point to);

// The median of a non-empty sample.
double median(std::vector<double> v);

// Nearest rank, as the shared measuring tool (termperf) counts it: the smallest sample that at
// least the given share of all samples do not exceed. The sample must not be empty.
double percentile(std::vector<double> v, double share);

} // namespace e2ebench
