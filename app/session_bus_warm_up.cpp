#include "app/session_bus_warm_up.h"

#include <QDBusConnection>
#include <QGuiApplication>

SessionBusWarmUp::SessionBusWarmUp() {
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland")))
        return;
    thread_ = std::thread([] { QDBusConnection::sessionBus(); });
}

SessionBusWarmUp::~SessionBusWarmUp() {
    if (thread_.joinable())
        thread_.join();
}
