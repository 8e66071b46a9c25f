// What a paste costs to send: Edit > Paste of 1 MB and of 64 MB to a loopback host that reads
// nothing for 2 s and then reads as fast as it can, through the window's own paste path (the
// clipboard's text checked and converted, the session, the send queue, a TCP socket with
// TCP_NODELAY). The cost is the processor time of the window's thread from the paste until the
// host has its last byte (the wait for the host costs none); beside it, the time from the host's
// first read to its last byte. Per MB, the long paste should cost at most 1.5 times what the short
// one does.
//
//   paste_send_bench [--runs N]      (median of N runs per size, 3 unless given)
//
// A plain program, not a Google Benchmark: each run waits 2 s for its host by design.
#include "bench/silent_listener.h"
#include "common/qt_event_pump.h"
#include "session/terminal_session.h"
#include "window/clipboard.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr qsizetype MiB = 1024 * 1024;
constexpr int GreetingSize = 8; // "X" ESC [ D blank ESC [ D, sent when the session opens
constexpr auto HostPause = std::chrono::seconds(2);

struct TextClipboard : ClipboardPort {
    QString clip;
    QString text() const override { return clip; }
    void setText(const QString& t) override { clip = t; }
    QString selectionText() const override { return {}; }
    void setSelectionText(const QString&) override {}
};

// A host on loopback that takes the connection, reads nothing until told, then reads everything.
class SlowHost {
public:
    SlowHost() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
    }
    ~SlowHost() {
        if (thread_.joinable())
            thread_.join();
        if (client_ >= 0)
            ::close(client_);
        if (listener_ >= 0)
            ::close(listener_);
    }
    quint16 port() const { return port_; }

    // Takes the connection, waits until `readFrom`, then reads `total` bytes; `done` runs after.
    void serve(qsizetype total, Clock::time_point readFrom, std::function<void()> done) {
        thread_ = std::thread([this, total, readFrom, done = std::move(done)] {
            client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            std::this_thread::sleep_until(readFrom);
            std::vector<char> buffer(256 * 1024);
            qsizetype got = 0;
            bool first = true;
            while (client_ >= 0 && got < total) {
                const ssize_t n = ::recv(client_, buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    break;
                if (first)
                    firstRead_ = Clock::now();
                first = false;
                got += n;
            }
            lastRead_ = Clock::now();
            received_ = got;
            done();
        });
    }
    double readingMs() const {
        return std::chrono::duration<double, std::milli>(lastRead_ - firstRead_).count();
    }
    qsizetype received() const { return received_; }

private:
    int listener_ = -1;
    int client_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    Clock::time_point firstRead_{};
    Clock::time_point lastRead_{};
    std::atomic<qsizetype> received_{0};
};

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

struct Cost {
    double cpuMs = -1;     // the window's thread, from the paste to the last byte at the host
    double readingMs = -1; // the host's first read to its last byte
};

// One paste of `size` bytes; a negative cost when it did not arrive whole.
Cost pasteOnce(qsizetype size) {
    TextClipboard clipboard;
    clipboard.clip.resize(size);
    for (qsizetype i = 0; i < size; ++i)
        clipboard.clip[i] = QChar(' ' + static_cast<int>((i * 7 + i / 4093) % 95));
    SilentListener listener;
    QtEventPump pump;
    TerminalSession session(listener, pump);
    listener.session = &session;
    SlowHost host;
    QEventLoop loop;
    std::atomic<bool> finished{false};
    host.serve(size + GreetingSize, Clock::now() + HostPause, [&] {
        finished = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (session.connectTo("127.0.0.1", host.port()) != TerminalSession::ConnectOutcome::Connected)
        return {};
    const double cpuBefore = threadCpuMs();
    pasteClipboard(clipboard, session);
    QTimer limit;
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(60000);
    if (!finished)
        loop.exec();
    const double cpu = threadCpuMs() - cpuBefore;
    if (!finished || host.received() != size + GreetingSize)
        return {};
    return {cpu, host.readingMs()};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf(
        "paste to a host that reads after 2 s: the window's processor time from the paste to the last "
        "byte at the host, median of %d\n",
        runs);
    double perMb[2] = {-1, -1};
    const qsizetype sizes[2] = {1 * MiB, 64 * MiB};
    for (int s = 0; s < 2; ++s) {
        std::vector<double> cpu, reading;
        for (int r = 0; r < runs; ++r) {
            const Cost one = pasteOnce(sizes[s]);
            if (one.cpuMs < 0) {
                std::printf("  %lld MB: not measured (the paste did not arrive whole)\n",
                            static_cast<long long>(sizes[s] / MiB));
                return 0;
            }
            cpu.push_back(one.cpuMs);
            reading.push_back(one.readingMs);
        }
        const double mb = static_cast<double>(sizes[s] / MiB);
        perMb[s] = median(cpu) / mb;
        std::printf(
            "  %2.0f MB: %.2f ms per MB of the window's processor time (%.1f ms; runs %.1f-%.1f); the "
            "host read it in %.1f ms\n",
            mb, perMb[s], median(cpu), *std::min_element(cpu.begin(), cpu.end()),
            *std::max_element(cpu.begin(), cpu.end()), median(reading));
    }
    const double ratio = perMb[1] / perMb[0];
    std::printf("  per MB, 64 MB against 1 MB: ratio %.2f (goal: at most 1.5: %s)\n", ratio,
                ratio <= 1.5 ? "met" : "NOT met");
    return 0;
}
