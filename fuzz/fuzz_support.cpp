#include "fuzz/fuzz_support.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = std::getenv("CORVANE_FUZZ_SEED_DIR");
    if (!dir || !*dir)
        return 0;
    if (!QDir().mkpath(QString::fromLocal8Bit(dir)))
        std::exit(1);
    int i = 0;
    for (const QByteArray& seed : fuzzSeeds()) {
        QFile f(QDir(QString::fromLocal8Bit(dir)).filePath(QString::asprintf("seed-%03d", i++)));
        if (!f.open(QIODevice::WriteOnly) || f.write(seed) != seed.size())
            std::exit(1);
    }
    std::exit(0);
}
