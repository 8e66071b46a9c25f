#pragma once

#include "common/clock.h"

#include <QByteArray>

#include <cstdint>
#include <deque>

class TlsTransport;

// What goes to the host, in the order it was made: keys, pastes, macro sends and telnet replies.
// Bytes the socket does not take at once wait here and go out as the socket drains; nothing is
// dropped or reordered, and nothing waits for the host on the user-interface thread.
//
// The queue only writes: the connection watches the socket and calls drain() when it can take
// more, and asks stalled() whether the user must hear that the host does not read.
class SendQueue {
public:
    // The most one send call (or one TLS record) carries.
    static constexpr int Piece = 500;
    // The host is taken to have stopped reading when this much waits, or when it has taken
    // nothing for StallMs while data waited.
    static constexpr qsizetype StallBytes = qsizetype(16) * 1024 * 1024;
    static constexpr int64_t StallMs = 30000;

    // `fd` is a connected non-blocking socket; with `tls`, every byte goes through it instead.
    // Both outlive the queue.
    SendQueue(int fd, TlsTransport* tls, const Clock& clock);

    // Queues the bytes behind what waits and writes what the socket takes now. False once the
    // connection has failed (then and for every later call).
    bool push(const QByteArray& bytes);
    // Writes what waits, as far as the socket takes it. False once the connection has failed.
    bool drain();

    // Bytes queued and not yet taken by the socket.
    qsizetype pending() const { return pending_; }
    bool failed() const { return failed_; }
    // TLS must read before it can write again (a record of the host's is due first).
    bool waitsForRead() const { return wantRead_; }
    // The host has stopped reading: data waits, and either it has taken nothing for StallMs or
    // more than StallBytes wait.
    bool stalled(int64_t nowMs) const;
    // When stalled() turns true if the host takes nothing more; only while data waits.
    int64_t stallDueMs() const { return progressMs_ + StallMs; }

private:
    // One write of at most Piece bytes from the front: the count taken, 0 when the socket is full,
    // -1 on failure.
    int writeFront();

    int fd_;
    TlsTransport* tls_;
    const Clock& clock_;
    std::deque<QByteArray> chunks_;
    qsizetype frontOffset_ = 0; // bytes of chunks_.front() already taken
    qsizetype pending_ = 0;
    // TLS must be offered the same bytes again after a write that could not complete.
    int retryLength_ = 0;
    bool wantRead_ = false;
    bool failed_ = false;
    // When the socket last took bytes, or when data began to wait.
    int64_t progressMs_ = 0;
};
