/*
 * Starts a program with its standard output on a pipe, hands that output out line by line, and
 * ends the program on request or on destruction. The constructor sets pid_ and output_ only once
 * the spawn has succeeded, so a failed start leaves both at -1. Waiting is done in short steps
 * that run the Qt event loop in between. reaped_ records that the exit status has been collected,
 * after which pid_ must not be signalled again.
 */
#include "tests/support/child_program.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

ChildProgram::ChildProgram(const QString& program, const QStringList& arguments) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    // setpriv (util-linux, on every Debian system) asks the kernel to end the program with this
    // process, then runs it: a test that dies leaves no host running.
    const QByteArray launcher = "/usr/bin/setpriv";
    const bool launched = ::access(launcher.constData(), X_OK) == 0;
    // setpriv replaces itself with the program through exec, so pid_ stays valid for signals. With
    // it, a program that cannot be run still counts as started, and shows up as output that ends.
    const QByteArray path = launched ? launcher : QFile::encodeName(program);
    QList<QByteArray> argumentBytes{path};
    if (launched)
        argumentBytes << "--pdeathsig"
                      << "KILL"
                      << "--" << QFile::encodeName(program);
    for (const QString& a : arguments)
        argumentBytes.append(a.toLocal8Bit());
    // argv points into the buffers of argumentBytes, so that list must stay unchanged until the
    // spawn returns.
    std::vector<char*> argv;
    for (QByteArray& a : argumentBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 loses the close-on-exec flag; both original ends keep it. This process
    // must also close its write end, or reading would never report the end of output.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int r = ::posix_spawn(&pid, path.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (r != 0) {
        ::close(pipeFds[0]);
        return;
    }
    pid_ = pid;
    output_ = pipeFds[0];
    ::fcntl(output_, F_SETFL, ::fcntl(output_, F_GETFL) | O_NONBLOCK);
}

ChildProgram::~ChildProgram() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (output_ >= 0)
        ::close(output_);
}

QByteArray ChildProgram::readLine(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const qsizetype end = buffered_.indexOf('\n');
        if (end >= 0) {
            // With "a\nb" buffered, this returns "a\n" and keeps "b" for the next call.
            const QByteArray line = buffered_.left(end + 1);
            buffered_.remove(0, end + 1);
            return line;
        }
        if (output_ < 0 || deadline.hasExpired())
            return QByteArray();
        pollfd p{output_, POLLIN, 0};
        // Short polls, so the test's event loop keeps running while the program starts.
        ::poll(&p, 1, static_cast<int>(std::min<qint64>(deadline.remainingTime(), 10)));
        QCoreApplication::processEvents();
        char chunk[4096];
        const ssize_t n = ::read(output_, chunk, sizeof chunk);
        if (n == 0)
            return QByteArray(); // the program closed its output
        // A negative result, such as no data yet on the non-blocking pipe, just goes round again
        // until the deadline.
        if (n > 0)
            buffered_.append(chunk, n);
    }
}

bool ChildProgram::waitForExit(int timeoutMs, int* status) {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const pid_t r = ::waitpid(pid_, status, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            return true;
        }
        // Zero means still running; a negative result means there is no child to wait for.
        if (r < 0 || deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
        ::usleep(2000);
    }
}

bool ChildProgram::terminate(int timeoutMs) {
    if (pid_ <= 0 || reaped_)
        return false;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // On a timeout the program is left running, and the destructor kills it.
    if (!waitForExit(timeoutMs, &status))
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
