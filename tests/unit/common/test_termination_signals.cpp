// The termination signals taken into the event loop: a signal raised in the process reaches
// onSignal from the event loop, not from inside the handler; each kind is taken once; a signal the
// process was started with ignored stays ignored; the former handlers come back at the end.
#include "common/termination_signals.h"

#include <QCoreApplication>
#include <QTest>

#include <csignal>

namespace {

void (*handlerOf(int signal))(int) {
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

} // namespace

class TerminationSignalsTest : public QObject {
    Q_OBJECT
private slots:
    void signalReachesTheEventLoop_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::newRow("SIGTERM") << SIGTERM << "SIGTERM";
        QTest::newRow("SIGINT") << SIGINT << "SIGINT";
        QTest::newRow("SIGHUP") << SIGHUP << "SIGHUP";
    }
    void signalReachesTheEventLoop() {
        QFETCH(int, signal);
        QFETCH(QString, name);
        QList<int> received;
        const auto before = handlerOf(signal);
        {
            TerminationSignals taken;
            taken.onSignal = [&](int s) { received << s; };
            QVERIFY(handlerOf(signal) != before);
            QCOMPARE(::raise(signal), 0);
            // The handler only wrote into the pipe: nothing is called before the loop runs.
            QVERIFY(received.isEmpty());
            QTRY_COMPARE(received, QList<int>{signal});
            // Taken once: the next one of the kind would have its default effect.
            QVERIFY(handlerOf(signal) == SIG_DFL);
            QCOMPARE(TerminationSignals::name(signal), name);
        }
        QVERIFY(handlerOf(signal) == before);
    }

    // nohup's SIGHUP: the program was meant to outlive the terminal, and does.
    void ignoredSignalStaysIgnored() {
        const auto hupBefore = handlerOf(SIGHUP), termBefore = handlerOf(SIGTERM);
        std::signal(SIGHUP, SIG_IGN);
        {
            TerminationSignals taken;
            int calls = 0;
            taken.onSignal = [&](int) { ++calls; };
            QVERIFY(handlerOf(SIGHUP) == SIG_IGN);
            QVERIFY(handlerOf(SIGTERM) != termBefore);
            QCOMPARE(::raise(SIGHUP), 0);
            QCoreApplication::processEvents();
            QCOMPARE(calls, 0);
        }
        QVERIFY(handlerOf(SIGHUP) == SIG_IGN);
        QVERIFY(handlerOf(SIGTERM) == termBefore);
        std::signal(SIGHUP, hupBefore);
    }
};

QTEST_GUILESS_MAIN(TerminationSignalsTest)
#include "test_termination_signals.moc"
