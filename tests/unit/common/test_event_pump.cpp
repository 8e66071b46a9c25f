// The event pump's wait: it blocks until something happens or the deadline passes, and returns at
// once when the program is quitting. A spinning wait would show up as thousands of returns.
#include "common/qt_event_pump.h"
#include "tests/support/scripted_pump.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <thread>

class TestEventPump : public QObject {
    Q_OBJECT

    // Waits on `pump` until `done` or the deadline; returns how often the wait returned.
    static int waitUntil(QtEventPump& pump, const std::function<bool()>& done, int64_t deadline) {
        int returns = 0;
        while (!done() && SteadyClock::instance().nowMs() < deadline) {
            pump.waitForEvents(deadline);
            ++returns;
        }
        return returns;
    }

private slots:
    void wakesForATimerEvent() {
        QtEventPump pump;
        bool fired = false;
        QTimer::singleShot(30, [&] { fired = true; });
        const int64_t deadline = SteadyClock::instance().nowMs() + 30000;
        const int returns = waitUntil(
            pump, [&] { return fired; }, deadline);
        QVERIFY(fired);
        QVERIFY2(returns < 10, qPrintable(QString("the wait returned %1 times").arg(returns)));
    }

    // The reader thread's hand-over is a blocking queued call from another thread.
    void wakesForAHandOverFromAnotherThread() {
        QtEventPump pump;
        bool handled = false;
        std::thread reader([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            QMetaObject::invokeMethod(
                qApp, [&] { handled = true; }, Qt::BlockingQueuedConnection);
        });
        const int64_t deadline = SteadyClock::instance().nowMs() + 30000;
        const int returns = waitUntil(
            pump, [&] { return handled; }, deadline);
        reader.join();
        QVERIFY(handled);
        QVERIFY2(returns < 10, qPrintable(QString("the wait returned %1 times").arg(returns)));
    }

    void endsAtTheDeadlineWithoutSpinning() {
        QtEventPump pump;
        const int64_t deadline = SteadyClock::instance().nowMs() + 60;
        const int returns = waitUntil(
            pump, [] { return false; }, deadline);
        QVERIFY(SteadyClock::instance().nowMs() >= deadline);
        QVERIFY2(returns < 10, qPrintable(QString("the wait returned %1 times").arg(returns)));
    }

    void aPastDeadlineRunsWhatIsPending() {
        QtEventPump pump;
        bool ran = false;
        QMetaObject::invokeMethod(
            qApp, [&] { ran = true; }, Qt::QueuedConnection);
        pump.waitForEvents(0);
        QVERIFY(ran);
    }

    // Once quitting, a wait with an hour to go returns at once (a blocked one times the test out),
    // and the program's exit hook runs once.
    void quittingEndsEveryWait() {
        QtEventPump pump;
        int exits = 0;
        pump.onQuit = [&] { ++exits; };
        QVERIFY(!pump.quitting());
        pump.quit();
        pump.quit();
        QVERIFY(pump.quitting());
        QCOMPARE(exits, 1);
        pump.waitForEvents(SteadyClock::instance().nowMs() + 3600 * 1000);
    }

    // The scripted pump: one event per call, the clock moved to each event or to the deadline.
    void scriptedPumpPlaysOneEventPerCall() {
        FakeClock clock(1000);
        ScriptedPump pump(clock);
        QStringList ran;
        pump.at(1050, "key", [&] { ran << "key"; });
        pump.at(1020, "batch", [&] {
            ran << "batch";
            pump.after(0, "nested", [&] { ran << "nested"; });
        });
        pump.ProcessWindowsMessages(); // nothing due at 1000
        QVERIFY(ran.isEmpty());
        pump.waitForEvents(1100);
        QCOMPARE(ran, QStringList{"batch"});
        QCOMPARE(clock.nowMs(), 1020);
        pump.ProcessWindowsMessages(); // the event the batch scheduled is due now
        QCOMPARE(ran, (QStringList{"batch", "nested"}));
        pump.waitForEvents(1040); // the key is due later than this deadline
        QCOMPARE(clock.nowMs(), 1040);
        QCOMPARE(ran.size(), 2);
        pump.waitForEvents(1100);
        QCOMPARE(ran.last(), QString("key"));
        QCOMPARE(clock.nowMs(), 1050);
        QVERIFY(pump.idle());
        pump.quit();
        pump.waitForEvents(5000);
        QCOMPARE(clock.nowMs(), 1050);
    }
};

QTEST_GUILESS_MAIN(TestEventPump)
#include "test_event_pump.moc"
