// What a macro costs while it waits: a WAIT whose text never shows, for 3 seconds, in a session
// connected to a loopback host, measured as the process's CPU time over the wall time. Beside it,
// in the same run, an event loop that does nothing for as long (the floor of any waiting program).
//
//   idle_host    the host sends nothing: the wait sleeps until Cancel
//   busy_host    the host sends a short batch every 100 ms: each batch wakes the wait, which
//                compares once the host has been quiet for 0.1 s
//
// The goal is below 2 % of one core.

#include "bench/silent_listener.h"
#include "common/qt_event_pump.h"
#include "macros/macro_interpreter.h"
#include "macros/windowless_macro_view.h"
#include "session/terminal_session.h"
#include "tests/support/test_host.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <ctime>

namespace {

constexpr int WaitMs = 3000;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double wallSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct NoUser : UserPort {
    void error(const QString&) override {}
    void info(const QString&) override {}
    bool confirm(const QString&) override { return false; }
    int choose(const QString&, const QStringList&) override { return 0; }
    std::optional<QString> input(const QString&, const QString&, const QString&, InputKind) override {
        return {};
    }
    void beep() override {}
};

void report(benchmark::State& state, double cpu, double wall) {
    state.counters["cpu_ms"] = cpu * 1000;
    state.counters["cpu_pct_of_core"] = 100 * cpu / wall;
}

void BM_IdleEventLoop(benchmark::State& state) {
    for (auto _ : state) {
        const double cpu0 = cpuSeconds(), wall0 = wallSeconds();
        QEventLoop loop;
        QTimer::singleShot(WaitMs, &loop, &QEventLoop::quit);
        loop.exec();
        report(state, cpuSeconds() - cpu0, wallSeconds() - wall0);
    }
}

void macroInWait(benchmark::State& state, int batchEveryMs) {
    for (auto _ : state) {
        TestHost host;
        SilentListener window;
        NoUser user;
        QtEventPump pump;
        TerminalSession session(window, pump);
        session.connectTo("127.0.0.1", host.port());
        if (!host.waitForReceived(8)) {
            state.SkipWithError("no connection to the test host");
            return;
        }
        host.send("\x18");
        WindowlessMacroView view;
        MacroInterpreter macros(
            session, session.screen(),
            [&session](const QByteArray& hostText) { session.reconnectTo(hostText); }, view, user, pump,
            SteadyClock::instance());
        macros.readMacroFile = [] { return QByteArray("MACRO W\r\nWAIT 01,01 never shown\r\n"); };

        QTimer batches;
        QObject::connect(&batches, &QTimer::timeout, [&] { host.send("\x1b[5;1Hnoise"); });
        if (batchEveryMs > 0)
            batches.start(batchEveryMs);
        QTimer::singleShot(WaitMs, [&] { macros.cancelCurrentMacro(); });
        const double cpu0 = cpuSeconds(), wall0 = wallSeconds();
        macros.RunMacro("W");
        report(state, cpuSeconds() - cpu0, wallSeconds() - wall0);
        batches.stop();
        session.connection().close();
    }
}

void BM_MacroWait_IdleHost(benchmark::State& state) {
    macroInWait(state, 0);
}

void BM_MacroWait_BusyHost(benchmark::State& state) {
    macroInWait(state, 100);
}

} // namespace

BENCHMARK(BM_IdleEventLoop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MacroWait_IdleHost)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MacroWait_BusyHost)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
