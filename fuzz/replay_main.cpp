// Replays a fuzz target's seeds, and any files or folders of inputs named on the command line,
// through its checks: built with the ordinary compiler, so make test runs every target's
// invariants on its seeds without libFuzzer. A failed check aborts with the condition.
//
//   fuzz_replay_<target> [FILE|FOLDER]...
#include "fuzz/fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void runOne(const QByteArray& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.constData()),
                           static_cast<size_t>(input.size()));
}

bool runFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "replay: cannot read %s\n", qPrintable(path));
        return false;
    }
    runOne(f.readAll());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int inputs = 0;
    for (const QByteArray& seed : fuzzSeeds()) {
        runOne(seed);
        ++inputs;
    }
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(path).isDir()) {
            for (const QFileInfo& f : QDir(path).entryInfoList(QDir::Files, QDir::Name)) {
                if (!runFile(f.filePath()))
                    return 1;
                ++inputs;
            }
        } else {
            if (!runFile(path))
                return 1;
            ++inputs;
        }
    }
    std::printf("replay: %d inputs passed the checks\n", inputs);
    return 0;
}
