// The terminal session with a telnet host (telnet: host texts) over loopback: the negotiation is
// answered, the greeting waits for the terminal type, the screen starts after it, and FF bytes are
// doubled both ways, a CR travels as CR NUL. Also against the demo host in its telnet mode.
#include "common/bytes.h"
#include "common/qt_event_pump.h"
#include "session/terminal_session.h"
#include "tests/support/caption_window.h"
#include "tests/support/child_program.h"
#include "tests/support/compare_bytes.h"
#include "tests/support/fences.h"
#include "tests/support/scripted_pump.h"
#include "tests/support/scripted_user.h"
#include "tests/support/session_fixture.h"
#include "tests/support/test_host.h"

#include <QFile>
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

// A window that keeps every visible character the screen held at any of its repaints: what the
// user could ever have seen.
struct DrawnWindow : CaptionWindow {
    const ScreenBuffer* screen = nullptr;
    QByteArray drawn;
    void screenChanged(bool receiving) override {
        CaptionWindow::screenChanged(receiving);
        for (int row = 0; screen && row < ScreenBuffer::Rows; ++row)
            for (int col = 0; col < ScreenBuffer::Cols; ++col)
                if (screen->isWritten(col, row) && screen->text(col, row) != " ")
                    drawn += screen->text(col, row);
    }
};

} // namespace

class TelnetSessionTest : public QObject {
    Q_OBJECT

    struct Fixture : SessionFixture<DrawnWindow> {
        TestHost host;
        Fixture() { window.screen = &session.screen(); }

        bool connect(const QByteArray& prefix = "telnet:") {
            session.connectTo(prefix + "127.0.0.1:" + QByteArray::number(host.port()));
            return session.connection().isConnected() && host.waitForClient();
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
        QVERIFY(fence::throughConnection(f.session.connection(), f.host));
        COMPARE_BYTES(fence::without(f.host.received()),
                      kWillTtype + QByteArray("\xff\xfd\x01\xff\xfc\x27", 6));
        QVERIFY(!f.session.interpreter().StreamStarted);

        // The terminal type, then the greeting; what follows the request in the same pass shows.
        const QByteArray answered = f.host.received() + kIs + TelnetProtocol::escape(kGreeting);
        QVERIFY(f.exchange(kSend + QByteArray("A\xff\xff"
                                              "B",
                                              4),
                           answered));
        QVERIFY(QTest::qWaitFor([&] { return f.session.screen().isWritten(2, 0); }, 5000));
        COMPARE_BYTES(rowText(f.session.screen(), 0, 4), QByteArray("A\xff"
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

    // What goes out in telnet mode without the user doing anything is the negotiation's replies
    // and the greeting, nothing else, and the README says so.
    void unaskedBytesAreRepliesAndTheGreeting() {
        Fixture f;
        QVERIFY(f.connect());
        const QByteArray expected = kWillTtype + QByteArray("\xff\xfd\x01", 3) + kIs + kGreeting;
        QVERIFY(f.exchange(kDoTtype + QByteArray("\xff\xfb\x01", 3) + kSend, expected));
        f.host.send("\x18\x1b[1;1HF"); // a fence: the session has taken all of it
        QVERIFY(QTest::qWaitFor([&] { return f.session.screen().text(0, 0) == "F"; }, 5000));
        COMPARE_BYTES(f.host.received(), expected);

        // The README and the help say which bytes these are.
        const QList<QPair<QString, QString>> claims = {
            {CORVANE_README, "the only bytes Corvane sends in telnet mode that the user did not cause"},
            {CORVANE_HELP, "the only bytes it sends in that mode without a key of yours"}};
        for (const auto& [path, words] : claims) {
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            const QString text = QString::fromUtf8(file.readAll()).simplified();
            const QRegularExpressionMatch m =
                QRegularExpression("([^.]*) (?:is|are) " + QRegularExpression::escape(words)).match(text);
            QVERIFY2(m.hasMatch(), qPrintable(path + " names the bytes the user did not cause"));
            QVERIFY2(m.captured(1).contains("greeting"), qPrintable(m.captured(0)));
        }
    }

    // A raw host text after a telnet one is raw again: greeting at once, nothing doubled.
    void rawAfterTelnet() {
        Fixture f;
        QVERIFY(f.connect());
        f.session.DisconnectSocket();
        f.session.interpreter().StreamStarted = false;
        f.session.connectTo("127.0.0.1", f.host.port());
        QVERIFY(!f.session.isTelnet());
        QVERIFY(f.host.waitForClientCount(2));
        QVERIFY(f.host.waitForReceived(8));
        COMPARE_BYTES(f.host.received().right(8), kGreeting);
    }

    // RFC 854: without BINARY a CR goes out as CR NUL (Enter is CR ESC [ A ESC [ B), a CR LF as it
    // is; a raw host gets the bare CR it always got. From the host, the NUL after a CR is no cell.
    void carriageReturnBothWays_data() {
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QByteArray>("wire");  // what the host receives for Enter and "a CR LF"
        QTest::addColumn<QByteArray>("shown"); // row 0 after the host sends "AB CR NUL CD"
        QTest::newRow("telnet") << QByteArray("telnet:") << QByteArray("\r\0\x1b[A\x1b[Ba\r\n", 11)
                                << QByteArray("AB\rCD~");
        // A raw host's NUL is a cell as it always was.
        QTest::newRow("raw") << QByteArray() << QByteArray("\r\x1b[A\x1b[Ba\r\n")
                             << QByteArray("AB\r\0CD", 6);
    }
    void carriageReturnBothWays() {
        QFETCH(QByteArray, prefix);
        QFETCH(QByteArray, wire);
        QFETCH(QByteArray, shown);
        Fixture f;
        QByteArray before = kGreeting;
        if (prefix.isEmpty()) {
            f.session.connectTo("127.0.0.1:" + QByteArray::number(f.host.port()));
            QVERIFY(f.host.waitForReceived(kGreeting.size()));
            f.host.send("\x18");
        } else {
            QVERIFY(f.connect(prefix));
            QVERIFY(f.exchange(kDoTtype, kWillTtype));
            before = kWillTtype + kIs + kGreeting;
            QVERIFY(f.exchange(kSend, before));
        }
        QVERIFY(QTest::qWaitFor([&] { return f.session.interpreter().StreamStarted; }, 5000));
        f.session.SendString("\r\x1b[A\x1b[B");
        f.session.SendString("a\r\n");
        QVERIFY(f.host.waitForReceived(before.size() + wire.size()));
        COMPARE_BYTES(f.host.received().mid(before.size()), wire);

        f.host.send(QByteArray("AB\r\0CD", 6));
        QVERIFY(QTest::qWaitFor([&] { return rowText(f.session.screen(), 0, 6).contains('D'); }, 5000));
        COMPARE_BYTES(rowText(f.session.screen(), 0, 6), shown);
    }

    // A gateway that answers with a message and closes before it asks for the terminal type: the
    // box of the lost connection shows what it said, not only that it went.
    void hostClosesBeforeTheSession_data() {
        QTest::addColumn<QByteArray>("said");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a message") << QByteArray("\r\nhost AS400A unreachable\r\n")
                                   << "\nhost AS400A unreachable";
        QTest::newRow("negotiation, then a message")
            << QByteArray("\xff\xfb\x01\x07Session limit reached.\r\nTry later.\r\n")
            << "\nSession limit reached.\nTry later.";
        QTest::newRow("nothing")
            << QByteArray() << "\nThe host closed the connection (after a sign-off this is the usual end).";
    }
    void hostClosesBeforeTheSession() {
        QFETCH(QByteArray, said);
        QFETCH(QString, shown);
        Fixture f;
        QVERIFY(f.connect());
        if (!said.isEmpty())
            f.host.send(said);
        QVERIFY(f.host.closeOrderly());
        QVERIFY(QTest::qWaitFor([&] { return !f.user.texts(ScriptedUser::Kind::Error).isEmpty(); }, 5000));
        const QString hostText = "telnet:127.0.0.1:" + QString::number(f.host.port());
        QCOMPARE(f.user.texts(ScriptedUser::Kind::Error),
                 QStringList{"Connection lost to " + hostText + shown});
        QCOMPARE(f.session.lastFailure().cause, said.isEmpty() ? ConnectFailure::Cause::HostClosed
                                                               : ConnectFailure::Cause::ClosedBeforeStart);
        QVERIFY(!f.session.connection().isConnected());
    }

    // A raw host text for a telnet server (this is how inetutils telnetd opens): nothing of its
    // negotiation is drawn (the option byte of DO TERMINAL-TYPE is a CAN, which would open the
    // screen to the rest), and the session ends at once with the telnet: host text to use.
    void rawSessionToATelnetServer() {
        Fixture f;
        f.host.setScriptForEveryClient(true);
        f.host.sendOnAccept(kDoTtype + QByteArray("\xff\xfd\x20\xff\xfd\x23\xff\xfd\x27", 9));
        const QString advice = "Unable to connect to 127.0.0.1:%1\nThis host negotiates telnet options; "
                               "connect to telnet:127.0.0.1:%1 instead.";
        for (int connection = 1; connection <= 2; ++connection) {
            f.session.connectTo("127.0.0.1:" + QByteArray::number(f.host.port()));
            QVERIFY(!f.session.isTelnet());
            QVERIFY(f.host.waitForClientCount(connection));
            QVERIFY(
                QTest::qWaitFor([&] { return f.user.count(ScriptedUser::Kind::Error) == connection; }, 5000));
            QCOMPARE(f.user.texts(ScriptedUser::Kind::Error).last(), advice.arg(f.host.port()));
            QCOMPARE(f.session.lastFailure().cause, ConnectFailure::Cause::TelnetHost);
            QVERIFY(!f.session.connection().isConnected());
            COMPARE_BYTES(f.window.drawn, QByteArray());
            QVERIFY(f.window.caption.endsWith("(not Connected)"));
            // The raw session answered nothing: only the greeting went out.
            QVERIFY(f.host.waitForClientClosed());
            COMPARE_BYTES(f.host.received(), kGreeting);
        }
        QCOMPARE(f.user.count(ScriptedUser::Kind::Info), 0);
    }

    // The advice is for a host that asks about the terminal type, which the raw mode never
    // answers. A host of the raw mode may open with other commands and then show its screen (as
    // the demo host does): no advice. Nor for a stream that merely starts with an FF byte or
    // another command.
    void telnetAdviceOnlyForNegotiation_data() {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("then"); // a second pass
        QTest::addColumn<bool>("advised");
        QTest::newRow("DO TERMINAL-TYPE after WILL ECHO")
            << QByteArray("\xff\xfb\x01\xff\xfd\x18", 6) << QByteArray() << true;
        QTest::newRow("split after IAC") << QByteArray("\xff") << QByteArray("\xfd\x18", 2) << true;
        QTest::newRow("raw mode's own commands, then CAN")
            << QByteArray("\xff\xfb\x01\xff\xfb\x03\xff\xfd\x01\x18", 10) << QByteArray() << false;
        QTest::newRow("terminal type asked after the screen began")
            << QByteArray("\x18") << QByteArray("\xff\xfd\x18", 3) << false;
        QTest::newRow("IAC IAC") << QByteArray("\xff\xff", 2) << QByteArray() << false;
        QTest::newRow("IAC NOP") << QByteArray("\xff\xf1", 2) << QByteArray() << false;
    }
    void telnetAdviceOnlyForNegotiation() {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, then);
        QFETCH(bool, advised);
        Fixture f;
        f.session.connectTo("127.0.0.1:" + QByteArray::number(f.host.port()));
        QVERIFY(f.host.waitForReceived(kGreeting.size()));
        f.host.send(first);
        if (!then.isEmpty()) {
            QVERIFY(
                QTest::qWaitFor([&] { return f.session.interpreter().LastChunkSize == first.size(); }, 5000));
            f.host.send(then);
        }
        if (advised) {
            QVERIFY(QTest::qWaitFor([&] { return f.user.count(ScriptedUser::Kind::Error) == 1; }, 5000));
            QVERIFY(f.user.texts(ScriptedUser::Kind::Error).first().contains("connect to telnet:127.0.0.1:"));
            QVERIFY(!f.session.connection().isConnected());
            COMPARE_BYTES(f.window.drawn, QByteArray());
            return;
        }
        f.host.send("\x18\x1b[1;1HF"); // the fence
        QVERIFY(QTest::qWaitFor([&] { return f.session.screen().text(0, 0) == "F"; }, 5000));
        QVERIFY(fence::eventLoop());
        QCOMPARE(f.user.messages().size(), 0);
        QVERIFY(f.session.connection().isConnected());
    }

    // A telnet: host that never asks for the terminal type shows no screen: 5 seconds on the
    // session's clock after the connect the user hears, once, what it did and did not ask. A host
    // that got its terminal type in time gets no note.
    void quietTelnetHostIsDescribed_data() {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QString>("note");
        QTest::newRow("ECHO and SUPPRESS-GO-AHEAD only")
            << QByteArray("\xff\xfb\x01\xff\xfb\x03", 6)
            << "No screen from telnet:127.0.0.1:%1 after 5 seconds. The host has not asked for the terminal "
               "type, and a VT100 full-screen session starts only after it. It negotiated ECHO, "
               "SUPPRESS-GO-AHEAD only.";
        QTest::newRow("the terminal type sent") << kDoTtype + kSend << QString();
    }
    void quietTelnetHostIsDescribed() {
        QFETCH(QByteArray, host);
        QFETCH(QString, note);
        ClockedSessionFixture f;
        TestHost server;
        f.session.connectTo("telnet:127.0.0.1:" + QByteArray::number(server.port()));
        QVERIFY(f.session.connection().isConnected());
        const int64_t connected = f.clock.nowMs();
        QVERIFY(server.waitForClient());
        server.send(host);
        // The replies are the fence: the session has read the host's bytes.
        QVERIFY(QTest::qWaitFor([&] { return !server.received().isEmpty(); }, 5000));
        QVERIFY(fence::throughConnection(f.session.connection(), server));
        f.pump.runUntil(connected + TerminalSession::TelnetQuietMs - 1);
        QCOMPARE(f.user.count(ScriptedUser::Kind::Info), 0);
        f.pump.runUntil(connected + 60'000);
        QCOMPARE(f.user.texts(ScriptedUser::Kind::Info),
                 note.isEmpty() ? QStringList() : QStringList{note.arg(server.port())});
        QCOMPARE(f.user.count(ScriptedUser::Kind::Error), 0);
        QVERIFY(f.session.connection().isConnected());
    }

    // The demo host through the real session, in telnet mode and in the raw mode (which opens
    // with telnet commands of its own before the CAN, and gets no hint for them): the sign-on
    // panel, and Enter signs on.
    void demoHostSignOn_data() {
        QTest::addColumn<bool>("telnet");
        QTest::newRow("telnet") << true;
        QTest::newRow("raw") << false;
    }
    void demoHostSignOn() {
        QFETCH(bool, telnet);
        ChildProgram demo(CORVANE_DEMOHOST,
                          telnet ? QStringList{"--port", "0", "--telnet"} : QStringList{"--port", "0"});
        QVERIFY(demo.started());
        const QRegularExpressionMatch m = QRegularExpression("^listening on 127\\.0\\.0\\.1:(\\d+)\n$")
                                              .match(QString::fromLatin1(demo.readLine()));
        QVERIFY(m.hasMatch());

        CaptionWindow window;
        ScriptedUser user;
        QtEventPump pump;
        SessionBoxes boxes{window, user};
        TerminalSession session{boxes, pump};
        BoxesAttached attached{boxes, session};
        session.connectTo((telnet ? "TELNET:127.0.0.1:" : "127.0.0.1:") + m.captured(1).toLatin1());
        QVERIFY(session.connection().isConnected());
        QVERIFY(QTest::qWaitFor([&] { return rowText(session.screen(), 23, 80).contains("Press Enter."); },
                                5000));
        QVERIFY(rowText(session.screen(), 0, 80).contains("Sign On"));
        QVERIFY(user.messages().isEmpty());
        // In telnet mode Enter goes out as CR NUL, which the demo host takes as one Enter: the main
        // menu, and no beep for a NUL taken as a key it does not know.
        session.SendString("QSECOFR\r\x1b[A\x1b[B");
        QVERIFY(QTest::qWaitFor(
            [&] { return rowText(session.screen(), 0, 80).contains("Demo Host Main Menu"); }, 5000));
        // The menu may come in more than one pass: the fence below is only a fact once the
        // cursor has reached the menu's option field (row 21), where the host leaves it.
        QVERIFY(QTest::qWaitFor([&] { return session.screen().CursorRow == 20; }, 5000));
        // A fence: the demo host echoes the move (the send lets events run, so the echo may be in
        // before it returns: the row is read first).
        const int row = session.screen().CursorRow;
        session.SendString("\x1b[A");
        QVERIFY(QTest::qWaitFor([&] { return session.screen().CursorRow != row; }, 5000));
        QCOMPARE(user.beeps(), 0);
        session.DisconnectSocket();
        QVERIFY(demo.terminate());
    }
};

QTEST_GUILESS_MAIN(TelnetSessionTest)
#include "telnet_session_test.moc"
