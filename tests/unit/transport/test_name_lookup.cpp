#include "common/qt_event_pump.h"
#include "tests/support/scripted_pump.h"
#include "transport/name_lookup.h"

#include <QTest>

#include <condition_variable>
#include <mutex>

// The name lookup runs off the user-interface thread: the window keeps taking messages while a
// name server is slow, and a lookup that does not answer in time is given up.
class TestNameLookup : public QObject {
    Q_OBJECT

    // A name server that answers only when the test lets it.
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        void release() {
            std::lock_guard lock(mutex);
            open = true;
            opened.notify_all();
        }
    };

private slots:
    void slowNameServerIsGivenUp() {
        FakeClock clock;
        ScriptedPump pump(clock);
        auto gate = std::make_shared<Gate>();
        int keys = 0;
        pump.after(1000, "key", [&] { ++keys; });
        pump.after(4000, "key", [&] { ++keys; });
        const int64_t start = clock.nowMs();
        const NameLookup::Result r = NameLookup::run("slow.example", 23, pump, clock, NameLookup::LimitMs,
                                                     [gate](const QByteArray&, uint16_t) {
                                                         std::unique_lock lock(gate->mutex);
                                                         gate->opened.wait(lock, [&] { return gate->open; });
                                                         return std::vector<SocketAddress>{};
                                                     });
        gate->release();
        QCOMPARE(r.status, NameLookup::Status::TimedOut);
        QVERIFY(r.addresses.empty());
        QCOMPARE(keys, 2); // the window ran meanwhile
        QCOMPARE(clock.nowMs() - start, int64_t(NameLookup::LimitMs));
    }

    void quittingEndsTheWait() {
        FakeClock clock;
        ScriptedPump pump(clock);
        auto gate = std::make_shared<Gate>();
        pump.after(100, "close", [&] { pump.quit(); });
        const NameLookup::Result r =
            NameLookup::run("slow.example", 23, pump, clock, 5000, [gate](const QByteArray&, uint16_t) {
                std::unique_lock lock(gate->mutex);
                gate->opened.wait(lock, [&] { return gate->open; });
                return std::vector<SocketAddress>{};
            });
        gate->release();
        QCOMPARE(r.status, NameLookup::Status::Quitting);
        QCOMPARE(clock.nowMs(), int64_t(1100));
    }

    // The answer ends the wait at once, in the order the resolver gave.
    void answerEndsTheWait() {
        QtEventPump pump;
        const NameLookup::Result r = NameLookup::run(
            "two", 2323, pump, SteadyClock::instance(), 60000, [](const QByteArray&, uint16_t port) {
                std::vector<SocketAddress> all = NameLookup::numeric("::1", port);
                for (const SocketAddress& a : NameLookup::numeric("127.0.0.1", port))
                    all.push_back(a);
                return all;
            });
        QCOMPARE(r.status, NameLookup::Status::Found);
        QCOMPARE(r.addresses.size(), size_t(2));
        QCOMPARE(r.addresses[0].text(), QByteArray("[::1]:2323"));
        QCOMPARE(r.addresses[1].text(), QByteArray("127.0.0.1:2323"));
    }

    void systemLookup_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("first");                                 // empty: no address
        QTest::newRow("localhost") << QByteArray("localhost") << QByteArray(); // some loopback address
        QTest::newRow("unknown") << QByteArray("no-such-host.invalid") << QByteArray("-");
        QTest::newRow("empty") << QByteArray() << QByteArray("-");
        QTest::newRow("embedded NUL") << QByteArray("local\0host", 10) << QByteArray("-");
    }
    void systemLookup() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, first);
        QtEventPump pump;
        const NameLookup::Result r = NameLookup::run(name, 23, pump, SteadyClock::instance());
        if (first == "-") {
            QCOMPARE(r.status, NameLookup::Status::NotFound);
            return;
        }
        QCOMPARE(r.status, NameLookup::Status::Found);
        const QByteArray text = r.addresses.front().text();
        QVERIFY2(text == "127.0.0.1:23" || text == "[::1]:23", text.constData());
    }

    void numericNeedsNoNameServer_data() {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("IPv4") << QByteArray("10.1.2.3") << QByteArray("10.1.2.3:23");
        QTest::newRow("short IPv4 form") << QByteArray("127.1") << QByteArray("127.0.0.1:23");
        QTest::newRow("IPv6") << QByteArray("2001:db8::1") << QByteArray("[2001:db8::1]:23");
        QTest::newRow("a name is not numeric") << QByteArray("localhost") << QByteArray();
    }
    void numericNeedsNoNameServer() {
        QFETCH(QByteArray, address);
        QFETCH(QByteArray, text);
        const std::vector<SocketAddress> found = NameLookup::numeric(address, 23);
        QCOMPARE(found.empty() ? QByteArray() : found.front().text(), text);
    }
};

QTEST_GUILESS_MAIN(TestNameLookup)
#include "test_name_lookup.moc"
