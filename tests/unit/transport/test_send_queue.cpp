#include "tests/support/scripted_pump.h"
#include "transport/send_queue.h"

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

// Bytes of a pattern made on demand, counting what was asked of it.
class PatternSource : public SendSource {
public:
    PatternSource(qsizetype size, int seed) : all_(pattern(size, seed)) {}
    qsizetype remaining() const override { return all_.size() - made_; }
    QByteArray take(qsizetype atMost) override {
        const QByteArray piece = all_.mid(made_, atMost);
        made_ += piece.size();
        return piece;
    }
    const QByteArray& all() const { return all_; }

private:
    QByteArray all_;
    qsizetype made_ = 0;
};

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

    // Bytes made as they go out keep their place: what is pushed after a source waits behind all
    // of it, and a source waits behind what was pushed before it.
    void sourcesKeepTheirPlace() {
        Pair p;
        QVERIFY(p.near >= 0);
        FakeClock clock;
        SendQueue queue(p.near, nullptr, clock);
        QByteArray expected;
        for (int i = 0; i < 6; ++i) {
            const QByteArray key = pattern(3 + i, 100 + i);
            QVERIFY(queue.push(key));
            expected += key;
            auto source = std::make_unique<PatternSource>(i % 2 ? 5 * 1024 * 1024 : 1000 + i, i);
            expected += source->all();
            QVERIFY(queue.push(std::move(source)));
        }
        QVERIFY(queue.push(std::unique_ptr<SendSource>())); // none, or an empty one, is nothing
        QVERIFY(queue.push(std::make_unique<PatternSource>(0, 0)));
        QByteArray got = p.readAll();
        // What the socket has not taken waits, counted whole, made or not.
        QCOMPARE(queue.pending(), expected.size() - got.size());
        QVERIFY(queue.held() <= SendQueue::WriteLimit + 100);

        while (queue.pending() > 0) {
            got += p.readAll();
            QVERIFY(queue.drain());
        }
        got += p.readAll();
        QCOMPARE(got.size(), expected.size());
        QVERIFY(got == expected);
    }

    // A source waiting is no memory: the host that does not read is told after StallMs, not at once
    // because the source is large; what it has made ahead stays within one write.
    void aSourceIsHeldOnlyAsFarAsMade() {
        Pair p;
        FakeClock clock(1000);
        SendQueue queue(p.near, nullptr, clock);
        const qsizetype size = SendQueue::StallBytes + 24 * 1024 * 1024;
        QVERIFY(queue.push(std::make_unique<PatternSource>(size, 3)));
        QVERIFY(queue.drain());
        QVERIFY(queue.pending() > SendQueue::StallBytes);
        QVERIFY(queue.held() <= SendQueue::WriteLimit);
        QVERIFY(!queue.stalled(clock.nowMs()));
        QVERIFY(queue.stalled(clock.nowMs() + SendQueue::StallMs));
        QVERIFY(queue.push(pattern(100, 4))); // behind the source, in memory
        QVERIFY(queue.held() <= SendQueue::WriteLimit + 100);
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
