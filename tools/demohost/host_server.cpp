#include "tools/demohost/host_server.h"

#include "tools/demohost/five250_screens.h"
#include "tools/demohost/host_session.h"
#include "tools/demohost/telnet_host.h"
#include "tools/demohost/tn5250_host.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace demohost {

namespace {

constexpr int LingerMs = 2000;

// Set by the SIGTERM and SIGINT handler; only ever read after ppoll returned.
volatile std::sig_atomic_t stopRequested = 0;

// Delivery also interrupts ppoll with EINTR, which sends wait() round its loop to find the flag
// set.
extern "C" void onStopSignal(int) {
    stopRequested = 1;
}

sigset_t waitMask() {
    // The mask to wait under: the caller's, which blocks the stop signals, with them let through.
    sigset_t mask;
    // With a null set, sigprocmask changes nothing and only reports the current mask.
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    sigdelset(&mask, SIGTERM);
    sigdelset(&mask, SIGINT);
    return mask;
}

} // namespace

HostServer::~HostServer() {
    if (listenFd_ >= 0)
        ::close(listenFd_);
}

bool HostServer::listen(uint16_t port, const std::string& address) {
    address_ = address;
    sockaddr_storage ss{};
    socklen_t length = 0;
    // Both pointers view the same storage. The form that parses sets ss_family, which tells the
    // rest of the method which view holds.
    auto* sin = reinterpret_cast<sockaddr_in*>(&ss);
    auto* sin6 = reinterpret_cast<sockaddr_in6*>(&ss);
    if (::inet_pton(AF_INET, address.c_str(), &sin->sin_addr) == 1) {
        sin->sin_family = AF_INET;
        sin->sin_port = htons(port);
        length = sizeof *sin;
    } else if (::inet_pton(AF_INET6, address.c_str(), &sin6->sin6_addr) == 1) {
        sin6->sin6_family = AF_INET6;
        sin6->sin6_port = htons(port);
        length = sizeof *sin6;
    } else {
        error_ = address + ": not an IPv4 or IPv6 address";
        return false;
    }
    listenFd_ = ::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        error_ = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // SO_REUSEADDR lets a restarted host bind its port while old connections are still in
    // TIME_WAIT.
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Keeps a socket bound to :: from taking IPv4 clients as well.
    if (ss.ss_family == AF_INET6)
        ::setsockopt(listenFd_, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&ss), length) != 0 ||
        ::listen(listenFd_, 8) != 0) {
        error_ = endpoint() + std::to_string(port) + ": " + std::strerror(errno);
        return false;
    }
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&ss), &length);
    // Read back from the socket, because a requested port of 0 lets the kernel choose one.
    port_ = ntohs(ss.ss_family == AF_INET6 ? sin6->sin6_port : sin->sin_port);
    return true;
}

std::string HostServer::endpoint() const {
    // An IPv6 literal contains colons itself, so brackets set it apart from the port.
    const std::string host = address_.find(':') != std::string::npos ? "[" + address_ + "]" : address_;
    return host + ":" + (port_ ? std::to_string(port_) : std::string());
}

int HostServer::wait(int fd, short events, int timeoutMs, short* revents) {
    const sigset_t mask = waitMask();
    // Bytes TLS has already decrypted are not in the socket any more.
    if (ssl_ && (events & POLLIN) && SSL_pending(ssl_) > 0) {
        if (revents)
            *revents = POLLIN;
        return 1;
    }
    pollfd p{fd, events, 0};
    // Splits the milliseconds: 2500 becomes 2 s and 500000000 ns. A negative timeout passes no
    // timespec below and waits without limit.
    timespec ts{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    for (;;) {
        // A signal that arrives after this test is still blocked, so it stays pending until ppoll
        // swaps in the mask and is interrupted at once. No stop is lost in between.
        if (stopRequested)
            return -1;
        const int r = ::ppoll(&p, 1, timeoutMs < 0 ? nullptr : &ts, &mask);
        if (r < 0 && errno == EINTR)
            continue;
        if (revents)
            *revents = p.revents;
        return r;
    }
}

int HostServer::run() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    for (;;) {
        // ssl_ must be null here, or wait() would answer for a finished connection's decrypted
        // bytes; serve() sees to that on every return.
        if (wait(listenFd_, POLLIN, -1, nullptr) < 0)
            return 0;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one); // echoes go out at once
        std::fprintf(stderr, "demohost: terminal connected\n");
        const bool goOn = serve(fd);
        std::fprintf(stderr, "demohost: terminal gone\n");
        if (!goOn)
            return 0;
    }
}

long HostServer::receive(int fd, char* buffer, unsigned long size) {
    if (ssl_)
        return SSL_read(ssl_, buffer, static_cast<int>(size));
    return ::recv(fd, buffer, size, 0);
}

bool HostServer::serve(int fd) {
    // A terminal that never completes its handshake must not hold the host for good.
    const timeval handshakeLimit{10, 0};
    if (tls_) {
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &handshakeLimit, sizeof handshakeLimit);
        ssl_ = SSL_new(tls_);
        SSL_set_fd(ssl_, fd);
        if (SSL_accept(ssl_) != 1) {
            std::fprintf(stderr, "demohost: TLS handshake failed\n");
            SSL_free(ssl_);
            ssl_ = nullptr;
            ::close(fd);
            return true;
        }
        const timeval none{0, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
    }
    struct SslEnd {
        SSL*& ssl;
        ~SslEnd() {
            SSL_free(ssl);
            ssl = nullptr;
        }
    } sslEnd{ssl_};
    if (mode5250_)
        return serve5250(fd);
    HostSession session;
    session.setTelnet(telnet_);
    TelnetHost telnet;
    // In telnet mode every data byte FF goes out doubled.
    auto data = [this](const std::string& bytes) { return telnet_ ? TelnetHost::escape(bytes) : bytes; };
    if (!sendAll(fd, telnet_ ? telnet.opening() : session.accepted())) {
        ::close(fd);
        return true;
    }
    char buffer[4096];
    for (;;) {
        short revents = 0;
        const bool negotiating = telnet_ && !telnet.ready();
        const int waited = wait(fd, POLLIN, negotiating ? NegotiationTimeoutMs : -1, &revents);
        if (waited < 0) {
            closeOrderly(fd);
            return false;
        }
        if (waited == 0) {
            std::fprintf(stderr, "demohost: no terminal type within %d s, closing\n",
                         NegotiationTimeoutMs / 1000);
            closeOrderly(fd);
            return true;
        }
        const long n = receive(fd, buffer, sizeof buffer);
        if (n <= 0) {
            ::close(fd); // the terminal closed or reset its end
            return true;
        }
        std::string_view received(buffer, static_cast<size_t>(n));
        std::string keys;
        if (telnet_) {
            TelnetHost::Input in = telnet.receive(received);
            if (in.started)
                in.replies += data(session.accepted());
            if (!sendAll(fd, in.replies)) {
                ::close(fd);
                return true;
            }
            keys = std::move(in.data);
            received = keys;
        }
        const HostSession::Reply reply = session.receive(received);
        if (!sendAll(fd, data(reply.bytes))) {
            ::close(fd);
            return true;
        }
        if (reply.signOff) {
            closeOrderly(fd);
            return true;
        }
    }
}

void HostServer::note(const std::string& text) {
    std::fprintf(stderr, "demohost: %s\n", text.c_str());
    if (recordLog_) {
        std::fprintf(recordLog_, "# %s\n", text.c_str());
        std::fflush(recordLog_);
    }
}

bool HostServer::serve5250(int fd) {
    ++sessions5250_;
    note("session " + std::to_string(sessions5250_));
    std::string seed(8, '\0');
    std::random_device random;
    for (char& s : seed)
        s = static_cast<char>(random() & 0xFF);
    tn5250::Negotiation negotiation(seed);
    negotiation.setDevicesInUse(devicesInUse_);
    std::unique_ptr<tn5250::Session> session;
    if (!sendAll(fd, negotiation.opening())) {
        ::close(fd);
        return true;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(Negotiation5250TimeoutMs);
    char buffer[4096];
    for (;;) {
        int timeoutMs = -1;
        if (!negotiation.ready())
            timeoutMs =
                static_cast<int>(std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       deadline - std::chrono::steady_clock::now())
                                                       .count()));
        short revents = 0;
        const int waited = wait(fd, POLLIN, timeoutMs, &revents);
        if (waited < 0) {
            closeOrderly(fd);
            return false;
        }
        if (waited == 0) {
            const std::string reason =
                "The terminal did not agree to a 5250 session (END-OF-RECORD and BINARY) within " +
                std::to_string(Negotiation5250TimeoutMs / 1000) + " seconds.";
            note("refused: " + reason);
            sendAll(fd, reason + "\r\n");
            closeOrderly(fd);
            return true;
        }
        const long n = receive(fd, buffer, sizeof buffer);
        if (n <= 0) {
            ::close(fd); // the terminal closed or reset its end
            return true;
        }
        tn5250::Negotiation::Input in = negotiation.receive(std::string_view(buffer, static_cast<size_t>(n)));
        for (const std::string& text : in.notes)
            note(text);
        std::string out = std::move(in.replies);
        if (!in.refusal.empty()) {
            // Still plain text: the session never began, so the client shows it as it is.
            sendAll(fd, out + in.refusal);
            closeOrderly(fd);
            return true;
        }
        if (in.started) {
            std::string display = negotiation.deviceName();
            if (display.empty()) {
                display = std::to_string(sessions5250_ % 10000);
                display = "QPADEV" + std::string(4 - display.size(), '0') + display;
            }
            note("display " + display);
            session = std::make_unique<tn5250::Session>(display);
            session->setWideScreen(negotiation.terminalType() == tn5250::Session::WideTerminalType);
            out += session->start();
        }
        bool close = false;
        for (const std::string& record : in.records) {
            if (recordLog_) {
                std::fprintf(recordLog_, "%s\n", tn5250::hex(record).c_str());
                std::fflush(recordLog_);
            }
            if (close || !session)
                continue;
            tn5250::Session::Reply reply = session->receive(record);
            for (const std::string& text : reply.notes)
                note(text);
            out += reply.bytes;
            close = reply.close;
        }
        if (!out.empty() && !sendAll(fd, out)) {
            ::close(fd);
            return true;
        }
        if (close) {
            closeOrderly(fd);
            return true;
        }
    }
}

bool HostServer::sendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    // Empty input sends nothing and counts as success, which covers telnet input that needs no
    // reply.
    while (done < bytes.size()) {
        const long n = ssl_ ? SSL_write(ssl_, bytes.data() + done, static_cast<int>(bytes.size() - done))
                            : ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void HostServer::closeOrderly(int fd) {
    if (ssl_)
        SSL_shutdown(ssl_); // close_notify; the terminal's answer is read below with the rest
    ::shutdown(fd, SHUT_WR);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LingerMs);
    char buffer[512];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        short revents = 0;
        // After a stop signal wait() returns -1 immediately, so a stopping host skips the linger
        // and goes straight to the final drain.
        if (left.count() <= 0 || wait(fd, POLLIN, static_cast<int>(left.count()), &revents) <= 0)
            break;
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
            break; // the terminal has closed its end too
    }
    while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
    ::close(fd);
}

} // namespace demohost
