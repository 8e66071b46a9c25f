#include "transport/send_queue.h"

#include "transport/tls_transport.h"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>
#include <sys/uio.h>

namespace {

// Keys queued behind each other go out in one call as well, up to this many pieces.
constexpr int MaxPieces = 64;

} // namespace

SendQueue::SendQueue(int fd, TlsTransport* tls, const Clock& clock) : fd_(fd), tls_(tls), clock_(clock) {}

bool SendQueue::push(const QByteArray& bytes) {
    if (failed_)
        return false;
    if (bytes.isEmpty())
        return true;
    const qsizetype wasPending = pending_;
    entries_.push_back({bytes, nullptr});
    pending_ += bytes.size();
    held_ += bytes.size();
    queued(wasPending);
    return !failed_;
}

bool SendQueue::push(std::unique_ptr<SendSource> source) {
    if (failed_)
        return false;
    if (!source || source->remaining() <= 0)
        return true;
    const qsizetype wasPending = pending_;
    pending_ += source->remaining();
    entries_.push_back({QByteArray(), std::move(source)});
    queued(wasPending);
    return !failed_;
}

void SendQueue::queued(qsizetype wasPending) {
    // Only what was queued first may go first: with bytes already waiting, these wait behind them.
    if (wasPending != 0)
        return;
    progressMs_ = clock_.nowMs(); // the host's time to take them starts now
    drain();
}

bool SendQueue::drain() {
    if (failed_)
        return false;
    qsizetype written = 0;
    while (pending_ > 0 && written < DrainBudget) {
        const qsizetype taken = writeFront();
        if (taken < 0) {
            failed_ = true;
            return false;
        }
        if (taken == 0)
            break;
        progressMs_ = clock_.nowMs();
        written += taken;
        consume(taken);
    }
    return true;
}

bool SendQueue::makePiece(size_t index, qsizetype atMost) {
    SendSource& source = *entries_[index].source;
    const qsizetype before = source.remaining();
    QByteArray piece = before > 0 ? source.take(std::min(atMost, before)) : QByteArray();
    const qsizetype after = source.remaining();
    // A source that makes nothing of what it said it holds is spent all the same: it must not
    // hold up what waits behind it.
    const bool spent = after <= 0 || (piece.isEmpty() && after >= before);
    pending_ -= spent ? before : before - after;
    if (spent)
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    if (piece.isEmpty())
        return false;
    pending_ += piece.size();
    held_ += piece.size();
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(index), Entry{std::move(piece), nullptr});
    return true;
}

qsizetype SendQueue::writeFront() {
    if (!tls_)
        return writePlain();
    while (!entries_.empty() && entries_.front().source && !makePiece(0, TlsRecord)) {
    }
    if (entries_.empty())
        return 0;
    const QByteArray& front = entries_.front().bytes;
    const char* data = front.constData() + frontOffset_;
    const int length = retryLength_ > 0
                           ? retryLength_
                           : static_cast<int>(std::min<qsizetype>(front.size() - frontOffset_, TlsRecord));
    bool wantRead = false;
    const int r = tls_->write(data, length, &wantRead);
    wantRead_ = r == 0 && wantRead;
    retryLength_ = r == 0 ? length : 0;
    return r;
}

qsizetype SendQueue::writePlain() {
    iovec pieces[MaxPieces];
    int count = 0;
    qsizetype total = 0;
    for (size_t i = 0; i < entries_.size() && count < MaxPieces && total < WriteLimit;) {
        Entry& entry = entries_[i];
        if (entry.source) {
            // Made in place: the piece takes index i, the source's rest follows it.
            makePiece(i, std::min(SourcePiece, WriteLimit - total));
            continue;
        }
        const qsizetype offset = i == 0 ? frontOffset_ : 0;
        const qsizetype length = std::min(entry.bytes.size() - offset, WriteLimit - total);
        pieces[count].iov_base = const_cast<char*>(entry.bytes.constData() + offset);
        pieces[count].iov_len = static_cast<size_t>(length);
        ++count;
        total += length;
        ++i;
    }
    if (count == 0)
        return 0;
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = static_cast<size_t>(count);
    for (;;) {
        const ssize_t sent = ::sendmsg(fd_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0)
            return static_cast<qsizetype>(sent);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        return -1;
    }
}

void SendQueue::consume(qsizetype count) {
    pending_ -= count;
    held_ -= count;
    while (count > 0 && !entries_.empty()) {
        const qsizetype left = entries_.front().bytes.size() - frontOffset_;
        if (count < left) {
            frontOffset_ += count;
            return;
        }
        count -= left;
        entries_.pop_front();
        frontOffset_ = 0;
    }
}

bool SendQueue::stalled(int64_t nowMs) const {
    return pending_ > 0 && (held_ > StallBytes || nowMs - progressMs_ >= StallMs);
}
