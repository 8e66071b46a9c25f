// The terminal session against a real loopback host: connect, greeting, passes, loss, reconnect.
#include "common/bytes.h"
#include "common/qt_event_pump.h"
#include "session/terminal_session.h"
#include "tests/support/caption_window.h"
#include "tests/support/fences.h"
#include "tests/support/scripted_pump.h"
#include "tests/support/scripted_user.h"
#include "tests/support/test_host.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray kGreeting("X\x1b[D \x1b[D", 8);

class RecordingWindow : public SessionListener {
public:
    void captionChanged(const QByteArray& c) override { captions.append(c); }
    void keypadCaptionChanged(const QByteArray& c) override { keypadCaption = c; }
    void applicationTitleChanged(const QByteArray& t) override { appTitle = t; }
    void screenChanged(bool) override { ++screenChanges; }

    QByteArray caption() const { return captions.isEmpty() ? QByteArray() : captions.last(); }

    QList<QByteArray> captions;
    QByteArray keypadCaption;
    QByteArray appTitle;
    int screenChanges = 0;
};

// The event loop, counting the times a receive slice let the user's input go first.
struct LoopPump : QtEventPump {
    int userInputTurns = 0;
    void processUserInput() override {
        ++userInputTurns;
        QtEventPump::processUserInput();
    }
};

QByteArray rowText(const ScreenBuffer& s, int row, int cols) {
    QByteArray out;
    for (int c = 0; c < cols; ++c) {
        const QByteArray t = s.text(c, row);
        out += t.isEmpty() ? QByteArray("~") : t;
    }
    return out;
}

// A clock that moves on by a fixed step each time it is read: every receive pass then takes that
// long, whatever the machine's speed.
class SteppingClock : public Clock {
public:
    explicit SteppingClock(int64_t stepMs) : step_(stepMs) {}
    int64_t nowMs() const override {
        ++reads;
        return now_ += step_;
    }
    mutable int reads = 0;

private:
    int64_t step_;
    mutable int64_t now_ = 1000;
};

// A bare loopback listener whose one accepted socket the test drives itself, for what TestHost
// does not send: urgent (out-of-band) bytes.
class RawHost {
public:
    RawHost() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listen_, 1) == 0 &&
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~RawHost() {
        if (client_ >= 0)
            ::close(client_);
        if (listen_ >= 0)
            ::close(listen_);
    }
    quint16 port() const { return port_; }
    // The client's connect has completed in the kernel by now; accepting does not wait for it.
    bool accept() {
        client_ = ::accept(listen_, nullptr, nullptr);
        return client_ >= 0;
    }
    bool send(const QByteArray& bytes, int flags = 0) {
        return ::send(client_, bytes.constData(), static_cast<size_t>(bytes.size()), flags) == bytes.size();
    }

private:
    int listen_ = -1;
    int client_ = -1;
    quint16 port_ = 0;
};

} // namespace

class SessionTest : public QObject {
    Q_OBJECT

    struct Fixture {
        RecordingWindow window;
        ScriptedUser user;
        LoopPump pump;
        SessionBoxes boxes{window, user};
        TerminalSession session{boxes, pump};
        BoxesAttached attached{boxes, session};
        TestHost host;

        bool connect() {
            session.connectTo("127.0.0.1", host.port());
            return session.connection().isConnected() && host.waitForClient();
        }
        // Sends bytes and waits until the session has taken them all in.
        bool feed(const QByteArray& bytes) {
            const int passesBefore = window.screenChanges;
            host.send(bytes);
            return QTest::qWaitFor([&] { return window.screenChanges > passesBefore && pendingIsEmpty(); },
                                   5000);
        }
        bool pendingIsEmpty() { return session.connection().bytesAvailable() <= 0; }
    };

private slots:
    void greetingFirstAndCaptions() {
        Fixture f;
        QVERIFY(f.connect());
        QVERIFY(f.host.waitForReceived(8));
        QCOMPARE(bytes::hex(f.host.received()), bytes::hex(kGreeting));
        const QByteArray prefix = "corvane  Ver 3.4.0    127.0.0.1  ";
        QCOMPARE(f.window.caption(), prefix);
        QCOMPARE(f.window.keypadCaption, QByteArray("Keypad 127.0.0.1"));
        QCOMPARE(f.window.appTitle, QByteArray("127.0.0.1"));

        // Noise before the gate is ignored; text after it lands at the home position.
        QVERIFY(f.feed(QByteArray("\xff\xfb\x01noise\x18", 9) + "Hello"));
        QCOMPARE(rowText(f.session.screen(), 0, 6), QByteArray("Hello~"));
        QCOMPARE(f.window.caption(), prefix + "01/06     0 " +
                                         QByteArray::number(f.session.interpreter().LastChunkSize) + "     ");
        QVERIFY(f.session.lastReceiveMs() > 0);
        // Slices that emptied the socket give the loop back as they always did: no extra turn.
        QCOMPARE(f.pump.userInputTurns, 0);
    }

    void apostrophesAreRemoved() {
        Fixture f;
        f.session.connectTo("'127.0.0.1'", f.host.port());
        QVERIFY(f.host.waitForClient());
        QCOMPARE(f.session.hostName(), QByteArray("127.0.0.1"));
        QCOMPARE(f.window.caption(), QByteArray("corvane  Ver 3.4.0    127.0.0.1  "));
    }

    // The short-pass filter depends on how many bytes one receive takes, so each pass is sent on
    // its own and taken in before the next.
    void passSizesDecideTheFilter() {
        Fixture f;
        QVERIFY(f.connect());
        QVERIFY(f.feed("\x18"));
        QVERIFY(f.feed("\x06"));                    // one byte: dropped
        QVERIFY(f.feed(QByteArray("\xff\xfb", 2))); // two bytes: dropped
        QCOMPARE(f.session.screen().CursorCol, 0);
        QVERIFY(f.feed(QByteArray("\xff\xfb\x01", 3))); // three: written
        QCOMPARE(f.session.screen().CursorCol, 3);
        QCOMPARE(f.session.screen().text(0, 0), QByteArray("\xff"));
        QCOMPARE(f.session.interpreter().LastChunkSize, 3);
    }

    void megabyteStreamIsTakenWhole() {
        Fixture f;
        QVERIFY(f.connect());
        QByteArray stream("\x18");
        for (int i = 0; stream.size() < 1024 * 1024; ++i)
            stream += "\x1b[" + QByteArray::number(i % 24 + 1) + ";1H" + QByteArray(70, char('A' + i % 26));
        stream += "\x1b[12;40HEND";
        f.host.send(stream);
        // Reading is sliced, so the event loop sees the screens in between: wait for the marker.
        QVERIFY(
            QTest::qWaitFor([&] { return rowText(f.session.screen(), 11, 42).right(3) == "END"; }, 10000));
        QVERIFY(f.session.interpreter().LastChunkSize <= TerminalSession::ReceiveBufferSize);
    }

    // A host that keeps the socket full: one hand-over takes passes for one slice of the clock and
    // gives the event loop back with data left; the reader hands over again until every byte has
    // been interpreted, in order.
    void readingIsSlicedAndLosesNothing() {
        RecordingWindow window;
        ScriptedUser user;
        LoopPump pump;
        SteppingClock clock(3); // each pass reads the clock once: the third pass ends the slice
        SessionBoxes boxes{window, user};
        TerminalSession session{boxes, pump, clock};
        BoxesAttached attached{boxes, session};
        TestHost host;
        session.connectTo("127.0.0.1", host.port());
        QVERIFY(host.waitForClient());

        QByteArray stream("\x18");
        for (int i = 0; stream.size() < 200 * 1000; ++i)
            stream += "\x1b[" + QByteArray::number(i % 24 + 1) + ";1H" +
                      QByteArray::number(i).rightJustified(8) + QByteArray(60, char('a' + i % 26));
        stream += "\x1b[12;40HEND";
        host.send(stream);
        // Wait, without running the event loop, until the socket holds more than a slice takes.
        QElapsedTimer waited;
        waited.start();
        while (session.connection().bytesAvailable() < 4 * TerminalSession::ReceiveBufferSize &&
               waited.elapsed() < 5000)
            QThread::msleep(5);
        QVERIFY(session.connection().bytesAvailable() >= 4 * TerminalSession::ReceiveBufferSize);

        const int changesBefore = window.screenChanges;
        const qsizetype captionsBefore = window.captions.size();
        const int readsBefore = clock.reads;
        session.ReadSocket();
        QCOMPARE(clock.reads - readsBefore, 1 + 3);           // the slice's start, then three passes
        QCOMPARE(window.screenChanges, changesBefore + 1);    // one flush for the slice
        QCOMPARE(window.captions.size(), captionsBefore + 1); // the last pass's status line, once
        QVERIFY(session.connection().bytesAvailable() > 0);   // the rest is the next slice's
        QCOMPARE(session.interpreter().LastChunkSize, TerminalSession::ReceiveBufferSize);

        QVERIFY(QTest::qWaitFor([&] { return rowText(session.screen(), 11, 42).right(3) == "END"; }, 10000));
        // The slices the event loop started were cut by the clock with data waiting: after each,
        // the user's input had its turn before the next.
        QVERIFY(pump.userInputTurns > 0);
        // The same bytes read in one go give the same screen: nothing was dropped or reordered.
        ScreenBuffer expected;
        StreamInterpreter reference(expected);
        reference.receivePass(stream.constData(), static_cast<int>(stream.size()));
        for (int row = 0; row < ScreenBuffer::Rows; ++row)
            QCOMPARE(rowText(session.screen(), row, ScreenBuffer::Cols),
                     rowText(expected, row, ScreenBuffer::Cols));
        QVERIFY(user.texts(ScriptedUser::Kind::Error).isEmpty());
        session.connection().close();
    }

    // An urgent byte is data: it is interpreted in its place in the stream and the session stays.
    void urgentByteIsOrdinaryData() {
        Fixture f;
        RawHost raw;
        QVERIFY(raw.port() != 0);
        f.session.connectTo("127.0.0.1", raw.port());
        QVERIFY(f.session.connection().isConnected());
        QVERIFY(raw.accept());
        QVERIFY(raw.send("\x18"
                         "AB"));
        QVERIFY(QTest::qWaitFor([&] { return f.session.screen().CursorCol == 2; }, 5000));
        QVERIFY(raw.send("U", MSG_OOB));
        QVERIFY(raw.send("CD"));
        QVERIFY(QTest::qWaitFor([&] { return f.session.screen().CursorCol == 5; }, 5000));
        // A fence from the host: once the cursor has gone to the last row, every byte before it
        // has been handled.
        QVERIFY(raw.send("\x1b[24;1H"));
        QVERIFY(QTest::qWaitFor([&] { return f.session.screen().CursorRow == 23; }, 5000));
        QCOMPARE(rowText(f.session.screen(), 0, 6), QByteArray("ABUCD~"));
        QVERIFY(f.session.connection().isConnected());
        QVERIFY(f.user.texts(ScriptedUser::Kind::Error).isEmpty());
    }

    // The second line says how the connection ended.
    void hostCloseIsALoss_data() {
        QTest::addColumn<bool>("orderly");
        QTest::addColumn<QString>("reason");
        QTest::newRow("orderly close")
            << true << "The host closed the connection (after a sign-off this is the usual end).";
        QTest::newRow("reset") << false << "The host reset the connection.";
    }
    void hostCloseIsALoss() {
        QFETCH(bool, orderly);
        QFETCH(QString, reason);
        Fixture f;
        QVERIFY(f.connect());
        QVERIFY(f.feed("\x18Hi"));
        QVERIFY(orderly ? f.host.closeOrderly() : f.host.reset());
        QVERIFY(QTest::qWaitFor([&] { return !f.user.texts(ScriptedUser::Kind::Error).isEmpty(); }, 5000));
        QCOMPARE(f.user.texts(ScriptedUser::Kind::Error),
                 QStringList{"Connection lost to 127.0.0.1\n" + reason});
        QVERIFY(!f.session.connection().isConnected());
        QCOMPARE(f.window.caption(), QByteArray("corvane  Ver 3.4.0    127.0.0.1  (not Connected)"));
        // The screen is blank again and nothing more is reported: the reader has ended.
        QCOMPARE(f.session.screen().text(0, 0), QByteArray(" "));
        // The reader was joined by the disconnect; nothing it posted before is still pending.
        QVERIFY(fence::eventLoop());
        QCOMPARE(f.user.texts(ScriptedUser::Kind::Error).size(), 1);
    }

    void reconnectAfterLossStartsAFreshSession() {
        Fixture f;
        f.host.setScriptForEveryClient(true);
        f.host.sendOnAccept("\x18", 8);
        QVERIFY(f.connect());
        QVERIFY(QTest::qWaitFor([&] { return f.session.interpreter().StreamStarted; }, 5000));
        QVERIFY(f.feed("One"));
        QVERIFY(f.host.closeOrderly());
        QVERIFY(QTest::qWaitFor([&] { return !f.session.connection().isConnected(); }, 5000));

        f.session.reconnectTo("127.0.0.1", f.host.port());
        QVERIFY(f.host.waitForClientCount(2));
        QVERIFY(f.host.waitForReceived(8));
        QCOMPARE(bytes::hex(f.host.received()), bytes::hex(kGreeting));
        QVERIFY(QTest::qWaitFor([&] { return f.session.interpreter().StreamStarted; }, 5000));
        QVERIFY(f.feed("Two"));
        QCOMPARE(rowText(f.session.screen(), 0, 3), QByteArray("Two"));
    }

    // Reconnecting again and again while the host talks: a reader of an old session must never act
    // on a later one (each session's text lands once, in its own screen).
    void rapidReconnectsKeepSessionsApart() {
        Fixture f;
        f.host.setScriptForEveryClient(true);
        f.host.sendOnAccept("\x18"
                            "ABC",
                            8);
        for (int i = 1; i <= 10; ++i) {
            f.session.reconnectTo("127.0.0.1", f.host.port());
            QVERIFY(f.host.waitForClientCount(i));
            QVERIFY(QTest::qWaitFor([&] { return f.session.screen().CursorCol == 3; }, 5000));
            QCOMPARE(rowText(f.session.screen(), 0, 4), QByteArray("ABC "));
        }
        QVERIFY(f.user.texts(ScriptedUser::Kind::Error).isEmpty());
    }

    // The first line is the one it always was; the second says why, in plain words.
    void connectFailures_data() {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<bool>("refusedPort");
        QTest::addColumn<QString>("reason"); // %1 is the port
        QTest::newRow("refused") << QByteArray("127.0.0.1") << true
                                 << "The host refused the connection (port %1).";
        QTest::newRow("unknown name")
            << QByteArray("no-such-host.invalid") << false << "No host of that name was found.";
        QTest::newRow("not an address")
            << QByteArray("300.1.2.3") << false << "No host of that name was found.";
    }
    void connectFailures() {
        QFETCH(QByteArray, host);
        QFETCH(bool, refusedPort);
        QFETCH(QString, reason);
        RecordingWindow window;
        ScriptedUser user;
        LoopPump pump;
        SessionBoxes boxes{window, user};
        TerminalSession session{boxes, pump};
        BoxesAttached attached{boxes, session};
        quint16 port = 1;
        if (refusedPort) {
            TestHost closedAgain; // a port that was just free: nothing listens on it now
            port = closedAgain.port();
        }
        session.connectTo(host, port);
        QVERIFY(!session.connection().isConnected());
        const QString why = reason.contains("%1") ? reason.arg(port) : reason;
        QCOMPARE(user.texts(ScriptedUser::Kind::Error),
                 QStringList{"Unable to connect to " + QString::fromLatin1(host) + "\n" + why});
        QCOMPARE(session.lastFailure().reason(), why);
        QCOMPARE(window.caption(), "corvane  Ver 3.4.0    " + host + "  (not Connected)");
        QVERIFY(!session.sessionOpened());
    }

    void connectGivesUpAfterThreeSeconds() {
        BlockedListener blocked;
        if (!blocked.isBlocked())
            QSKIP("this kernel answers connects to a full accept queue");
        RecordingWindow window;
        ScriptedUser user;
        LoopPump pump;
        SessionBoxes boxes{window, user};
        TerminalSession session{boxes, pump};
        BoxesAttached attached{boxes, session};
        QElapsedTimer clock;
        clock.start();
        session.connectTo("127.0.0.1", blocked.port());
        const qint64 ms = clock.elapsed();
        QVERIFY2(ms >= 2900 && ms < 4500, QByteArray::number(ms));
        QCOMPARE(user.texts(ScriptedUser::Kind::Error),
                 QStringList{"Unable to connect to 127.0.0.1\nThe host did not answer within 3 seconds."});
        QCOMPARE(session.lastFailure().cause, ConnectFailure::Cause::TimedOut);
    }

    // A name with an IPv6 address that never answers and an IPv4 address that does (broken IPv6,
    // common on real networks): the addresses race, and the IPv4 one connects well within the
    // limit instead of never being tried. The resolver stands in for the name server; the sockets
    // are real (the silent address is a full accept queue on ::1).
    void dualStackConnectsOverTheAddressThatAnswers() {
        BlockedListener silent(BlockedListener::Family::IPv6);
        if (!silent.isBlocked())
            QSKIP("this kernel answers connects to a full accept queue");
        Fixture f;
        const std::vector<SocketAddress> addresses = {
            NameLookup::numeric("::1", silent.port()).front(),
            NameLookup::numeric("127.0.0.1", f.host.port()).front()};
        f.session.connectSettings().resolver = [addresses](const QByteArray&, uint16_t) { return addresses; };
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(f.session.connectTo("as400a.example"), TerminalSession::ConnectOutcome::Connected);
        QVERIFY2(clock.elapsed() < HostConnection::ConnectTimeoutMs, QByteArray::number(clock.elapsed()));
        QVERIFY(f.host.waitForReceived(kGreeting.size()));
        QCOMPARE(bytes::hex(f.host.received()), bytes::hex(kGreeting));
        QVERIFY(f.user.messages().isEmpty());
        QVERIFY(f.feed("\x18IPv4"));
        QCOMPARE(rowText(f.session.screen(), 0, 4), QByteArray("IPv4"));
    }

    // The race on the session's clock: each address starts 250 ms after the one before while none
    // has connected, in the resolver's order, and the 3 seconds are the whole attempt's.
    void addressesStartAQuarterSecondApart_data() {
        QTest::addColumn<int>("silentAddresses");
        QTest::addColumn<QStringList>("waits");
        QTest::newRow("one") << 1 << QStringList{"wait until 3000"};
        QTest::newRow("two") << 2 << QStringList{"wait until 250", "wait until 3000"};
        QTest::newRow("three") << 3 << QStringList{"wait until 250", "wait until 500", "wait until 3000"};
    }
    void addressesStartAQuarterSecondApart() {
        QFETCH(int, silentAddresses);
        QFETCH(QStringList, waits);
        BlockedListener silent6(BlockedListener::Family::IPv6);
        BlockedListener silent4;
        if (!silent6.isBlocked() || !silent4.isBlocked())
            QSKIP("this kernel answers connects to a full accept queue");
        std::vector<SocketAddress> addresses = {NameLookup::numeric("::1", silent6.port()).front(),
                                                NameLookup::numeric("127.0.0.1", silent4.port()).front(),
                                                NameLookup::numeric("::1", silent6.port()).front()};
        addresses.resize(static_cast<size_t>(silentAddresses));
        FakeClock clock(0);
        ScriptedPump pump(clock);
        HostConnection connection;
        ConnectFailure why;
        QVERIFY(!connection.connectTo(addresses, pump, clock, HostConnection::ConnectTimeoutMs, &why));
        QCOMPARE(pump.log, waits);
        QCOMPARE(clock.nowMs(), int64_t(3000));
        QCOMPARE(why.reason(), QString("The host did not answer within 3 seconds."));
    }

    // The first address that connects wins, whether it started first or not; one that is refused
    // gives the next its turn at once; a refusal is the reason when none connects.
    void firstAddressToConnectWins_data() {
        QTest::addColumn<QStringList>("kinds"); // silent, refused, host
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("reason");
        QTest::newRow("silent, host") << QStringList{"silent", "host"} << true << "";
        QTest::newRow("host, silent") << QStringList{"host", "silent"} << true << "";
        QTest::newRow("refused, host") << QStringList{"refused", "host"} << true << "";
        QTest::newRow("silent, refused")
            << QStringList{"silent", "refused"} << false << "The host refused the connection (port %1).";
        QTest::newRow("refused, refused")
            << QStringList{"refused", "refused"} << false << "The host refused the connection (port %1).";
    }
    void firstAddressToConnectWins() {
        QFETCH(QStringList, kinds);
        QFETCH(bool, connected);
        QFETCH(QString, reason);
        BlockedListener silent(BlockedListener::Family::IPv6);
        if (!silent.isBlocked())
            QSKIP("this kernel answers connects to a full accept queue");
        quint16 refusedPort = 0;
        {
            TestHost closedAgain; // a port that was just free: nothing listens on it now
            refusedPort = closedAgain.port();
        }
        Fixture f;
        std::vector<SocketAddress> addresses;
        for (const QString& kind : kinds)
            addresses.push_back(kind == "silent" ? NameLookup::numeric("::1", silent.port()).front()
                                : kind == "refused"
                                    ? NameLookup::numeric("127.0.0.1", refusedPort).front()
                                    : NameLookup::numeric("127.0.0.1", f.host.port()).front());
        f.session.connectSettings().resolver = [addresses](const QByteArray&, uint16_t) { return addresses; };
        f.session.connectTo("as400a.example");
        QCOMPARE(f.session.connection().isConnected(), connected);
        if (connected) {
            QVERIFY(f.host.waitForReceived(kGreeting.size()));
            QCOMPARE(f.host.clientCount(), 1);
        } else {
            QCOMPARE(f.user.texts(ScriptedUser::Kind::Error),
                     QStringList{"Unable to connect to as400a.example\n" + reason.arg(refusedPort)});
        }
    }

    // The connect to a host that does not answer waits in the event loop on the session's clock:
    // events run meanwhile, the 3 seconds are the clock's, and a disconnect or the program's end
    // during the wait ends the attempt without a word.
    void connectWaitsInTheEventLoop_data() {
        QTest::addColumn<QString>("during");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("errors");
        QTest::addColumn<int>("endsAt");
        QTest::newRow("nothing: gives up at the limit")
            << "tick" << int(TerminalSession::ConnectOutcome::Failed) << 1 << 3000;
        QTest::newRow("a disconnect")
            << "disconnect" << int(TerminalSession::ConnectOutcome::Superseded) << 0 << 1000;
        QTest::newRow("the program ends")
            << "quit" << int(TerminalSession::ConnectOutcome::Superseded) << 0 << 1000;
    }
    void connectWaitsInTheEventLoop() {
        QFETCH(QString, during);
        QFETCH(int, outcome);
        QFETCH(int, errors);
        QFETCH(int, endsAt);
        BlockedListener blocked;
        if (!blocked.isBlocked())
            QSKIP("this kernel answers connects to a full accept queue");
        RecordingWindow window;
        ScriptedUser user;
        FakeClock clock(0);
        ScriptedPump pump(clock);
        SessionBoxes boxes{window, user};
        TerminalSession session{boxes, pump, clock};
        BoxesAttached attached{boxes, session};
        bool ran = false;
        pump.at(1000, during, [&] {
            ran = true;
            if (during == "disconnect")
                session.DisconnectSocket();
            else if (during == "quit")
                pump.quit();
        });
        QElapsedTimer real;
        real.start();
        QCOMPARE(int(session.connectTo("127.0.0.1", blocked.port())), outcome);
        QVERIFY(ran);
        QCOMPARE(clock.nowMs(), int64_t(endsAt));
        QCOMPARE(user.texts(ScriptedUser::Kind::Error).size(), errors);
        QVERIFY(!session.connection().isConnected());
        QVERIFY2(real.elapsed() < 2000, "the wait is the clock's, not real time");
    }

    // A host that stops answering while data waits for it: the system gives the connection up
    // (here after half a second, TCP_USER_TIMEOUT on the session's socket), and the loss says so.
    void hostThatStopsAnsweringTimesOut() {
        TestHost host;
        host.setReading(false);
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        const int limitMs = 500;
        QVERIFY(::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &limitMs, sizeof limitMs) == 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(host.port());
        QVERIFY(::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0);
        QVERIFY(host.waitForClient());
        RecordingWindow window;
        ScriptedUser user;
        LoopPump pump;
        SessionBoxes boxes{window, user};
        TerminalSession session{boxes, pump};
        BoxesAttached attached{boxes, session};
        QVERIFY(session.adoptConnection(fd, "127.0.0.1"));
        // More than the sockets of both ends hold, less than the amount that asks the user.
        session.SendString(QByteArray(12 * 1024 * 1024, 'x'));
        QVERIFY(QTest::qWaitFor([&] { return user.count(ScriptedUser::Kind::Error) > 0; }, 15000));
        QCOMPARE(user.texts(ScriptedUser::Kind::Error),
                 QStringList{
                     "Connection lost to 127.0.0.1\nThe host stopped answering: the connection timed out."});
        QCOMPARE(session.lastFailure().cause, ConnectFailure::Cause::LostTimedOut);
    }

    void sendingWhileDisconnectedReportsTheLastHost() {
        Fixture f;
        QVERIFY(f.connect());
        f.session.DisconnectSocket();
        f.session.SendString("a");
        QCOMPARE(f.user.texts(ScriptedUser::Kind::Error), QStringList{"Connection lost to 127.0.0.1"});
        QCOMPARE(f.window.caption(), QByteArray("corvane  Ver 3.4.0    127.0.0.1  (not Connected)"));
    }

    // Typed before any connection: no "Connection lost to " with nothing after it, but what is
    // the matter and what to do, once per send.
    void sendingWhenNeverConnectedSaysHowToConnect() {
        Fixture f;
        f.session.SendString("a");
        f.session.SendString("b");
        const QString said =
            "Nothing is connected, so nothing was sent.\nTo connect to a host, choose File > Connect.";
        QCOMPARE(f.user.texts(ScriptedUser::Kind::Error), (QStringList{said, said}));
        QCOMPARE(f.window.caption(), QByteArray("(not Connected)"));
    }

    void longStringsArriveWhole() {
        Fixture f;
        QVERIFY(f.connect());
        QByteArray big;
        for (int i = 0; i < 100000; ++i)
            big += char('a' + i % 26);
        f.session.SendString(big);
        QVERIFY(f.host.waitForReceived(8 + big.size(), 10000));
        QCOMPARE(f.host.received().mid(8), big);
    }

    void moveCursor_data() {
        QTest::addColumn<int>("fromRow");
        QTest::addColumn<int>("fromCol");
        QTest::addColumn<int>("toRow");
        QTest::addColumn<int>("toCol");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("up and right") << 5 << 10 << 3 << 12 << QByteArray("\x1b[C\x1b[C\x1b[A\x1b[A");
        QTest::newRow("own cell") << 5 << 10 << 5 << 10 << QByteArray();
        QTest::newRow("left and down") << 0 << 2 << 1 << 0 << QByteArray("\x1b[D\x1b[D\x1b[B");
        QTest::newRow("off the screen is taken to the edge")
            << 0 << 78 << 24 << 80 << QByteArray("\x1b[C") + QByteArray("\x1b[B").repeated(23);
    }
    void moveCursor() {
        QFETCH(int, fromRow);
        QFETCH(int, fromCol);
        QFETCH(int, toRow);
        QFETCH(int, toCol);
        QFETCH(QByteArray, sent);
        Fixture f;
        QVERIFY(f.connect());
        QVERIFY(f.host.waitForReceived(8));
        f.session.screen().CursorRow = fromRow;
        f.session.screen().CursorCol = fromCol;
        f.session.screen().TargetRow = toRow;
        f.session.screen().TargetCol = toCol;
        f.session.MoveCursor();
        QVERIFY(fence::throughConnection(f.session.connection(), f.host));
        QCOMPARE(bytes::hex(fence::without(f.host.received().mid(8))), bytes::hex(sent));
        // One send: the host sees the whole move in one read (the fence may share it).
        if (!sent.isEmpty()) {
            qint64 before = 0;
            for (const TestHost::Read& r : f.host.reads(0)) {
                if (before >= 8) {
                    QVERIFY2(r.bytes.startsWith(sent), r.bytes.toHex(' ').constData());
                    break;
                }
                before += r.bytes.size();
            }
        }
    }

    void disconnectClearsAndSaysNotConnected() {
        Fixture f;
        QVERIFY(f.connect());
        QVERIFY(f.feed("\x18\x1b[5;5HXY"));
        f.session.DisconnectSocket();
        QVERIFY(!f.session.connection().isConnected());
        QCOMPARE(f.session.screen().text(4, 4), QByteArray(" "));
        QCOMPARE(f.session.screen().CursorRow, 0);
        QCOMPARE(f.session.screen().ShownCursorCol, 0);
        QCOMPARE(f.window.caption(), QByteArray("corvane  Ver 3.4.0    127.0.0.1  (not Connected)"));
        QVERIFY(f.host.waitForClientClosed());
    }

    // A host text that names no host is handed back untried: asking the user is the caller's.
    void connectWithoutHostTriesNothing() {
        Fixture f;
        QCOMPARE(f.session.connectTo("''", f.host.port()), TerminalSession::ConnectOutcome::NoHost);
        QCOMPARE(f.session.connectTo("", 0), TerminalSession::ConnectOutcome::NoHost);
        QVERIFY(f.window.captions.isEmpty());
        QVERIFY(f.user.texts(ScriptedUser::Kind::Error).isEmpty());
        // An open connection is closed first, as before any attempt.
        QVERIFY(f.connect());
        QCOMPARE(f.session.connectTo("''", f.host.port()), TerminalSession::ConnectOutcome::NoHost);
        QVERIFY(!f.session.connection().isConnected());
        QCOMPARE(f.host.clientCount(), 1);
    }
};

QTEST_GUILESS_MAIN(SessionTest)
#include "session_test.moc"
