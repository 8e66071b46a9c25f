#pragma once

#include "common/clock.h"
#include "transport/send_source.h"

#include <QByteArray>

#include <cstdint>
#include <deque>
#include <memory>

class TlsTransport;

// What goes to the host, in the order it was made: keys, pastes, macro sends and telnet replies.
// Bytes the socket does not take at once wait here and go out as the socket drains; nothing is
// dropped or reordered, and nothing waits for the host on the user-interface thread.
//
// The queue only writes: the connection watches the socket and calls drain() when it can take
// more, and asks stalled() whether the user must hear that the host does not read.
class SendQueue {
public:
    // The most one write offers the socket: it takes what fits (the kernel's buffer) and the rest
    // waits, so a paste costs a few calls per socket buffer, not one per key-sized piece.
    static constexpr qsizetype WriteLimit = qsizetype(1) * 1024 * 1024;
    // The most one TLS record carries.
    static constexpr int TlsRecord = 16 * 1024;
    // The most a source converts ahead of the socket.
    static constexpr qsizetype SourcePiece = qsizetype(256) * 1024;
    // The most one drain() writes: a host that reads as fast as the queue writes must not keep the
    // event loop; the socket, still writable, brings the next drain at once.
    static constexpr qsizetype DrainBudget = qsizetype(4) * 1024 * 1024;
    // The host is taken to have stopped reading when this much waits in memory, or when it has
    // taken nothing for StallMs while data waited.
    static constexpr qsizetype StallBytes = qsizetype(16) * 1024 * 1024;
    static constexpr int64_t StallMs = 30000;

    // `fd` is a connected non-blocking socket; with `tls`, every byte goes through it instead.
    // Both outlive the queue.
    SendQueue(int fd, TlsTransport* tls, const Clock& clock);

    // Queues the bytes behind what waits and writes what the socket takes now. False once the
    // connection has failed (then and for every later call).
    bool push(const QByteArray& bytes);
    // The same for bytes made as they go out: everything pushed later waits behind all of them.
    bool push(std::unique_ptr<SendSource> source);
    // Writes what waits, as far as the socket takes it (at most DrainBudget). False once the
    // connection has failed.
    bool drain();

    // Bytes queued and not yet taken by the socket, a source's still unmade ones included.
    qsizetype pending() const { return pending_; }
    // Of them, the bytes made and held in memory.
    qsizetype held() const { return held_; }
    bool failed() const { return failed_; }
    // TLS must read before it can write again (a record of the host's is due first).
    bool waitsForRead() const { return wantRead_; }
    // The host has stopped reading: data waits, and either it has taken nothing for StallMs or
    // more than StallBytes wait in memory.
    bool stalled(int64_t nowMs) const;
    // When stalled() turns true if the host takes nothing more; only while data waits.
    int64_t stallDueMs() const { return progressMs_ + StallMs; }

private:
    struct Entry {
        QByteArray bytes;
        std::unique_ptr<SendSource> source; // set: bytes still to be made, in front of what follows
    };
    // Makes the next piece of the source at `index` (from at most `atMost` of its bytes) and puts
    // it before the source; false when it made none. A spent source is removed.
    bool makePiece(size_t index, qsizetype atMost);
    // One write from the front: the count taken, 0 when the socket is full, -1 on failure.
    qsizetype writeFront();
    qsizetype writePlain();
    // Takes `count` written bytes off the front.
    void consume(qsizetype count);
    void queued(qsizetype wasPending);

    int fd_;
    TlsTransport* tls_;
    const Clock& clock_;
    std::deque<Entry> entries_;
    qsizetype frontOffset_ = 0; // bytes of entries_.front().bytes already taken
    qsizetype pending_ = 0;
    qsizetype held_ = 0;
    // TLS must be offered the same bytes again after a write that could not complete.
    int retryLength_ = 0;
    bool wantRead_ = false;
    bool failed_ = false;
    // When the socket last took bytes, or when data began to wait.
    int64_t progressMs_ = 0;
};
