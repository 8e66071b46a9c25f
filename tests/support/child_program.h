#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// A program a test runs beside itself (the demo host), with its standard output read line by
// line. It is started with posix_spawn, which runs nothing of this process in the child between
// the fork and the exec: a fork of a process that already runs threads (the test host, a reader)
// is then safe, under ThreadSanitizer too. The program is ended when this object goes, and the
// kernel ends it should the test itself die first, so no program outlives its test.
class ChildProgram {
public:
    ChildProgram(const QString& program, const QStringList& arguments);
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool started() const { return pid_ > 0; }
    // The next line of its standard output, with its LF; empty when none came within the time
    // (the Qt event loop runs meanwhile) or the output ended.
    QByteArray readLine(int timeoutMs = 5000);
    // SIGTERM, then waits for the end: true when it ended by itself with exit code 0.
    bool terminate(int timeoutMs = 5000);

private:
    bool waitForExit(int timeoutMs, int* status);

    pid_t pid_ = -1;
    int output_ = -1;
    QByteArray buffered_;
    bool reaped_ = false;
};
