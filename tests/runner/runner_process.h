#pragma once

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
