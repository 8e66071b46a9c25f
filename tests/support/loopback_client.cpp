#include "tests/support/loopback_client.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int msUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

LoopbackClient::~LoopbackClient() {
    close();
}

bool LoopbackClient::connectTo(quint16 port, int timeoutMs) {
    close();
    end_ = End::Open;
    buffer_.clear();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
    if (!ok && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        ok = ::poll(&p, 1, timeoutMs) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 &&
             err == 0;
    }
    if (!ok) {
        ::close(fd);
        return false;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fd_ = fd;
    return true;
}

bool LoopbackClient::send(const QByteArray& bytes) {
    qsizetype done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
        const ssize_t n =
            ::send(fd_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 5000) != 1)
                return false;
            continue;
        }
        if (n <= 0)
            return false;
        done += n;
    }
    return fd_ >= 0;
}

bool LoopbackClient::readSome(int timeoutMs) {
    if (fd_ < 0 || end_ != End::Open)
        return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1)
        return false;
    char chunk[8192];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n > 0) {
        buffer_.append(chunk, n);
        return true;
    }
    if (n == 0)
        end_ = End::Orderly;
    else if (errno == ECONNRESET)
        end_ = End::Reset;
    else if (errno == EAGAIN || errno == EINTR)
        return true;
    return false;
}

bool LoopbackClient::readUntil(const QByteArray& needle, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!buffer_.contains(needle)) {
        if (!readSome(msUntil(deadline)))
            return false;
    }
    return true;
}

bool LoopbackClient::readCount(qsizetype n, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (buffer_.size() < n) {
        if (!readSome(msUntil(deadline)))
            return false;
    }
    return true;
}

void LoopbackClient::readQuiet(int quietMs, int maxMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(maxMs);
    while (msUntil(deadline) > 0 && readSome(std::min(quietMs, msUntil(deadline)))) {
    }
}

QByteArray LoopbackClient::take() {
    QByteArray out;
    out.swap(buffer_);
    return out;
}

LoopbackClient::End LoopbackClient::waitForEnd(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (end_ == End::Open && msUntil(deadline) > 0)
        readSome(msUntil(deadline));
    return end_;
}

void LoopbackClient::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}
