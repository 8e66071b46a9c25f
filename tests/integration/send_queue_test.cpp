// The session against a loopback host that stops reading: sends wait in order without holding the
// window, the user is asked once whether to keep waiting, and every byte arrives once the host
// reads again. Raw and telnet hosts; the TLS ones are in secure_session_test.
#include "common/qt_event_pump.h"
#include "session/terminal_session.h"
#include "tests/support/caption_window.h"
#include "tests/support/scripted_pump.h"
#include "tests/support/scripted_user.h"
#include "tests/support/test_host.h"
#include "window/clipboard.h"

#include <QTest>

namespace {

const QByteArray kGreeting("X\x1b[D \x1b[D", 8);
constexpr qsizetype kMiB = 1024 * 1024;
// More than loopback sockets hold between them, so some of it must wait in the queue.
constexpr qsizetype kPaste = 16 * kMiB;

// Printable bytes in a pattern that shows any byte lost, doubled or moved.
QByteArray pattern(qsizetype size, int seed = 0) {
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = static_cast<char>(' ' + (i * 7 + i / 4093 + seed) % 95);
    return out;
}

QByteArray rowText(const ScreenBuffer& s, int row, int cols) {
    QByteArray out;
    for (int c = 0; c < cols; ++c)
        out += s.isWritten(c, row) ? s.text(c, row) : QByteArray("~");
    return out;
}

// Returns once every event posted before it has run: a fact to wait for where the fact tested is
// that something did not happen.
bool fence() {
    bool passed = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&passed] { passed = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return passed; }, 5000);
}

} // namespace

class SendQueueTest : public QObject {
    Q_OBJECT

    struct Fixture {
        CaptionWindow window;
        ScriptedUser user;
        QtEventPump pump;
        FakeClock clock;
        SessionBoxes boxes{window, user};
        TerminalSession session{boxes, pump, clock};
        BoxesAttached attached{boxes, session};
        TestHost host;
        qsizetype waitingWhenAsked = -1;

        Fixture() {
            user.onMessage = [this](const ScriptedUser::Message&) {
                waitingWhenAsked = session.connection().sendWaiting();
            };
        }
        bool connect(const QByteArray& prefix = QByteArray()) {
            session.connectTo(prefix + "127.0.0.1:" + QByteArray::number(host.port()));
            return session.connection().isConnected() && host.waitForClient();
        }
        // The host stops reading and the session is given more than the sockets hold.
        bool fillWhileNotReading(const QByteArray& bytes) {
            host.setReading(false);
            session.SendString(bytes);
            return session.connection().isConnected() && session.connection().sendWaiting() > 0;
        }
        int choices() const { return user.count(ScriptedUser::Kind::Choice); }
    };

private slots:
    // A paste the host does not read returns at once; keys after it wait their turn; the host's
    // own data is still shown meanwhile; once the host reads, it gets everything in order.
    void sendsWaitInOrderWithoutHoldingTheWindow() {
        Fixture f;
        QVERIFY(f.connect());
        QVERIFY(f.host.waitForReceived(kGreeting.size()));
        const QByteArray paste = pattern(kPaste);
        QVERIFY(f.fillWhileNotReading(paste));
        f.session.SendString("\x1b[A");
        f.session.MoveCursor(); // nothing to move: sends nothing
        f.session.screen().TargetCol = 2;
        f.session.MoveCursor();
        f.host.send("\x18Shown");
        QVERIFY(QTest::qWaitFor([&] { return rowText(f.session.screen(), 0, 5) == "Shown"; }, 5000));
        QVERIFY(fence());
        QCOMPARE(f.user.messages().size(), 0);

        f.host.setReading(true);
        const QByteArray expected = kGreeting + paste + "\x1b[A" + "\x1b[C\x1b[C";
        QVERIFY(f.host.waitForReceived(expected.size(), 30000));
        QVERIFY2(f.host.received() == expected,
                 "the host got other bytes than were sent, or in another order");
        QVERIFY(QTest::qWaitFor([&] { return f.session.connection().sendWaiting() == 0; }, 5000));
        QCOMPARE(f.user.messages().size(), 0);
        QVERIFY(f.session.connection().isConnected());
    }

    // The host is taken to have stopped reading after 30 s without taking a byte while data
    // waits, or as soon as more than 16 MB wait; the box names what waits and offers to keep
    // waiting (the first answer) or to disconnect.
    void stalledHostIsTold_data() {
        QTest::addColumn<int>("quietMs");
        QTest::addColumn<qsizetype>("more");
        QTest::addColumn<bool>("told");
        QTest::newRow("29.999 s without progress") << 29999 << qsizetype(1) << false;
        QTest::newRow("30 s without progress") << 30000 << qsizetype(1) << true;
        QTest::newRow("more than 16 MB waiting") << 0 << qsizetype(16 * kMiB) << true;
    }
    void stalledHostIsTold() {
        QFETCH(int, quietMs);
        QFETCH(qsizetype, more);
        QFETCH(bool, told);
        Fixture f;
        QVERIFY(f.connect());
        QVERIFY(f.host.waitForReceived(kGreeting.size()));
        const QByteArray first = pattern(kPaste);
        QVERIFY(f.fillWhileNotReading(first));
        QVERIFY(fence());
        QCOMPARE(f.choices(), 0);
        f.clock.advanceBy(quietMs);
        const QByteArray second = pattern(more, 3);
        f.session.SendString(second);
        QVERIFY(fence());
        QCOMPARE(f.choices(), told ? 1 : 0);
        if (told) {
            const ScriptedUser::Message& box = f.user.messages().first();
            QCOMPARE(box.text, TerminalSession::stalledText(f.waitingWhenAsked));
            QCOMPARE(box.caption, QString("Keep waiting|Disconnect"));
            QVERIFY(f.waitingWhenAsked > 0);
            QCOMPARE(TerminalSession::stalledText(42),
                     QString("The host is not reading what Corvane sends; 42 bytes are waiting."));
            // Said once: more sends and more time do not ask again while the same data waits.
            f.clock.advanceBy(60000);
            f.session.SendString("k");
            QVERIFY(fence());
            QCOMPARE(f.choices(), 1);
        }
        // Keeping on waiting loses nothing.
        f.host.setReading(true);
        const qsizetype total = kGreeting.size() + first.size() + second.size() + (told ? 1 : 0);
        QVERIFY(f.host.waitForReceived(total, 30000));
        QVERIFY(f.host.received() == kGreeting + first + second + (told ? "k" : ""));
        QVERIFY(f.session.connection().isConnected());
        QCOMPARE(f.user.count(ScriptedUser::Kind::Error), 0);
    }

    // Once everything waiting has gone out, a new stall is a new one and is told again.
    void aNewStallIsToldAgain() {
        Fixture f;
        QVERIFY(f.connect());
        for (int round = 1; round <= 2; ++round) {
            QVERIFY(f.fillWhileNotReading(pattern(kPaste, round)));
            f.clock.advanceBy(SendQueue::StallMs);
            f.session.SendString("k");
            QVERIFY(QTest::qWaitFor([&] { return f.choices() == round; }, 5000));
            f.host.setReading(true);
            QVERIFY(QTest::qWaitFor([&] { return f.session.connection().sendWaiting() == 0; }, 30000));
        }
        QVERIFY(f.host.waitForReceived(kGreeting.size() + 2 * (kPaste + 1)));
        QCOMPARE(f.choices(), 2);
    }

    // Disconnect in the box ends the session as File > Disconnect does: no loss is reported, and
    // what waited goes with it.
    void disconnectAnswerEndsTheSession() {
        Fixture f;
        QVERIFY(f.connect());
        f.user.answerChoice(1);
        QVERIFY(f.fillWhileNotReading(pattern(kPaste)));
        f.clock.advanceBy(SendQueue::StallMs);
        f.session.SendString("k");
        QVERIFY(QTest::qWaitFor([&] { return f.choices() == 1; }, 5000));
        QVERIFY(!f.session.connection().isConnected());
        QCOMPARE(f.session.connection().sendWaiting(), 0);
        f.host.setReading(true);
        QVERIFY(f.host.waitForClientClosed(30000));
        QVERIFY(fence());
        // The user's own disconnect: no loss reported, and the caption says so as after any
        // disconnect.
        QCOMPARE(f.user.messages().size(), 1);
        QVERIFY(f.window.caption.endsWith("(not Connected)"));
    }

    // The answer may come after events ran: a session that replaced the stalled one meanwhile is
    // not ended by a Disconnect meant for the old one.
    void lateDisconnectSparesTheNextSession() {
        Fixture f;
        QVERIFY(f.connect());
        f.user.answerChoice(1);
        f.user.onMessage = [&f](const ScriptedUser::Message& m) {
            if (m.kind == ScriptedUser::Kind::Choice)
                f.session.reconnectTo("127.0.0.1:" + QByteArray::number(f.host.port()));
        };
        QVERIFY(f.fillWhileNotReading(pattern(kPaste)));
        f.clock.advanceBy(SendQueue::StallMs);
        f.session.SendString("k");
        QVERIFY(QTest::qWaitFor([&] { return f.choices() == 1; }, 5000));
        QVERIFY(f.host.waitForClientCount(2));
        QVERIFY(f.session.connection().isConnected());
        QVERIFY(f.session.sessionOpened());
    }

    // A host that resets the connection while data waits: the loss is reported once.
    void resetWhileDataWaitsIsALoss() {
        Fixture f;
        QVERIFY(f.connect());
        QVERIFY(f.fillWhileNotReading(pattern(kPaste)));
        QVERIFY(f.host.reset());
        QVERIFY(QTest::qWaitFor([&] { return !f.session.connection().isConnected(); }, 5000));
        QVERIFY(fence());
        QCOMPARE(f.user.texts(ScriptedUser::Kind::Error),
                 QStringList{"Connection lost to 127.0.0.1:" + QString::number(f.host.port()) +
                             "\nThe host reset the connection."});
        QVERIFY(f.window.caption.endsWith("(not Connected)"));
        f.session.SendString("k"); // a send after the loss is one more report, as always
        QCOMPARE(f.user.count(ScriptedUser::Kind::Error), 2);
    }

    // While more than the limit waits, the host's own data stays in the socket (a host that floods
    // requests and reads nothing cannot fill the memory with answers); it is shown once the host
    // has taken enough.
    void hostDataWaitsWhileTooMuchIsQueued() {
        Fixture f;
        QVERIFY(f.connect());
        const QByteArray paste = pattern(SendQueue::StallBytes + 8 * kMiB);
        QVERIFY(f.fillWhileNotReading(paste));
        QVERIFY(QTest::qWaitFor([&] { return f.choices() == 1; }, 5000));
        f.host.send("\x18Late");
        f.host.setReading(true);
        QVERIFY(f.host.waitForReceived(kGreeting.size() + paste.size(), 30000));
        QVERIFY(f.host.received() == kGreeting + paste);
        QVERIFY(QTest::qWaitFor([&] { return rowText(f.session.screen(), 0, 4) == "Late"; }, 5000));
    }

    // A paste is made as the socket takes it: what is sent after it waits behind all of it, the
    // host's own data is still shown, and a long one that waits is not taken for a host that does
    // not read (only what is made counts as waiting in memory) until the time rule says so.
    void aLongPasteGoesOutAsTheHostReads() {
        Fixture f;
        QVERIFY(f.connect());
        QVERIFY(f.host.waitForReceived(kGreeting.size()));
        const QByteArray paste = pattern(SendQueue::StallBytes + 8 * kMiB);
        f.host.setReading(false);
        QCOMPARE(pasteUtf8(paste, f.session), std::nullopt);
        QVERIFY(f.session.connection().sendWaiting() > SendQueue::StallBytes);
        f.session.SendString("k");
        f.host.send("\x18Shown");
        QVERIFY(QTest::qWaitFor([&] { return rowText(f.session.screen(), 0, 5) == "Shown"; }, 5000));
        QVERIFY(fence());
        QCOMPARE(f.choices(), 0);
        f.clock.advanceBy(SendQueue::StallMs);
        f.session.SendString("j"); // the queue looks at the clock again
        QVERIFY(QTest::qWaitFor([&] { return f.choices() == 1; }, 5000));

        f.host.setReading(true);
        const QByteArray expected = kGreeting + paste + "kj";
        QVERIFY(f.host.waitForReceived(expected.size(), 30000));
        QVERIFY2(f.host.received() == expected,
                 "the host got other bytes than were sent, or in another order");
        QCOMPARE(f.session.bytesSent(), quint64(expected.size()));
    }

    // Telnet answers made while a paste waits go out after it, in the order they were made.
    void telnetRepliesWaitTheirTurn() {
        Fixture f;
        QVERIFY(f.connect("telnet:"));
        const QByteArray doTtype("\xff\xfd\x18", 3);
        const QByteArray sendTtype("\xff\xfa\x18\x01\xff\xf0", 6);
        const QByteArray opening = QByteArray("\xff\xfb\x18", 3) +
                                   QByteArray("\xff\xfa\x18\x00VT100\xff\xf0", 11) +
                                   TelnetProtocol::escape(kGreeting);
        f.host.send(doTtype + sendTtype);
        QVERIFY(f.host.waitForReceived(opening.size()));
        QVERIFY(f.host.received() == opening);

        const QByteArray paste = pattern(kPaste);
        QVERIFY(f.fillWhileNotReading(paste));
        f.host.send(QByteArray("\xff\xfb\x01Z", 4)); // WILL ECHO, then screen data
        QVERIFY(QTest::qWaitFor([&] { return rowText(f.session.screen(), 0, 1) == "Z"; }, 5000));
        f.session.SendString("k");
        f.host.setReading(true);
        const QByteArray expected = opening + paste + QByteArray("\xff\xfd\x01", 3) + "k";
        QVERIFY(f.host.waitForReceived(expected.size(), 30000));
        QVERIFY(f.host.received() == expected);
    }
};

QTEST_GUILESS_MAIN(SendQueueTest)
#include "send_queue_test.moc"
