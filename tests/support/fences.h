#pragma once

// Fences: how a test knows that everything before a point has been handled, instead of waiting a
// fixed time and hoping that was long enough. "Nothing more went out" is proved by a marker sent
// after it that arrives; "nothing more is pending" by an event posted after it that runs.
#include "tests/support/test_host.h"
#include "transport/host_connection.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>

#include <memory>

namespace fence {

// Bytes no session sends of itself.
inline const QByteArray Marker("\x01"
                               "fence"
                               "\x01");

// Sends Marker through `connection`, after everything sent through it before, and waits until the
// host has it: once it is there, nothing sent before the call is still on its way. The marker
// stays in what the host received; `without` takes it out again.
inline bool throughConnection(HostConnection& connection, TestHost& host, int timeoutMs = 5000) {
    const qsizetype markersBefore = host.received().count(Marker);
    if (!connection.sendAll(Marker))
        return false;
    return QTest::qWaitFor([&] { return host.received().count(Marker) > markersBefore; }, timeoutMs);
}

// `bytes` with every marker taken out.
inline QByteArray without(QByteArray bytes) {
    return bytes.replace(Marker, QByteArray());
}

// Runs the event loop until every event posted before the call has been handled.
inline bool eventLoop(int timeoutMs = 5000) {
    // Shared: a call that comes after a time-out must still find its flag.
    auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return *reached; }, timeoutMs);
}

} // namespace fence
