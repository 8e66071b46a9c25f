// corvane-e2e-bench: end-to-end speed of the built program on an X display, beside xterm measured
// the same way in the same run.
//
//   corvane-e2e-bench throughput  --corvane PATH --client PATH --workdir DIR [--bytes N] [--runs N]
//   corvane-e2e-bench key-to-wire --corvane PATH --client PATH --workdir DIR [--presses N]
//   corvane-e2e-bench flood       --corvane PATH --client PATH --workdir DIR [--presses N] [--seconds N]
//   corvane-e2e-bench idle        --corvane PATH --client PATH --workdir DIR [--seconds N]
//   corvane-e2e-bench stall       --corvane PATH --client PATH --workdir DIR [--bytes N] [--seconds N]
//   corvane-e2e-bench ratio       --corvane PATH --client PATH --workdir DIR [--bytes N] [--runs N]
//                                 [--baseline PATH]
//
// Ratio: the whole program beside the interpreter alone on the same bytes. For each stream (screens,
// moves and sgr of --bytes, 10 MiB unless told, and screens of ten times that) the interpreter of
// this build, in this process, is fed the stream in receive passes of 8000 bytes, and the program
// is fed it over loopback as throughput does, alternately, --runs times (7 unless told); prints both
// medians and the ratio program / interpreter (the goal for screens: at most 1.5). With --baseline
// PATH another build of the program is measured too, alternating, and the ratio of the two printed.
// Throughput with --trace on also measures Corvane writing a session trace, alternating with the
// plain runs, and prints the ratio. Throughput with --baseline PATH also measures another build of Corvane
// (the one before a change) in the same run, alternating with this one, and prints the ratio. Flood: a host
// that sends busy full screens without a pause; key presses during it, timed until their byte arrives; the
// program's memory at the start and the end of the flood; and File > Exit, timed until the program
// has ended. Idle: connected to a host that has sent its first screen and then says nothing, how
// many times each of the program's threads was scheduled over the given seconds (goal: 0). Stall:
// a paste of 16 MB (or --bytes N) to a host that reads nothing for 20 s (or --seconds N); all the
// while File menu is opened with Alt+F and closed with Escape, timed until the menu's window shows
// (goal: within 100 ms each time); then the host reads, and gets the paste whole and in order.
//
// The benchmark is the host: it listens on loopback, starts the terminal (Corvane, or xterm running
// the plain client PATH), and takes both timestamps itself. Throughput: from the first byte of a
// busy-screen stream until Corvane shows the end marker (its caption counts the marker's BEL, then
// the window's pixels turn to the marker's colour), and until xterm has ended after the stream.
// Key to wire: from an XTEST key press until its byte arrives on the host's socket.
//
// A benchmark reports; it does not fail. What could not be measured is said, and the exit status
// is 0 all the same (2 only for a wrong command line).
#include "bench/e2e/child_process.h"
#include "bench/e2e/host_stream.h"
#include "bench/e2e/interpreter_alone.h"
#include "bench/e2e/loopback.h"
#include "bench/e2e/x_display.h"
#include "tools/demohost/certificate.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace e2ebench {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct Options {
    std::string mode;
    std::string corvane;
    std::string client;
    std::string workdir;
    size_t bytes = 10u * 1024u * 1024u;
    int runs = 3;
    int presses = 200;
    int seconds = 0; // flood: 20, idle: 20
    std::string baseline;
    // Throughput: also measure Corvane writing a session trace (--trace) beside the plain runs.
    bool trace = false;
    std::string traceFile; // set for the traced runs
    // xterm draws with the same kind of font as Corvane (anti-aliased DejaVu Sans Mono through
    // Xft) at a size that gives it about the same window, so both paint about as many pixels.
    std::string xtermFont = "DejaVu Sans Mono";
    std::string xtermSize = "11";
};

// The Greeting that Corvane sends first: "X" ESC [ D blank ESC [ D.
constexpr std::string_view Greeting = "X\x1b[D \x1b[D";
constexpr const char* XtermTitle = "corvane-bench-xterm";

std::string hex(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        out += buf;
    }
    return out.empty() ? "nothing" : out.substr(0, out.size() - 1);
}

void settle(int ms) {
    std::this_thread::sleep_for(milliseconds(ms));
}

std::vector<std::string> xtermCommand(const Options& o, uint16_t port) {
    std::vector<std::string> args = {"xterm", "-geometry", "80x24", "+sb", "-title", XtermTitle};
    args.insert(args.end(), {"-fa", o.xtermFont, "-fs", o.xtermSize});
    args.insert(args.end(), {"-e", o.client, "127.0.0.1", std::to_string(port)});
    return args;
}

std::vector<std::string> corvaneCommand(const Options& o, uint16_t port, bool tls) {
    std::vector<std::string> command{o.corvane};
    if (!o.traceFile.empty())
        command.insert(command.end(), {"--trace", o.traceFile});
    command.insert(command.end(), {tls ? "tls:127.0.0.1" : "127.0.0.1", "*NONE", std::to_string(port)});
    return command;
}

// The measuring host's TLS side for the TLS row: a self-signed certificate that Corvane is told to
// trust through CORVANE.TRUST in its working folder.
struct TlsHost {
    SSL_CTX* ctx = nullptr;
    std::string fingerprint;
    std::string error;

    TlsHost() {
        demohost::CertificateRequest request;
        request.ipAddresses = {"127.0.0.1"};
        const std::optional<demohost::KeyAndCertificate> made = demohost::makeCertificate(request, &error);
        if (!made)
            return;
        ctx = SSL_CTX_new(TLS_server_method());
        if (!demohost::useCertificate(ctx, made->certificatePem, made->keyPem))
            error = "the certificate made for the TLS row could not be used";
        fingerprint = demohost::servedFingerprint(ctx);
    }
    ~TlsHost() { SSL_CTX_free(ctx); }
    TlsHost(const TlsHost&) = delete;
    TlsHost& operator=(const TlsHost&) = delete;

    bool trustIn(const std::string& workdir, uint16_t port) const {
        FILE* f = std::fopen((workdir + "/CORVANE.TRUST").c_str(), "wb");
        if (!f)
            return false;
        std::fprintf(f, "127.0.0.1 %u %s\r\n", static_cast<unsigned>(port), fingerprint.c_str());
        return std::fclose(f) == 0;
    }
};

// The bell count of Corvane's status caption ("... 05/12     2 1234     "), or -1 when the caption
// is not a status line yet.
int bellCount(const std::string& caption) {
    static const std::regex status(R"((\d\d)/(\d\d) +(-?\d+) (-?\d+) )");
    std::smatch m;
    if (!std::regex_search(caption, m, status))
        return -1;
    return std::atoi(m[3].str().c_str());
}

// A connected terminal under measurement: its process, its connection and its window.
struct Session {
    // In this order, so the program is stopped before its connection closes: Corvane would
    // otherwise report the lost connection in a message box first.
    std::unique_ptr<Listener> listener;
    std::optional<Connection> connection;
    std::unique_ptr<ChildProcess> process;
    Window window = 0;
    std::string error;
};

Session startSession(const Options& o, XDisplay& x, bool corvane, const char* log,
                     const TlsHost* tls = nullptr) {
    Session s;
    s.listener = std::make_unique<Listener>();
    if (!s.listener->error().empty()) {
        s.error = s.listener->error();
        return s;
    }
    const uint16_t port = s.listener->port();
    if (tls && !tls->trustIn(o.workdir, port)) {
        s.error = "CORVANE.TRUST could not be written in " + o.workdir;
        return s;
    }
    s.process = std::make_unique<ChildProcess>(
        corvane ? corvaneCommand(o, port, tls != nullptr) : xtermCommand(o, port), o.workdir, log);
    const char* name = corvane ? "Corvane" : "xterm";
    if (!s.process->started()) {
        s.error = std::string(name) + " did not start";
        return s;
    }
    // Accepted in short slices, so a program that ends at once (it cannot open the display, xterm
    // cannot run the client) is reported at once instead of after the whole wait.
    const Clock::time_point connectBy = Clock::now() + seconds(15);
    Connection c(Fd{});
    while (!c.valid() && Clock::now() < connectBy) {
        c = s.listener->accept(std::min(connectBy, Clock::now() + milliseconds(100)));
        if (!c.valid() && s.process->waitExit(Clock::now())) {
            s.error = std::string(name) + " ended before it connected (see " + log + ")";
            return s;
        }
    }
    if (!c.valid()) {
        s.error = std::string(name) + " did not connect within 15 s (see " + log + ")";
        return s;
    }
    if (tls && !c.startTls(tls->ctx, Clock::now() + seconds(10))) {
        s.error = "the TLS handshake with Corvane failed (see " + std::string(log) + ")";
        return s;
    }
    if (corvane) {
        std::string greeting;
        if (!c.readExactly(greeting, Greeting.size(), Clock::now() + seconds(5)) || greeting != Greeting) {
            s.error = "Corvane sent no greeting; it sent: " + hex(greeting);
            return s;
        }
    }
    s.connection.emplace(std::move(c));
    const std::optional<Window> w = x.findWindow(s.process->pid(), Clock::now() + seconds(10));
    if (!w) {
        s.error = std::string("no window of ") + name + " appeared";
        return s;
    }
    s.window = *w;
    return s;
}

struct ThroughputRun {
    std::optional<double> ms;
    double sentMs = 0;
    double interpretedMs = 0;
    std::string error;
};

ThroughputRun corvaneThroughput(const Options& o, XDisplay& x, const HostStream& stream,
                                const TlsHost* tls = nullptr) {
    ThroughputRun r;
    Session s = startSession(o, x, true, tls ? "corvane-tls.log" : "corvane.log", tls);
    if (!s.error.empty()) {
        r.error = s.error;
        return r;
    }
    // The first paint of the empty screen is over before the clock starts; its colour is what the
    // marker must replace.
    settle(500);
    const Majority before = majorityOf(x.samplePoints(s.window));

    const Clock::time_point start = Clock::now();
    std::atomic<bool> sent{false};
    Clock::time_point sentAt = start;
    std::thread sender([&] {
        sent = s.connection->sendAll(stream.bytes);
        sentAt = Clock::now();
    });
    const bool interpreted = x.waitCaption(
        s.window, [](const std::string& c) { return bellCount(c) >= 1; }, start + seconds(60));
    const Clock::time_point interpretedAt = Clock::now();
    bool shown = false;
    while (interpreted && !shown && Clock::now() < interpretedAt + seconds(10)) {
        const Majority now = majorityOf(x.samplePoints(s.window));
        shown = now.value != before.value && now.share >= 0.9;
    }
    const Clock::time_point shownAt = Clock::now();
    if (!interpreted || !shown)
        s.process->stop(); // a sender blocked on a program that stopped reading ends with it
    sender.join();

    if (!interpreted)
        r.error =
            "the caption never counted the end marker's BEL; last caption \"" + x.caption(s.window) + "\"";
    else if (!shown)
        r.error = "the end marker was interpreted but never appeared in the window";
    else if (!sent)
        r.error = "the connection failed during the stream";
    else
        r.ms = msBetween(start, shownAt);
    r.sentMs = msBetween(start, sentAt);
    r.interpretedMs = msBetween(start, interpretedAt);
    return r;
}

ThroughputRun xtermThroughput(const Options& o, XDisplay& x, const HostStream& stream) {
    ThroughputRun r;
    Session s = startSession(o, x, false, "xterm.log");
    if (!s.error.empty()) {
        r.error = s.error;
        return r;
    }
    settle(500);
    const Clock::time_point start = Clock::now();
    const bool sent = s.connection->sendAll(stream.bytes);
    const Clock::time_point sentAt = Clock::now();
    // The client ends at the end of the stream, and xterm when its child has ended.
    s.connection->shutdownWrite();
    const std::optional<Clock::time_point> ended = s.process->waitExit(start + seconds(60));
    if (!sent)
        r.error = "the connection failed during the stream";
    else if (!ended)
        r.error = "xterm did not end within 60 s of the stream";
    else
        r.ms = msBetween(start, *ended);
    r.sentMs = msBetween(start, sentAt);
    return r;
}

std::optional<double> reportThroughput(const char* name, const std::vector<ThroughputRun>& runs,
                                       size_t bytes) {
    std::vector<double> times;
    std::string each;
    for (const ThroughputRun& r : runs) {
        if (!r.ms) {
            std::printf("  %-8s run failed: %s\n", name, r.error.c_str());
            continue;
        }
        times.push_back(*r.ms);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s%.1f", each.empty() ? "" : ", ", *r.ms);
        each += buf;
    }
    if (times.empty())
        return std::nullopt;
    const double m = median(times);
    std::printf("  %-8s %8.1f ms  %6.1f MB/s   (median of %zu runs: %s ms)\n", name, m,
                static_cast<double>(bytes) / 1e6 / (m / 1000), times.size(), each.c_str());
    return m;
}

int throughput(const Options& o) {
    XDisplay x;
    if (!x.error().empty()) {
        std::printf("throughput: not measured: %s\n", x.error().c_str());
        return 0;
    }
    const HostStream stream = busyScreens(o.bytes);
    std::printf("throughput: %zu bytes, %d full screens and an end marker, over loopback\n",
                stream.bytes.size(), stream.screens);
    std::vector<ThroughputRun> corvaneRuns;
    std::vector<ThroughputRun> tlsRuns;
    std::vector<ThroughputRun> baselineRuns;
    std::vector<ThroughputRun> xtermRuns;
    const TlsHost tls;
    if (!tls.error.empty())
        std::printf("  corvane over TLS: not measured: %s\n", tls.error.c_str());
    Options base = o;
    base.corvane = o.baseline;
    std::vector<ThroughputRun> tracedRuns;
    int lostRuns = 0;
    Options traced = o;
    traced.traceFile = o.workdir + "/throughput.trace";
    // Alternated, so a change in the machine's load over the run touches all alike.
    for (int i = 0; i < o.runs; ++i) {
        corvaneRuns.push_back(corvaneThroughput(o, x, stream));
        if (tls.error.empty())
            tlsRuns.push_back(corvaneThroughput(o, x, stream, &tls));
        if (!o.baseline.empty())
            baselineRuns.push_back(corvaneThroughput(base, x, stream));
        if (o.trace) {
            tracedRuns.push_back(corvaneThroughput(traced, x, stream));
            // A ring that ran full says so in a "lost" record: such a trace is no good.
            std::ifstream in(traced.traceFile);
            std::string line;
            bool lost = false;
            while (std::getline(in, line))
                lost = lost || line.find(" lost ") != std::string::npos;
            lostRuns += lost;
        }
        xtermRuns.push_back(xtermThroughput(o, x, stream));
    }
    const std::optional<double> c = reportThroughput("corvane", corvaneRuns, stream.bytes.size());
    if (c) {
        const ThroughputRun& last = corvaneRuns.back();
        if (last.ms)
            std::printf(
                "           (last run: host done sending at %.0f ms, marker in the caption at %.0f ms)\n",
                last.sentMs, last.interpretedMs);
    }
    const std::optional<double> ct =
        tlsRuns.empty() ? std::nullopt : reportThroughput("tls", tlsRuns, stream.bytes.size());
    if (c && ct)
        std::printf("  ratio tls/plain %.2f  (goal: at most 1.5: %s)\n", *ct / *c,
                    *ct <= 1.5 * *c ? "met" : "NOT met");
    if (!o.baseline.empty()) {
        // Times: the baseline's time over this build's is this build's speed over the baseline's.
        const std::optional<double> b = reportThroughput("baseline", baselineRuns, stream.bytes.size());
        if (c && b)
            std::printf("  throughput corvane/baseline %.2f  (goal: at least 0.90: %s)\n", *b / *c,
                        *b / *c >= 0.9 ? "met" : "NOT met");
    }
    if (o.trace) {
        const std::optional<double> tr = reportThroughput("traced", tracedRuns, stream.bytes.size());
        if (c && tr)
            std::printf("  ratio traced/plain %.2f  (goal: at most 1.10: %s); traces with lost records: %d\n",
                        *tr / *c, *tr <= 1.1 * *c ? "met" : "NOT met", lostRuns);
    }
    const std::optional<double> t = reportThroughput("xterm", xtermRuns, stream.bytes.size());
    if (t && xtermRuns.back().ms)
        std::printf("           (last run: host done sending at %.0f ms)\n", xtermRuns.back().sentMs);
    if (c && t)
        std::printf("  ratio corvane/xterm %.2f  (goal: below 1: %s)\n", *c / *t,
                    *c < *t ? "met" : "NOT met");
    return 0;
}

int ratio(const Options& o) {
    XDisplay x;
    if (!x.error().empty()) {
        std::printf("ratio: not measured: %s\n", x.error().c_str());
        return 0;
    }
    struct Case {
        const char* name;
        std::string kind;
        size_t bytes;
    };
    const std::vector<Case> cases = {{"screens", "screens", o.bytes},
                                     {"moves", "moves", o.bytes},
                                     {"sgr", "sgr", o.bytes},
                                     {"screens x10", "screens", o.bytes * 10}};
    Options base = o;
    base.corvane = o.baseline;
    for (const Case& k : cases) {
        const HostStream stream = plainStream(k.kind, k.bytes);
        std::printf("ratio, %s: %zu bytes and an end marker, over loopback, %d alternated runs\n", k.name,
                    stream.bytes.size(), o.runs);
        std::vector<ThroughputRun> interpreterRuns;
        std::vector<ThroughputRun> corvaneRuns;
        std::vector<ThroughputRun> baselineRuns;
        for (int i = 0; i < o.runs; ++i) {
            ThroughputRun alone;
            alone.ms = interpreterAloneMs(stream.bytes);
            interpreterRuns.push_back(alone);
            corvaneRuns.push_back(corvaneThroughput(o, x, stream));
            if (!o.baseline.empty())
                baselineRuns.push_back(corvaneThroughput(base, x, stream));
        }
        const std::optional<double> alone = reportThroughput("alone", interpreterRuns, stream.bytes.size());
        const std::optional<double> c = reportThroughput("corvane", corvaneRuns, stream.bytes.size());
        if (alone && c)
            std::printf("  ratio %s corvane/interpreter %.2f  (goal: at most 1.5: %s)\n", k.name, *c / *alone,
                        *c <= 1.5 * *alone ? "met" : "NOT met");
        if (!o.baseline.empty()) {
            const std::optional<double> b = reportThroughput("baseline", baselineRuns, stream.bytes.size());
            if (alone && b)
                std::printf("  ratio %s baseline/interpreter %.2f\n", k.name, *b / *alone);
            if (c && b)
                std::printf("  ratio %s corvane/baseline %.2f  (below 1: faster)\n", k.name, *c / *b);
        }
    }
    return 0;
}

struct LatencyRun {
    std::vector<double> ms;
    int missed = 0;
    std::string wrongBytes;
    std::string error;
};

// One terminal of the key benchmark: its session and what its presses gave.
struct KeyTarget {
    Session session;
    LatencyRun run;
};

KeyTarget startKeyTarget(const Options& o, XDisplay& x, bool corvane) {
    KeyTarget t{startSession(o, x, corvane, corvane ? "corvane-keys.log" : "xterm-keys.log"), {}};
    t.run.error = t.session.error;
    if (corvane && t.run.error.empty())
        t.session.connection->sendAll(firstScreen()); // a host shows its first screen at once
    return t;
}

// Gives the terminal the focus and measures `presses` presses, after a few that are not counted
// (the first of a block also waits out the focus change).
void pressBlock(XDisplay& x, KeyCode key, KeyTarget& t, int presses) {
    if (!t.run.error.empty())
        return;
    Connection& c = *t.session.connection;
    x.focus(t.session.window);
    settle(300);
    constexpr int WarmUp = 5;
    for (int i = 0; i < WarmUp + presses; ++i) {
        c.readAvailable();
        const Clock::time_point pressed = Clock::now();
        x.fakeKey(key, true);
        const bool arrived = c.waitReadable(pressed + (i == 0 ? seconds(3) : seconds(1)));
        const Clock::time_point arrivedAt = Clock::now();
        const std::string got = c.readAvailable();
        x.fakeKey(key, false);
        if (i == 0 && !arrived) {
            t.run.error = "a key press never reached the host (had the window the focus?)";
            return;
        }
        if (i >= WarmUp) {
            if (!arrived)
                ++t.run.missed;
            else
                t.run.ms.push_back(msBetween(pressed, arrivedAt));
            if (arrived && got != "a" && t.run.wrongBytes.empty())
                t.run.wrongBytes = got;
        }
        settle(10);
    }
}

std::optional<double> reportLatency(const char* name, const LatencyRun& r) {
    if (!r.error.empty()) {
        std::printf("  %-8s not measured: %s\n", name, r.error.c_str());
        return std::nullopt;
    }
    if (r.ms.empty()) {
        std::printf("  %-8s not measured: no press arrived\n", name);
        return std::nullopt;
    }
    const double p99 = percentile(r.ms, 0.99);
    std::printf("  %-8s median %6.3f ms   p99 %6.3f ms   max %6.3f ms", name, median(r.ms), p99,
                *std::max_element(r.ms.begin(), r.ms.end()));
    if (r.missed)
        std::printf("   (%d presses lost)", r.missed);
    if (!r.wrongBytes.empty())
        std::printf("   (a press sent %zu bytes instead of \"a\")", r.wrongBytes.size());
    std::printf("\n");
    return p99;
}

int keyToWire(const Options& o) {
    XDisplay x;
    if (!x.error().empty()) {
        std::printf("key to wire: not measured: %s\n", x.error().c_str());
        return 0;
    }
    const KeyCode a = x.keyCode("a");
    if (a == 0) {
        std::printf("key to wire: not measured: the keyboard map has no key for \"a\"\n");
        return 0;
    }
    std::printf("key to wire: %d XTEST presses of \"a\", from the press until the byte reaches the host\n",
                o.presses);
    KeyTarget corvane = startKeyTarget(o, x, true);
    KeyTarget xterm = startKeyTarget(o, x, false);
    // Both run side by side and take the presses in alternating blocks, so a change in the
    // machine's load during the run touches both alike.
    constexpr int Blocks = 4;
    for (int b = 0; b < Blocks; ++b) {
        const int presses = o.presses * (b + 1) / Blocks - o.presses * b / Blocks;
        pressBlock(x, a, corvane, presses);
        pressBlock(x, a, xterm, presses);
    }
    const std::optional<double> cp = reportLatency("corvane", corvane.run);
    const std::optional<double> tp = reportLatency("xterm", xterm.run);
    if (cp)
        std::printf("  goal p99 at most 2 ms: %s\n", *cp <= 2.0 ? "met" : "NOT met");
    if (cp && tp)
        std::printf("  p99 ratio corvane/xterm %.2f  (goal: at most xterm's: %s)\n", *cp / *tp,
                    *cp <= *tp ? "met" : "NOT met");
    return 0;
}

// Resident memory of a process in kB (VmRSS), or -1.
// A field of /proc/PID/status in kB ("VmRSS", "RssAnon", ...); -1 when it cannot be read.
long statusKb(pid_t pid, const char* field) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f)
        return -1;
    const std::string format = std::string(field) + ": %ld kB";
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, format.c_str(), &kb) == 1)
            break;
    std::fclose(f);
    return kb;
}

long residentKb(pid_t pid) {
    return statusKb(pid, "VmRSS");
}

int flood(const Options& o) {
    XDisplay x;
    if (!x.error().empty()) {
        std::printf("flood: not measured: %s\n", x.error().c_str());
        return 0;
    }
    const KeyCode a = x.keyCode("a");
    const KeyCode alt = x.keyCode("Alt_L");
    const KeyCode f = x.keyCode("f");
    const KeyCode xKey = x.keyCode("x");
    const int seconds = o.seconds > 0 ? o.seconds : 20;
    const int presses = std::min(o.presses, 100);
    // Busy screens without the end marker, sent again and again; the gate opens once.
    HostStream stream = busyScreens(1u << 20);
    stream.bytes.resize(stream.bytes.size() - endMarker().size());
    const std::string again = stream.bytes.substr(1);
    std::printf("flood: busy full screens without a pause for %d s; %d key presses during it; then "
                "File > Exit\n",
                seconds, presses);
    Session s = startSession(o, x, true, "corvane-flood.log");
    if (!s.error.empty()) {
        std::printf("  not measured: %s\n", s.error.c_str());
        return 0;
    }
    settle(300);
    const long startKb = residentKb(s.process->pid());
    std::atomic<bool> stop{false};
    std::atomic<size_t> sentBytes{0};
    Connection& c = *s.connection;
    std::thread sender([&] {
        if (!c.sendAll(stream.bytes))
            return;
        while (!stop && c.sendAll(again))
            sentBytes += again.size();
    });
    const Clock::time_point floodStart = Clock::now();
    settle(1000);
    x.focus(s.window);
    settle(300);
    std::vector<double> ms;
    int missed = 0;
    const Clock::time_point pressesEnd = floodStart + std::chrono::seconds(seconds);
    for (int i = 0; i < presses && Clock::now() < pressesEnd; ++i) {
        c.readAvailable();
        const Clock::time_point pressed = Clock::now();
        x.fakeKey(a, true);
        const bool arrived = c.waitReadable(pressed + std::chrono::seconds(2));
        const Clock::time_point at = Clock::now();
        x.fakeKey(a, false);
        if (arrived)
            ms.push_back(msBetween(pressed, at));
        else
            ++missed;
        settle(std::max(10, seconds * 1000 / presses / 2));
    }
    while (Clock::now() < pressesEnd)
        settle(100);
    // The repaint rate: the window's sample points read every 4 ms for 2 s while the host still
    // sends, each change counted as one visible update (a frame is 16 ms, so at most about 60/s).
    int repaints = 0;
    const Clock::time_point sampleStart = Clock::now();
    std::vector<unsigned long> seen = x.samplePoints(s.window);
    while (Clock::now() < sampleStart + std::chrono::seconds(2)) {
        settle(4);
        std::vector<unsigned long> now = x.samplePoints(s.window);
        if (now != seen)
            ++repaints;
        seen = std::move(now);
    }
    const double sampledMs = msBetween(sampleStart, Clock::now());
    const long endKb = residentKb(s.process->pid());
    const double floodMs = msBetween(floodStart, Clock::now());
    // File > Exit while the host still sends.
    x.fakeKey(alt, true);
    x.fakeKey(f, true);
    x.fakeKey(f, false);
    x.fakeKey(alt, false);
    settle(300);
    const Clock::time_point exitAt = Clock::now();
    x.fakeKey(xKey, true);
    x.fakeKey(xKey, false);
    const std::optional<Clock::time_point> ended = s.process->waitExit(exitAt + std::chrono::seconds(10));
    stop = true;
    s.process->stop();
    sender.join();

    if (ms.empty()) {
        std::printf("  key presses: none arrived (%d lost)\n", missed);
    } else {
        const double p90 = percentile(ms, 0.90);
        const double worst = *std::max_element(ms.begin(), ms.end());
        std::printf("  key press to host during the flood: median %.1f ms   p90 %.1f ms   max %.1f ms   (%zu "
                    "presses, %d lost)\n",
                    median(ms), p90, worst, ms.size(), missed);
        std::printf("  goal p90 at most 100 ms and max at most 500 ms: %s\n",
                    p90 <= 100 && worst <= 500 && missed == 0 ? "met" : "NOT met");
    }
    std::printf("  host sent %.0f MB in %.1f s (%.1f MB/s taken in by Corvane)\n", sentBytes / 1e6,
                floodMs / 1000, sentBytes / 1e6 / (floodMs / 1000));
    std::printf(
        "  repaints seen during the flood: %.1f a second (the window sampled every 4 ms for %.1f s)\n",
        repaints / (sampledMs / 1000), sampledMs / 1000);
    if (startKb > 0 && endKb > 0)
        std::printf(
            "  resident memory: %.1f MB at the start, %.1f MB after %d s of flood (goal: within 20 MB: "
            "%s)\n",
            startKb / 1024.0, endKb / 1024.0, seconds, endKb - startKb <= 20 * 1024 ? "met" : "NOT met");
    if (ended)
        std::printf("  File > Exit during the flood ended the program after %.0f ms (goal: within 1 s: %s)\n",
                    msBetween(exitAt, *ended), msBetween(exitAt, *ended) <= 1000 ? "met" : "NOT met");
    else
        std::printf("  File > Exit during the flood: the program had not ended after 10 s (goal NOT met)\n");
    return 0;
}

// A paste the host does not read for a while, and the window's answers to keys meanwhile.
int stall(const Options& o) {
    XDisplay x;
    if (!x.error().empty()) {
        std::printf("stall: not measured: %s\n", x.error().c_str());
        return 0;
    }
    const size_t bytes = o.bytes == 10u * 1024u * 1024u ? 16u * 1024u * 1024u : o.bytes;
    const int seconds = o.seconds > 0 ? o.seconds : 20;
    std::printf("stall: a paste of %.0f MB to a host that reads nothing for %d s; File menu opened and "
                "closed by keys meanwhile\n",
                bytes / 1048576.0, seconds);
    // Printable bytes only, which a paste sends as they are, in a pattern that shows any byte
    // lost, doubled or moved.
    std::string paste(bytes, ' ');
    for (size_t i = 0; i < bytes; ++i)
        paste[i] = static_cast<char>(' ' + (i * 7 + i / 4093) % 95);
    const std::string pasteFile = o.workdir + "/paste.txt";
    if (std::FILE* f = std::fopen(pasteFile.c_str(), "wb")) {
        std::fwrite(paste.data(), 1, paste.size(), f);
        std::fclose(f);
    }
    Session s = startSession(o, x, true, "corvane-stall.log");
    if (!s.error.empty()) {
        std::printf("  not measured: %s\n", s.error.c_str());
        return 0;
    }
    ChildProcess clipboard({"xclip", "-quiet", "-selection", "clipboard", "-i", pasteFile}, o.workdir,
                           "xclip.log");
    if (!clipboard.started()) {
        std::printf("  not measured: xclip did not start\n");
        return 0;
    }
    settle(500);
    x.focus(s.window);
    settle(300);
    Connection& c = *s.connection;
    const KeyCode ctrl = x.keyCode("Control_L");
    const KeyCode v = x.keyCode("v");
    const KeyCode alt = x.keyCode("Alt_L");
    const KeyCode f = x.keyCode("f");
    const KeyCode escape = x.keyCode("Escape");
    // The peak from here on: the kernel forgets the process's peak so far (start-up) on "5".
    if (std::FILE* refs =
            std::fopen(("/proc/" + std::to_string(s.process->pid()) + "/clear_refs").c_str(), "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
    const long beforeKb = residentKb(s.process->pid());
    const int base = x.viewableWindows(s.process->pid());
    const Clock::time_point pasted = Clock::now();
    x.fakeKey(ctrl, true);
    x.fakeKey(v, true);
    x.fakeKey(v, false);
    x.fakeKey(ctrl, false);
    // The File menu asked for at once: the clipboard is read, checked and queued meanwhile.
    x.fakeKey(alt, true);
    x.fakeKey(f, true);
    x.fakeKey(f, false);
    x.fakeKey(alt, false);
    std::optional<double> firstOpen;
    while (Clock::now() < pasted + std::chrono::seconds(10)) {
        if (x.viewableWindows(s.process->pid()) > base) {
            firstOpen = msBetween(pasted, Clock::now());
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    x.fakeKey(escape, true);
    x.fakeKey(escape, false);
    for (const Clock::time_point closeBy = Clock::now() + std::chrono::seconds(2);
         x.viewableWindows(s.process->pid()) > base && Clock::now() < closeBy;)
        settle(1);
    // The paste has begun to go out once the host's socket holds some of it; from then on the
    // host reads nothing.
    while (c.waiting() <= 0 && Clock::now() < pasted + std::chrono::seconds(30))
        settle(5);
    if (c.waiting() <= 0) {
        std::printf("  not measured: no byte of the paste arrived within 30 s\n");
        return 0;
    }
    const Clock::time_point stallStart = Clock::now();
    std::printf("  Ctrl+V to the first pasted byte at the host (reading the clipboard): %.0f ms\n",
                msBetween(pasted, stallStart));
    if (firstOpen)
        std::printf(
            "  Ctrl+V, then at once Alt+F: the File menu shown after %.1f ms (goal: within 100 ms: %s)\n",
            *firstOpen, *firstOpen <= 100 ? "met" : "NOT met");
    else
        std::printf("  Ctrl+V, then at once Alt+F: no File menu within 10 s (goal NOT met)\n");
    std::vector<double> open;
    int missed = 0;
    while (Clock::now() < stallStart + std::chrono::seconds(seconds)) {
        const Clock::time_point pressed = Clock::now();
        x.fakeKey(alt, true);
        x.fakeKey(f, true);
        x.fakeKey(f, false);
        x.fakeKey(alt, false);
        bool shown = false;
        while (!(shown = x.viewableWindows(s.process->pid()) > base) &&
               Clock::now() < pressed + std::chrono::seconds(2))
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        if (shown)
            open.push_back(msBetween(pressed, Clock::now()));
        else
            ++missed;
        x.fakeKey(escape, true);
        x.fakeKey(escape, false);
        const Clock::time_point closeBy = Clock::now() + std::chrono::seconds(2);
        while (x.viewableWindows(s.process->pid()) > base && Clock::now() < closeBy)
            settle(1);
        settle(200);
    }
    const int waitingAtEnd = c.waiting();
    // The host reads again: everything of the paste, in order.
    const Clock::time_point readFrom = Clock::now();
    std::string got;
    c.readExactly(got, paste.size(), readFrom + std::chrono::seconds(60));
    const double drainMs = msBetween(readFrom, Clock::now());
    const bool intact = got.size() >= paste.size() && got.compare(0, paste.size(), paste) == 0;
    const long peakKb = statusKb(s.process->pid(), "VmHWM");
    clipboard.stop();
    s.process->stop();
    std::remove(pasteFile.c_str());

    if (open.empty()) {
        std::printf("  File menu: never opened (%d presses)\n", missed);
    } else {
        const double worst = *std::max_element(open.begin(), open.end());
        std::printf(
            "  Alt+F to the File menu shown while the host read nothing: median %.1f ms   p90 %.1f ms   "
            "max %.1f ms   (%zu presses, %d without a menu)\n",
            median(open), percentile(open, 0.90), worst, open.size(), missed);
        std::printf("  goal every answer within 100 ms: %s\n",
                    worst <= 100 && missed == 0 ? "met" : "NOT met");
    }
    std::printf(
        "  the host's socket held %d bytes after %d s; reading then took %.0f ms for %zu of %zu bytes\n",
        waitingAtEnd, seconds, drainMs, got.size(), paste.size());
    std::printf("  the paste arrived whole and in order: %s\n", intact ? "yes" : "NO");
    if (beforeKb > 0 && peakKb > 0) {
        const double grewMb = (peakKb - beforeKb) / 1024.0;
        const double pasteMb = bytes / 1048576.0;
        std::printf(
            "  memory: %.1f MB before the paste, peak %.1f MB: %.1f MB more, %.2f x the paste (goal: at "
            "most 2 x: %s)\n",
            beforeKb / 1024.0, peakKb / 1024.0, grewMb, grewMb / pasteMb,
            grewMb <= 2 * pasteMb ? "met" : "NOT met");
    }
    return 0;
}

// Per thread of a process: its name and how often it has been scheduled (schedstat's count of
// time slices).
std::vector<std::pair<std::string, long long>> runCounts(pid_t pid) {
    std::vector<std::pair<std::string, long long>> out;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::FILE* list = popen(("ls " + tasks).c_str(), "r");
    if (!list)
        return out;
    char tid[32];
    while (std::fscanf(list, "%31s", tid) == 1) {
        std::string name = "?";
        long long runs = -1;
        if (std::FILE* f = std::fopen((tasks + "/" + tid + "/comm").c_str(), "r")) {
            char buf[64] = {};
            if (std::fgets(buf, sizeof buf, f))
                name = std::string(buf).substr(0, std::string(buf).find('\n'));
            std::fclose(f);
        }
        if (std::FILE* f = std::fopen((tasks + "/" + tid + "/schedstat").c_str(), "r")) {
            long long onCpu = 0, waiting = 0;
            if (std::fscanf(f, "%lld %lld %lld", &onCpu, &waiting, &runs) != 3)
                runs = -1;
            std::fclose(f);
        }
        out.emplace_back(name + "/" + tid, runs);
    }
    pclose(list);
    return out;
}

int idle(const Options& o) {
    XDisplay x;
    if (!x.error().empty()) {
        std::printf("idle: not measured: %s\n", x.error().c_str());
        return 0;
    }
    const int seconds = o.seconds > 0 ? o.seconds : 20;
    std::printf("idle: connected, the host quiet after its first screen; thread run counts over %d s\n",
                seconds);
    Session s = startSession(o, x, true, "corvane-idle.log");
    if (!s.error.empty()) {
        std::printf("  not measured: %s\n", s.error.c_str());
        return 0;
    }
    s.connection->sendAll(firstScreen());
    settle(2000);
    const auto before = runCounts(s.process->pid());
    settle(seconds * 1000);
    const auto after = runCounts(s.process->pid());
    long long total = 0;
    for (const auto& [name, runs] : after) {
        long long was = -1;
        for (const auto& [n, r] : before)
            if (n == name)
                was = r;
        if (was < 0 || runs < 0)
            continue;
        total += runs - was;
        if (runs != was)
            std::printf("  thread %-24s scheduled %lld times\n", name.c_str(), runs - was);
    }
    std::printf("  %zu threads, scheduled %lld times in all over %d s (goal: 0: %s)\n", after.size(), total,
                seconds, total == 0 ? "met" : "NOT met");
    // What a plain session holds at rest. The backing store of the window is part of it and grows
    // with the screen: a window that fills 1280 x 1024 holds 5 MB of pixels.
    const long kb = residentKb(s.process->pid());
    if (kb >= 0) {
        std::printf("  resident memory %.1f MB, connected and idle (goal: at most 35 MB: %s)\n", kb / 1024.0,
                    kb <= 35 * 1024 ? "met" : "NOT met");
        // Where it is: the window's pixels (memory shared with the X server), the pages of the
        // program and its libraries, and the program's own data.
        const long pixels = statusKb(s.process->pid(), "RssShmem");
        const long files = statusKb(s.process->pid(), "RssFile");
        const long own = statusKb(s.process->pid(), "RssAnon");
        if (pixels >= 0 && files >= 0 && own >= 0)
            std::printf("    of it: %.1f MB the window's pixels, %.1f MB program and library pages, %.1f MB "
                        "the program's own data\n",
                        pixels / 1024.0, files / 1024.0, own / 1024.0);
    }
    s.process->stop();
    return 0;
}

std::optional<Options> parse(int argc, char** argv) {
    if (argc < 2)
        return std::nullopt;
    Options o;
    o.mode = argv[1];
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--corvane")
            o.corvane = value;
        else if (name == "--client")
            o.client = value;
        else if (name == "--workdir")
            o.workdir = value;
        else if (name == "--bytes")
            o.bytes = std::strtoul(value.c_str(), nullptr, 10);
        else if (name == "--runs")
            o.runs = std::max(1, std::atoi(value.c_str()));
        else if (name == "--presses")
            o.presses = std::max(1, std::atoi(value.c_str()));
        else if (name == "--xterm-font")
            o.xtermFont = value;
        else if (name == "--xterm-size")
            o.xtermSize = value;
        else if (name == "--seconds")
            o.seconds = std::max(1, std::atoi(value.c_str()));
        else if (name == "--baseline")
            o.baseline = value;
        else if (name == "--trace")
            o.trace = value == "on";
        else
            return std::nullopt;
    }
    if ((argc % 2) != 0 || o.corvane.empty() || o.client.empty() || o.workdir.empty())
        return std::nullopt;
    if (o.mode != "throughput" && o.mode != "key-to-wire" && o.mode != "flood" && o.mode != "idle" &&
        o.mode != "stall" && o.mode != "ratio")
        return std::nullopt;
    return o;
}

} // namespace
} // namespace e2ebench

int main(int argc, char** argv) {
    using namespace e2ebench;
    const std::optional<Options> o = parse(argc, argv);
    if (!o) {
        std::fprintf(
            stderr,
            "usage: %s throughput|key-to-wire|flood|idle|stall|ratio --corvane PATH --client PATH --workdir "
            "DIR\n"
            "       [--bytes N] [--runs N] [--presses N] [--seconds N] [--baseline PATH] [--trace on]\n"
            "       [--xterm-font FACE] [--xterm-size POINTS]\n",
            argv[0]);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (o->mode == "flood")
        return flood(*o);
    if (o->mode == "stall")
        return stall(*o);
    if (o->mode == "idle")
        return idle(*o);
    if (o->mode == "ratio")
        return ratio(*o);
    return o->mode == "throughput" ? throughput(*o) : keyToWire(*o);
}
