// The event pump's wait: it blocks until something happens or the deadline passes, and returns at
// once when the program is quitting. A spinning wait would show up as thousands of returns.
#include "common/qt_event_pump.h"
#include "tests/support/scripted_pump.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <thread>

#include <unistd.h>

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
    // Calls scheduled on the pump run in the order of their times, not of their scheduling, a
    // cancelled one never, and one may schedule or cancel others while it runs.
    void scheduledCallsRunInTimeOrder() {
        QtEventPump pump;
        QStringList ran;
        PumpTimer later(pump);
        const int64_t now = SteadyClock::instance().nowMs();
        pump.callAt(now + 40, [&] { ran << "40"; });
        const EventPump::CallId dropped = pump.callAt(now + 20, [&] { ran << "dropped"; });
        pump.callAt(now + 10, [&] {
            ran << "10";
            pump.cancelCall(dropped);
            later.startAt(now + 30, [&] { ran << "30 from 10"; });
        });
        pump.callAt(now - 5, [&] { ran << "past"; });
        QVERIFY(later.isActive() == false);
        const int returns = waitUntil(
            pump, [&] { return ran.size() == 4; }, now + 30000);
        QCOMPARE(ran, (QStringList{"past", "10", "30 from 10", "40"}));
        QVERIFY(!later.isActive());
        QVERIFY2(returns < 20, qPrintable(QString("the wait returned %1 times").arg(returns)));
        // Cancelling what already ran, or twice, is harmless.
        pump.cancelCall(dropped);
    }

    // A timer destroyed before it is due takes its call with it.
    void aDestroyedTimerNeverCalls() {
        QtEventPump pump;
        bool called = false;
        {
            PumpTimer timer(pump);
            timer.startAt(SteadyClock::instance().nowMs() + 5, [&] { called = true; });
            QVERIFY(timer.isActive());
        }
        bool fence = false;
        pump.callAt(SteadyClock::instance().nowMs() + 20, [&] { fence = true; });
        waitUntil(
            pump, [&] { return fence; }, SteadyClock::instance().nowMs() + 30000);
        QVERIFY(fence);
        QVERIFY(!called);
    }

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

    // The reader thread hands over through a pipe that the event loop watches: a byte written on
    // another thread wakes the wait.
    void wakesForAHandOverFromAnotherThread() {
        QtEventPump pump;
        int pipeFds[2];
        QVERIFY(::pipe(pipeFds) == 0);
        bool handled = false;
        QSocketNotifier notifier(pipeFds[0], QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
            char byte;
            handled = ::read(pipeFds[0], &byte, 1) == 1;
        });
        const int writeEnd = pipeFds[1];
        std::thread reader([writeEnd] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            const char byte = 1;
            (void)!::write(writeEnd, &byte, 1);
        });
        const int64_t deadline = SteadyClock::instance().nowMs() + 30000;
        const int returns = waitUntil(
            pump, [&] { return handled; }, deadline);
        reader.join();
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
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
