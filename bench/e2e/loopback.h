#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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

private:
    Fd fd_;
    uint16_t port_ = 0;
    std::string error_;
};

// Milliseconds left until a deadline, for poll(): never negative.
int msUntil(Clock::time_point deadline);

} // namespace e2ebench
