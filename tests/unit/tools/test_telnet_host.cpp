// The demo host's telnet side and the terminal's telnet protocol talking to each other, with no
// socket between them: the negotiation a current host opens with ends in a started session.
#include "tests/support/compare_bytes.h"
#include "tools/demohost/telnet_host.h"
#include "transport/telnet_protocol.h"

#include <QTest>

class TestTelnetHost : public QObject {
    Q_OBJECT

    // Plays bytes between the two until neither has anything to say; returns the data the
    // terminal received. `chunk` cuts every transfer into passes of that size.
    static QByteArray converse(demohost::TelnetHost& host, TelnetProtocol& terminal, std::string toTerminal,
                               QByteArray& terminalSent, int chunk) {
        QByteArray data;
        for (int round = 0; round < 20 && !toTerminal.empty(); ++round) {
            QByteArray replies;
            for (size_t at = 0; at < toTerminal.size(); at += chunk)
                terminal.receive(toTerminal.data() + at,
                                 static_cast<int>(std::min<size_t>(chunk, toTerminal.size() - at)), data,
                                 replies);
            terminalSent += replies;
            const demohost::TelnetHost::Input in =
                host.receive(std::string_view(replies.constData(), replies.size()));
            toTerminal = in.replies;
        }
        return data;
    }

private slots:
    void negotiationStartsTheSession_data() {
        QTest::addColumn<int>("chunk");
        QTest::newRow("whole") << 4096;
        QTest::newRow("a byte at a time") << 1;
        QTest::newRow("two bytes") << 2;
    }
    void negotiationStartsTheSession() {
        QFETCH(int, chunk);
        demohost::TelnetHost host;
        TelnetProtocol terminal;
        QByteArray sent;
        const QByteArray data = converse(host, terminal, host.opening(), sent, chunk);
        QVERIFY(data.isEmpty());
        QVERIFY(host.ready());
        QVERIFY(terminal.terminalTypeSent());
        QCOMPARE(QByteArray::fromStdString(host.terminalType()), QByteArray("VT100"));
        QCOMPARE(host.newEnvironAnswer(), demohost::TelnetHost::WONT);
        QVERIFY(terminal.hostDoes(TelnetProtocol::OptEcho));
        QVERIFY(terminal.hostDoes(TelnetProtocol::OptSuppressGoAhead));
        QVERIFY(terminal.weDo(TelnetProtocol::OptSuppressGoAhead));
        QVERIFY(!terminal.weDo(demohost::TelnetHost::OptNewEnviron));
    }

    // FF bytes survive both directions once doubled.
    void dataBytesFFRoundTrip() {
        demohost::TelnetHost host;
        TelnetProtocol terminal;
        QByteArray sent;
        converse(host, terminal, host.opening(), sent, 4096);
        const std::string screen = demohost::TelnetHost::escape(std::string("a\xff"
                                                                            "b\xff\xff",
                                                                            5));
        QByteArray data, replies;
        terminal.receive(screen.data(), static_cast<int>(screen.size()), data, replies);
        COMPARE_BYTES(data, QByteArray("a\xff"
                                       "b\xff\xff",
                                       5));
        QVERIFY(replies.isEmpty());
        const QByteArray key = TelnetProtocol::escape(QByteArray("\xff"
                                                                 "1",
                                                                 2));
        const demohost::TelnetHost::Input in = host.receive(std::string_view(key.constData(), key.size()));
        QCOMPARE(in.data, std::string("\xff"
                                      "1",
                                      2));
    }

    // CR both ways: the terminal's Enter (CR NUL) is one CR to the host's session, a host's CR is
    // one CR on the terminal's screen, split across passes or not.
    void carriageReturnRoundTrip_data() {
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<int>("chunk");
        QTest::newRow("Enter") << QByteArray("\r\x1b[A\x1b[B") << 64;
        QTest::newRow("Enter, a byte at a time") << QByteArray("\r\x1b[A\x1b[B") << 1;
        QTest::newRow("CR LF") << QByteArray("a\r\nb") << 64;
        QTest::newRow("CR at the end") << QByteArray("ab\r") << 1;
    }
    void carriageReturnRoundTrip() {
        QFETCH(QByteArray, keys);
        QFETCH(int, chunk);
        demohost::TelnetHost host;
        TelnetProtocol terminal;
        QByteArray sent;
        converse(host, terminal, host.opening(), sent, 4096);
        const QByteArray wire = TelnetProtocol::escape(keys);
        std::string got;
        for (qsizetype at = 0; at < wire.size(); at += chunk)
            got += host.receive(std::string_view(wire.constData() + at,
                                                 std::min<qsizetype>(chunk, wire.size() - at)))
                       .data;
        QByteArray expected = keys;
        expected.replace("\r\n", "\r"); // CR LF is the one Enter
        COMPARE_BYTES(QByteArray::fromStdString(got), expected);

        const std::string screen = demohost::TelnetHost::escape("A\rB");
        QByteArray data, replies;
        for (size_t at = 0; at < screen.size(); at += chunk)
            terminal.receive(screen.data() + at,
                             static_cast<int>(std::min<size_t>(chunk, screen.size() - at)), data, replies);
        COMPARE_BYTES(data, QByteArray("A\rB"));
    }

    // A client that does not negotiate never starts the session: its bytes are not keys.
    void silentClientStartsNothing() {
        demohost::TelnetHost host;
        const demohost::TelnetHost::Input in = host.receive("X\x1b[D \x1b[D");
        QVERIFY(!host.ready());
        QVERIFY(in.data.empty());
        QVERIFY(in.replies.empty());
    }
};

QTEST_GUILESS_MAIN(TestTelnetHost)
#include "test_telnet_host.moc"
