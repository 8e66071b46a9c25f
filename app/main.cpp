#include "app/display_check.h"
#include "app/main_window.h"
#include "app/menu_style.h"
#include "app/qt_user_port.h"
#include "app/session_bus_warm_up.h"
#include "app/startup_options.h"
#include "common/command_line.h"
#include "common/profile_folder.h"
#include "common/qt_event_pump.h"
#include "common/termination_signals.h"
#include "settings/ui/about_dialog.h"
#include "trace/session_trace.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

QStringList argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

int refuse(const QString& reason) {
    print(stderr, usageError(QStringLiteral("corvane"), reason, startupUsageLine()));
    return UsageExitCode;
}

} // namespace

int main(int argc, char** argv) {
    // The options are read before the toolkit starts: --help, --version and a command line that
    // is not usable need no display, and touch no file.
    const StartupOptions early = parseStartupOptions(argumentsOf(argc, argv));
    if (early.error)
        return refuse(*early.error);
    if (early.help) {
        print(stdout, startupHelp());
        return 0;
    }
    if (early.version) {
        print(stdout, versionLine(QStringLiteral("corvane")) + '\n');
        return 0;
    }
    if (early.profile) {
        if (const auto problem = profile::nameProblem(*early.profile))
            return refuse(*problem);
    }

    // Before the toolkit, which would abort without a display: one line that says what is needed.
    if (const std::optional<QString> problem = displayProblem(argc, argv)) {
        print(stderr, QStringLiteral("corvane: ") + *problem + '\n');
        return UsageExitCode;
    }

    // Qt's own event dispatcher instead of GLib's: every key and every answer of the host is a
    // wake-up of the event loop, and GLib's costs more of them. A setting of the user's wins.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QApplication app(argc, argv);
    // Asked while the window is built, not when its first widget shows; joined before the
    // application ends.
    const SessionBusWarmUp busWarmUp;
    installApplicationStyle();
    // The desktop finds the entry (and its icon) of the running window by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.corvane.Corvane"));
    // The task-bar text starts as "Corvane"; it is the main window's icon text (see MainWindow), never
    // the application display name, which the platform would append to every caption.
    QtUserPort user;
    QtEventPump pump;
    // Closing the main window ends the program even when it closes inside a macro's wait or a
    // dialog: every event loop returns, every wait returns at once, every macro level stops.
    pump.onQuit = [] { QCoreApplication::exit(0); };
    // The toolkit has taken its own options (-platform and the like) out; what is left is ours.
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const StartupOptions options = parseStartupOptions(arguments);
    if (options.error)
        return refuse(*options.error);

    // A trace named on the command line is where the user started from, not in the profile's folder.
    TraceOptions traceOptions = options.trace;
    if (!traceOptions.file.isEmpty())
        traceOptions.file = QFileInfo(traceOptions.file).absoluteFilePath();

    // The profile's folder becomes the working directory before any file is read.
    QString folder;
    bool folderUsable = true;
    if (options.profile)
        folder = profile::folderOf(*options.profile);
    else if (options.dir)
        folder = *options.dir;
    if (!folder.isEmpty()) {
        folder = QFileInfo(folder).absoluteFilePath();
        if (const auto problem = profile::enter(folder)) {
            folderUsable = false;
            // Never the folder it was started from instead: the files there belong to another use.
            if (!profile::enterNowhere()) {
                user.error(*problem +
                           QStringLiteral("\nCorvane stops, since it could only write elsewhere."));
                return 1;
            }
            user.error(*problem +
                       QStringLiteral("\nCorvane runs with the default settings and writes no file."));
        }
    }

    // Said before anything is written there, as ssh says it of its files: whoever else may write
    // in the folder could replace the files Corvane writes (it never writes through a link).
    if (folderUsable)
        if (const std::optional<QString> unsafe = profile::unsafeFolderNotice(QDir::currentPath()))
            user.error(*unsafe);

    // Made before the window, so it outlives the session it records.
    const std::unique_ptr<SessionTrace> trace = startSessionTrace(traceOptions, user);
    MainWindow main(options.positional, user, pump);
    user.setParent(&main);
    main.session().setRecorder(trace.get());
    main.setConnectDialogAtStart(options.connectDialog);
    // A SIGTERM, SIGINT or SIGHUP (a logout, a kill, Ctrl+C in the terminal it was started from) ends
    // the program as File > Exit does: the session is closed and the trace written to its end.
    TerminationSignals stopSignals;
    stopSignals.onSignal = [&main](int) { main.exitClicked(); };
    if (!folder.isEmpty())
        main.setProfileShown(options.profile.value_or(QString()),
                             folderUsable ? folder : folder + QStringLiteral(" (cannot be used)"));
    main.show();
    return app.exec();
}
