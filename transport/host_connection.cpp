#include "transport/host_connection.h"

#include "transport/host_connector.h"

#include <QSocketNotifier>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// State shared by one reader thread and the user-interface thread. The reader owns `fd` (a dup of
// the session socket), the read end of the wake pipe and the write end of the hand-over pipe; the
// UI owns the other two ends.
//
// A hand-over is one byte on the hand-over pipe, which a socket notifier on the UI thread picks up.
// Nothing else crosses between the threads but these members, under `mutex` or atomic: no object
// of the event queue is made on one thread and used on the other, so ThreadSanitizer sees every
// ordering there is (the pipe's write and read, the mutex) and can report any race left.
struct HostConnection::Reader {
    int fd = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    int handRead = -1;
    int handWrite = -1;
    std::atomic<bool> closed{false};
    std::atomic<bool> SocketFailed{false};
    // What the reader learnt of the loss: the socket's error (which it takes from the socket), or
    // that the stream simply ended.
    std::atomic<int> lossError{0};
    std::atomic<bool> streamEnded{false};
    std::mutex mutex;
    std::condition_variable handedOver;
    bool handled = false; // guarded by mutex
    std::thread thread;

    ~Reader() {
        if (fd >= 0)
            ::close(fd);
        if (wakeRead >= 0)
            ::close(wakeRead);
        if (wakeWrite >= 0)
            ::close(wakeWrite);
        if (handRead >= 0)
            ::close(handRead);
        if (handWrite >= 0)
            ::close(handWrite);
    }

    void finishHandOver() {
        std::lock_guard lock(mutex);
        handled = true;
        handedOver.notify_all();
    }

    void wake() {
        closed = true;
        {
            std::lock_guard lock(mutex);
            handedOver.notify_all();
        }
        const char b = 1;
        [[maybe_unused]] ssize_t ignored = ::write(wakeWrite, &b, 1);
    }
};

HostConnection::HostConnection(QObject* parent) : QObject(parent) {
    stallTimer_.setSingleShot(true);
    connect(&stallTimer_, &QTimer::timeout, this, [this] { watchQueue(); });
}

HostConnection::~HostConnection() {
    close();
}

bool HostConnection::connectTo(const std::vector<SocketAddress>& addresses, EventPump& pump,
                               const Clock& clock, int timeoutMs, ConnectFailure* why) {
    close();
    const quint64 generation = generation_;
    // A close() (a disconnect, or another connection) inside the wait gives the attempt up.
    const int fd = HostConnector::connect(
        addresses, pump, clock, timeoutMs, [this, generation] { return generation_ != generation; }, why);
    if (fd < 0)
        return false;
    fd_ = fd;
    ++generation_;
    return true;
}

TlsTransport::Handshake HostConnection::startTls(const TlsTransport::Options& options, EventPump& pump,
                                                 const Clock& clock, int limitMs,
                                                 CertificateInfo* certificate, ConnectFailure* failure) {
    if (fd_ < 0)
        return TlsTransport::Handshake::Failed;
    const quint64 generation = generation_;
    // Held here as well: a close inside the wait drops the connection's hold and cancels, and the
    // transport must outlive the handshake that is still on the stack.
    QString unavailable;
    std::shared_ptr<TlsTransport> tls = TlsTransport::open(fd_, options, &unavailable);
    if (!tls) {
        // The module is missing or broken: the handshake fails as any other would, in the
        // loader's words, and the plain parts of the program go on working.
        if (failure) {
            *failure = ConnectFailure{};
            failure->cause = ConnectFailure::Cause::TlsFailed;
            failure->detail = QStringLiteral("TLS is not available: ") + unavailable;
        }
        return TlsTransport::Handshake::Failed;
    }
    tls_ = tls;
    const TlsTransport::Handshake result = tls->handshake(pump, clock, clock.nowMs() + limitMs);
    if (generation != generation_ || tls_ != tls)
        return TlsTransport::Handshake::Cancelled;
    if (failure)
        *failure = tls->failure();
    if (result == TlsTransport::Handshake::Done && certificate)
        *certificate = tls->certificate();
    return result;
}

ConnectFailure HostConnection::tlsEndFailure() {
    if (!tls_)
        return {};
    // The reader may have seen the socket end before TLS read the alert or the goodbye that came
    // first: TLS reads what is left.
    if (!tls_->endFailure().failed())
        tls_->bytesAvailable();
    return tls_->endFailure();
}

void HostConnection::keepLossError(int error) {
    if (lossError_ == 0 && error != 0 && error != EAGAIN && error != EWOULDBLOCK && error != EINTR)
        lossError_ = error;
}

ConnectFailure HostConnection::lossFailure() {
    int error = lossError_;
    bool ended = false;
    if (error == 0 && reader_) {
        error = reader_->lossError;
        ended = reader_->streamEnded;
    } else if (error == EPIPE && reader_ && reader_->lossError != 0) {
        // A send meets EPIPE once the socket's error has been taken by whoever read it first:
        // what the reader met (a reset, a time-out) says how the connection ended.
        error = reader_->lossError;
    }
    if (error == 0 && !ended && fd_ >= 0) {
        // Nobody has met the end yet (a send found the socket closed, say): the socket tells.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err != 0) {
            error = err;
        } else {
            char b;
            const ssize_t peek = ::recv(fd_, &b, 1, MSG_PEEK | MSG_DONTWAIT);
            if (peek == 0)
                ended = true;
            else if (peek < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                error = errno;
        }
    }
    if (error == 0 && !ended) {
        ConnectFailure unknown;
        unknown.cause = ConnectFailure::Cause::ConnectionLost;
        return unknown;
    }
    return ConnectFailure::lostWith(error);
}

void HostConnection::beginSession() {
    if (fd_ < 0)
        return;
    connected_ = true;
    openQueue();
    startReader();
    // What came in with the end of the handshake is in TLS already, not in the socket.
    if (reader_)
        queueBuffered(reader_);
}

bool HostConnection::adopt(int fd, bool withReader) {
    close();
    if (fd < 0)
        return false;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    connected_ = true;
    openQueue();
    if (withReader)
        startReader();
    return true;
}

void HostConnection::close() {
    connected_ = false;
    lossError_ = 0;
    stopReader();
    closeQueue(); // what waits goes with the connection: the user or the host ended it
    if (tls_) {
        tls_->shutdown();
        tls_->cancel();
        tls_.reset();
    }
    ++generation_;
    stashAt_ = stashEnd_ = 0; // what the host sent goes with its connection
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        fd_ = -1;
    }
}

QByteArray HostConnection::tlsDescription() const {
    if (!tls_)
        return {};
    return tls_->version() + " SHA-256 " + tls_->certificate().fingerprint;
}

bool HostConnection::sendAll(const QByteArray& data) {
    if (fd_ < 0 || !connected_ || !queue_)
        return false;
    if (!queue_->push(data)) {
        keepLossError(errno);
        closeQueueWatch();
        return false;
    }
    watchQueue();
    return true;
}

bool HostConnection::sendAll(std::unique_ptr<SendSource> source) {
    if (fd_ < 0 || !connected_ || !queue_)
        return false;
    if (!queue_->push(std::move(source))) {
        closeQueueWatch();
        return false;
    }
    watchQueue();
    return true;
}

void HostConnection::openQueue() {
    closeQueue();
    queue_ = std::make_unique<SendQueue>(fd_, tls_.get(), *clock_);
}

void HostConnection::closeQueueWatch() {
    if (writable_) {
        // This may run inside the notifier's own signal.
        writable_->setEnabled(false);
        writable_->deleteLater();
        writable_ = nullptr;
    }
    stallTimer_.stop();
}

void HostConnection::closeQueue() {
    closeQueueWatch();
    unsentAtClose_ = queue_ ? queue_->pending() : 0;
    queue_.reset();
    stallReported_ = false;
    bufferedHeld_ = false;
}

void HostConnection::drainQueue() {
    if (!queue_)
        return;
    if (!queue_->drain()) {
        keepLossError(errno);
        closeQueueWatch();
        // Told from the event loop: this runs inside the socket notifier's signal.
        QMetaObject::invokeMethod(
            this,
            [this, generation = generation_] {
                if (generation == generation_ && connected_ && sendFailed_)
                    sendFailed_();
            },
            Qt::QueuedConnection);
        return;
    }
    watchQueue();
    // Last: the hand-over may run the session, which may close this connection.
    if (!sendBacklogged())
        releaseHeldHandOver();
}

void HostConnection::watchQueue() {
    if (!queue_ || queue_->failed())
        return;
    if (queue_->pending() == 0) {
        if (writable_)
            writable_->setEnabled(false);
        stallTimer_.stop();
        stallReported_ = false; // a later stall is a new one, and is told again
        return;
    }
    const bool forRead = queue_->waitsForRead();
    if (!writable_ || writableForRead_ != forRead) {
        closeQueueWatch();
        writable_ = new QSocketNotifier(fd_, forRead ? QSocketNotifier::Read : QSocketNotifier::Write, this);
        writableForRead_ = forRead;
        connect(writable_, &QSocketNotifier::activated, this, [this] { drainQueue(); });
    }
    writable_->setEnabled(true);
    if (stallReported_)
        return;
    const int64_t now = clock_->nowMs();
    if (!queue_->stalled(now)) {
        stallTimer_.start(
            static_cast<int>(std::clamp<int64_t>(queue_->stallDueMs() - now, 1, SendQueue::StallMs)));
        return;
    }
    stallReported_ = true;
    stallTimer_.stop();
    // The question is a modal box: asked from the event loop, never from inside a send (which may
    // be a telnet reply in the middle of a receive pass).
    QMetaObject::invokeMethod(
        this,
        [this, generation = generation_] {
            if (generation == generation_ && connected_ && queue_ && queue_->pending() > 0 && sendStalled_)
                sendStalled_(queue_->pending());
        },
        Qt::QueuedConnection);
}

void HostConnection::releaseHeldHandOver() {
    if (held_) {
        const std::shared_ptr<Reader> reader = std::move(held_);
        if (reader == reader_ && !reader->closed && handler_)
            handler_(reader->SocketFailed);
        reader->finishHandOver();
        reportTlsEnd(reader);
        queueBuffered(reader);
    } else if (bufferedHeld_) {
        bufferedHeld_ = false;
        if (reader_)
            queueBuffered(reader_);
    }
    if (dataHeld_) {
        dataHeld_ = false;
        if (dataNotifier_ && reader_ && !reader_->closed)
            dataNotifier_->setEnabled(true);
        // Received bytes wake no notifier.
        if (reader_)
            queueBuffered(reader_);
    }
}

int HostConnection::bytesAvailable() const {
    if (fd_ < 0)
        return -1;
    if (tls_)
        return tls_->bytesAvailable();
    int n = 0;
    if (::ioctl(fd_, FIONREAD, &n) != 0)
        return -1;
    return n + (stashEnd_ - stashAt_);
}

std::optional<int> HostConnection::receiveAvailable(char* buffer, int max) {
    if (fd_ < 0 || max < 1)
        return std::nullopt;
    if (tls_) {
        const int available = tls_->bytesAvailable();
        if (available >= 1)
            return tls_->receive(buffer, std::min(available, max));
        // Nothing decrypted: half a record, or the socket's end, which stays readable for good.
        char b;
        if (::recv(fd_, &b, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
            stopWatchingData();
        return std::nullopt;
    }
    if (stashed()) {
        const int n = std::min(max, stashEnd_ - stashAt_);
        std::memcpy(buffer, stash_.get() + stashAt_, static_cast<size_t>(n));
        stashAt_ += n;
        return n;
    }
    if (!stash_)
        stash_ = std::make_unique<char[]>(StashSize);
    // Asking first and then receiving would be two calls for the same answer.
    ++ReceiveCalls;
    const ssize_t n = ::recv(fd_, stash_.get(), StashSize, MSG_DONTWAIT);
    if (n > 0) {
        const int given = std::min(max, static_cast<int>(n));
        std::memcpy(buffer, stash_.get(), static_cast<size_t>(given));
        stashAt_ = given;
        stashEnd_ = static_cast<int>(n);
        return given;
    }
    // The end of the stream or an error stays readable for good: the reader hands it over.
    if (n < 0)
        keepLossError(errno);
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        stopWatchingData();
    return std::nullopt;
}

int HostConnection::receive(char* buffer, int max) {
    if (fd_ < 0 || max < 1)
        return -1;
    if (tls_)
        return tls_->receive(buffer, max);
    if (stashed()) {
        const int given = std::min(max, stashEnd_ - stashAt_);
        std::memcpy(buffer, stash_.get() + stashAt_, static_cast<size_t>(given));
        stashAt_ += given;
        return given;
    }
    const ssize_t n = ::recv(fd_, buffer, static_cast<size_t>(max), MSG_DONTWAIT);
    if (n < 0)
        keepLossError(errno);
    return n < 0 ? -1 : static_cast<int>(n);
}

void HostConnection::startReader() {
    auto reader = std::make_shared<Reader>();
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    reader->wakeRead = wake[0];
    reader->wakeWrite = wake[1];
    int hand[2];
    if (::pipe2(hand, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    reader->handRead = hand[0];
    reader->handWrite = hand[1];
    reader->fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (reader->fd < 0)
        return;
    reader_ = reader;
    notifier_ = new QSocketNotifier(reader->handRead, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this, reader] { deliver(reader); });
    dataNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(dataNotifier_, &QSocketNotifier::activated, this, [this, reader] { deliverData(reader); });

    // SktThrd.Execute: wait for the socket, hand each event over and wait until it has run. The
    // wait has no time limit: closing the session writes to the wake pipe, so an idle session
    // never wakes the process. Urgent data arrives inline (SO_OOBINLINE) and is plain readable
    // data; only an error or the end of the stream ends the reader. Data alone does not wake it
    // (the user-interface thread watches for that itself): it waits for the host's close, an
    // error or a hang-up, and then hands over what is still unread before the loss.
    reader->thread = std::thread([reader] {
        for (;;) {
            pollfd p[2] = {{reader->fd, POLLRDHUP, 0}, {reader->wakeRead, POLLIN, 0}};
            const int r = ::poll(p, 2, -1);
            if (reader->closed)
                return;
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                reader->SocketFailed = true;
            } else if (r == 0) {
                continue;
            } else if (p[1].revents) {
                return;
            } else if (p[0].revents & (POLLERR | POLLNVAL)) {
                int err = 0;
                socklen_t len = sizeof err;
                if (::getsockopt(reader->fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err != 0)
                    reader->lossError = err;
                reader->SocketFailed = true;
            } else {
                // The host has closed or hung up. Bytes it sent before are still read as data
                // (one more hand-over); with nothing left to read it is a loss, reported once
                // rather than waking up for it again and again.
                char b;
                const ssize_t peek = ::recv(reader->fd, &b, 1, MSG_PEEK | MSG_DONTWAIT);
                if (peek == 0) {
                    reader->streamEnded = true;
                    reader->SocketFailed = true;
                } else if (peek < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    reader->lossError = errno;
                    reader->SocketFailed = true;
                } else if (peek < 0) {
                    continue;
                }
            }
            {
                std::lock_guard lock(reader->mutex);
                reader->handled = false;
            }
            const char one = 1;
            if (::write(reader->handWrite, &one, 1) != 1)
                return; // the pipe is gone with its session
            std::unique_lock lock(reader->mutex);
            reader->handedOver.wait(lock, [&] { return reader->handled || reader->closed.load(); });
            if (reader->closed || reader->SocketFailed)
                return;
        }
    });
}

void HostConnection::deliverData(const std::shared_ptr<Reader>& current) {
    // The handler may close this session (and start another) before it returns: keep the reader.
    const std::shared_ptr<Reader> reader = current;
    if (reader != reader_ || reader->closed || !handler_)
        return;
    if (sendBacklogged()) {
        // As a hand-over is kept back: the host's data waits in the socket, and the notifier
        // rests meanwhile (it would fire for that data again and again).
        stopWatchingData();
        dataHeld_ = true;
        return;
    }
    handler_(false);
    reportTlsEnd(reader);
    queueBuffered(reader);
}

void HostConnection::stopWatchingData() {
    if (dataNotifier_)
        dataNotifier_->setEnabled(false);
}

void HostConnection::deliver(const std::shared_ptr<Reader>& handedOver) {
    // The handler may close this session (and start another) before it returns: keep the reader.
    const std::shared_ptr<Reader> reader = handedOver;
    char byte;
    if (::read(reader->handRead, &byte, 1) != 1)
        return; // nothing handed over (a nested event loop saw the notifier again)
    // A hand-over of a session that has since been closed is dropped: it must never act on a later
    // session.
    if (reader != reader_ || reader->closed) {
        reader->finishHandOver();
        return;
    }
    const bool failed = reader->SocketFailed;
    if (!failed && sendBacklogged()) {
        // Kept back, the reader waits, and what the host sends stays in the socket until the host
        // has taken enough of ours.
        held_ = reader;
        return;
    }
    // The host's last bytes, received before its close was seen, are shown before the loss.
    while (failed && stashed() && reader == reader_ && !reader->closed && handler_)
        handler_(false);
    if (reader == reader_ && !reader->closed && handler_)
        handler_(failed);
    reader->finishHandOver();
    reportTlsEnd(reader);
    queueBuffered(reader);
}

void HostConnection::reportTlsEnd(const std::shared_ptr<Reader>& reader) {
    if (reader == reader_ && !reader->closed && tls_ && tls_->endedByHost() && !tls_->hasPending() &&
        handler_)
        handler_(true);
}

// TLS may hold decrypted bytes that the socket no longer shows: the reader would not wake for
// them, so they get a hand-over of their own. So do received bytes of a plain socket, but only when
// the socket shows nothing more: else its notifier wakes the session, which takes them first, and
// the keys typed during a flood are read between slices as before (a queued hand-over after every
// slice would run ahead of them).
void HostConnection::queueBuffered(const std::shared_ptr<Reader>& reader) {
    if (reader != reader_ || reader->closed)
        return;
    int inSocket = 0;
    const bool wanted =
        tls_ ? tls_->hasPending() : stashed() && (::ioctl(fd_, FIONREAD, &inSocket) != 0 || inSocket < 1);
    if (wanted)
        QMetaObject::invokeMethod(
            this, [this, reader] { deliverBuffered(reader); }, Qt::QueuedConnection);
}

void HostConnection::deliverBuffered(const std::shared_ptr<Reader>& reader) {
    if (reader != reader_ || reader->closed || !((tls_ && tls_->hasPending()) || stashed()) || !handler_)
        return;
    if (sendBacklogged()) {
        bufferedHeld_ = true;
        return;
    }
    handler_(false);
    reportTlsEnd(reader);
    queueBuffered(reader);
}

void HostConnection::stopReader() {
    if (!reader_)
        return;
    std::shared_ptr<Reader> reader = std::move(reader_);
    held_.reset(); // the wake below lets its reader go
    dataHeld_ = false;
    // This may run inside a notifier's own signal (a handler that closes the session), so they go
    // once control is back in the event loop.
    for (QPointer<QSocketNotifier>* n : {&notifier_, &dataNotifier_}) {
        if (*n) {
            (*n)->setEnabled(false);
            (*n)->deleteLater();
            *n = nullptr;
        }
    }
    reader->wake();
    if (reader->thread.joinable()) {
        if (reader->thread.get_id() == std::this_thread::get_id())
            reader->thread.detach();
        else
            reader->thread.join();
    }
}
