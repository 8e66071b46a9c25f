// The terminal session with a telnet host (telnet: host texts) over loopback: the negotiation is
// answered, the greeting waits for the terminal type, the screen starts after it, and FF bytes are
// doubled both ways. Also against the demo host in its telnet mode.
#include "common/bytes.h"
#include "common/qt_event_pump.h"
#include "session/terminal_session.h"
#include "tests/support/caption_window.h"
#include "tests/support/child_program.h"
#include "tests/support/compare_bytes.h"
#include "tests/support/fences.h"
#include "tests/support/scripted_user.h"
#include "tests/support/test_host.h"

#include <QRegularExpression>
#include <QTest>

namespace {

const QByteArray kGreeting("X\x1b[D \x1b[D", 8);
const QByteArray kDoTtype("\xff\xfd\x18", 3);
const QByteArray kWillTtype("\xff\xfb\x18", 3);
const QByteArray kSend("\xff\xfa\x18\x01\xff\xf0", 6);
const QByteArray kIs("\xff\xfa\x18\x00VT100\xff\xf0", 11);

QByteArray rowText(const ScreenBuffer& s, int row, int cols) {
    QByteArray out;
    for (int c = 0; c < cols; ++c)
        out += s.isWritten(c, row) ? s.text(c, row) : QByteArray("~");
    return out;
}

} // namespace

class TelnetSessionTest : public QObject {
    Q_OBJECT

    struct Fixture {
        CaptionWindow window;
        ScriptedUser user;
        QtEventPump pump;
        TerminalSession session{window, user, pump};
        TestHost host;

        bool connect(const QByteArray& prefix = "telnet:") {
            session.connectTo(prefix + "127.0.0.1:" + QByteArray::number(host.port()));
            return session.connection.isConnected() && host.waitForClient();
        }
        // The host's bytes, then until the terminal has answered with `expected` in all.
        bool exchange(const QByteArray& toTerminal, const QByteArray& expected) {
            host.send(toTerminal);
            return host.waitForReceived(expected.size()) && host.received() == expected;
        }
    };

private slots:
    void negotiatesThenGreetsAndShows() {
        Fixture f;
        QVERIFY(f.connect());
        QVERIFY(f.session.isTelnet());
        // The caption names the host as written, prefix and port included.
        QVERIFY(f.window.caption.contains("telnet:127.0.0.1:" + QByteArray::number(f.host.port())));
        // Data before the terminal type is not the screen's, a CAN included; the requests are
        // answered in order and nothing else goes out yet: no greeting.
        const QByteArray requests =
            QByteArray("ab\x18z") + kDoTtype + QByteArray("\xff\xfb\x01\xff\xfd\x27", 6);
        QVERIFY(f.exchange(requests, kWillTtype + QByteArray("\xff\xfd\x01\xff\xfc\x27", 6)));
        QVERIFY(fence::throughConnection(f.session.connection, f.host));
        COMPARE_BYTES(fence::without(f.host.received()),
                      kWillTtype + QByteArray("\xff\xfd\x01\xff\xfc\x27", 6));
        QVERIFY(!f.session.interpreter.StreamStarted);

        // The terminal type, then the greeting; what follows the request in the same pass shows.
        const QByteArray answered = f.host.received() + kIs + TelnetProtocol::escape(kGreeting);
        QVERIFY(f.exchange(kSend + QByteArray("A\xff\xff"
                                              "B",
                                              4),
                           answered));
        QVERIFY(QTest::qWaitFor([&] { return f.session.screen.isWritten(2, 0); }, 5000));
        COMPARE_BYTES(rowText(f.session.screen, 0, 4), QByteArray("A\xff"
                                                                  "B~",
                                                                  4));

        // A key with an FF byte goes out doubled.
        f.session.SendString(QByteArray("\xff"
                                        "1",
                                        2));
        QVERIFY(f.host.waitForReceived(answered.size() + 3));
        COMPARE_BYTES(f.host.received().mid(answered.size()), QByteArray("\xff\xff"
                                                                         "1",
                                                                         3));
    }

    // A raw host text after a telnet one is raw again: greeting at once, nothing doubled.
    void rawAfterTelnet() {
        Fixture f;
        QVERIFY(f.connect());
        f.session.DisconnectSocket();
        f.session.interpreter.StreamStarted = false;
        f.session.connectTo("127.0.0.1", f.host.port());
        QVERIFY(!f.session.isTelnet());
        QVERIFY(f.host.waitForClientCount(2));
        QVERIFY(f.host.waitForReceived(8));
        COMPARE_BYTES(f.host.received().right(8), kGreeting);
    }

    // The demo host in telnet mode, through the real session: the sign-on panel.
    void demoHostSignOn() {
        ChildProgram demo(CORVANE_DEMOHOST, {"--port", "0", "--telnet"});
        QVERIFY(demo.started());
        const QRegularExpressionMatch m = QRegularExpression("^listening on 127\\.0\\.0\\.1:(\\d+)\n$")
                                              .match(QString::fromLatin1(demo.readLine()));
        QVERIFY(m.hasMatch());

        CaptionWindow window;
        ScriptedUser user;
        QtEventPump pump;
        TerminalSession session{window, user, pump};
        session.connectTo("TELNET:127.0.0.1:" + m.captured(1).toLatin1());
        QVERIFY(session.connection.isConnected());
        QVERIFY(
            QTest::qWaitFor([&] { return rowText(session.screen, 23, 80).contains("Press Enter."); }, 5000));
        QVERIFY(rowText(session.screen, 0, 80).contains("Sign On"));
        QVERIFY(user.messages().isEmpty());
        session.DisconnectSocket();
        QVERIFY(demo.terminate());
    }
};

QTEST_GUILESS_MAIN(TelnetSessionTest)
#include "telnet_session_test.moc"
