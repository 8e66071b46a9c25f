/*
 * Runs a loopback server on a thread of its own that serves one client at a time, over TLS or
 * plain TCP, or stalls, cuts short or answers the handshake with plain text, as the mode says. The
 * server thread sleeps in poll(); callers leave bytes and requests under the mutex or in atomics,
 * then write to a pipe to wake it. Bytes move from pending to out once the client is ready, and
 * flush() writes them. What the client sends and the counters go back under the same mutex, where
 * the waits look for them.
 */
#include "tests/support/tls_test_host.h"
#include "tools/demohost/certificate.h"

#include <QTest>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

struct TlsTestHost::State {
    Mode mode = Mode::Tls;
    SSL_CTX* ctx = nullptr;
    int listenFd = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    quint16 port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<bool> reading{true};
    std::thread thread;

    // Guarded by mutex.
    mutable std::mutex mutex;
    // Never used up: each client gets it, after the handshake in Tls mode and right after the
    // accept in Plain mode.
    QByteArray onAccept;
    // Not cleared by dropClient(), unlike out, so bytes handed over while no client is ready are
    // kept for a later one.
    QByteArray pending;
    QByteArray received;
    int clients = 0;
    int handshakes = 0;
    bool clientOpen = false;
    bool closeNotify = false;

    // The server thread's own.
    int fd = -1;
    SSL* ssl = nullptr;
    bool ready = false; // handshake done (or none needed)
    QByteArray out;

    // The pipe does not block. If it is full, the write fails, but the bytes already in it wake
    // the thread just as well.
    void wake() {
        const char b = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite, &b, 1);
    }
    void run();
    void accept();
    void dropClient();
    void serve(short revents);
    void flush();
};

// Takes the mutex, which is not recursive, so no caller may hold it. SSL_free leaves the
// descriptor open because SSL_set_fd does not hand over its ownership; hence the separate close.
void TlsTestHost::State::dropClient() {
    if (ssl) {
        SSL_free(ssl);
        ssl = nullptr;
    }
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    ready = false;
    out.clear();
    std::lock_guard lock(mutex);
    clientOpen = false;
}

void TlsTestHost::State::accept() {
    const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0)
        return;
    // A new client replaces the one still open. This comes before the counters change, because
    // dropClient() marks the client as closed.
    dropClient();
    fd = client;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    {
        std::lock_guard lock(mutex);
        ++clients;
        clientOpen = true;
        received.clear();
    }
    switch (mode) {
    case Mode::Tls:
        ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        SSL_set_accept_state(ssl);
        // Starts the handshake without waiting for poll(). If the client's hello is not there yet,
        // SSL_accept asks for more and a later pass goes on.
        serve(0);
        break;
    // The braces end the lock before flush() below, which may call dropClient() and lock the same
    // mutex.
    case Mode::Plain: {
        ready = true;
        std::lock_guard lock(mutex);
        out += onAccept;
        break;
    }
    case Mode::PlainText:
        out = "This host speaks no TLS.\r\n";
        break;
    case Mode::StallHandshake:
    case Mode::CloseMidHandshake:
        break;
    }
    flush();
}

// Writes until out is empty or the socket is full. If send() takes 60 of 100 bytes, the other 40
// stay in out, and run() then polls for POLLOUT.
void TlsTestHost::State::flush() {
    if (fd < 0)
        return;
    while (!out.isEmpty()) {
        ssize_t n;
        if (ssl) {
            // SSL_get_error also looks at this thread's error queue, so a stale entry could turn a
            // mere wait for the socket into a failure.
            ERR_clear_error();
            const int r = SSL_write(ssl, out.constData(), static_cast<int>(out.size()));
            if (r <= 0) {
                const int e = SSL_get_error(ssl, r);
                if (e != SSL_ERROR_WANT_WRITE && e != SSL_ERROR_WANT_READ)
                    dropClient();
                return;
            }
            n = r;
        } else {
            n = ::send(fd, out.constData(), static_cast<size_t>(out.size()), MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            if (n <= 0) {
                dropClient();
                return;
            }
        }
        out.remove(0, n);
    }
}

void TlsTestHost::State::serve(short revents) {
    char buffer[16384];
    if (mode == Mode::StallHandshake) {
        // Never read, never answer; only notice the client going.
        if (revents & (POLLRDHUP | POLLHUP | POLLERR))
            dropClient();
        return;
    }
    // The hello is read before the close because closing a socket with unread bytes would send a
    // reset.
    if (mode == Mode::CloseMidHandshake) {
        // Half of a handshake: the client said hello, the host goes away.
        [[maybe_unused]] const ssize_t ignored = ::recv(fd, buffer, sizeof buffer, 0);
        dropClient();
        return;
    }
    if (ssl && !ready) {
        ERR_clear_error();
        const int r = SSL_accept(ssl);
        if (r != 1) {
            const int e = SSL_get_error(ssl, r);
            if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE)
                dropClient();
            return;
        }
        ready = true;
        std::lock_guard lock(mutex);
        ++handshakes;
        // With "hello" set for every accept and "x" sent before the handshake ended, the client
        // gets "hellox".
        out += onAccept + pending;
        pending.clear();
    }
    if (!reading) {
        flush();
        return;
    }
    // Reads until nothing is left: bytes that OpenSSL has already taken from the socket would not
    // wake poll() again.
    for (;;) {
        ssize_t n;
        if (ssl) {
            ERR_clear_error();
            const int r = SSL_read(ssl, buffer, sizeof buffer);
            if (r <= 0) {
                const int e = SSL_get_error(ssl, r);
                if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE)
                    dropClient();
                break;
            }
            n = r;
        } else {
            n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                break;
            if (n <= 0) {
                dropClient();
                break;
            }
        }
        // In PlainText mode the client's bytes are read but not recorded, so received() stays
        // empty.
        if (mode != Mode::PlainText) {
            std::lock_guard lock(mutex);
            received.append(buffer, static_cast<qsizetype>(n));
        }
    }
    // Also sends the greeting that a handshake finished in this same call has put into out.
    flush();
}

// The poll has no time limit, so a change made by another thread is noticed promptly only if
// wake() follows it.
void TlsTestHost::State::run() {
    while (!stopping) {
        pollfd fds[3] = {{wakeRead, POLLIN, 0}, {listenFd, POLLIN, 0}, {fd, 0, 0}};
        int count = 2;
        if (fd >= 0) {
            // A stalled handshake leaves the client's bytes unread: only its going matters.
            fds[2].events = mode == Mode::StallHandshake
                                ? static_cast<short>(POLLRDHUP)
                                : static_cast<short>((reading ? POLLIN : 0) | (out.isEmpty() ? 0 : POLLOUT));
            // Neither read nor written, the client is left out: its hang-up would wake the poll
            // for ever.
            if (fds[2].events)
                count = 3;
        }
        // After EINTR the revents are still the zeros set above, so the pass goes on as if nothing
        // had happened on the sockets.
        if (::poll(fds, static_cast<nfds_t>(count), -1) < 0 && errno != EINTR)
            return;
        if (stopping)
            return;
        if (fds[0].revents) {
            char b[64];
            // Several wakes collapse into one pass. The pipe is emptied before pending is taken,
            // so bytes added later bring a wake of their own.
            while (::read(wakeRead, b, sizeof b) > 0) {
            }
            std::lock_guard lock(mutex);
            if (ready) {
                out += pending;
                pending.clear();
            }
            // SSL_shutdown sends the close_notify and does not wait for the client's; the socket
            // stays open.
            if (closeNotify && ready && ssl) {
                closeNotify = false;
                SSL_shutdown(ssl);
            }
        }
        if (count == 3 && fds[2].revents && fd >= 0)
            serve(fds[2].revents);
        else if (fd >= 0 && ready)
            flush();
        // Accepting comes last because the revents handled above belong to the old client, and
        // accept() replaces fd.
        if (fds[1].revents & POLLIN)
            accept();
    }
}

// A step that fails returns early with no thread started, which isListening() reports as false;
// the destructor releases what was made until then.
TlsTestHost::TlsTestHost(Mode mode, const std::string& certificatePem, const std::string& keyPem, bool ipv6)
    : d_(std::make_unique<State>()) {
    // OpenSSL writes to the socket without MSG_NOSIGNAL, so a client that has gone would otherwise
    // end the process. This holds for the whole process.
    std::signal(SIGPIPE, SIG_IGN);
    d_->mode = mode;
    if (mode == Mode::Tls) {
        d_->ctx = SSL_CTX_new(TLS_server_method());
        const bool ok = demohost::useCertificate(d_->ctx, certificatePem, keyPem);
        if (!ok)
            return;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    d_->wakeRead = pipeFds[0];
    d_->wakeWrite = pipeFds[1];

    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    // Large enough for either family. The port stays 0, so the kernel picks a free one, which
    // getsockname reads back.
    sockaddr_storage ss{};
    socklen_t len = 0;
    if (ipv6) {
        auto* sa = reinterpret_cast<sockaddr_in6*>(&ss);
        sa->sin6_family = AF_INET6;
        sa->sin6_addr = in6addr_loopback;
        len = sizeof *sa;
    } else {
        auto* sa = reinterpret_cast<sockaddr_in*>(&ss);
        sa->sin_family = AF_INET;
        sa->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof *sa;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
        ::close(fd);
        return;
    }
    d_->port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                          : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    d_->listenFd = fd;
    // Started last, so the thread sees the fields set above without a lock. The bare pointer stays
    // valid because the destructor joins before the state is freed.
    d_->thread = std::thread([state = d_.get()] { state->run(); });
}

// The flag is set before the wake, so the woken thread sees it. The client and the descriptors are
// touched only after the join, since the thread uses them until then.
TlsTestHost::~TlsTestHost() {
    if (d_->thread.joinable()) {
        d_->stopping = true;
        d_->wake();
        d_->thread.join();
    }
    d_->dropClient();
    for (const int fd : {d_->listenFd, d_->wakeRead, d_->wakeWrite})
        if (fd >= 0)
            ::close(fd);
    SSL_CTX_free(d_->ctx);
}

bool TlsTestHost::isListening() const {
    return d_->thread.joinable();
}

quint16 TlsTestHost::port() const {
    return d_->port;
}

// Calls add up, and there is no wake: a client that is already ready does not get these bytes.
void TlsTestHost::sendOnAccept(const QByteArray& bytes) {
    std::lock_guard lock(d_->mutex);
    d_->onAccept.append(bytes.constData(), bytes.size()); // a copy, as in send()
}

void TlsTestHost::send(const QByteArray& bytes) {
    {
        std::lock_guard lock(d_->mutex);
        // A copy of the bytes, not a share of the caller's: the last holder frees them, and when
        // that is the caller, ThreadSanitizer cannot see the release that Qt's own (uninstrumented)
        // code made on the server thread.
        d_->pending.append(bytes.constData(), bytes.size());
    }
    d_->wake();
}

// The wake makes run() build its poll set anew. While reading is off and out is empty, a client's
// going can stay unnoticed until reading is on again.
void TlsTestHost::setReading(bool reading) {
    d_->reading = reading;
    d_->wake();
}

void TlsTestHost::sendCloseNotify() {
    {
        std::lock_guard lock(d_->mutex);
        d_->closeNotify = true;
    }
    d_->wake();
}

int TlsTestHost::clientCount() const {
    std::lock_guard lock(d_->mutex);
    return d_->clients;
}

int TlsTestHost::handshakes() const {
    std::lock_guard lock(d_->mutex);
    return d_->handshakes;
}

QByteArray TlsTestHost::received() const {
    std::lock_guard lock(d_->mutex);
    return d_->received;
}

// qWaitFor keeps the event loop running, so a client living on the calling thread can make
// progress. The count runs from the start: the second client is n = 2.
bool TlsTestHost::waitForClientCount(int n, int timeoutMs) {
    return QTest::qWaitFor([&] { return clientCount() >= n; }, timeoutMs);
}

bool TlsTestHost::waitForHandshakes(int n, int timeoutMs) {
    return QTest::qWaitFor([&] { return handshakes() >= n; }, timeoutMs);
}

// Counts the latest connection only, since accept() clears the bytes of the one before.
bool TlsTestHost::waitForReceived(qsizetype n, int timeoutMs) {
    return QTest::qWaitFor([&] { return received().size() >= n; }, timeoutMs);
}

bool TlsTestHost::waitForClientClosed(int timeoutMs) {
    return QTest::qWaitFor(
        [&] {
            // False before the first client. A client replaced by a new one may go unseen, because
            // clientOpen is false only briefly between the two.
            std::lock_guard lock(d_->mutex);
            return d_->clients > 0 && !d_->clientOpen;
        },
        timeoutMs);
}
