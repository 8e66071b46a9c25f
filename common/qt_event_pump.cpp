#include "common/qt_event_pump.h"

#include <QCoreApplication>
#include <QTimer>

#include <limits>

QtEventPump::QtEventPump(const Clock& clock) : clock_(clock) {
    if (auto* app = QCoreApplication::instance())
        aboutToQuit_ = QObject::connect(app, &QCoreApplication::aboutToQuit, [this] { quitting_ = true; });
}

QtEventPump::~QtEventPump() {
    QObject::disconnect(aboutToQuit_);
}

void QtEventPump::ProcessWindowsMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtEventPump::waitForEvents(int64_t deadlineMs) {
    if (quitting_)
        return;
    const int64_t left = deadlineMs - clock_.nowMs();
    if (left <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    // The timer's own event ends the wait at the deadline if nothing else comes first; in between
    // the thread sleeps in the event dispatcher.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    deadline.start(static_cast<int>(std::min<int64_t>(left, std::numeric_limits<int>::max())));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtEventPump::quit() {
    if (quitting_)
        return;
    quitting_ = true;
    if (onQuit)
        onQuit();
}
