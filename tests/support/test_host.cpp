#include "tests/support/test_host.h"

#include "common/bytes.h"

#include <QTest>
#include <QtGlobal>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How long an orderly close waits for the client to close its end before closing anyway.
constexpr auto DrainTime = std::chrono::milliseconds(1000);

struct Step {
    qint64 afterBytes = 0;
    QByteArray bytes;
    bool close = false;
};

struct Command {
    enum class Kind { Send, CloseOrderly, Reset } kind;
    QByteArray bytes;
    std::shared_ptr<std::promise<bool>> done;
};

int listenOnLoopback(int backlog, quint16* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(sa.sin_port);
    return fd;
}

void fulfil(const std::shared_ptr<std::promise<bool>>& done, bool value) {
    if (done)
        done->set_value(value);
}

} // namespace

struct TestHost::State {
    struct Record {
        QList<Read> reads;
        qint64 total = 0;
        bool open = true;
    };

    // A connection as the server thread serves it.
    struct Connection {
        int fd = -1;
        int index = 0;
        QByteArray out;
        qint64 received = 0;
        std::deque<Step> steps;
        enum class Phase { Open, Closing, Draining } phase = Phase::Open;
        Clock::time_point drainUntil;
        std::shared_ptr<std::promise<bool>> closeDone;
    };

    // Shared between the server thread and the callers, guarded by mutex.
    mutable std::mutex mutex;
    QList<Record> records;
    std::deque<Command> commands;
    std::deque<Step> script;
    bool scriptForEvery = false;
    ReceiveHook hook;

    // Fixed once the thread runs.
    int listenFd = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    quint16 port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<bool> reading{true};
    std::thread thread;

    // The server thread's own.
    std::vector<Connection> connections;

    void wake() {
        const char b = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite, &b, 1);
    }

    void post(Command command) {
        {
            std::lock_guard lock(mutex);
            commands.push_back(std::move(command));
        }
        wake();
    }

    void run();
    void acceptClient();
    void runCommands();
    void readFrom(Connection& c);
    void record(Connection& c, const char* data, ssize_t n);
    void flush(Connection& c);
    void runSteps(Connection& c);
    void beginOrderlyClose(Connection& c, std::shared_ptr<std::promise<bool>> done);
    void shutdownOrderly(Connection& c);
    void closeNow(Connection& c, bool withReset);
    void markClosed(int index);
    Connection* current();
};

void TestHost::State::run() {
    while (!stopping) {
        std::vector<pollfd> fds;
        fds.push_back({wakeRead, POLLIN, 0});
        fds.push_back({listenFd, POLLIN, 0});
        int timeoutMs = -1;
        const auto now = Clock::now();
        const bool readingNow = reading;
        for (const Connection& c : connections) {
            const short events =
                static_cast<short>((readingNow ? POLLIN : 0) | (c.out.isEmpty() ? 0 : POLLOUT));
            // A connection neither read nor written is left out: its hang-up would wake the poll
            // for ever.
            fds.push_back({events ? c.fd : -1, events, 0});
            if (c.phase == Connection::Phase::Draining) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.drainUntil - now);
                const int ms = static_cast<int>(std::max<qint64>(0, left.count()) + 1);
                timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
            }
        }
        const int r = ::poll(fds.data(), fds.size(), timeoutMs);
        if (r < 0 && errno != EINTR)
            break;
        if (stopping)
            break;
        if (fds[0].revents) {
            char buffer[64];
            while (::read(wakeRead, buffer, sizeof buffer) > 0) {
            }
        }
        // Connections are served by their index into the poll set; new ones are appended and wait
        // for the next round, closed ones are removed after it.
        const size_t served = connections.size();
        for (size_t i = 0; i < served; ++i) {
            Connection& c = connections[i];
            const short revents = fds[i + 2].revents;
            if (c.fd >= 0 && readingNow && (revents & (POLLIN | POLLHUP | POLLERR)))
                readFrom(c);
            if (c.fd >= 0 && (revents & POLLOUT))
                flush(c);
            if (c.fd >= 0 && c.phase == Connection::Phase::Draining && Clock::now() >= c.drainUntil)
                closeNow(c, false);
        }
        runCommands();
        if (fds[1].revents & POLLIN)
            acceptClient();
        std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });
    }
}

void TestHost::State::acceptClient() {
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Connection c;
        c.fd = fd;
        {
            std::lock_guard lock(mutex);
            c.index = static_cast<int>(records.size());
            records.append(Record{});
            c.steps = script;
            if (!scriptForEvery)
                script.clear();
        }
        connections.push_back(std::move(c));
        Connection& added = connections.back();
        runSteps(added);
        flush(added);
    }
}

void TestHost::State::runCommands() {
    std::deque<Command> todo;
    {
        std::lock_guard lock(mutex);
        todo.swap(commands);
    }
    for (Command& command : todo) {
        Connection* c = current();
        if (!c) {
            if (command.kind == Command::Kind::Send)
                qWarning("TestHost: no client to send %s to", bytes::hex(command.bytes).constData());
            fulfil(command.done, false);
            continue;
        }
        switch (command.kind) {
        case Command::Kind::Send:
            c->out += command.bytes;
            flush(*c);
            break;
        case Command::Kind::CloseOrderly:
            beginOrderlyClose(*c, command.done);
            break;
        case Command::Kind::Reset:
            closeNow(*c, true);
            fulfil(command.done, true);
            break;
        }
    }
}

void TestHost::State::readFrom(Connection& c) {
    char buffer[8192];
    // A hook may stop the reading in the middle of what is there: the rest stays in the socket.
    while (reading) {
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            closeNow(c, false); // the client closed or reset its end
            return;
        }
        record(c, buffer, n);
        runSteps(c);
        flush(c);
        if (c.fd < 0)
            return;
    }
}

void TestHost::State::record(Connection& c, const char* data, ssize_t n) {
    const Read read{QByteArray(data, static_cast<qsizetype>(n)), nowUs()};
    ReceiveHook hookCopy;
    {
        std::lock_guard lock(mutex);
        Record& r = records[c.index];
        r.reads.append(read);
        r.total += n;
        hookCopy = hook;
    }
    c.received += n;
    if (hookCopy)
        hookCopy(c.index, read);
}

void TestHost::State::flush(Connection& c) {
    while (!c.out.isEmpty()) {
        const ssize_t n = ::send(c.fd, c.out.constData(), static_cast<size_t>(c.out.size()), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            closeNow(c, false);
            return;
        }
        c.out.remove(0, n);
    }
    if (c.phase == Connection::Phase::Closing)
        shutdownOrderly(c);
}

void TestHost::State::runSteps(Connection& c) {
    while (!c.steps.empty() && c.phase == Connection::Phase::Open &&
           c.received >= c.steps.front().afterBytes) {
        const Step step = c.steps.front();
        c.steps.pop_front();
        if (step.close)
            beginOrderlyClose(c, nullptr);
        else
            c.out += step.bytes;
    }
}

void TestHost::State::beginOrderlyClose(Connection& c, std::shared_ptr<std::promise<bool>> done) {
    c.phase = Connection::Phase::Closing;
    c.closeDone = std::move(done);
    flush(c); // shuts down once what was queued is out
}

void TestHost::State::shutdownOrderly(Connection& c) {
    // Read what the client sent first: closing a socket with unread bytes resets the connection
    // instead of closing it. What arrives later is read while waiting for the client's own close.
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0)
            break;
        record(c, buffer, n);
    }
    ::shutdown(c.fd, SHUT_WR);
    c.phase = Connection::Phase::Draining;
    c.drainUntil = Clock::now() + DrainTime;
    markClosed(c.index);
    fulfil(c.closeDone, true);
    c.closeDone.reset();
}

void TestHost::State::closeNow(Connection& c, bool withReset) {
    if (c.fd < 0)
        return;
    if (withReset) {
        const linger hard{1, 0};
        ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    ::close(c.fd);
    c.fd = -1;
    markClosed(c.index);
    fulfil(c.closeDone, false); // a close that was under way did not get to its shutdown
    c.closeDone.reset();
}

void TestHost::State::markClosed(int index) {
    std::lock_guard lock(mutex);
    records[index].open = false;
}

TestHost::State::Connection* TestHost::State::current() {
    Connection* latest = nullptr;
    for (Connection& c : connections)
        if (c.fd >= 0 && c.phase == Connection::Phase::Open && (!latest || c.index > latest->index))
            latest = &c;
    return latest;
}

TestHost::TestHost() : d_(std::make_unique<State>()) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    d_->wakeRead = pipeFds[0];
    d_->wakeWrite = pipeFds[1];
    d_->listenFd = listenOnLoopback(16, &d_->port);
    if (d_->listenFd < 0)
        return;
    d_->thread = std::thread([state = d_.get()] { state->run(); });
}

TestHost::~TestHost() {
    if (d_->thread.joinable()) {
        d_->stopping = true;
        d_->wake();
        d_->thread.join();
    }
    for (State::Connection& c : d_->connections) {
        if (c.fd >= 0)
            ::close(c.fd);
        fulfil(c.closeDone, false);
    }
    for (Command& command : d_->commands)
        fulfil(command.done, false);
    for (const int fd : {d_->listenFd, d_->wakeRead, d_->wakeWrite})
        if (fd >= 0)
            ::close(fd);
}

bool TestHost::isListening() const {
    return d_->listenFd >= 0 && d_->thread.joinable();
}

quint16 TestHost::port() const {
    return d_->port;
}

void TestHost::setReading(bool reading) {
    d_->reading = reading;
    d_->wake();
}

void TestHost::send(const QByteArray& bytes) {
    d_->post({Command::Kind::Send, bytes, nullptr});
}

void TestHost::sendOnAccept(const QByteArray& bytes, qint64 afterBytes) {
    std::lock_guard lock(d_->mutex);
    d_->script.push_back({afterBytes, bytes, false});
}

void TestHost::closeOnAccept(qint64 afterBytes) {
    std::lock_guard lock(d_->mutex);
    d_->script.push_back({afterBytes, {}, true});
}

void TestHost::setScriptForEveryClient(bool every) {
    std::lock_guard lock(d_->mutex);
    d_->scriptForEvery = every;
}

static bool waitForDone(const std::shared_ptr<std::promise<bool>>& done, int timeoutMs) {
    std::future<bool> result = done->get_future();
    return result.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready && result.get();
}

bool TestHost::closeOrderly(int timeoutMs) {
    auto done = std::make_shared<std::promise<bool>>();
    d_->post({Command::Kind::CloseOrderly, {}, done});
    return waitForDone(done, timeoutMs);
}

bool TestHost::reset(int timeoutMs) {
    auto done = std::make_shared<std::promise<bool>>();
    d_->post({Command::Kind::Reset, {}, done});
    return waitForDone(done, timeoutMs);
}

bool TestHost::waitForClient(int timeoutMs) {
    return QTest::qWaitFor([this] { return clientConnected(); }, timeoutMs);
}

bool TestHost::waitForClientCount(int n, int timeoutMs) {
    return QTest::qWaitFor([this, n] { return clientCount() >= n; }, timeoutMs);
}

bool TestHost::waitForReceived(qint64 nBytes, int timeoutMs) {
    return QTest::qWaitFor(
        [this, nBytes] {
            std::lock_guard lock(d_->mutex);
            return !d_->records.isEmpty() && d_->records.last().total >= nBytes;
        },
        timeoutMs);
}

bool TestHost::waitForClientClosed(int timeoutMs) {
    return QTest::qWaitFor(
        [this] {
            std::lock_guard lock(d_->mutex);
            return !d_->records.isEmpty() && !d_->records.last().open;
        },
        timeoutMs);
}

int TestHost::clientCount() const {
    std::lock_guard lock(d_->mutex);
    return static_cast<int>(d_->records.size());
}

bool TestHost::clientConnected() const {
    std::lock_guard lock(d_->mutex);
    return !d_->records.isEmpty() && d_->records.last().open;
}

static QByteArray joined(const QList<TestHost::Read>& reads) {
    QByteArray all;
    for (const TestHost::Read& read : reads)
        all += read.bytes;
    return all;
}

QByteArray TestHost::received() const {
    std::lock_guard lock(d_->mutex);
    return d_->records.isEmpty() ? QByteArray() : joined(d_->records.last().reads);
}

QList<QByteArray> TestHost::receivedByConnection() const {
    std::lock_guard lock(d_->mutex);
    QList<QByteArray> all;
    for (const State::Record& record : d_->records)
        all.append(joined(record.reads));
    return all;
}

QList<TestHost::Read> TestHost::reads(int connection) const {
    std::lock_guard lock(d_->mutex);
    return connection >= 0 && connection < d_->records.size() ? d_->records[connection].reads : QList<Read>();
}

void TestHost::setReceiveHook(ReceiveHook hook) {
    std::lock_guard lock(d_->mutex);
    d_->hook = std::move(hook);
}

qint64 TestHost::nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

BlockedListener::BlockedListener(Family family) {
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == Family::IPv4) {
        listenFd_ = listenOnLoopback(0, &port_);
        auto* sa = reinterpret_cast<sockaddr_in*>(&address);
        sa->sin_family = AF_INET;
        sa->sin_port = htons(port_);
        sa->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(sockaddr_in);
    } else {
        auto* sa = reinterpret_cast<sockaddr_in6*>(&address);
        sa->sin6_family = AF_INET6;
        sa->sin6_addr = in6addr_loopback;
        length = sizeof(sockaddr_in6);
        listenFd_ = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int one = 1;
        socklen_t len = length;
        if (listenFd_ >= 0 && (::setsockopt(listenFd_, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one) != 0 ||
                               ::bind(listenFd_, reinterpret_cast<const sockaddr*>(sa), length) != 0 ||
                               ::listen(listenFd_, 0) != 0 ||
                               ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(sa), &len) != 0)) {
            ::close(listenFd_);
            listenFd_ = -1;
        }
        port_ = ntohs(sa->sin6_port);
    }
    if (listenFd_ < 0)
        return;
    // Linux keeps backlog + 1 connections in the accept queue. Connect until one stays unanswered:
    // from then on every SYN is dropped (with net.ipv4.tcp_abort_on_overflow at its default 0).
    for (int i = 0; i < 8 && !blocked_; ++i) {
        const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return;
        fillers_.append(fd);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 || errno != EINPROGRESS)
            continue;
        pollfd p{fd, POLLOUT, 0};
        blocked_ = ::poll(&p, 1, 200) == 0;
    }
}

BlockedListener::~BlockedListener() {
    for (const int fd : fillers_)
        ::close(fd);
    if (listenFd_ >= 0)
        ::close(listenFd_);
}
