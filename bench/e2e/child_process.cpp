/*
 * Forks and executes one program, then follows it by process id and process descriptor until it is
 * reaped. waitExit is the one place that reaps; stop, and through it the destructor, relies on
 * that. Once reaped_ is set, neither signals nor waits again, since the kernel may reuse the id.
 */
#include "bench/e2e/child_process.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2ebench {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& workdir,
                           const std::string& logFile) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // execvp finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    const std::string logPath = workdir + "/" + logFile;
    const pid_t parent = ::getpid();

    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no death signal would come; a changed
        // parent id reveals that.
        if (::getppid() != parent)
            ::_exit(127);
        if (::chdir(workdir.c_str()) != 0)
            ::_exit(127);
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log >= 0) {
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            ::close(log);
        }
        ::execvp(args[0], args.data());
        // Reached only when execvp fails; started() is still true then, so the failure shows as an
        // early exit.
        std::perror(args[0]);
        ::_exit(127);
    }
    if (pid_ > 0)
        pidfd_ = Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
}

ChildProcess::~ChildProcess() {
    stop();
}

std::optional<Clock::time_point> ChildProcess::waitExit(Clock::time_point deadline) {
    if (pid_ <= 0 || reaped_)
        return std::nullopt;
    for (;;) {
        int status = 0;
        // Checked before the deadline, so a deadline of now still makes one non-blocking check.
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            const Clock::time_point ended = Clock::now();
            reaped_ = true;
            return ended;
        }
        if (r < 0 || Clock::now() >= deadline)
            return std::nullopt;
        // The process descriptor becomes readable the moment the process ends; without one (an old
        // kernel) a 1 ms poll is close enough for runs that last seconds.
        if (pidfd_.valid()) {
            pollfd p{pidfd_.get(), POLLIN, 0};
            ::poll(&p, 1, msUntil(deadline));
        } else {
            ::usleep(1000);
        }
    }
}

void ChildProcess::stop() {
    if (pid_ <= 0 || reaped_)
        return;
    ::kill(pid_, SIGTERM);
    if (waitExit(Clock::now() + std::chrono::seconds(3)))
        return;
    ::kill(pid_, SIGKILL);
    // With both waits used up, stop blocks for about 6 s.
    waitExit(Clock::now() + std::chrono::seconds(3));
}

} // namespace e2ebench
