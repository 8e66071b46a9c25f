#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// The one TCP connection to the host: name lookup, a non-blocking connect with a time limit, sends
// that complete, and a reader thread (SktThrd) that waits on the socket and hands every event over
// to the user-interface thread synchronously.
//
// The reader of a session shares only atomics with the user-interface thread. It serves its own
// duplicate of the session's socket, so a later session that happens to get the same descriptor
// number is never read by it; closing the session shuts the socket down, wakes the reader through
// a pipe and joins it, so no reader outlives its session or this object.
class QSocketNotifier;

class HostConnection : public QObject {
    Q_OBJECT
public:
    static constexpr int ConnectTimeoutMs = 3000;
    static constexpr int SendPiece = 500;

    explicit HostConnection(QObject* parent = nullptr);
    ~HostConnection() override;

    // Runs on the user-interface thread for every reader event. `failed` is true when the reader saw
    // an error condition or the host closed the connection; the reader ends after such an event.
    void setSocketEventHandler(std::function<void(bool failed)> handler) { handler_ = std::move(handler); }

    // Resolves `host` (trimmed; a dotted address needs no lookup), connects to `port` and waits at
    // most timeoutMs for the connect. On success the reader thread is running.
    bool open(const QByteArray& host, quint16 port, int timeoutMs = ConnectTimeoutMs);

    // Takes an already connected stream socket (a socket pair, in tests and fuzzing) as the session
    // socket, as a successful open() leaves it. Without `withReader` no reader thread waits on it:
    // the caller drives ReadSocket itself. False, and `fd` closed, when it cannot be used.
    bool adopt(int fd, bool withReader = true);

    // Closes the session: Connected := false, the socket is shut down and closed, the reader ends.
    void close();

    bool isConnected() const { return Connected.load(); }

    // Waits, without a time limit, until the socket takes data, and sends every byte in pieces of at
    // most SendPiece bytes, completing partial sends. False when no session is open or a send fails.
    bool sendAll(const QByteArray& bytes);

    // Bytes that can be read without blocking; -1 when the question fails (no session included).
    int bytesAvailable() const;
    // Receives at most `max` bytes without blocking: the count, 0 at end of stream, -1 on failure.
    int receive(char* buffer, int max);

    // Address text that `host` resolves to ("" when it resolves to nothing): exposed for tests.
    static QByteArray resolve(const QByteArray& host);

    std::atomic<bool> Connected{false};

private:
    struct Reader;
    void startReader();
    void stopReader();
    void deliver(const std::shared_ptr<Reader>& reader);

    int fd_ = -1;
    std::shared_ptr<Reader> reader_;
    QPointer<QSocketNotifier> notifier_; // the hand-over pipe's, on the user-interface thread
    std::function<void(bool)> handler_;
};
