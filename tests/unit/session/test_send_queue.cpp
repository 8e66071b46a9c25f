#include "session/send_queue.h"
#include "tests/support/scripted_pump.h"

#include <QTest>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// A connected pair: the queue writes to one end, the test reads (or does not) at the other.
struct Pair {
    int near = -1;
    int far = -1;
    Pair() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) == 0) {
            near = fds[0];
            far = fds[1];
        }
    }
    ~Pair() {
        if (near >= 0)
            ::close(near);
        if (far >= 0)
            ::close(far);
    }
    QByteArray readAll() {
        QByteArray out;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(far, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0)
                return out;
            out.append(buffer, n);
        }
    }
};

QByteArray pattern(qsizetype size, int seed) {
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = static_cast<char>((i * 13 + i / 509 + seed) % 256);
    return out;
}

} // namespace

class TestSendQueue : public QObject {
    Q_OBJECT
private slots:
    // What the socket does not take waits; every byte comes out once, in the order pushed, however
    // the reads and drains interleave.
    void orderKeptAcrossDrains() {
        Pair p;
        QVERIFY(p.near >= 0);
        FakeClock clock;
        SendQueue queue(p.near, nullptr, clock);
        QByteArray expected;
        QByteArray got;
        for (int i = 0; i < 20; ++i) {
            const QByteArray piece = pattern(i % 3 == 0 ? 300000 : 17 + i, i);
            expected += piece;
            QVERIFY(queue.push(piece));
            if (i % 4 == 1) {
                got += p.readAll();
                QVERIFY(queue.drain());
            }
        }
        QVERIFY(queue.pending() > 0);
        while (queue.pending() > 0) {
            got += p.readAll();
            QVERIFY(queue.drain());
        }
        got += p.readAll();
        QCOMPARE(got.size(), expected.size());
        QVERIFY(got == expected);
        QVERIFY(queue.push(QByteArray())); // nothing to send is no failure
    }

    // The stall rule on the clock: data waiting and nothing taken for 30 s, or more than 16 MB
    // waiting; taking any byte starts the 30 s again.
    void stallRule() {
        Pair p;
        FakeClock clock(5000);
        SendQueue queue(p.near, nullptr, clock);
        QVERIFY(!queue.stalled(clock.nowMs() + SendQueue::StallMs)); // nothing waits
        QVERIFY(queue.push(pattern(4 * 1024 * 1024, 1)));
        QVERIFY(queue.pending() > 0);
        QCOMPARE(queue.stallDueMs(), 5000 + SendQueue::StallMs);
        QVERIFY(!queue.stalled(5000 + SendQueue::StallMs - 1));
        QVERIFY(queue.stalled(5000 + SendQueue::StallMs));
        clock.advanceBy(20000);
        p.readAll();
        QVERIFY(queue.drain());
        QCOMPARE(queue.stallDueMs(), 25000 + SendQueue::StallMs);
        QVERIFY(!queue.stalled(25000 + SendQueue::StallMs - 1));
        QVERIFY(queue.pending() > 0); // far more than a socket pair holds
        QVERIFY(queue.push(pattern(SendQueue::StallBytes, 2)));
        QVERIFY(queue.pending() > SendQueue::StallBytes);
        QVERIFY(queue.stalled(clock.nowMs()));
    }

    // A peer that has gone fails the queue, then and for every later push.
    void failureSticks() {
        Pair p;
        FakeClock clock;
        SendQueue queue(p.near, nullptr, clock);
        ::close(p.far);
        p.far = -1;
        QVERIFY(!queue.push("x"));
        QVERIFY(queue.failed());
        QVERIFY(!queue.push("y"));
        QVERIFY(!queue.drain());
    }
};

QTEST_GUILESS_MAIN(TestSendQueue)
#include "test_send_queue.moc"
