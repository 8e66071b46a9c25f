#pragma once

#include "bench/e2e/loopback.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2ebench {

// A program under measurement, started by the benchmark so that it knows the process id (to find
// the window) and the exact moment the program ends. It is stopped when this object goes, and the
// kernel stops it too should the benchmark itself die first.
class ChildProcess {
public:
    // Runs argv[0] (looked up in PATH) in `workdir`, its output going to `logFile` there.
    ChildProcess(const std::vector<std::string>& argv, const std::string& workdir,
                 const std::string& logFile);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }
    // Waits for the end of the program: the moment it was seen to end, or nothing at the deadline.
    std::optional<Clock::time_point> waitExit(Clock::time_point deadline);
    // SIGTERM, then SIGKILL if it is still there a few seconds later.
    void stop();

private:
    pid_t pid_ = -1;
    Fd pidfd_;
    bool reaped_ = false;
};

} // namespace e2ebench
