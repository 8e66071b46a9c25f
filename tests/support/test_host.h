#pragma once

#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>

// A loopback TCP server for tests, running on a thread of its own (POSIX sockets and poll), so a
// test's user-interface thread can block in a client's connect or send without a deadlock.
//
// It listens on 127.0.0.1 on a free port and accepts clients one after another; the most recently
// accepted client that is still open is the current one. Every read is recorded with its time, per
// connection. Sends are scripted: at once to the current client, or queued for the next client,
// right after its accept or once it has received a given number of bytes.
//
// The waits keep the Qt event loop running, so that a client's reader hand-overs run while a test
// waits for the bytes the client sends in answer. All members may be called from any thread except
// the hook, which runs on the server thread.
class TestHost {
public:
    // One read of a connection: its bytes and when it ended, in microseconds of the monotonic clock
    // (the clock of nowUs()).
    struct Read {
        QByteArray bytes;
        qint64 atUs = 0;
    };
    using ReceiveHook = std::function<void(int connection, const Read& read)>;

    static constexpr int DefaultWaitMs = 5000;

    TestHost();
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    bool isListening() const;
    quint16 port() const;

    // With false, the host stops reading from every connection (what clients send stays in the
    // sockets until they are full); true reads again. A host reads from the start.
    void setReading(bool reading);

    // Sends to the current client; dropped, with a warning, when there is none.
    void send(const QByteArray& bytes);
    // Queued for the next client accepted: sent right after the accept, or once that connection has
    // received at least afterBytes bytes. Queued steps run in the order they were queued.
    void sendOnAccept(const QByteArray& bytes, qint64 afterBytes = 0);
    // Queued like sendOnAccept: an orderly close once the connection has received afterBytes bytes.
    void closeOnAccept(qint64 afterBytes);
    // With this set, the queued steps are played to every client accepted from then on instead of
    // being used up by the next one.
    void setScriptForEveryClient(bool every);

    // Closes the current client in an orderly way: what is queued for it is sent, what it has sent
    // is read, then shutdown and close. Returns once the shutdown is done; false without a client.
    bool closeOrderly(int timeoutMs = DefaultWaitMs);
    // Closes the current client with a reset (SO_LINGER 0 and close); false without a client.
    bool reset(int timeoutMs = DefaultWaitMs);

    // A client is connected.
    bool waitForClient(int timeoutMs = DefaultWaitMs);
    // n clients have been accepted since the start.
    bool waitForClientCount(int n, int timeoutMs = DefaultWaitMs);
    // The current or last connection has received at least nBytes bytes.
    bool waitForReceived(qint64 nBytes, int timeoutMs = DefaultWaitMs);
    // The current or last connection has been closed, by either end.
    bool waitForClientClosed(int timeoutMs = DefaultWaitMs);

    int clientCount() const;
    bool clientConnected() const;
    // Every byte the current or last connection received.
    QByteArray received() const;
    // Every byte received, one entry per connection in the order they were accepted.
    QList<QByteArray> receivedByConnection() const;
    // The reads of one connection (0 for the first).
    QList<Read> reads(int connection) const;

    // Runs on the server thread after each read has been recorded; set it before a client
    // connects.
    void setReceiveHook(ReceiveHook hook);

    static qint64 nowUs();

private:
    struct State;
    std::unique_ptr<State> d_;
};

// A listening socket on 127.0.0.1 (or ::1) whose accept queue is full: it listens with a backlog
// of 0 and connections that are never accepted fill the queue, so the kernel drops the SYN of any
// further connect and that connect runs into its time limit instead of being refused: an address
// that never answers, on loopback.
class BlockedListener {
public:
    enum class Family { IPv4, IPv6 };
    explicit BlockedListener(Family family = Family::IPv4);
    ~BlockedListener();
    BlockedListener(const BlockedListener&) = delete;
    BlockedListener& operator=(const BlockedListener&) = delete;

    quint16 port() const { return port_; }
    // The queue was seen full: a probe connect stayed unanswered.
    bool isBlocked() const { return blocked_; }

private:
    int listenFd_ = -1;
    QList<int> fillers_;
    quint16 port_ = 0;
    bool blocked_ = false;
};
