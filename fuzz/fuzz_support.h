#pragma once

#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <vector>

// Shared by every fuzz target. A target defines LLVMFuzzerTestOneInput and fuzzSeeds(): the
// inputs its corpus starts from. When CORVANE_FUZZ_SEED_DIR names a folder, the target writes its
// seeds there and exits before fuzzing (tools/run-fuzz.sh does this), so no corpus is kept in the
// source tree.
std::vector<QByteArray> fuzzSeeds();

// Aborts with the failed condition, so that libFuzzer keeps the input as a crash.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)
