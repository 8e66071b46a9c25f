#include "trace/session_trace.h"

#include "common/profile_folder.h"
#include "common/text_file.h"
#include "common/user_port.h"
#include "trace/trace_format.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// How a record travels through the ring: this header, then `size` payload bytes.
struct RecordHeader {
    uint8_t kind;
    uint8_t sub;
    uint16_t spare;
    int32_t count;
    uint32_t size;
    uint32_t spare2;
    int64_t ms;
};
static_assert(sizeof(RecordHeader) == 24);

// The writer hands the system at most this much text at a time, so a flood is written while it
// is still coming rather than after it.
constexpr qsizetype WriteChunk = 64 * 1024;

QString reasonOf(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

void SessionTrace::RingDeleter::operator()(char* ring) const {
    ::munmap(ring, size);
}

SessionTrace::Ring SessionTrace::mapRing(size_t size) {
    // Every page is there before the first record, written once by the populate of this private
    // writable mapping: a page taken on first touch in the middle of a flood costs the session a
    // fault per page, far more than the copy into it.
    void* p =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    // A child process never needs the ring. Without this, a fork by any library (the session bus
    // library forks to look for a bus when there is none, at start-up) would write-protect every
    // page of it, and the first record written to each page afterwards would fault again.
    ::madvise(p, size, MADV_DONTFORK);
    return Ring(static_cast<char*>(p), RingDeleter{size});
}

std::unique_ptr<SessionTrace> SessionTrace::open(const TraceOptions& options, QString* error,
                                                 const Clock& clock, size_t ringBytes) {
    // Readable by its owner only, whatever a file of that name allowed before: a trace made with
    // --trace-keys holds what was typed. A new file takes the old one's place, so the mode of a
    // file that was there, a link put in its place or a file others opened before never applies.
    std::unique_ptr<textfile::Replacement> file = textfile::Replacement::begin(options.file, 0600, error);
    if (!file || !file->write(trace::header(options.keepKeys) + "\r\n", error) || !file->commit(false, error))
        return nullptr;
    auto trace = std::make_unique<SessionTrace>(Key(), file->release(), options.keepKeys, clock, ringBytes,
                                                options.limitBytes);
    trace->fileBytes_ = trace::header(options.keepKeys).size() + 2;
    trace->writer_ = std::thread([t = trace.get()] { t->writerLoop(); });
    return trace;
}

SessionTrace::SessionTrace(Key, int fd, bool keepKeys, const Clock& clock, size_t ringBytes,
                           int64_t limitBytes)
    : fd_(fd), keepKeys_(keepKeys), clock_(clock), startMs_(clock.nowMs()),
      capacity_(std::max<size_t>(ringBytes, 4096)), limitBytes_(limitBytes), ring_(mapRing(capacity_)) {}

SessionTrace::~SessionTrace() {
    if (writer_.joinable()) {
        endRedactedRun();
        ending_.store(true, std::memory_order_release);
        wake_.fetch_add(1, std::memory_order_release);
        wake_.notify_one();
        writer_.join();
    }
    ::close(fd_);
}

void SessionTrace::receivePass(const char* data, int n) {
    endRedactedRun();
    push(Kind::Receive, 0, n, data, n > 0 ? static_cast<uint32_t>(n) : 0, false);
}

void SessionTrace::sliceEnded() {
    if (unsignalled_)
        signal();
}

void SessionTrace::signal() {
    unsignalled_ = false;
    signalledAt_ = head_.load(std::memory_order_relaxed);
    // A wake-up costs a system call: only for a writer that sleeps. Either the writer sees the new
    // count before it sleeps, or this sees it sleeping (both are sequentially consistent).
    if (writerSleeps_.load())
        wake_.notify_one();
}

void SessionTrace::send(SendOrigin origin, const QByteArray& bytes) {
    userRecord(false, origin, bytes);
}

void SessionTrace::local(SendOrigin origin, const QByteArray& bytes) {
    userRecord(true, origin, bytes);
}

void SessionTrace::userRecord(bool local, SendOrigin origin, const QByteArray& bytes) {
    const auto size = static_cast<int32_t>(bytes.size());
    if (!keepKeys_ && isUserText(origin)) {
        // A record per send would give away how long a password is and how it was typed: a run of
        // such sends of one origin becomes one record, with no count, at the run's first moment,
        // written when the run ends.
        if (redactedRun_ && redactedOrigin_ == origin && redactedLocal_ == local)
            return;
        endRedactedRun();
        redactedRun_ = true;
        redactedLocal_ = local;
        redactedOrigin_ = origin;
        redactedMs_ = clock_.nowMs() - startMs_;
        return;
    }
    endRedactedRun();
    push(local ? Kind::Local : Kind::Send, static_cast<uint8_t>(origin), size, bytes.constData(),
         static_cast<uint32_t>(size), true);
}

void SessionTrace::endRedactedRun() {
    if (!redactedRun_)
        return;
    redactedRun_ = false;
    push(redactedLocal_ ? Kind::LocalRedacted : Kind::SendRedacted, static_cast<uint8_t>(redactedOrigin_), 0,
         nullptr, 0, true, redactedMs_);
}

void SessionTrace::event(Event event, const QByteArray& text) {
    endRedactedRun();
    push(Kind::Event, static_cast<uint8_t>(event), 0, text.constData(), static_cast<uint32_t>(text.size()),
         true);
}

void SessionTrace::push(Kind kind, uint8_t sub, int32_t count, const char* data, uint32_t size, bool urgent,
                        std::optional<int64_t> atMs) {
    if (error_.load(std::memory_order_relaxed) != 0) {
        noticeFailure();
        return;
    }
    if (stopped_.load(std::memory_order_relaxed))
        return;
    const uint64_t head = head_.load(std::memory_order_relaxed);
    uint64_t free = capacity_ - (head - tail_.load(std::memory_order_acquire));
    auto put = [this](uint64_t at, const void* bytes, size_t n) {
        const size_t offset = at % capacity_;
        const size_t first = std::min(n, capacity_ - offset);
        std::memcpy(ring_.get() + offset, bytes, first);
        std::memcpy(ring_.get(), static_cast<const char*>(bytes) + first, n - first);
    };
    uint64_t at = head;
    const int64_t ms = atMs ? *atMs : clock_.nowMs() - startMs_;
    if (droppedRecords_ > 0) {
        // Said before the next record, so the reader knows where the gap is.
        const size_t lost = sizeof(RecordHeader) + sizeof(uint64_t);
        if (free < lost + sizeof(RecordHeader) + size) {
            ++droppedRecords_;
            droppedBytes_ += size;
            ++droppedTotal_;
            return;
        }
        const RecordHeader h{static_cast<uint8_t>(Kind::Lost),
                             0,
                             0,
                             static_cast<int32_t>(std::min<uint64_t>(droppedRecords_, INT32_MAX)),
                             sizeof(uint64_t),
                             0,
                             ms};
        put(at, &h, sizeof h);
        put(at + sizeof h, &droppedBytes_, sizeof(uint64_t));
        at += lost;
        free -= lost;
        droppedRecords_ = 0;
        droppedBytes_ = 0;
    }
    if (free < sizeof(RecordHeader) + size) {
        ++droppedRecords_;
        droppedBytes_ += size;
        ++droppedTotal_;
    } else {
        const RecordHeader h{static_cast<uint8_t>(kind), sub, 0, count, size, 0, ms};
        put(at, &h, sizeof h);
        if (size > 0)
            put(at + sizeof h, data, size);
        at += sizeof h + size;
    }
    if (at == head)
        return;
    head_.store(at, std::memory_order_release);
    wake_.fetch_add(1);
    // The passes of a flood wake the writer once a SignalBytes, and the last of a slice of reading
    // at the slice's end: a wake-up per pass would cost the session more than the copying.
    unsignalled_ = true;
    if (urgent || at - signalledAt_ >= SignalBytes)
        signal();
}

void SessionTrace::noticeFailure() {
    if (reported_)
        return;
    reported_ = true;
    const QString reason = reasonOf(error_.load(std::memory_order_acquire));
    // From the event loop, never from inside the session call that noticed it: a box runs an event
    // loop of its own, and a receive pass must not let events run.
    QMetaObject::invokeMethod(
        &context_,
        [this, reason] {
            if (report_)
                report_(reason);
        },
        Qt::QueuedConnection);
}

void SessionTrace::flush() {
    endRedactedRun();
    sliceEnded();
    const uint64_t target = head_.load(std::memory_order_relaxed);
    for (;;) {
        const uint64_t done = written_.load(std::memory_order_acquire);
        if (done >= target || error_.load(std::memory_order_acquire) != 0)
            return;
        written_.wait(done, std::memory_order_acquire);
    }
}

void SessionTrace::copyOut(uint64_t from, char* into, size_t size) const {
    const size_t offset = from % capacity_;
    const size_t first = std::min(size, capacity_ - offset);
    std::memcpy(into, ring_.get() + offset, first);
    std::memcpy(into + first, ring_.get(), size - first);
}

bool SessionTrace::writeAll(const QByteArray& text) {
    const char* p = text.constData();
    qsizetype left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error_.store(n < 0 ? errno : ENOSPC, std::memory_order_release);
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

void SessionTrace::writerLoop() {
    // Behind the user-interface thread when the machine is busy: the ring has room for a long
    // flood, and the session must not wait for its trace.
    setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    uint64_t tail = tail_.load(std::memory_order_relaxed);
    QByteArray out;
    out.reserve(2 * WriteChunk);
    QByteArray payload;
    auto writeOut = [&](uint64_t upTo) {
        if (!out.isEmpty() && !writeAll(out))
            return false;
        fileBytes_ += out.size();
        out.resize(0); // keeps the room made

        written_.store(upTo, std::memory_order_release);
        written_.notify_all();
        return true;
    };
    bool limitReached = false;
    for (;;) {
        const uint64_t seen = wake_.load(std::memory_order_acquire);
        const uint64_t head = head_.load(std::memory_order_acquire);
        if (head == tail) {
            if (ending_.load(std::memory_order_acquire))
                return;
            writerSleeps_.store(true);
            wake_.wait(seen);
            writerSleeps_.store(false);
            continue;
        }
        while (tail < head) {
            RecordHeader h;
            copyOut(tail, reinterpret_cast<char*>(&h), sizeof h);
            // The payload is read where it lies in the ring, in two pieces when it wraps.
            const size_t offset = (tail + sizeof h) % capacity_;
            const size_t first = std::min<size_t>(h.size, capacity_ - offset);
            const char* piece1 = ring_.get() + offset;
            const char* piece2 = ring_.get();
            const size_t second = h.size - first;
            auto quotedPayload = [&] {
                out += '"';
                trace::appendEscaped(out, piece1, static_cast<qsizetype>(first));
                trace::appendEscaped(out, piece2, static_cast<qsizetype>(second));
                out += '"';
            };
            auto payloadBytes = [&] {
                payload.resize(h.size);
                std::memcpy(payload.data(), piece1, first);
                std::memcpy(payload.data() + first, piece2, second);
                return payload;
            };
            const qsizetype recordStart = out.size();
            out += QByteArray::number(static_cast<qlonglong>(h.ms));
            switch (static_cast<Kind>(h.kind)) {
            case Kind::Receive:
                out += " recv ";
                out += QByteArray::number(h.count);
                out += ' ';
                quotedPayload();
                break;
            case Kind::Send:
            case Kind::SendRedacted:
            case Kind::Local:
            case Kind::LocalRedacted: {
                const auto kind = static_cast<Kind>(h.kind);
                out += kind == Kind::Send || kind == Kind::SendRedacted ? " send " : " local ";
                out += sendOriginName(static_cast<SendOrigin>(h.sub));
                out += ' ';
                if (kind == Kind::Send || kind == Kind::Local) {
                    out += QByteArray::number(h.count);
                    out += ' ';
                    quotedPayload();
                } else {
                    out += "redacted";
                }
                break;
            }
            case Kind::Event: {
                const auto event = static_cast<Event>(h.sub);
                out += ' ';
                out += trace::eventName(event);
                if (event != Event::Disconnect && event != Event::Reconnect) {
                    out += ' ';
                    quotedPayload();
                }
                break;
            }
            case Kind::Lost: {
                uint64_t bytes = 0;
                const QByteArray& b = payloadBytes();
                std::memcpy(&bytes, b.constData(), std::min<size_t>(b.size(), sizeof bytes));
                out += " lost ";
                out += QByteArray::number(h.count);
                out += ' ';
                out += QByteArray::number(static_cast<qulonglong>(bytes));
                break;
            }
            }
            out += "\r\n";
            // The record that would pass the limit is not written; the one that says the trace
            // stopped takes its place, and room for it is always kept.
            if (fileBytes_ + out.size() + LimitRecordRoom > limitBytes_) {
                out.resize(recordStart);
                out += QByteArray::number(static_cast<qlonglong>(h.ms)) + " limit " +
                       QByteArray::number(static_cast<qlonglong>(limitBytes_)) + "\r\n";
                limitReached = true;
                stopped_.store(true, std::memory_order_relaxed);
            }
            tail += sizeof h + h.size;
            // The ring's room is free again once the record has been read out of it.
            tail_.store(tail, std::memory_order_release);
            if (limitReached || (out.size() >= WriteChunk && !writeOut(tail)))
                break;
        }
        if (error_.load(std::memory_order_relaxed) != 0 || !writeOut(tail) || limitReached) {
            // Nothing more is written; whoever waits for the writer is let go.
            written_.store(UINT64_MAX, std::memory_order_release);
            written_.notify_all();
            return;
        }
    }
}

std::unique_ptr<SessionTrace> startSessionTrace(const TraceOptions& options, UserPort& user) {
    if (options.file.isEmpty())
        return nullptr;
    // Said before the file is made: whoever else may write in its folder could replace it.
    if (const std::optional<QString> unsafe =
            profile::unsafeFolderNotice(QFileInfo(options.file).absolutePath()))
        user.error(*unsafe);
    QString reason;
    std::unique_ptr<SessionTrace> trace = SessionTrace::open(options, &reason);
    if (!trace) {
        user.error(
            QStringLiteral("The session trace %1 cannot be created: %2.\nThe session goes on without a "
                           "trace.")
                .arg(options.file, reason));
        return nullptr;
    }
    trace->setFailureReport([&user, file = options.file](const QString& why) {
        user.error(
            QStringLiteral("The session trace %1 cannot be written: %2.\nThe session goes on without a "
                           "trace.")
                .arg(file, why));
    });
    return trace;
}
