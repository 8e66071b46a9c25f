#include "bench/e2e/interpreter_alone.h"

#include "terminal/screen_buffer.h"
#include "terminal/stream_interpreter.h"

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace e2ebench {

// Where the count of damaged passes goes, so the compiler keeps work whose result nothing else reads.
volatile size_t interpreterAloneDamagedPasses = 0;

double interpreterAloneMs(const std::string& bytes) {
    constexpr size_t PassSize = 8000;
    ScreenBuffer screen;
    StreamInterpreter interpreter(screen);
    size_t damaged = 0;
    const auto start = std::chrono::steady_clock::now();
    for (size_t at = 0; at < bytes.size(); at += PassSize) {
        const size_t n = std::min(PassSize, bytes.size() - at);
        interpreter.receivePass(bytes.data() + at, static_cast<int>(n));
        damaged += screen.takeDamage()[0].empty() ? 0 : 1;
    }
    const auto end = std::chrono::steady_clock::now();
    interpreterAloneDamagedPasses = damaged;
    return std::chrono::duration<double, std::milli>(end - start).count();
}

} // namespace e2ebench
