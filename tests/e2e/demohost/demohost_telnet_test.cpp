// corvane-demohost --telnet over loopback: it negotiates like a current telnet server, and after
// the terminal type shows the same sign-on panel as in raw mode, with no gate byte in front.
#include "terminal/screen_buffer.h"
#include "terminal/stream_interpreter.h"
#include "tests/support/child_program.h"
#include "tests/support/compare_bytes.h"
#include "tests/support/loopback_client.h"
#include "transport/telnet_protocol.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

class DemoHostTelnetTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ChildProgram> host_;
    quint16 port_ = 0;

    // Reads from the host through the protocol until `done` holds, answering the negotiation.
    static bool exchange(LoopbackClient& client, TelnetProtocol& telnet, QByteArray& data,
                         const std::function<bool()>& done) {
        for (int reads = 0; reads < 200 && !done(); ++reads) {
            if (!client.readMore(3000))
                return false;
            const QByteArray in = client.take();
            QByteArray replies;
            telnet.receive(in.constData(), static_cast<int>(in.size()), data, replies);
            if (!replies.isEmpty() && !client.send(replies))
                return false;
        }
        return done();
    }

private slots:
    void initTestCase() {
        host_ = std::make_unique<ChildProgram>(CORVANE_DEMOHOST, QStringList{"--port", "0", "--telnet"});
        QVERIFY(host_->started());
        const QRegularExpressionMatch m = QRegularExpression("^listening on 127\\.0\\.0\\.1:(\\d+)\n$")
                                              .match(QString::fromLatin1(host_->readLine()));
        QVERIFY(m.hasMatch());
        port_ = static_cast<quint16>(m.captured(1).toUInt());
    }
    void cleanupTestCase() { QVERIFY(host_->terminate()); }

    void negotiatesThenShowsTheSignOnPanel() {
        LoopbackClient client;
        QVERIFY(client.connectTo(port_));
        TelnetProtocol telnet;
        QByteArray data;
        QVERIFY(exchange(client, telnet, data, [&] { return telnet.terminalTypeSent(); }));
        QVERIFY(telnet.hostDoes(TelnetProtocol::OptEcho));
        QVERIFY(!telnet.weDo(39)); // NEW-ENVIRON refused
        QVERIFY(data.isEmpty());
        QVERIFY(client.send(TelnetProtocol::escape("X\x1b[D \x1b[D")));

        ScreenBuffer screen;
        StreamInterpreter interpreter(screen);
        interpreter.StreamStarted = true; // telnet mode: the terminal type opened the gate
        auto row = [&](int r) {
            QByteArray text;
            for (int c = 0; c < ScreenBuffer::Cols; ++c)
                text += screen.isWritten(c, r) ? screen.text(c, r) : QByteArray(" ");
            return text;
        };
        QVERIFY(exchange(client, telnet, data, [&] {
            interpreter.receivePass(data.constData(), static_cast<int>(data.size()));
            data.clear();
            return row(23).contains("Press Enter.");
        }));
        QCOMPARE(row(0).trimmed(), QByteArray("Sign On"));
        QVERIFY2(!row(0).contains('\x18'), "no gate byte on the screen");
    }

    // A terminal that does not negotiate gets the opening requests and nothing of the session.
    void aSilentClientGetsNoScreen() {
        LoopbackClient client;
        QVERIFY(client.connectTo(port_));
        QVERIFY(client.send("X\x1b[D \x1b[D"));
        client.readQuiet(300);
        const QByteArray got = client.take();
        COMPARE_BYTES(got, QByteArray("\xff\xfd\x18\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfd\x27"));
    }
};

QTEST_GUILESS_MAIN(DemoHostTelnetTest)
#include "demohost_telnet_test.moc"
