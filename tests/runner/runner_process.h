#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// corvane-run as a scheduler starts it: with no display of any kind, so a run that reached for one
// would fail here as it would under cron.
inline QProcessEnvironment headlessEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

// Starts `program` with `arguments` in `folder` and `environment`; the caller waits for it.
inline void startRunner(QProcess& run, const QString& program, const QStringList& arguments,
                        const QString& folder, const QProcessEnvironment& environment) {
    run.setProgram(program);
    run.setArguments(arguments);
    run.setWorkingDirectory(folder);
    run.setProcessEnvironment(environment);
    run.start();
}

// What a run gave: its exit code (-2 for a crash, -1 when it did not end in time), its output and
// its messages.
struct Result {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The result of a run that has ended.
inline Result resultOf(QProcess& run) {
    Result r;
    r.exitCode = run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -2;
    r.out = run.readAllStandardOutput();
    r.err = run.readAllStandardError();
    return r;
}
