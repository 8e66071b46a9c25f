// The terminal session with a tn5250: host over loopback: a host that does not start a 5250
// session ends it with the reason (5 seconds on the session's clock for one that only
// negotiates, at once for one that sends another kind of screen), and the caption's status shows
// the 5250 keyboard: locked while an AID waits for the host, a key refused meanwhile with its
// reason and nothing sent, insert mode, an operator error.
#include "common/qt_event_pump.h"
#include "session/terminal_session.h"
#include "terminal/function_keys.h"
#include "tests/support/caption_window.h"
#include "tests/support/child_program.h"
#include "tests/support/compare_bytes.h"
#include "tests/support/fences.h"
#include "tests/support/scripted_pump.h"
#include "tests/support/scripted_user.h"
#include "tests/support/session_fixture.h"
#include "tests/support/test_host.h"
#include "tests/unit/tn5250/sample_records.h"
#include "transport/telnet_protocol.h"

#include <QRegularExpression>
#include <QTest>

namespace {

QByteArray raw(std::initializer_list<int> list) {
    QByteArray out;
    for (const int b : list)
        out += static_cast<char>(b);
    return out;
}

constexpr int IAC = 255, SB = 250, SE = 240, WILL = 251, WONT = 252, DO = 253, DONT = 254;
constexpr int BINARY = 0, TTYPE = 24, EOR = 25;

const QByteArray kAskType = raw({IAC, DO, TTYPE, IAC, SB, TTYPE, 1, IAC, SE});
const QByteArray kEorBothWays = raw({IAC, DO, EOR, IAC, WILL, EOR});
const QByteArray kBinaryBothWays = raw({IAC, DO, BINARY, IAC, WILL, BINARY});
// What the terminal answers to kAskType + kEorBothWays + kBinaryBothWays.
const QByteArray kAnswers = raw({IAC, WILL, TTYPE, IAC, SB, TTYPE, 0}) + "IBM-3179-2" +
                            raw({IAC, SE, IAC, WILL, EOR, IAC, DO, EOR, IAC, WILL, BINARY, IAC, DO, BINARY});

// The records the terminal sent, un-framed: one per IAC EOR, IAC IAC as one FF.
QList<QByteArray> recordsOf(const QByteArray& wire) {
    QList<QByteArray> out;
    QByteArray record;
    for (qsizetype i = 0; i < wire.size(); ++i) {
        const auto b = static_cast<uint8_t>(wire[i]);
        if (b == IAC && i + 1 < wire.size()) {
            const auto next = static_cast<uint8_t>(wire[i + 1]);
            ++i;
            if (next == 0xEF) {
                out << record;
                record.clear();
            } else {
                record += static_cast<char>(next);
            }
            continue;
        }
        record += static_cast<char>(b);
    }
    return out;
}

// Whether the caption's status shows the cursor at `at` (RR/CC) with no keyboard mark and no
// refusal after it.
bool unlockedAt(const QByteArray& caption, const QByteArray& at) {
    return caption.contains(" " + at + " ") && !caption.contains(" X ") && !caption.contains("inhibited") &&
           !caption.contains("Error reset") && !caption.contains("protected area");
}

} // namespace

class Tn5250SessionTest : public QObject {
    Q_OBJECT

    struct Fixture : SessionFixture<> {
        TestHost host;

        // Connects, negotiates and shows the sign-on panel, the cursor in the user field.
        bool signOnPanel() {
            session.connectTo("tn5250:127.0.0.1:" + QByteArray::number(host.port()));
            if (!session.connection().isConnected() || !host.waitForClient())
                return false;
            host.send(kAskType + kEorBothWays + kBinaryBothWays);
            if (!host.waitForReceived(kAnswers.size()) || host.received() != kAnswers)
                return false;
            host.send(TelnetProtocol::frameRecord(tn5250::samples::signOn()));
            return QTest::qWaitFor([&] { return window.caption.contains(" 06/53 "); }, 5000);
        }
        // The records the terminal sent after its negotiation answers.
        QList<QByteArray> sentRecords() const { return recordsOf(host.received().mid(kAnswers.size())); }
    };

private slots:
    // A tn5250: host that negotiates but never starts a 5250 session shows no screen; 5 seconds on
    // the session's clock after the connect the session ends, with "Unable to connect to" the host
    // and the reason: what the host refused, never asked for, or did not do at all.
    void hostThatDoesNotStart5250_data() {
        QTest::addColumn<QByteArray>("hostSends");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("silent") << QByteArray() << "it sent nothing at all." << false;
        QTest::newRow("refuses BINARY")
            << kAskType + kEorBothWays + raw({IAC, WONT, BINARY, IAC, DONT, BINARY}) << "it refused BINARY."
            << false;
        QTest::newRow("refuses END-OF-RECORD")
            << kAskType + raw({IAC, WONT, EOR, IAC, DONT, EOR}) + kBinaryBothWays
            << "it refused END-OF-RECORD." << false;
        QTest::newRow("never asks for the terminal type")
            << kEorBothWays + kBinaryBothWays << "it never asked for TERMINAL-TYPE." << false;
        // A VT100 host's screen after the terminal type can never be a 5250 display's.
        QTest::newRow("a VT100 screen") << kAskType + QByteArray("\x1b[2J\x1b[1;1HSign On")
                                        << "it never asked for BINARY or END-OF-RECORD; it sent a VT100 "
                                           "screen instead."
                                        << true;
    }
    void hostThatDoesNotStart5250() {
        QFETCH(QByteArray, hostSends);
        QFETCH(QString, reason);
        QFETCH(bool, atOnce);
        ClockedSessionFixture f;
        TestHost server;
        const QByteArray hostText = "tn5250:127.0.0.1:" + QByteArray::number(server.port());
        f.session.connectTo(hostText);
        QVERIFY(f.session.connection().isConnected());
        const int64_t connected = f.clock.nowMs();
        QVERIFY(server.waitForClient());
        if (atOnce) {
            server.send(hostSends);
            QVERIFY(QTest::qWaitFor([&] { return f.user.count(ScriptedUser::Kind::Error) > 0; }, 5000));
        } else if (!hostSends.isEmpty()) {
            server.send(hostSends);
            // The answers are the fence: the session has read the host's bytes.
            QVERIFY(QTest::qWaitFor([&] { return !server.received().isEmpty(); }, 5000));
            QVERIFY(fence::throughConnection(f.session.connection(), server));
        }
        if (!atOnce) {
            f.pump.runUntil(connected + TerminalSession::TelnetQuietMs - 1);
            QCOMPARE(f.user.count(ScriptedUser::Kind::Error), 0);
            QVERIFY(f.session.connection().isConnected());
            f.pump.runUntil(connected + TerminalSession::TelnetQuietMs);
        }
        QCOMPARE(f.clock.nowMs(), connected + (atOnce ? 0 : TerminalSession::TelnetQuietMs));
        QCOMPARE(f.user.texts(ScriptedUser::Kind::Error),
                 QStringList{"Unable to connect to " + QString::fromLatin1(hostText) +
                             "\nThe host did not start a 5250 session: " + reason});
        QVERIFY(!f.session.connection().isConnected());
        QVERIFY(f.session.terminal5250() == nullptr);
    }

    // A tn5250: host that ends the connection before the 5250 options are agreed did not start a
    // 5250 session either: the reason says what it refused and how it ended, never that it
    // closed as after a sign-off.
    void hostThatHangsUpBefore5250_data() {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QString>("ended");
        QTest::newRow("closed") << false << "then it closed the connection.";
        QTest::newRow("reset") << true << "then it reset the connection.";
    }
    void hostThatHangsUpBefore5250() {
        QFETCH(bool, reset);
        QFETCH(QString, ended);
        Fixture f;
        const QByteArray hostText = "tn5250:127.0.0.1:" + QByteArray::number(f.host.port());
        f.session.connectTo(hostText);
        QVERIFY(f.host.waitForClient());
        // The refusal first: once the answers to the rest are in, the session has read all of it (a
        // reset may throw away what the terminal has not read yet).
        f.host.send(raw({IAC, WONT, BINARY, IAC, DONT, BINARY}) + kAskType + kEorBothWays);
        const QByteArray answers = raw({IAC, WILL, TTYPE, IAC, SB, TTYPE, 0}) + "IBM-3179-2" +
                                   raw({IAC, SE, IAC, WILL, EOR, IAC, DO, EOR});
        QVERIFY(f.host.waitForReceived(answers.size()));
        COMPARE_BYTES(f.host.received(), answers);
        QVERIFY(reset ? f.host.reset() : f.host.closeOrderly());
        QVERIFY(QTest::qWaitFor([&] { return f.user.count(ScriptedUser::Kind::Error) > 0; }, 5000));
        QCOMPARE(f.user.texts(ScriptedUser::Kind::Error),
                 QStringList{"Unable to connect to " + QString::fromLatin1(hostText) +
                             "\nThe host did not start a 5250 session: it refused BINARY; " + ended});
        QVERIFY(!f.session.connection().isConnected());
    }

    // The VT100 demo host in its telnet mode asks for the terminal type and waits for "VT100";
    // given IBM-3179-2 it sends nothing more. 5 seconds on the session's clock later the session
    // ends, saying what the host never did.
    void vtTelnetHostIsNot5250() {
        ChildProgram demo(CORVANE_DEMOHOST, QStringList{"--port", "0", "--telnet"});
        QVERIFY(demo.started());
        const QRegularExpressionMatch m = QRegularExpression("^listening on 127\\.0\\.0\\.1:(\\d+)\n$")
                                              .match(QString::fromLatin1(demo.readLine()));
        QVERIFY(m.hasMatch());
        ClockedSessionFixture f;
        const QByteArray hostText = "tn5250:127.0.0.1:" + m.captured(1).toLatin1();
        f.session.connectTo(hostText);
        QVERIFY(f.session.connection().isConnected());
        // The terminal type has gone out once the trace of the negotiation is through: the demo
        // host asks for it after the WILL, and the answer is the session's last word.
        QVERIFY(QTest::qWaitFor([&] { return f.session.bytesSent() >= 15 + 16; }, 5000));
        f.pump.runUntil(TerminalSession::TelnetQuietMs - 1);
        QCOMPARE(f.user.count(ScriptedUser::Kind::Error), 0);
        f.pump.runUntil(TerminalSession::TelnetQuietMs);
        QCOMPARE(f.user.texts(ScriptedUser::Kind::Error),
                 QStringList{"Unable to connect to " + QString::fromLatin1(hostText) +
                             "\nThe host did not start a 5250 session: it never asked for BINARY or "
                             "END-OF-RECORD."});
        QVERIFY(!f.session.connection().isConnected());
        QVERIFY(demo.terminate());
    }

    // The keypad and the mouse wheel put Cursor up, Cursor down after an attention key, the VT100
    // mode's signal to read the screen. On a 5250 display the key alone is the AID: the pair is no
    // cursor move (which the lock after the AID would refuse, with a beep and "Input inhibited").
    void attentionKeysOfTheKeypadAndTheWheel_data() {
        QTest::addColumn<int>("origin");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("record"); // cursor and AID
        QTest::newRow("the wheel's Page down")
            << int(SendOrigin::Hotspot) << QByteArray("PAGEDOWN") << QByteArray("0635F5");
        QTest::newRow("the keypad's F3")
            << int(SendOrigin::Keypad) << QByteArray("F3") << QByteArray("063533");
        QTest::newRow("the keypad's Enter")
            << int(SendOrigin::Keypad) << QByteArray("ENTER") << QByteArray("0635F1");
    }
    void attentionKeysOfTheKeypadAndTheWheel() {
        QFETCH(int, origin);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, record);
        Fixture f;
        QVERIFY(f.signOnPanel());
        const QByteArray bytes = functionKeyBytes(key) + "\x1b[A\x1b[B";
        QVERIFY(!functionKeyBytes(key).isEmpty());
        f.session.sendFrom(static_cast<SendOrigin>(origin), bytes);
        QVERIFY(QTest::qWaitFor([&] { return f.sentRecords().size() == 1; }, 5000));
        COMPARE_BYTES(f.sentRecords()[0].mid(10), QByteArray::fromHex(record));
        QVERIFY2(f.window.caption.contains(" 06/53 ") && f.window.caption.contains(" X II") &&
                     !f.window.caption.contains("Input inhibited"),
                 f.window.caption.constData());
        QCOMPARE(f.user.beeps(), 0);
        f.session.DisconnectSocket();
    }

    // After an AID the keyboard is locked until the host answers (" X II"); a key meanwhile is
    // refused with "Input inhibited", and nothing of it is typed or sent. The host's write unlocks
    // it; Insert shows " INS"; a character at a protected position is the operator error, with its
    // code and text, until Error reset.
    void captionShowsTheKeyboard() {
        Fixture f;
        QVERIFY(f.signOnPanel());
        QVERIFY2(!f.window.caption.contains(" X "), f.window.caption.constData());
        QCOMPARE(f.sentRecords().size(), 0);
        f.session.sendFrom(SendOrigin::Typed, "ab");
        QVERIFY2(unlockedAt(f.window.caption, "06/55"), f.window.caption.constData());
        f.session.sendFrom(SendOrigin::Key, "\r");
        QVERIFY(QTest::qWaitFor([&] { return f.sentRecords().size() == 1; }, 5000));
        QVERIFY2(f.window.caption.contains(" 06/55 ") && f.window.caption.contains(" X II"),
                 f.window.caption.constData());
        f.session.sendFrom(SendOrigin::Typed, "c");
        QVERIFY2(f.window.caption.contains(" X II  Input inhibited"), f.window.caption.constData());
        QCOMPARE(f.user.beeps(), 1);

        // The host unlocks the keyboard (a write that only does that, and a new read).
        f.host.send(TelnetProtocol::frameRecord(tn5250::samples::record(
            tn5250::gds::opcode::PutGet, tn5250::samples::writeUnlocked + tn5250::samples::readModified)));
        QVERIFY(QTest::qWaitFor([&] { return !f.window.caption.contains(" X "); }, 5000));
        f.session.sendFrom(SendOrigin::Typed, "d");
        f.session.sendFrom(SendOrigin::Key, "\r");
        QVERIFY(QTest::qWaitFor([&] { return f.sentRecords().size() == 2; }, 5000));
        // Enter with the user field as typed ("ab": the field is not monocase), then with the "d"
        // typed where the unlock took the cursor (the sign-on panel's IC address, R1205 s.5.2):
        // no "c".
        const QList<QByteArray> sent = f.sentRecords();
        COMPARE_BYTES(sent[0].mid(10), QByteArray::fromHex("0637F1110635") + tn5250::samples::encode("ab"));
        COMPARE_BYTES(sent[1].mid(10), QByteArray::fromHex("0636F1110635") + tn5250::samples::encode("db"));

        f.host.send(TelnetProtocol::frameRecord(tn5250::samples::signOn()));
        QVERIFY(QTest::qWaitFor([&] { return unlockedAt(f.window.caption, "06/53"); }, 5000));
        f.session.sendFrom(SendOrigin::Key, "\x1bI");
        QVERIFY2(f.window.caption.contains(" 06/53 ") && f.window.caption.contains(" INS"),
                 f.window.caption.constData());
        f.session.sendFrom(SendOrigin::Key, "\x1bI");
        QVERIFY2(unlockedAt(f.window.caption, "06/53") && !f.window.caption.contains(" INS"),
                 f.window.caption.constData());

        f.session.moveCursorTo(0, 2);
        QVERIFY2(unlockedAt(f.window.caption, "03/01"), f.window.caption.constData());
        f.session.sendFrom(SendOrigin::Typed, "x");
        QVERIFY2(f.window.caption.contains(" 03/01 ") &&
                     f.window.caption.contains(" X ERR  0005 Cursor in protected area of display."),
                 f.window.caption.constData());
        f.session.sendFrom(SendOrigin::Typed, "y");
        QVERIFY2(f.window.caption.contains(" X ERR  Press Error reset"), f.window.caption.constData());
        f.session.sendFrom(SendOrigin::Key, "\x1bR");
        QVERIFY2(unlockedAt(f.window.caption, "03/01"), f.window.caption.constData());
        QCOMPARE(f.session.screen().text(0, 2), QByteArray(" "));
        QCOMPARE(f.sentRecords().size(), 2);
        f.session.DisconnectSocket();
    }
};

QTEST_GUILESS_MAIN(Tn5250SessionTest)
#include "tn5250_session_test.moc"
