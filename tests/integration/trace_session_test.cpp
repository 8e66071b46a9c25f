// A traced session against a real loopback host: the trace replays to exactly the screen the
// session ended with (raw and telnet hosts, short passes, bells, a loss and a reconnect), and
// every send carries its origin, with what a user wrote left out unless it is to be kept.
#include "common/qt_event_pump.h"
#include "session/terminal_session.h"
#include "tests/support/caption_window.h"
#include "tests/support/scripted_user.h"
#include "tests/support/session_fixture.h"
#include "tests/support/test_host.h"
#include "trace/session_trace.h"
#include "trace/trace_format.h"
#include "trace/trace_replay.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray kDoTtype("\xff\xfd\x18", 3);
const QByteArray kSend("\xff\xfa\x18\x01\xff\xf0", 6);

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TraceSessionTest : public QObject {
    Q_OBJECT

    struct Fixture : SessionFixture<> {
        QTemporaryDir dir;
        QString path = dir.filePath("session.trace");
        TestHost host;
        std::unique_ptr<SessionTrace> trace;

        explicit Fixture(bool keepKeys = false) {
            QString error;
            trace = SessionTrace::open({path, keepKeys}, &error);
            session.setRecorder(trace.get());
        }
        bool connect(const QByteArray& prefix) {
            session.reconnectTo(prefix + "127.0.0.1:" + QByteArray::number(host.port()));
            return session.connection().isConnected() && host.waitForClient();
        }
        // One pass from the host, taken in whole before the next is sent: the short-pass filter
        // depends on where passes begin and end.
        bool pass(const QByteArray& bytes) {
            session.interpreter().LastChunkSize = -2; // a fence: every pass sets it
            host.send(bytes);
            return QTest::qWaitFor([&] { return session.interpreter().LastChunkSize != -2; }, 5000) &&
                   session.connection().bytesAvailable() <= 0;
        }
        std::optional<trace::Trace> finish(QString* error) {
            session.setRecorder(nullptr);
            trace.reset();
            return trace::parse(readFile(path), error);
        }
    };

private slots:
    void replayGivesTheSessionsScreen_data() {
        QTest::addColumn<bool>("telnet");
        QTest::newRow("raw") << false;
        QTest::newRow("telnet") << true;
    }

    void replayGivesTheSessionsScreen() {
        QFETCH(bool, telnet);
        Fixture f;
        f.host.setScriptForEveryClient(true);
        const QByteArray prefix = telnet ? "telnet:" : "";
        QVERIFY(f.connect(prefix));
        if (telnet) {
            QVERIFY(f.host.waitForReceived(0));
            f.host.send(kDoTtype);
            QVERIFY(f.host.waitForReceived(3));
            QVERIFY(f.pass(kSend + "\x1b[2J\x1b[1;1H\x1b[1mSign On\x1b[0m"));
        } else {
            QVERIFY(f.host.waitForReceived(8));
            QVERIFY(f.pass(QByteArray("\xff\xfb\x01\x18", 4) + "\x1b[2J\x1b[1;1H\x1b[1mSign On\x1b[0m"));
        }
        QVERIFY(f.pass("\x06"));                     // one byte: dropped
        QVERIFY(f.pass(QByteArray("\x81\x82", 2)));  // two high bytes: dropped
        QVERIFY(f.pass(QByteArray("\x81\x06!", 3))); // three: written
        QVERIFY(f.pass("\x07\x1b[5;10H\x1b[4;7mX\x07\x1b[1;3"));
        QVERIFY(f.pass("mY\x1b[24;80HZ"));
        // The host goes, the user reconnects, the new session shows a screen of its own.
        QVERIFY(f.host.closeOrderly());
        QVERIFY(QTest::qWaitFor([&] { return !f.session.connection().isConnected(); }, 5000));
        QVERIFY(f.connect(prefix));
        QVERIFY(f.host.waitForClientCount(2));
        if (telnet) {
            f.host.send(kDoTtype);
            QVERIFY(QTest::qWaitFor([&] { return f.host.received().size() >= 3; }, 5000));
            QVERIFY(f.pass(kSend + "\x1b[3;3HAgain"));
        } else {
            QVERIFY(f.pass("\x18\x1b[3;3HAgain"));
        }
        f.session.sendFrom(SendOrigin::Typed, "pw");
        QVERIFY(f.pass("\x1b[10;10H\x1b[7mEnd\x07"));

        const ScreenDump shown = ScreenDump::of(f.session.screen(), f.session.interpreter().BellCount);
        QString error;
        const std::optional<trace::Trace> t = f.finish(&error);
        QVERIFY2(t, qPrintable(error));
        TraceReplay replay(*t);
        replay.playAll();
        const QStringList diff =
            ScreenDump::differences(shown, ScreenDump::of(replay.screen(), replay.bellCount()));
        QVERIFY2(diff.isEmpty(), qPrintable(diff.join('\n')));
        QCOMPARE(replay.bellCount(), 3);

        // What the trace says besides the passes.
        int opens = 0, reconnects = 0, disconnects = 0;
        for (const trace::Record& r : t->records) {
            opens += r.type == trace::Record::Type::Open && r.telnet == telnet;
            reconnects += r.type == trace::Record::Type::Reconnect;
            disconnects += r.type == trace::Record::Type::Disconnect;
        }
        QCOMPARE(opens, 2);
        QCOMPARE(reconnects, 2);
        QVERIFY(disconnects >= 1);
        QVERIFY(!readFile(f.path).contains(" send typed 2 \"pw\""));
        QVERIFY(readFile(f.path).contains(" send typed redacted\r\n"));
        QVERIFY(readFile(f.path).contains(telnet ? " send telnet " : " send greeting 8 "));
    }

    void sendsCarryTheirOrigin_data() {
        QTest::addColumn<int>("origin");
        QTest::addColumn<bool>("keepKeys");
        QTest::addColumn<bool>("kept");
        const auto row = [](const char* name, SendOrigin o, bool keep, bool kept) {
            QTest::newRow(name) << int(o) << keep << kept;
        };
        row("typed", SendOrigin::Typed, false, false);
        row("paste", SendOrigin::Paste, false, false);
        row("input answer", SendOrigin::Input, false, false);
        row("macro text", SendOrigin::MacroText, false, false);
        row("typed, keys kept", SendOrigin::Typed, true, true);
        row("paste, keys kept", SendOrigin::Paste, true, true);
        row("function key", SendOrigin::Key, false, true);
        row("keypad", SendOrigin::Keypad, false, true);
        row("hotspot", SendOrigin::Hotspot, false, true);
        row("macro function key", SendOrigin::MacroKey, false, true);
        row("auto refresh", SendOrigin::Refresh, false, true);
        row("cursor move", SendOrigin::CursorMove, false, true);
    }

    void sendsCarryTheirOrigin() {
        QFETCH(int, origin);
        QFETCH(bool, keepKeys);
        QFETCH(bool, kept);
        Fixture f(keepKeys);
        QVERIFY(f.connect(""));
        QVERIFY(f.host.waitForReceived(8));
        const QByteArray secret("S3cr\"t\\\x1b[A", 10);
        f.session.sendFrom(SendOrigin(origin), secret);
        QVERIFY(f.host.waitForReceived(8 + secret.size()));
        QString error;
        const std::optional<trace::Trace> t = f.finish(&error);
        QVERIFY2(t, qPrintable(error));
        QCOMPARE(t->keysKept, keepKeys);
        const trace::Record* sent = nullptr;
        for (const trace::Record& r : t->records)
            if (r.type == trace::Record::Type::Send && r.origin == SendOrigin(origin))
                sent = &r;
        QVERIFY(sent);
        // A redacted run says no count.
        QCOMPARE(sent->count, kept ? secret.size() : 0);
        QCOMPARE(sent->redacted, !kept);
        QCOMPARE(sent->bytes, kept ? secret : QByteArray());
        QCOMPARE(readFile(f.path).contains("S3cr"), kept);
    }
};

QTEST_GUILESS_MAIN(TraceSessionTest)
#include "trace_session_test.moc"
