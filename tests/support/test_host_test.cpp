// The test host's own faults that other tests would only show as confusing failures: records that
// mix connections, a close that resets, scripts that go to the wrong client, a connect that fails
// fast instead of hanging.

#include "common/bytes.h"
#include "tests/support/loopback_client.h"
#include "tests/support/test_host.h"

#include <QTest>

#include <chrono>

class TestHostTest : public QObject {
    Q_OBJECT
private slots:
    void recordsEachConnectionApart();
    void closeAsSeenByTheClient_data();
    void closeAsSeenByTheClient();
    void scriptGoesToTheNextClientOnly();
    void blockedListenerLetsConnectsHang();
};

static QByteArray hexOf(const QList<QByteArray>& list) {
    QByteArray out;
    for (const QByteArray& b : list)
        out += "[" + bytes::hex(b) + "]";
    return out;
}

void TestHostTest::recordsEachConnectionApart() {
    TestHost host;
    QVERIFY(host.isListening());
    {
        LoopbackClient first;
        QVERIFY(first.connectTo(host.port()));
        QVERIFY(first.send("one"));
        QVERIFY(host.waitForReceived(3));
    }
    QVERIFY(host.waitForClientClosed());
    LoopbackClient second;
    QVERIFY(second.connectTo(host.port()));
    QVERIFY(host.waitForClientCount(2));
    QVERIFY(second.send("tw"));
    QVERIFY(host.waitForReceived(2));
    QVERIFY(second.send("o"));
    QVERIFY(host.waitForReceived(3));

    const QList<QByteArray> expected{"one", "two"};
    QVERIFY2(host.receivedByConnection() == expected,
             "expected " + hexOf(expected) + ", actual " + hexOf(host.receivedByConnection()));
    QCOMPARE(host.received(), QByteArray("two"));
    QVERIFY(host.clientConnected());
    const QList<TestHost::Read> reads = host.reads(1);
    QCOMPARE(reads.size(), 2);
    QVERIFY(reads[0].atUs <= reads[1].atUs);
    QVERIFY(reads[1].atUs <= TestHost::nowUs());
}

void TestHostTest::closeAsSeenByTheClient_data() {
    QTest::addColumn<bool>("orderly");
    QTest::addColumn<QByteArray>("unreadAtClose");
    QTest::addColumn<int>("expectedEnd");
    QTest::newRow("orderly") << true << QByteArray() << int(LoopbackClient::End::Orderly);
    // Bytes the host has not read yet when it closes would make a plain close a reset.
    QTest::newRow("orderly with bytes in flight")
        << true << QByteArray("\x1b[A\x1b[B") << int(LoopbackClient::End::Orderly);
    QTest::newRow("reset") << false << QByteArray() << int(LoopbackClient::End::Reset);
}

void TestHostTest::closeAsSeenByTheClient() {
    QFETCH(bool, orderly);
    QFETCH(QByteArray, unreadAtClose);
    QFETCH(int, expectedEnd);
    TestHost host;
    LoopbackClient client;
    QVERIFY(client.connectTo(host.port()));
    QVERIFY(host.waitForClient());
    host.send("bye");
    QVERIFY(client.readUntil("bye"));
    if (!unreadAtClose.isEmpty())
        QVERIFY(client.send(unreadAtClose));
    QVERIFY(orderly ? host.closeOrderly() : host.reset());
    QCOMPARE(int(client.waitForEnd()), expectedEnd);
    QVERIFY(host.waitForClientClosed());
    QVERIFY(!host.clientConnected());
}

void TestHostTest::scriptGoesToTheNextClientOnly() {
    TestHost host;
    host.sendOnAccept("hello", 0);
    host.sendOnAccept("\x18"
                      "after greeting",
                      8);
    host.closeOnAccept(9);

    LoopbackClient first;
    QVERIFY(first.connectTo(host.port()));
    QVERIFY(first.readUntil("hello"));
    QVERIFY(first.send("X\x1b[D \x1b[")); // seven of the eight bytes: nothing more may come
    first.readQuiet(100);
    QCOMPARE(bytes::hex(first.take()), bytes::hex("hello"));
    QVERIFY(first.send("D"));
    QVERIFY(first.readUntil("after greeting"));
    QVERIFY(first.send("!"));
    QCOMPARE(int(first.waitForEnd()), int(LoopbackClient::End::Orderly));

    LoopbackClient second;
    QVERIFY(second.connectTo(host.port()));
    QVERIFY(host.waitForClientCount(2));
    QVERIFY(second.send("0123456789"));
    QVERIFY(host.waitForReceived(10));
    second.readQuiet(100);
    QCOMPARE(bytes::hex(second.take()), QByteArray());
    QCOMPARE(int(second.waitForEnd(100)), int(LoopbackClient::End::Open));
}

void TestHostTest::blockedListenerLetsConnectsHang() {
    // The 3-second connect limit of the terminal can only be tested if a connect really hangs that
    // long rather than being refused.
    BlockedListener listener;
    QVERIFY(listener.isBlocked());
    LoopbackClient client;
    const auto start = std::chrono::steady_clock::now();
    QVERIFY(!client.connectTo(listener.port(), 3200));
    QVERIFY(std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(3200));
}

QTEST_GUILESS_MAIN(TestHostTest)
#include "test_host_test.moc"
