// Throughput of the host stream interpreter alone (no window), against a loop that only classifies
// each byte, measured in the same run: the practical limit of any byte-at-a-time interpreter.
//
// Streams, 4 MB each, fed in receive passes of 8000 bytes as the socket loop does:
//   typical  full screens: clear, a cursor position per field, renditions, text, erase in line
//   digits   worst case: sequences with thousands of parameter digits
//   moves    worst case: a cursor position before every character
// and beside them the 5250 data-stream interpreter on host records of the same amount, each
// record handed over whole as the session does after its framing:
//   signon   the sign-on panel: clear unit, a write of text and four input fields, a read
//   menu     a menu with an option list, a 153-position command line and the function keys
//   list     a list page: 18 full lines of text, each with an option field, as Roll answers

#include "terminal/screen_buffer.h"
#include "terminal/stream_interpreter.h"
#include "tests/unit/tn5250/sample_records.h"
#include "tn5250/data_stream.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <array>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr qsizetype StreamSize = 4 * 1024 * 1024;
constexpr int PassSize = 8000;

// A small deterministic generator, so every run measures the same bytes.
class Rng {
public:
    uint32_t next(uint32_t bound) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state_ >> 33) % bound;
    }

private:
    uint64_t state_ = 0x2545F4914F6CDD1Dull;
};

QByteArray position(int row, int col) {
    return "\x1b[" + QByteArray::number(row) + ';' + QByteArray::number(col) + 'H';
}

QByteArray text(Rng& rng, int length) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .:=/";
    QByteArray out;
    for (int i = 0; i < length; ++i)
        out.append(letters[rng.next(sizeof letters - 1)]);
    return out;
}

// One host screen as the VT100 full-screen mode paints it.
QByteArray typicalScreen(Rng& rng) {
    static const char* const renditions[] = {"\x1b[0m", "\x1b[1m", "\x1b[4m", "\x1b[7m", "\x1b[1;4m"};
    QByteArray s = "\x1b[2J\x1b[H\x1b[1m" + text(rng, 10) + "\x1b[0m";
    for (int row = 2; row <= 24; ++row) {
        int col = 1 + static_cast<int>(rng.next(4));
        const int fields = 1 + static_cast<int>(rng.next(4));
        for (int f = 0; f < fields && col < 70; ++f) {
            const int length = 3 + static_cast<int>(rng.next(std::min(30, 78 - col)));
            s += position(row, col);
            s += renditions[rng.next(5)];
            s += text(rng, length);
            s += "\x1b[0m";
            col += length + 2 + static_cast<int>(rng.next(6));
        }
        if (rng.next(4) == 0)
            s += "\x1b[K";
    }
    return s + position(6, 53);
}

template <typename Piece> QByteArray repeatTo(Piece piece) {
    QByteArray s;
    s.reserve(StreamSize + 16 * 1024);
    while (s.size() < StreamSize)
        s += piece();
    s.truncate(StreamSize);
    return s;
}

const QByteArray& typicalStream() {
    static const QByteArray s = [] {
        Rng rng;
        return repeatTo([&] { return typicalScreen(rng); });
    }();
    return s;
}

const QByteArray& digitStream() {
    static const QByteArray s = [] {
        const QByteArray piece = "\x1b[" + QByteArray(4000, '7') + ';' + QByteArray(4000, '3') + "H";
        return repeatTo([&] { return piece; });
    }();
    return s;
}

const QByteArray& moveStream() {
    static const QByteArray s = [] {
        Rng rng;
        return repeatTo([&] {
            return position(1 + static_cast<int>(rng.next(24)), 1 + static_cast<int>(rng.next(80))) + 'X';
        });
    }();
    return s;
}

void interpret(benchmark::State& state, const QByteArray& stream) {
    ScreenBuffer screen;
    StreamInterpreter interpreter(screen);
    const char open = '\x18';
    interpreter.receivePass(&open, 1);
    for (auto _ : state) {
        for (qsizetype at = 0; at < stream.size(); at += PassSize) {
            const int n = static_cast<int>(std::min<qsizetype>(PassSize, stream.size() - at));
            interpreter.receivePass(stream.constData() + at, n);
            benchmark::DoNotOptimize(screen.takeDamage());
        }
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}

// The limit: one table look-up and one counter per byte, nothing else.
void classify(benchmark::State& state, const QByteArray& stream) {
    static const std::array<uint8_t, 256> classes = [] {
        std::array<uint8_t, 256> c{};
        for (int b = 0; b < 256; ++b) {
            if (b == 0x1B)
                c[b] = 1;
            else if (b == 0x07)
                c[b] = 2;
            else if (b >= '0' && b <= '9')
                c[b] = 3;
            else if (b == ';' || b == '[')
                c[b] = 4;
            else if (b == 'H' || b == 'm' || b == 'J' || b == 'K' || (b >= 'A' && b <= 'D'))
                c[b] = 5;
            else if (b == 0x06 || b > 0x80 || b == 0x18)
                c[b] = 6;
        }
        return c;
    }();
    for (auto _ : state) {
        std::array<uint64_t, 8> counts{};
        const auto* p = reinterpret_cast<const uint8_t*>(stream.constData());
        for (qsizetype i = 0; i < stream.size(); ++i)
            ++counts[classes[p[i]]];
        benchmark::DoNotOptimize(counts);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}

// About StreamSize bytes of 5250 records, the next one made by `next`.
struct RecordStream {
    std::vector<QByteArray> records;
    qsizetype bytes = 0;
};

template <typename Next> RecordStream recordsTo(Next next) {
    RecordStream s;
    while (s.bytes < StreamSize) {
        s.records.push_back(next());
        s.bytes += s.records.back().size();
    }
    return s;
}

const RecordStream& signOnRecords() {
    static const RecordStream s = recordsTo([] { return tn5250::samples::signOn(); });
    return s;
}

const RecordStream& menuRecords() {
    static const RecordStream s = recordsTo([] { return tn5250::samples::mainMenu(); });
    return s;
}

const RecordStream& listRecords() {
    static const RecordStream s = [] {
        int page = 0;
        return recordsTo([&] { return tn5250::samples::listPage(++page % 1000); });
    }();
    return s;
}

void interpret5250(benchmark::State& state, const RecordStream& stream) {
    tn5250::Display5250 display;
    tn5250::DataStream interpreter(display);
    std::vector<QByteArray> replies;
    for (auto _ : state) {
        for (const QByteArray& record : stream.records) {
            replies.clear();
            interpreter.receiveRecord(record, replies);
            benchmark::DoNotOptimize(display.takeChanges());
        }
    }
    state.SetBytesProcessed(state.iterations() * stream.bytes);
}

// Each is measured several times and the median kept: a machine busy with other work slows
// single runs unevenly, which a ratio of single runs would show as noise.
constexpr int Repetitions = 5;
BENCHMARK_CAPTURE(classify, typical, typicalStream())
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(interpret, typical, typicalStream())
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(interpret, digits, digitStream())
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(interpret, moves, moveStream())
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(interpret5250, signon, signOnRecords())
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(interpret5250, menu, menuRecords())
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(interpret5250, list, listRecords())
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);

// Prints as usual and keeps each benchmark's median throughput (or its single run's, when run
// with --benchmark_repetitions=1) for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto it = run.counters.find("bytes_per_second");
            if (it == run.counters.end() || run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                rates[run.run_name.function_name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto rate = [&](const char* name) {
        const auto it = reporter.rates.find(name);
        return it == reporter.rates.end() ? 0.0 : it->second;
    };
    // The console reporter writes through std::cout; the summary follows it there.
    const double limit = rate("classify/typical");
    std::cout << "\nthroughput in MB/s (10^6 bytes per second), and as a share of the classification loop:\n";
    for (const char* name : {"classify/typical", "interpret/typical", "interpret/digits", "interpret/moves",
                             "interpret5250/signon", "interpret5250/menu", "interpret5250/list"}) {
        const double r = rate(name);
        if (r <= 0 || limit <= 0)
            continue;
        char line[160];
        std::snprintf(line, sizeof line, "  %-20s %8.1f MB/s  %5.1f%%\n", name, r / 1e6, 100.0 * r / limit);
        std::cout << line;
    }
    const double typical = rate("interpret/typical");
    if (typical > 0 && limit > 0)
        std::cout << "  typical stream: " << (typical >= 100e6 ? "meets" : "MISSES") << " 100 MB/s, "
                  << (typical >= limit / 4 ? "meets" : "MISSES") << " a quarter of the classification loop\n";
    return 0;
}
