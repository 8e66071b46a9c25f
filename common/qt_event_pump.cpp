#include "common/qt_event_pump.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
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

void QtEventPump::processUserInput() {
    // The socket notifiers wait: the next slice starts from the loop once the input has run.
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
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

EventPump::CallId QtEventPump::callAt(int64_t atMs, std::function<void()> run) {
    const CallId id = ++lastCall_;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, [this, id, run = std::move(run)] {
        // The call may schedule or cancel others (its own id included): the timer goes first, and
        // is deleted from the event loop, since this is its own signal.
        auto it = calls_.find(id);
        if (it == calls_.end())
            return;
        it->second.release()->deleteLater();
        calls_.erase(it);
        run();
    });
    const int64_t left = std::max<int64_t>(0, atMs - clock_.nowMs());
    timer->start(static_cast<int>(std::min<int64_t>(left, std::numeric_limits<int>::max())));
    calls_.emplace(id, std::move(timer));
    return id;
}

void QtEventPump::cancelCall(CallId id) {
    calls_.erase(id);
}
