#include "app/qt_user_port.h"
#include "app/tmain.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The task-bar text starts as "Corvane"; it is the main window's icon text (see Tmain), never
    // the application display name, which the platform would append to every caption.
    QtUserPort user;
    QtEventPump pump;
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    Tmain main(arguments, user, pump);
    user.setParent(&main);
    main.show();
    return app.exec();
}
