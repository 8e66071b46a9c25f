// What a session trace costs the user-interface thread: the interpreter taking 10 MB of busy full
// screens in receive passes of 8000 bytes, alone and with every pass handed to a trace (the
// writer thread formats and writes meanwhile, to a file in TMPDIR), measured in the same run. And
// the writer's own speed: from the first pass until every record is on the disk.
#include "terminal/screen_buffer.h"
#include "terminal/stream_interpreter.h"
#include "trace/session_trace.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

namespace {

constexpr qsizetype StreamSize = 10 * 1024 * 1024;
constexpr int PassSize = 8000;

const QByteArray& busyScreens() {
    static const QByteArray stream = [] {
        QByteArray s("\x18");
        for (int i = 0; s.size() < StreamSize; ++i) {
            s += "\x1b[" + QByteArray::number(i % 24 + 1) + ";1H" + (i % 3 ? "\x1b[0m" : "\x1b[1;7m");
            s += QByteArray(79, char('A' + i % 26));
        }
        return s;
    }();
    return stream;
}

void interpret(StreamInterpreter& interpreter, SessionTrace* trace) {
    const QByteArray& s = busyScreens();
    for (qsizetype at = 0; at < s.size(); at += PassSize) {
        const int n = static_cast<int>(std::min<qsizetype>(PassSize, s.size() - at));
        if (trace)
            trace->receivePass(s.constData() + at, n);
        interpreter.receivePass(s.constData() + at, n);
    }
}

void BM_Interpret(benchmark::State& state) {
    ScreenBuffer screen;
    StreamInterpreter interpreter(screen);
    for (auto _ : state) {
        interpret(interpreter, nullptr);
        benchmark::DoNotOptimize(screen.CursorRow);
    }
    state.SetBytesProcessed(state.iterations() * busyScreens().size());
}

void BM_InterpretTraced(benchmark::State& state) {
    QTemporaryDir dir;
    ScreenBuffer screen;
    StreamInterpreter interpreter(screen);
    uint64_t dropped = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QString error;
        auto trace = SessionTrace::open({dir.filePath("bench.trace"), false}, &error);
        state.ResumeTiming();
        interpret(interpreter, trace.get());
        benchmark::DoNotOptimize(screen.CursorRow);
        state.PauseTiming();
        trace->flush();
        dropped += trace->droppedRecords();
        trace.reset();
        state.ResumeTiming();
    }
    state.counters["dropped"] = static_cast<double>(dropped);
    state.SetBytesProcessed(state.iterations() * busyScreens().size());
}

void BM_TraceToDisk(benchmark::State& state) {
    QTemporaryDir dir;
    const QByteArray& s = busyScreens();
    for (auto _ : state) {
        QString error;
        auto trace = SessionTrace::open({dir.filePath("bench.trace"), false}, &error);
        for (qsizetype at = 0; at < s.size(); at += PassSize)
            trace->receivePass(s.constData() + at,
                               static_cast<int>(std::min<qsizetype>(PassSize, s.size() - at)));
        trace->flush();
    }
    state.SetBytesProcessed(state.iterations() * s.size());
}

} // namespace

BENCHMARK(BM_Interpret)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_InterpretTraced)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TraceToDisk)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
