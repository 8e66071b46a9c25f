// Secure and IPv6 sessions against real loopback servers: TLS with certificates made for the run
// (an authority trusted through CORVANE.PEM, a host certificate it signed, an expired one, one for
// another name, a self-signed one), the user's trust in CORVANE.TRUST, handshakes that go wrong,
// and plain hosts reached over IPv6.
#include "common/bytes.h"
#include "common/qt_event_pump.h"
#include "session/terminal_session.h"
#include "tests/support/caption_window.h"
#include "tests/support/scripted_pump.h"
#include "tests/support/scripted_user.h"
#include "tests/support/session_fixture.h"
#include "tests/support/test_certificates.h"
#include "tests/support/tls_test_host.h"
#include "transport/trust_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <mutex>

namespace {

const QByteArray kGreeting("X\x1b[D \x1b[D", 8);
const QByteArray kVersion = "corvane  Ver 3.4.0    ";

using demohost::KeyAndCertificate;

struct Certificates {
    KeyAndCertificate authority, signedHost, expired, wrongName, selfSigned;
};

} // namespace

class SecureSessionTest : public QObject {
    Q_OBJECT

    Certificates certs_;
    QTemporaryDir dir_;

    struct Fixture : SessionFixture<> {

        Fixture(const QTemporaryDir& dir, bool withAuthority) {
            session.connectSettings().useSystemCertificates = false;
            session.connectSettings().extraCertificatesFile =
                withAuthority ? dir.filePath("CORVANE.PEM") : dir.filePath("none.pem");
            session.connectSettings().trustFile = dir.filePath("CORVANE.TRUST");
            QFile::remove(session.connectSettings().trustFile);
        }
        void connect(const QByteArray& host, int port = 0) { session.connectTo(host, port); }
        QString onlyError() const { return user.onlyError(); }
    };

    const KeyAndCertificate& cert(const QByteArray& name) const {
        if (name == "signed")
            return certs_.signedHost;
        if (name == "expired")
            return certs_.expired;
        if (name == "wrong name")
            return certs_.wrongName;
        return certs_.selfSigned;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        using testcerts::make;
        certs_.authority = make(testcerts::authorityRequest());
        const demohost::CertificateRequest host = testcerts::loopbackHostRequest(certs_.authority);
        certs_.signedHost = make(host);

        demohost::CertificateRequest expired = host;
        expired.validFrom = -7200;
        expired.validUntil = -3600;
        certs_.expired = make(expired);

        demohost::CertificateRequest other = host;
        other.commonName = "other.example";
        other.dnsNames = {"other.example"};
        other.ipAddresses = {"192.0.2.1"};
        certs_.wrongName = make(other);

        demohost::CertificateRequest self = host;
        self.issuer = nullptr;
        certs_.selfSigned = make(self);

        QFile pem(dir_.filePath("CORVANE.PEM"));
        QVERIFY(pem.open(QIODevice::WriteOnly));
        pem.write(QByteArray::fromStdString(certs_.authority.certificatePem));
    }

    // A certificate signed by an authority of CORVANE.PEM is taken without a question, by name and
    // by address, over IPv4 and IPv6; the greeting is the first data inside TLS, the host's data
    // reaches the screen, and the caption names the host text with its tls:.
    void verifiedThroughPem_data() {
        QTest::addColumn<QByteArray>("text"); // %1 is the port
        QTest::addColumn<bool>("ipv6");
        QTest::newRow("name") << QByteArray("tls:localhost:%1") << false;
        QTest::newRow("IPv4 address") << QByteArray("TLS:127.0.0.1:%1") << false;
        QTest::newRow("IPv6 address") << QByteArray("tls:[::1]:%1") << true;
    }
    void verifiedThroughPem() {
        QFETCH(QByteArray, text);
        QFETCH(bool, ipv6);
        TlsTestHost host(TlsTestHost::Mode::Tls, certs_.signedHost.certificatePem, certs_.signedHost.keyPem,
                         ipv6);
        QVERIFY(host.isListening());
        host.sendOnAccept("\x18Secure");
        Fixture f(dir_, true);
        const QByteArray hostText = QString::fromLatin1(text).arg(host.port()).toLatin1();
        f.connect(hostText);
        QCOMPARE(f.user.messages().size(), 0);
        QVERIFY(f.session.connection().isConnected());
        QVERIFY(f.session.connection().isTls());
        QVERIFY(host.waitForReceived(kGreeting.size()));
        QCOMPARE(bytes::hex(host.received()), bytes::hex(kGreeting));
        QVERIFY(QTest::qWaitFor([&] { return f.session.screen().text(5, 0) == "e"; }, 5000));
        QVERIFY2(f.window.caption.startsWith(kVersion + hostText + "  "), f.window.caption.constData());

        // Keys go out encrypted and arrive whole, longer than one send piece included.
        const QByteArray keys = QByteArray(1200, 'k') + "\r";
        f.session.SendString(keys);
        QVERIFY(host.waitForReceived(kGreeting.size() + keys.size()));
        QCOMPARE(host.received().mid(kGreeting.size()), keys);
    }

    // A certificate that does not verify is never taken silently: the question names the reason
    // and shows the certificate; No ends the attempt without a second box (the user's own answer
    // needs no error) and stores nothing.
    void failureReasonNamed_data() {
        QTest::addColumn<QByteArray>("certificate");
        QTest::addColumn<bool>("withAuthority");
        QTest::addColumn<QString>("reason");
        QTest::newRow("expired") << QByteArray("expired") << true << "expired";
        QTest::newRow("wrong host name") << QByteArray("wrong name") << true << "wrong host name";
        QTest::newRow("self-signed") << QByteArray("self-signed") << true << "self-signed";
        QTest::newRow("unknown authority") << QByteArray("signed") << false << "unknown authority";
    }
    void failureReasonNamed() {
        QFETCH(QByteArray, certificate);
        QFETCH(bool, withAuthority);
        QFETCH(QString, reason);
        const KeyAndCertificate& c = cert(certificate);
        TlsTestHost host(TlsTestHost::Mode::Tls, c.certificatePem, c.keyPem);
        Fixture f(dir_, withAuthority);
        f.user.answerConfirm(false);
        const QByteArray hostText = "tls:localhost:" + QByteArray::number(host.port());
        f.connect(hostText);
        QCOMPARE(f.user.count(ScriptedUser::Kind::Confirm), 1);
        const QString question = f.user.texts(ScriptedUser::Kind::Confirm).first();
        QVERIFY2(question.contains("could not be verified: ") && question.contains(reason),
                 qPrintable(question));
        for (const char* part : {"Subject: ", "Issuer: ", "Valid from ", "SHA-256 fingerprint: "})
            QVERIFY2(question.contains(part), qPrintable(question));
        QVERIFY(QRegularExpression("([0-9A-F]{2}:){31}[0-9A-F]{2}").match(question).hasMatch());
        QCOMPARE(f.user.messages().size(), 1);
        QCOMPARE(f.session.lastFailure().cause, ConnectFailure::Cause::Declined);
        QVERIFY(!f.session.connection().isConnected());
        QVERIFY(!f.session.sessionOpened());
        QCOMPARE(f.window.caption, kVersion + hostText + "  (not Connected)");
        QVERIFY(!QFile::exists(f.session.connectSettings().trustFile));
        QVERIFY(host.waitForClientClosed());
        QCOMPARE(host.received(), QByteArray()); // no greeting went to an untrusted host
    }

    // The session never asks: a front end that hears of the certificate may decide later, from
    // the event loop, and the attempt waits for it. Once takes the certificate without storing it;
    // No ends the attempt without a box; a disconnect while the decision is pending supersedes the
    // attempt, and a decision that comes after it is not taken.
    void decisionFromTheEventLoop_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("outcome");
        QTest::newRow("once") << "once" << int(TerminalSession::ConnectOutcome::Connected);
        QTest::newRow("always") << "always" << int(TerminalSession::ConnectOutcome::Connected);
        QTest::newRow("no") << "no" << int(TerminalSession::ConnectOutcome::Refused);
        QTest::newRow("disconnect first") << "disconnect" << int(TerminalSession::ConnectOutcome::Superseded);
    }
    void decisionFromTheEventLoop() {
        QFETCH(QString, answer);
        QFETCH(int, outcome);
        struct LaterFrontEnd : CaptionWindow {
            TerminalSession* session = nullptr;
            QString answer;
            QList<CertificateQuestion> questions;
            QList<ConnectFailure::Cause> failures;
            int connects = 0;
            void connected() override { ++connects; }
            void connectFailed(const ConnectFailure& failure, const QString&) override {
                failures << failure.cause;
            }
            void certificateNeedsDecision(const CertificateQuestion& question) override {
                questions << question;
                QTimer::singleShot(20, [this] {
                    if (answer == "disconnect") {
                        session->DisconnectSocket();
                        session->trustAndConnect(TrustChoice::Always); // too late: not taken
                        return;
                    }
                    session->trustAndConnect(answer == "once"     ? TrustChoice::Once
                                             : answer == "always" ? TrustChoice::Always
                                                                  : TrustChoice::No);
                });
            }
        } front;
        front.answer = answer;
        QtEventPump pump;
        TerminalSession session{front, pump};
        front.session = &session;
        session.connectSettings().useSystemCertificates = false;
        session.connectSettings().extraCertificatesFile = dir_.filePath("CORVANE.PEM");
        session.connectSettings().trustFile = dir_.filePath("CORVANE.TRUST");
        QFile::remove(session.connectSettings().trustFile);
        TlsTestHost host(TlsTestHost::Mode::Tls, certs_.selfSigned.certificatePem, certs_.selfSigned.keyPem);
        const QByteArray hostText = "tls:localhost:" + QByteArray::number(host.port());

        QCOMPARE(int(session.connectTo(hostText)), outcome);
        QCOMPARE(front.questions.size(), 1);
        const CertificateQuestion& q = front.questions.first();
        QCOMPARE(q.host, QString::fromLatin1(hostText));
        QCOMPARE(q.name, QByteArray("localhost"));
        QCOMPARE(int(q.port), int(host.port()));
        QVERIFY(q.certificate.reasons.contains("self-signed"));
        QVERIFY(
            q.question().endsWith(QString("Trust this certificate for localhost port %1?").arg(host.port())));
        const bool connected = outcome == int(TerminalSession::ConnectOutcome::Connected);
        QCOMPARE(session.connection().isConnected(), connected);
        QCOMPARE(front.connects, connected ? 1 : 0);
        QCOMPARE(QFile::exists(session.connectSettings().trustFile), answer == "always");
        if (answer == "no")
            QCOMPARE(front.failures, QList<ConnectFailure::Cause>{ConnectFailure::Cause::Declined});
        else
            QVERIFY(front.failures.isEmpty());
        if (connected)
            QVERIFY(host.waitForReceived(kGreeting.size()));
        else
            QVERIFY(host.waitForClientClosed());
        session.connection().close();
    }

    // Yes stores host, port and fingerprint; the next connection to the host takes the same
    // certificate without asking. A different certificate is refused from then on.
    void trustStoredHonouredAndPinned() {
        TlsTestHost host(TlsTestHost::Mode::Tls, certs_.selfSigned.certificatePem, certs_.selfSigned.keyPem);
        Fixture f(dir_, true);
        const QByteArray hostText = "tls:localhost:" + QByteArray::number(host.port());
        f.user.answerConfirm(true);
        f.connect(hostText);
        QCOMPARE(f.user.count(ScriptedUser::Kind::Confirm), 1);
        QCOMPARE(f.user.count(ScriptedUser::Kind::Error), 0);
        QVERIFY(f.session.connection().isConnected());
        QVERIFY(host.waitForReceived(kGreeting.size()));

        const QList<TrustStore::Entry> entries = TrustStore(f.session.connectSettings().trustFile).read();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].host, QByteArray("localhost"));
        QCOMPARE(int(entries[0].port), int(host.port()));
        QFile file(f.session.connectSettings().trustFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QVERIFY(content.endsWith("\r\n"));
        file.close();

        f.session.DisconnectSocket();
        f.user.clear();
        f.connect(hostText);
        QCOMPARE(f.user.messages().size(), 0);
        QVERIFY(f.session.connection().isConnected());
        QVERIFY(host.waitForHandshakes(2));

        // The same port now shows another certificate: refused, with no way on from the box.
        f.session.DisconnectSocket();
        f.user.clear();
        QVERIFY(TrustStore(f.session.connectSettings().trustFile)
                    .trust("localhost", host.port(), QByteArray(64, 'A')));
        f.connect(hostText);
        QCOMPARE(f.user.count(ScriptedUser::Kind::Confirm), 0);
        QVERIFY2(f.onlyError().contains("has changed since it was trusted"), qPrintable(f.onlyError()));
        QVERIFY(!f.session.connection().isConnected());
        QCOMPARE(f.window.caption, kVersion + hostText + "  (not Connected)");
        QCOMPARE(TrustStore(f.session.connectSettings().trustFile).fingerprintFor("localhost", host.port()),
                 TrustStore::normalizedFingerprint(QByteArray(64, 'A')));
    }

    // A trust file that cannot be read: the question says that a changed certificate cannot be
    // recognised, Yes trusts for this connection only, and the file is left as it is.
    void unreadableTrustFileIsSaidInTheQuestion() {
        TlsTestHost host(TlsTestHost::Mode::Tls, certs_.selfSigned.certificatePem, certs_.selfSigned.keyPem);
        Fixture f(dir_, true);
        f.session.connectSettings().trustFile = dir_.filePath("trust-folder");
        QVERIFY(QDir().mkpath(f.session.connectSettings().trustFile));
        f.user.answerConfirm(true);
        f.connect("tls:localhost:" + QByteArray::number(host.port()));
        const QStringList questions = f.user.texts(ScriptedUser::Kind::Confirm);
        QCOMPARE(questions.size(), 1);
        QVERIFY2(
            questions.first().endsWith("The trust file " + f.session.connectSettings().trustFile +
                                       " cannot be read (it is a folder), so a certificate that has "
                                       "changed since it was trusted cannot be recognised.\n\nTrust this "
                                       "certificate for this connection only?"),
            qPrintable(questions.first()));
        QCOMPARE(f.user.count(ScriptedUser::Kind::Error), 0);
        QVERIFY(f.session.connection().isConnected());
        QVERIFY(host.waitForReceived(kGreeting.size()));
        QVERIFY(QFileInfo(f.session.connectSettings().trustFile).isDir());
        QVERIFY(QDir(f.session.connectSettings().trustFile).isEmpty());
        f.session.DisconnectSocket();
        QVERIFY(QDir().rmdir(f.session.connectSettings().trustFile));
    }

    // Over TLS as in the clear: a paste the host does not read waits in order without holding the
    // window, and arrives whole once the host reads again.
    void sendsWaitForAHostThatDoesNotRead() {
        TlsTestHost host(TlsTestHost::Mode::Tls, certs_.signedHost.certificatePem, certs_.signedHost.keyPem);
        Fixture f(dir_, true);
        f.connect("tls:localhost:" + QByteArray::number(host.port()));
        QVERIFY(f.session.connection().isConnected());
        QVERIFY(host.waitForReceived(kGreeting.size()));
        host.setReading(false);
        QByteArray paste(16 * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < paste.size(); ++i)
            paste[i] = static_cast<char>(' ' + (i * 7 + i / 4093) % 95);
        f.session.SendString(paste);
        QVERIFY(f.session.connection().sendWaiting() > 0);
        f.session.SendString("k");
        host.send("\x18Shown");
        QVERIFY(QTest::qWaitFor([&] { return f.session.screen().text(4, 0) == "n"; }, 5000));
        host.setReading(true);
        QVERIFY(host.waitForReceived(kGreeting.size() + paste.size() + 1, 30000));
        QVERIFY2(host.received() == kGreeting + paste + "k", "other bytes, or in another order");
        QCOMPARE(f.user.messages().size(), 0);
    }

    // A host that ends the TLS session with close_notify and leaves the TCP connection open has
    // ended the session: reported at once, as a closed connection is.
    void closeNotifyIsALoss() {
        TlsTestHost host(TlsTestHost::Mode::Tls, certs_.signedHost.certificatePem, certs_.signedHost.keyPem);
        Fixture f(dir_, true);
        const QByteArray hostText = "tls:localhost:" + QByteArray::number(host.port());
        f.connect(hostText);
        QVERIFY(host.waitForReceived(kGreeting.size()));
        host.send("\x18"
                  "Bye");
        host.sendCloseNotify();
        QVERIFY(QTest::qWaitFor([&] { return !f.session.connection().isConnected(); }, 5000));
        QCOMPARE(f.onlyError(),
                 "Connection lost to " + QString::fromLatin1(hostText) +
                     "\nThe host closed the connection (after a sign-off this is the usual end).");
        QCOMPARE(f.window.caption, kVersion + hostText + "  (not Connected)");
    }

    // A handshake that cannot complete ends in the usual message; the window keeps taking its
    // messages while the handshake waits.
    void handshakeFailures_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("waits"); // the handshake has to wait for the host at least once
        QTest::addColumn<QString>("reason");
        QTest::newRow("host never answers")
            << int(TlsTestHost::Mode::StallHandshake) << true
            << "The host did not complete the secure handshake within 1 second.";
        QTest::newRow("host stops in the middle")
            << int(TlsTestHost::Mode::CloseMidHandshake) << false
            << "The host closed the connection during the secure handshake.";
        QTest::newRow("host sends plain text")
            << int(TlsTestHost::Mode::PlainText) << false
            << "The host answered, but not with TLS: connect without tls:?";
    }
    void handshakeFailures() {
        QFETCH(int, mode);
        QFETCH(bool, waits);
        QFETCH(QString, reason);
        TlsTestHost host(static_cast<TlsTestHost::Mode>(mode));
        Fixture f(dir_, true);
        f.session.connectSettings().handshakeLimitMs = 400;
        bool windowRan = false;
        // Bound to this frame: a host that fails before the event loop ever ran must not leave the
        // timer to write into a later test's stack.
        QObject frame;
        QTimer::singleShot(0, &frame, [&] { windowRan = true; });
        const QByteArray hostText = "tls:127.0.0.1:" + QByteArray::number(host.port());
        f.connect(hostText);
        QCOMPARE(f.user.count(ScriptedUser::Kind::Confirm), 0);
        QCOMPARE(f.onlyError(), QString("Unable to connect to " + hostText + "\n" + reason));
        QVERIFY(!f.session.connection().isConnected());
        if (waits)
            QVERIFY(windowRan);
    }

    // Anything may run while the handshake waits: a disconnect, another connection, the program
    // quitting. The attempt that was waiting then ends quietly and leaves the session to whoever
    // came in between.
    void handshakeWaitIsReentered_data() {
        QTest::addColumn<QString>("inside");
        QTest::newRow("disconnect") << "disconnect";
        QTest::newRow("another connection") << "connect";
        QTest::newRow("quit") << "quit";
        // Typing while no session is open is refused as always, and ends the attempt.
        QTest::newRow("a key") << "key";
    }
    void handshakeWaitIsReentered() {
        QFETCH(QString, inside);
        TlsTestHost stalled(TlsTestHost::Mode::StallHandshake);
        TlsTestHost plain(TlsTestHost::Mode::Plain);
        Fixture f(dir_, true);
        f.session.connectSettings().handshakeLimitMs = 60000;
        QObject frame;
        QTimer::singleShot(20, &frame, [&] {
            if (inside == "disconnect") {
                f.session.DisconnectSocket();
            } else if (inside == "connect") {
                f.connect("127.0.0.1:" + QByteArray::number(plain.port()));
            } else if (inside == "key") {
                f.session.SendString("a");
            } else {
                f.pump.quit();
            }
        });
        const QByteArray hostText = "tls:127.0.0.1:" + QByteArray::number(stalled.port());
        f.connect(hostText);
        if (inside == "key")
            QCOMPARE(f.onlyError(), QString("Connection lost to " + hostText));
        else
            QCOMPARE(f.user.messages().size(), 0);
        QCOMPARE(f.session.connection().isConnected(), inside == "connect");
        if (inside == "connect") {
            QVERIFY(!f.session.connection().isTls());
            QVERIFY(plain.waitForReceived(kGreeting.size()));
            QCOMPARE(bytes::hex(plain.received()), bytes::hex(kGreeting));
            QCOMPARE(f.session.hostName(), "127.0.0.1:" + QByteArray::number(plain.port()));
        }
        QVERIFY(stalled.waitForClientClosed());
    }

    // A receive pass that leaves decrypted bytes behind (it takes only part of what is there) gets
    // them in a further hand-over, though the socket shows nothing more to read.
    void decryptedBytesGetTheirOwnHandOver() {
        TlsTestHost host(TlsTestHost::Mode::Tls, certs_.signedHost.certificatePem, certs_.signedHost.keyPem);
        const QByteArray sent = QByteArray(300, 'z') + "END";
        host.sendOnAccept(sent);
        QtEventPump pump;
        HostConnection connection;
        QByteArray got;
        int passes = 0;
        connection.setSocketEventHandler([&](bool failed) {
            QVERIFY(!failed);
            ++passes;
            char piece[10];
            const int n = connection.receive(piece, connection.bytesAvailable() > 0 ? 10 : 0);
            if (n > 0)
                got.append(piece, n);
        });
        QVERIFY(connection.connectTo(NameLookup::numeric("127.0.0.1", host.port()), pump,
                                     SteadyClock::instance()));
        TlsTransport::Options options;
        options.host = "localhost";
        options.extraCertificates = dir_.filePath("CORVANE.PEM");
        options.systemCertificates = false;
        CertificateInfo info;
        QCOMPARE(connection.startTls(options, pump, SteadyClock::instance(), 5000, &info),
                 TlsTransport::Handshake::Done);
        QVERIFY2(info.verified(), qPrintable(info.reasons.join(", ")));
        connection.beginSession();
        QVERIFY(QTest::qWaitFor([&] { return got.size() >= sent.size(); }, 5000));
        QCOMPARE(got, sent);
        QVERIFY(passes >= 31);
        connection.close();
    }

    // A TLS host reached without tls: is a host like any other: the session opens and shows what
    // the host sends (here nothing but a TLS alert, before the start gate) until the host closes.
    void tlsHostWithoutTls() {
        TlsTestHost host(TlsTestHost::Mode::Tls, certs_.signedHost.certificatePem, certs_.signedHost.keyPem);
        Fixture f(dir_, true);
        f.connect("127.0.0.1", host.port());
        // Connected (the loss below is no "Unable to connect"), though the host may already have
        // dropped the greeting's connection while the send let events run: on a slow machine the
        // loss can come before the connect returns.
        QVERIFY(host.waitForClientCount(1));
        QVERIFY(!f.session.connection().isTls());
        QVERIFY(QTest::qWaitFor([&] { return f.user.count(ScriptedUser::Kind::Error) == 1; }, 5000));
        // The TLS host drops a client that does not speak TLS with a reset or an orderly close.
        QVERIFY2(f.onlyError() == "Connection lost to 127.0.0.1\nThe host reset the connection." ||
                     f.onlyError() == "Connection lost to 127.0.0.1\nThe host closed the connection (after a "
                                      "sign-off this is the usual end).",
                 qPrintable(f.onlyError()));
        QCOMPARE(f.user.count(ScriptedUser::Kind::Confirm), 0);
    }

    // Plain hosts over IPv6 and by name with a port in the host text.
    void plainHostTexts_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ipv6");
        QTest::addColumn<bool>("startUpPort"); // the port is given as the command line's
        QTest::newRow("[::1]:PORT") << QByteArray("[::1]:%1") << true << false;
        QTest::newRow("bare ::1 and the start-up port") << QByteArray("::1") << true << true;
        QTest::newRow("localhost:PORT") << QByteArray("localhost:%1") << false << false;
        // A name with an IPv6 and an IPv4 address: each is tried in the order the lookup gives.
        QTest::newRow("both families, host on IPv6") << QByteArray("dual.test:%1") << true << false;
        QTest::newRow("both families, host on IPv4") << QByteArray("dual.test:%1") << false << false;
        QTest::newRow("explicit port beats the start-up port")
            << QByteArray("127.0.0.1:%1") << false << false;
    }
    void plainHostTexts() {
        QFETCH(QByteArray, text);
        QFETCH(bool, ipv6);
        QFETCH(bool, startUpPort);
        TlsTestHost host(TlsTestHost::Mode::Plain, {}, {}, ipv6);
        QVERIFY(host.isListening());
        host.sendOnAccept("\x18Hi");
        Fixture f(dir_, true);
        f.session.connectSettings().resolver = [](const QByteArray& name, uint16_t port) {
            if (name != "dual.test")
                return NameLookup::systemResolve(name, port);
            std::vector<SocketAddress> both = NameLookup::numeric("::1", port);
            for (const SocketAddress& a : NameLookup::numeric("127.0.0.1", port))
                both.push_back(a);
            return both;
        };
        const QByteArray hostText =
            startUpPort ? text : QString::fromLatin1(text).arg(host.port()).toLatin1();
        f.connect(" '" + hostText + "' ", startUpPort ? host.port() : 1);
        QCOMPARE(f.user.messages().size(), 0);
        QVERIFY(f.session.connection().isConnected());
        QVERIFY(host.waitForReceived(kGreeting.size()));
        QCOMPARE(bytes::hex(host.received()), bytes::hex(kGreeting));
        QVERIFY(QTest::qWaitFor([&] { return f.session.screen().text(1, 0) == "i"; }, 5000));
        QCOMPARE(f.session.hostName(), hostText);
    }

    // The port a name is looked up with: explicit, the caller's, or the default of its kind; the
    // port of one attempt is never taken for the next.
    void portsAskedFor() {
        Fixture f(dir_, true);
        QList<int> asked;
        f.session.connectSettings().resolver = [&asked](const QByteArray&, uint16_t port) {
            asked << port;
            return std::vector<SocketAddress>{};
        };
        QList<int> used;
        auto attempt = [&](const QByteArray& host, int port) {
            f.connect(host, port);
            used << f.session.connectedPort();
        };
        attempt("as400a", 0);
        attempt("tls:as400a", 0);
        attempt("as400a:99", 0);
        attempt("tls:as400a", 2323);
        attempt("as400a:99", 2323);
        QCOMPARE(asked, (QList<int>{23, 992, 99, 2323, 99}));
        QCOMPARE(used, asked);
        QCOMPARE(f.user.count(ScriptedUser::Kind::Error), 5);
        QCOMPARE(f.user.texts(ScriptedUser::Kind::Error).at(1),
                 QString("Unable to connect to tls:as400a\nNo host of that name was found."));
    }

    // A name server that does not answer: the window keeps running, and after 5 seconds the
    // attempt ends in the usual message.
    void slowNameServer() {
        struct Gate {
            std::mutex mutex;
            std::condition_variable opened;
            bool open = false;
        };
        auto gate = std::make_shared<Gate>();
        CaptionWindow window;
        ScriptedUser user;
        FakeClock clock;
        ScriptedPump pump(clock);
        SessionBoxes boxes{window, user};
        TerminalSession session{boxes, pump, clock};
        BoxesAttached attached{boxes, session};
        session.connectSettings().resolver = [gate](const QByteArray&, uint16_t) {
            std::unique_lock lock(gate->mutex);
            gate->opened.wait(lock, [&] { return gate->open; });
            return std::vector<SocketAddress>{};
        };
        bool ticked = false;
        pump.after(2500, "tick", [&] { ticked = true; });
        const int64_t start = clock.nowMs();
        session.connectTo("slow.example");
        {
            std::lock_guard lock(gate->mutex);
            gate->open = true;
        }
        gate->opened.notify_all();
        QVERIFY(ticked);
        QCOMPARE(clock.nowMs() - start, int64_t(NameLookup::LimitMs));
        QCOMPARE(user.texts(ScriptedUser::Kind::Error),
                 QStringList{
                     "Unable to connect to slow.example\nThe name server did not answer within 5 seconds."});
    }

    // An unknown name, a refused port, a malformed host text: the message of a failed connect,
    // with its reason.
    void unreachable_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("port"); // the caller's
        QTest::addColumn<QString>("reason");
        const QString noHost = "The host text names no host: a name or an address is needed, with :PORT and "
                               "tls:, telnet:, telnets:, tn5250: or tn5250s: before it if need be (a 5250 "
                               "device name of 1 to 10 characters, an IBM i name, before the host with @).";
        QTest::newRow("unknown name")
            << QByteArray("no-such-host.invalid:23") << 0 << "No host of that name was found.";
        QTest::newRow("refused over IPv6")
            << QByteArray("[::1]:1") << 0 << "The host refused the connection (port 1).";
        QTest::newRow("unclosed bracket") << QByteArray("[::1") << 0 << noHost;
        QTest::newRow("port too large") << QByteArray("host:99999") << 0 << noHost;
        QTest::newRow("tls alone") << QByteArray("tls:") << 0 << noHost;
        QTest::newRow("tls and a port only") << QByteArray("tls::23") << 0 << noHost;
        QTest::newRow("caller's port too large")
            << QByteArray("host") << 70000 << "The port must be a number from 0 to 65535.";
    }
    void unreachable() {
        QFETCH(QByteArray, text);
        QFETCH(int, port);
        QFETCH(QString, reason);
        Fixture f(dir_, true);
        f.connect(text, port);
        QCOMPARE(f.onlyError(), QString("Unable to connect to " + text + "\n" + reason));
        QCOMPARE(f.window.caption, kVersion + text + "  (not Connected)");
        QVERIFY(!f.session.connection().isConnected());
    }
};

QTEST_GUILESS_MAIN(SecureSessionTest)
#include "secure_session_test.moc"
