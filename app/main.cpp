#include "app/main_window.h"
#include "app/qt_user_port.h"
#include "common/qt_event_pump.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The task-bar text starts as "Corvane"; it is the main window's icon text (see MainWindow), never
    // the application display name, which the platform would append to every caption.
    QtUserPort user;
    QtEventPump pump;
    // Closing the main window ends the program even when it closes inside a macro's wait or a
    // dialog: every event loop returns, every wait returns at once, every macro level stops.
    pump.onQuit = [] { QCoreApplication::exit(0); };
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    MainWindow main(arguments, user, pump);
    user.setParent(&main);
    main.show();
    return app.exec();
}
