#include "session/send_queue.h"

#include "session/tls_transport.h"

#include <cerrno>
#include <sys/socket.h>

SendQueue::SendQueue(int fd, TlsTransport* tls, const Clock& clock) : fd_(fd), tls_(tls), clock_(clock) {}

bool SendQueue::push(const QByteArray& bytes) {
    if (failed_)
        return false;
    if (bytes.isEmpty())
        return true;
    if (pending_ == 0)
        progressMs_ = clock_.nowMs(); // the host's time to take them starts now
    chunks_.push_back(bytes);
    pending_ += bytes.size();
    // Only what was queued first may go first: with bytes already waiting, these wait behind them.
    if (pending_ == bytes.size())
        return drain();
    return true;
}

bool SendQueue::drain() {
    if (failed_)
        return false;
    while (pending_ > 0) {
        const int taken = writeFront();
        if (taken < 0) {
            failed_ = true;
            return false;
        }
        if (taken == 0)
            break;
        progressMs_ = clock_.nowMs();
        pending_ -= taken;
        frontOffset_ += taken;
        if (frontOffset_ == chunks_.front().size()) {
            chunks_.pop_front();
            frontOffset_ = 0;
        }
    }
    return true;
}

int SendQueue::writeFront() {
    const QByteArray& front = chunks_.front();
    const char* data = front.constData() + frontOffset_;
    const int length = retryLength_ > 0
                           ? retryLength_
                           : static_cast<int>(std::min<qsizetype>(front.size() - frontOffset_, Piece));
    if (tls_) {
        bool wantRead = false;
        const int r = tls_->write(data, length, &wantRead);
        wantRead_ = r == 0 && wantRead;
        retryLength_ = r == 0 ? length : 0;
        return r;
    }
    for (;;) {
        const ssize_t sent = ::send(fd_, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0)
            return static_cast<int>(sent);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        return -1;
    }
}

bool SendQueue::stalled(int64_t nowMs) const {
    return pending_ > 0 && (pending_ > StallBytes || nowMs - progressMs_ >= StallMs);
}
