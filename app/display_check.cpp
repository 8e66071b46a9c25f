#include "app/display_check.h"

#include <xcb/xcb.h>

#include <cstring>

std::optional<QString> displayProblem(int argc, char** argv) {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return std::nullopt;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return std::nullopt;
    }
    const QString headless = QStringLiteral("; to run it without one: xvfb-run corvane ...");
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("Corvane needs a display, and DISPLAY is not set (an ssh session without X "
                              "forwarding?)") +
               headless;
    // A display named but not there (a stale DISPLAY, a server gone) aborts the toolkit as well.
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed)
        return QStringLiteral("Corvane needs a display, and the display %1 cannot be opened")
                   .arg(QString::fromLocal8Bit(display)) +
               headless;
    return std::nullopt;
}
