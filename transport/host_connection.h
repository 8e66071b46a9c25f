#pragma once

#include "common/clock.h"
#include "common/event_pump.h"
#include "transport/connect_failure.h"
#include "transport/host_connector.h"
#include "transport/name_lookup.h"
#include "transport/send_queue.h"
#include "transport/tls_transport.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

// The one TCP connection to the host, once connected (HostConnector makes the connection): an
// ordered send queue that the event loop drains as the socket takes more, and a reader thread
// (SktThrd) that waits on the socket and hands every event over to the user-interface thread
// synchronously.
//
// Readable data does not take the road through the reader: the user-interface thread waits for it
// in its own event loop (a socket notifier), so the host's answer to a key wakes one thread, not a
// reader that then wakes the user-interface thread through a pipe. The reader waits for the end of
// the connection (an error, the host's close) and hands that over, after any data still unread.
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
    // How long an address has to connect before the next one starts beside it (RFC 8305).
    static constexpr int AttemptDelayMs = HostConnector::AttemptDelayMs;

    explicit HostConnection(QObject* parent = nullptr);
    ~HostConnection() override;

    // Runs on the user-interface thread for every reader event. `failed` is true when the reader saw
    // an error condition or the host closed the connection; the reader ends after such an event.
    void setSocketEventHandler(std::function<void(bool failed)> handler) { handler_ = std::move(handler); }
    // Runs from the event loop once a send that had to wait has failed (the host reset the
    // connection, say). The session is still open when it runs; the handler closes it.
    void setSendFailedHandler(std::function<void()> handler) { sendFailed_ = std::move(handler); }
    // Runs from the event loop, once, when the host has stopped reading (SendQueue::stalled), with
    // the bytes waiting; again only after everything waiting has gone out.
    void setSendStalledHandler(std::function<void(qsizetype waiting)> handler) {
        sendStalled_ = std::move(handler);
    }
    // The clock of the stall rule.
    void setClock(const Clock& clock) { clock_ = &clock; }

    // Closes any session and connects through HostConnector::connect (the address race, within
    // timeoutMs). False as well when close() is called or the program quits during the wait. The
    // session is not begun yet: TLS may come first. On failure `why` says what the addresses
    // answered.
    bool connectTo(const std::vector<SocketAddress>& addresses, EventPump& pump, const Clock& clock,
                   int timeoutMs = ConnectTimeoutMs, ConnectFailure* why = nullptr);
    // Runs a TLS handshake over the connected socket within limitMs, waiting through `pump`. Done:
    // `certificate` says how the host's certificate verified and every later send and receive goes
    // through TLS. Cancelled: the connection was closed, or another opened, inside the wait.
    // Failed or TimedOut: `failure` says why.
    TlsTransport::Handshake startTls(const TlsTransport::Options& options, EventPump& pump,
                                     const Clock& clock, int limitMs, CertificateInfo* certificate,
                                     ConnectFailure* failure = nullptr);
    // Why the host ended a TLS session, as TLS tells it: a reason of the handshake (TLS 1.3
    // refuses a missing client certificate only after it), an alert, a refused renegotiation,
    // the host's goodbye; None otherwise (and for a plain session). What the host sent before it
    // went is read first: a send may have failed before the end was read.
    ConnectFailure tlsEndFailure();
    // Why the open session ended, as far as the socket and TLS can tell: the host closed it,
    // reset it, stopped answering, a TLS alert, a refused renegotiation. ConnectionLost with no
    // reason when nothing says more (a send on a session that was closed here). Asked before
    // close(), which forgets it.
    ConnectFailure lossFailure();
    // isConnected() becomes true; the reader starts.
    void beginSession();
    bool isTls() const { return tls_ != nullptr; }
    // For a TLS session: the version and the host certificate's SHA-256 fingerprint, for a trace.
    QByteArray tlsDescription() const;
    // Changes whenever a connection is closed or a new one is made: a caller that waited can tell
    // whether the connection it was opening is still the one here.
    quint64 generation() const { return generation_; }
    // Takes an already connected stream socket (a socket pair, in tests and fuzzing) as the session
    // socket, as a successful open() leaves it. Without `withReader` no reader thread waits on it:
    // the caller drives ReadSocket itself. False, and `fd` closed, when it cannot be used.
    bool adopt(int fd, bool withReader = true);

    // Closes the session: no longer connected, the socket shut down and closed, the reader ended.
    void close();

    bool isConnected() const { return connected_.load(); }

    // Sends every byte, in order behind everything sent before: what the socket does not take at
    // once waits in the send queue and goes out from the event loop as the socket drains. It
    // never waits for the host. False when no session is open or the connection has failed.
    bool sendAll(const QByteArray& bytes);
    // The same for bytes made as the socket takes them (a long paste).
    bool sendAll(std::unique_ptr<SendSource> source);
    // Bytes sent that the socket has not taken yet.
    qsizetype sendWaiting() const { return queue_ ? queue_->pending() : 0; }
    // What was still waiting when the last session closed (it went with the connection); 0 once
    // another opens. A report of what was sent needs it after a lost connection too.
    qsizetype unsentAtClose() const { return unsentAtClose_; }

    // Bytes that can be read without blocking; -1 when the question fails (no session included).
    int bytesAvailable() const;
    // One receive of what can be read without blocking, at most `max` bytes: nullopt when nothing
    // can (bytesAvailable() below 1), else the receive call's result. For a plain socket one call
    // takes up to StashSize bytes and later receives are served from them until they are used up,
    // so a stream costs one system call per StashSize, not per pass; at the end of the stream or
    // on an error the user-interface thread stops waiting for data, and the reader reports the loss.
    static constexpr int StashSize = 64 * 1024;
    // The receive calls made on the socket: the work the tests count.
    int64_t ReceiveCalls = 0;
    std::optional<int> receiveAvailable(char* buffer, int max);
    // Receives at most `max` bytes without blocking: the count, 0 at end of stream, -1 on failure.
    int receive(char* buffer, int max);

private:
    // Set and cleared on the user-interface thread; the reader thread reads it.
    std::atomic<bool> connected_{false};
    struct Reader;
    void startReader();
    void stopReader();
    void deliver(const std::shared_ptr<Reader>& reader);
    // Readable data seen by the user-interface thread's own notifier.
    void deliverData(const std::shared_ptr<Reader>& reader);
    void stopWatchingData();

    void queueBuffered(const std::shared_ptr<Reader>& reader);
    void deliverBuffered(const std::shared_ptr<Reader>& reader);
    // After a hand-over: a TLS session the host has ended is lost, like a closed socket.
    void reportTlsEnd(const std::shared_ptr<Reader>& reader);

    void openQueue();
    void closeQueue();
    void closeQueueWatch();
    void drainQueue();
    // Watches the socket while data waits, and tells of a host that stopped reading.
    void watchQueue();
    // More than the stall limit waits in memory: the host's further data stays in the socket until the
    // queue is below it again, so a host that floods requests and reads nothing cannot make the
    // answers fill the memory.
    bool sendBacklogged() const { return queue_ && queue_->held() > SendQueue::StallBytes; }
    void releaseHeldHandOver();

    // An error a receive or a send met on the user-interface thread, which the socket then no
    // longer holds: the reason of a loss. 0 when none.
    void keepLossError(int error);
    int lossError_ = 0;

    // Bytes of a plain socket received and not yet handed out: the socket no longer shows them, so
    // they get a hand-over of their own (as TLS's decrypted bytes do), and come before a loss.
    bool stashed() const { return stashAt_ < stashEnd_; }
    std::unique_ptr<char[]> stash_;
    int stashAt_ = 0;
    int stashEnd_ = 0;

    int fd_ = -1;
    std::shared_ptr<TlsTransport> tls_;
    quint64 generation_ = 0;
    std::shared_ptr<Reader> reader_;
    QPointer<QSocketNotifier> notifier_;     // the hand-over pipe's, on the user-interface thread
    QPointer<QSocketNotifier> dataNotifier_; // the session socket's, on the user-interface thread
    std::function<void(bool)> handler_;

    std::unique_ptr<SendQueue> queue_;
    qsizetype unsentAtClose_ = 0;
    QPointer<QSocketNotifier> writable_; // the socket's, while data waits
    bool writableForRead_ = false;       // it waits for readability (TLS reading first)
    QTimer stallTimer_;
    bool stallReported_ = false;
    std::shared_ptr<Reader> held_; // a hand-over kept back while the queue is backlogged
    bool bufferedHeld_ = false;    // and TLS's own bytes likewise
    bool dataHeld_ = false;        // and the socket's data, its notifier resting
    std::function<void()> sendFailed_;
    std::function<void(qsizetype)> sendStalled_;
    const Clock* clock_ = &SteadyClock::instance();
};
