#pragma once

#include "common/clock.h"
#include "common/event_pump.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

// The event pump over Qt's event loop (Qt Core only, so the session's tests use it too).
class QtEventPump : public EventPump {
public:
    explicit QtEventPump(const Clock& clock = SteadyClock::instance());
    ~QtEventPump() override;

    void ProcessWindowsMessages() override;
    void processUserInput() override;
    void waitForEvents(int64_t deadlineMs) override;
    bool quitting() const override { return quitting_; }
    void quit() override;
    CallId callAt(int64_t atMs, std::function<void()> run) override;
    void cancelCall(CallId id) override;

    // Called once by the first quit(): the program ends its event loop here (QCoreApplication::exit).
    // Tests that run no application loop leave it empty, as an exit would end every later dialog's
    // loop at once.
    std::function<void()> onQuit;

private:
    const Clock& clock_;
    bool quitting_ = false;
    QMetaObject::Connection aboutToQuit_;
    CallId lastCall_ = 0;
    std::map<CallId, std::unique_ptr<QTimer>> calls_;
};
