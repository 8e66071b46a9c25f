// corvane-run: runs a macro of the macro file against a host, or against every host of a list,
// with no window and no display, and ends with an exit code a scheduler understands.
#include "common/bytes.h"
#include "common/command_line.h"
#include "common/terminal_text.h"
#include "common/text_file.h"
#include "runner/host_batch.h"
#include "runner/run_options.h"
#include "runner/serve_session.h"
#include "runner/unattended_run.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>

namespace {

// Every message may hold what a host or a file put there: the terminal it goes to shows its
// control characters instead of acting on them.
void say(const QString& text) {
    std::fprintf(stderr, "corvane-run: %s\n", terminaltext::visible(text).toLocal8Bit().constData());
}

int refuseUsage(const QString& error) {
    std::fputs(usageError(QStringLiteral("corvane-run"), terminaltext::visible(error), runner::usageLine())
                   .toLocal8Bit()
                   .constData(),
               stderr);
    return runner::ExitUsage;
}

bool writeScreen(const QString& path, const QByteArray& text, QString* error) {
    if (path == QLatin1String("-")) {
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
        return true;
    }
    // Through a new file renamed over the old one, as every file the programs write: never
    // through a link planted where the screen file goes.
    return textfile::writeAtomically(path, text, error);
}

} // namespace

int main(int argc, char** argv) {
    // Output to a reader that went away must end the run through the exit code, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvane-run"));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const runner::ParsedCommandLine parsed = runner::parseRunOptions(arguments, [](const QString& name) {
        if (!qEnvironmentVariableIsSet(name.toLocal8Bit().constData()))
            return std::optional<QString>();
        return std::optional<QString>(qEnvironmentVariable(name.toLocal8Bit().constData()));
    });
    if (!parsed.options)
        return refuseUsage(parsed.error);
    const runner::RunOptions& options = *parsed.options;
    if (options.help) {
        std::fputs((runner::helpText() + runner::serveHelpText()).toLocal8Bit().constData(), stdout);
        return runner::ExitDone;
    }
    if (options.version) {
        std::printf("%s\n", versionLine(QStringLiteral("corvane-run")).toLocal8Bit().constData());
        return runner::ExitDone;
    }

    if (options.serve) {
        runner::ServeSettings serve;
        serve.macroFileName = options.macroFile;
        serve.trust = options.trust;
        serve.trace = options.trace;
        return runner::serveSession(serve, 0, stdout);
    }

    if (options.hostsFile) {
        const runner::HostList list = runner::readHostList(*options.hostsFile);
        // The command line was right; the file is what is wrong, and the usage would not help.
        if (!list.error.isEmpty()) {
            say(list.error);
            return runner::ExitUsage;
        }
        return runner::runHostBatch(options, list.hosts, QCoreApplication::applicationFilePath(), stdout);
    }

    runner::RunSettings settings;
    settings.host = options.host;
    settings.macro = options.macro;
    settings.macroFileName = options.macroFile;
    settings.answers = options.answers;
    settings.timeoutMs = options.timeoutMs;
    settings.timeoutText = options.timeoutText;
    settings.trust = options.trust;
    settings.pauseContinues = options.pauseContinues;
    settings.expect = options.expect;
    settings.trace = options.trace;
    settings.stopOnSignals = true;
    const runner::RunReport report = runner::runUnattended(settings);

    int code = report.exitCode;
    if (code != runner::ExitDone)
        say(bytes::fromAnsi(report.host) + QStringLiteral(": ") + report.reason);
    if (options.screenFile) {
        QString error;
        if (!writeScreen(*options.screenFile, report.screenText(), &error)) {
            say(QStringLiteral("the screen could not be written to %1: %2").arg(*options.screenFile, error));
            // The macro's outcome stands; a run that went well but could not say so did not.
            if (code == runner::ExitDone)
                code = runner::ExitUsage;
        }
    }
    if (options.json) {
        const QByteArray line = report.json() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }
    return code;
}
