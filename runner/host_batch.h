#pragma once

#include "runner/run_options.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdio>

// A macro run against every host of a list, each host in a process of its own (one session per
// process keeps every rule of a single run; this only schedules), at most N at a time.
namespace runner {

struct HostList {
    QList<QByteArray> hosts;
    QString error; // set when the list cannot be used: the file cannot be read, a line is no host
};

// One host text a line; "#" starts a comment, to the end of its line; blank lines are skipped.
HostList readHostList(const QString& path);
// The same rules over the content of a file; `path` only names it in the error.
HostList parseHostList(const QList<QByteArray>& lines, const QString& path);

// Runs `program` (corvane-run itself) once per host with childArguments, prints each child's JSON
// line to `out` as the child finishes, then a summary line, and returns the highest exit code of
// the hosts. SIGINT and SIGTERM end every child; the summary then names the unfinished hosts and
// the result is ExitInterrupted. Needs a QCoreApplication.
int runHostBatch(const RunOptions& options, const QList<QByteArray>& hosts, const QString& program,
                 FILE* out);

} // namespace runner
