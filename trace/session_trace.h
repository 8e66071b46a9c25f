#pragma once

#include "common/clock.h"
#include "trace/trace_options.h"
#include "transport/send_origin.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

// What a session reports to whoever records it: every receive pass as the host sent it, every send
// with its origin, and the events that change the session (open, close, reconnect, TLS). The
// terminal session calls it on the user-interface thread; a call must return at once.
class SessionRecorder {
public:
    enum class Event : uint8_t {
        OpenRaw,    // a raw session is open; text: the host text
        OpenTelnet, // a telnet session is open; text: the host text
        OpenTn5250, // a 5250 display session is open; text: the host text
        Tls,        // the TLS handshake is done; text: version and certificate fingerprint
        Disconnect, // the session is closed and the screen cleared
        Reconnect,  // a reconnect clears the screen and closes the start gate
        Note,       // anything else worth reading in the trace; text: what happened
    };
    virtual ~SessionRecorder() = default;
    // The n bytes one receive call returned (n < 1: the call returned nothing or failed).
    virtual void receivePass(const char* data, int n) = 0;
    virtual void send(SendOrigin origin, const QByteArray& bytes) = 0;
    // What the operator did on a 5250 display, which the display answers itself (typing, the
    // cursor and edit keys, a click or a GOTO: "ROW,COL", 1-based): a replay does it again to show
    // the same screen. The records it makes for the host are sends of their own.
    virtual void local(SendOrigin origin, const QByteArray& bytes) {
        (void)origin;
        (void)bytes;
    }
    virtual void event(Event event, const QByteArray& text = {}) = 0;
    // A slice of reading is over (the passes of one hand-over): the event loop runs next.
    virtual void sliceEnded() {}
};

// Writes a session trace file (the format is in the README): a header line, then one line per
// record. The user-interface thread only copies each record into a ring of bounded size; a writer
// thread of its own formats and writes it, so a slow disk never slows the session. Each record is
// handed to the system as soon as the writer has it: a send or an event at once, the receive
// passes of a slice of reading at its end (or every 256 KB of a flood), so a crash of the program
// loses at most the last slice. When the ring is full, records are dropped and a "lost" record
// says how many; the replay refuses such a trace.
//
// The two threads share only atomics: the ring's two positions (the bytes between them are
// handed over by their release and acquire), a wake-up counter, the writer's error and whether it
// sleeps. The writer runs at a lower priority than the session.
class SessionTrace : public SessionRecorder {
public:
    static constexpr const char* Magic = "corvane-trace";
    // 2: a redacted send carries no count and stands for a run of sends; the limit record.
    static constexpr int Version = 2;
    static constexpr size_t DefaultRingBytes = size_t(16) << 20;

    // Creates the file, readable by its owner only (a new file replaces one that was there; a link
    // or anything but a regular file there is refused), and writes the header. Null, with the
    // reason in `error`, when the file cannot be created. Once the file would grow past
    // options.limitBytes, a "limit" record ends it and nothing more is recorded.
    static std::unique_ptr<SessionTrace> open(const TraceOptions& options, QString* error,
                                              const Clock& clock = SteadyClock::instance(),
                                              size_t ringBytes = DefaultRingBytes);
    // Made by open() only.
    class Key {
        friend class SessionTrace;
        Key() = default;
    };
    SessionTrace(Key, int fd, bool keepKeys, const Clock& clock, size_t ringBytes, int64_t limitBytes);
    ~SessionTrace() override; // writes what is left, then closes the file
    SessionTrace(const SessionTrace&) = delete;
    SessionTrace& operator=(const SessionTrace&) = delete;

    // Called once, later on the user-interface thread from its event loop (never inside a
    // session call), when the file could not be written; nothing more is recorded from then on.
    void setFailureReport(std::function<void(const QString& reason)> report) { report_ = std::move(report); }

    void receivePass(const char* data, int n) override;
    void send(SendOrigin origin, const QByteArray& bytes) override;
    void local(SendOrigin origin, const QByteArray& bytes) override;
    void event(Event event, const QByteArray& text = {}) override;
    void sliceEnded() override;

    // Waits until the writer has written every record handed over so far (tests, the end); a run
    // of redacted sends ends with it.
    void flush();
    bool failed() const { return error_.load(std::memory_order_acquire) != 0; }
    // The trace reached its size limit and records nothing more.
    bool stopped() const { return stopped_.load(std::memory_order_acquire); }
    uint64_t droppedRecords() const { return droppedTotal_; }

private:
    enum class Kind : uint8_t { Receive, Send, SendRedacted, Event, Lost, Local, LocalRedacted };
    // Wakes the writer at once when `urgent`; receive passes wait for the end of their slice.
    // `atMs`: the record's time when it is not now (a run of redacted sends, written at its end).
    void push(Kind kind, uint8_t sub, int32_t count, const char* data, uint32_t size, bool urgent,
              std::optional<int64_t> atMs = std::nullopt);
    // A send or a local record: `local` says which.
    void userRecord(bool local, SendOrigin origin, const QByteArray& bytes);
    void endRedactedRun();
    void signal();
    void noticeFailure();
    void writerLoop();
    void copyOut(uint64_t from, char* into, size_t size) const;
    bool writeAll(const QByteArray& text);

    int fd_;
    bool keepKeys_;
    const Clock& clock_;
    int64_t startMs_;
    size_t capacity_;
    int64_t limitBytes_;
    // The bytes in the file; writer thread only (set before it starts).
    int64_t fileBytes_ = 0;
    // Room always kept below the limit for the record that says the trace stopped.
    static constexpr int64_t LimitRecordRoom = 64;
    struct RingDeleter {
        size_t size;
        void operator()(char* ring) const;
    };
    using Ring = std::unique_ptr<char, RingDeleter>;
    static Ring mapRing(size_t size);
    Ring ring_;
    // What each thread writes often lies on a cache line of its own, so the writer's stores do not
    // take away the line the session writes to for every record.
    alignas(64) std::atomic<uint64_t> head_{0}; // bytes handed over, by the user-interface thread
    std::atomic<uint64_t> wake_{0};             // raised for every hand-over and for the end
    std::atomic<bool> ending_{false};
    std::atomic<int> error_{0};                 // errno of the first failed write (once)
    std::atomic<bool> stopped_{false};          // the limit is reached, by the writer
    alignas(64) std::atomic<uint64_t> tail_{0}; // bytes taken, by the writer
    std::atomic<uint64_t> written_{0};          // bytes written to the file, by the writer
    std::atomic<bool> writerSleeps_{false};
    // Records the ring had no room for, since the last "lost" record; user-interface thread only.
    alignas(64) uint64_t droppedRecords_ = 0;
    uint64_t droppedBytes_ = 0;
    uint64_t droppedTotal_ = 0;
    bool reported_ = false;
    // A run of redacted sends (or local records) not yet handed over: its origin and its first moment.
    bool redactedRun_ = false;
    bool redactedLocal_ = false;
    SendOrigin redactedOrigin_ = SendOrigin::Typed;
    int64_t redactedMs_ = 0;
    bool unsignalled_ = false; // records handed over that the writer has not been woken for
    uint64_t signalledAt_ = 0;
    static constexpr uint64_t SignalBytes = 256 * 1024;
    std::function<void(const QString&)> report_;
    QObject context_; // the queued failure report dies with the trace
    std::thread writer_;
};

class UserPort;

// Opens the trace the options ask for, for a program that runs a session: null when none is asked
// for, or when the file cannot be created (the user is told why, once, and the session goes on
// without a trace). A write that fails later is reported to the user from the event loop, once.
std::unique_ptr<SessionTrace> startSessionTrace(const TraceOptions& options, UserPort& user);
