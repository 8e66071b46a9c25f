// Secure connections against TLS servers nobody here wrote, started as programs of their own:
// OpenSSL's s_server refusing the handshake in each of its ways, and plain hosts (the test host, the
// demo host) answering a TLS client. Each refusal is named in the box's second line. (Programs are
// started with fork, which ThreadSanitizer does not allow after threads: not a tsan test.)
#include "common/qt_event_pump.h"
#include "session/terminal_session.h"
#include "tests/support/caption_window.h"
#include "tests/support/scripted_user.h"
#include "tests/support/session_fixture.h"
#include "tests/support/test_certificates.h"
#include "tests/support/test_host.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

const QByteArray kVersion = "corvane  Ver 3.4.0    ";

// A TLS server of another program on loopback, ready once what it printed says it listens;
// killed with the test.
class ServerProgram {
public:
    quint16 port() const { return port_; }
    ~ServerProgram() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

protected:
    // Starts `program`; true once `listening` finds in all it printed so far that it listens.
    bool launch(const QString& program, const QStringList& arguments,
                const std::function<bool(const QByteArray& said)>& listening) {
        process_.setProgram(program);
        process_.setArguments(arguments);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start();
        if (!process_.waitForStarted(5000))
            return false;
        QByteArray said;
        while (process_.state() == QProcess::Running) {
            if (!process_.canReadLine() && !process_.waitForReadyRead(5000))
                break;
            while (process_.canReadLine()) {
                said += process_.readLine();
                if (listening(said))
                    return true;
            }
        }
        qWarning("%s did not start: %s", qPrintable(program), said.constData());
        return false;
    }

    QProcess process_;
    quint16 port_ = 0;
};

// OpenSSL's own test server on a free loopback port, serving the given certificate files with the
// given options: a TLS server nobody here wrote.
class OpensslServer : public ServerProgram {
public:
    bool start(const QString& certificate, const QString& key, const QStringList& options) {
        // It says where it listens once it does.
        const QRegularExpression accept("ACCEPT 127\\.0\\.0\\.1:(\\d+)");
        return launch("openssl",
                      QStringList{"s_server", "-accept", "127.0.0.1:0", "-cert", certificate, "-key", key,
                                  "-naccept", "1"} +
                          options,
                      [&](const QByteArray& said) {
                          const QRegularExpressionMatch m = accept.match(QString::fromLatin1(said));
                          if (m.hasMatch())
                              port_ = m.captured(1).toUShort();
                          return m.hasMatch();
                      });
    }
    // A command on the server's standard input ("r": renegotiate).
    void say(const QByteArray& line) { process_.write(line); }
};

// GnuTLS's test server on a port that was just free (it listens on every interface of that
// port, and is only ever reached on 127.0.0.1), serving the given certificate files with the given
// options: another TLS library's server, which refuses in its own ways.
class GnutlsServer : public ServerProgram {
public:
    bool start(const QString& certificate, const QString& key, const QStringList& options) {
        {
            TestHost free;
            port_ = free.port();
        }
        return launch(
            "gnutls-serv",
            QStringList{"-p", QString::number(port_), "--x509certfile", certificate, "--x509keyfile", key} +
                options,
            [](const QByteArray& said) { return said.contains("IPv4") && said.contains("done"); });
    }
};

} // namespace

class TlsServersTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    struct Fixture : SessionFixture<> {

        explicit Fixture(const QTemporaryDir& dir) {
            session.connectSettings().useSystemCertificates = false;
            session.connectSettings().extraCertificatesFile = dir.filePath("CORVANE.PEM");
            session.connectSettings().trustFile = dir.filePath("CORVANE.TRUST");
        }
        void connect(const QByteArray& host) { session.connectTo(host); }
        QString onlyError() const { return user.onlyError(); }
    };

private slots:
    // An authority trusted through CORVANE.PEM and a host certificate it signed, made for the run,
    // so that a handshake that gets through verifies.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        const demohost::KeyAndCertificate authority = testcerts::make(testcerts::authorityRequest());
        const demohost::KeyAndCertificate signedHost =
            testcerts::make(testcerts::loopbackHostRequest(authority));

        QFile pem(dir_.filePath("CORVANE.PEM"));
        QVERIFY(pem.open(QIODevice::WriteOnly));
        pem.write(QByteArray::fromStdString(authority.certificatePem));
        // The host's certificate and key as files, for OpenSSL's server.
        QFile hostCert(dir_.filePath("host.pem"));
        QVERIFY(hostCert.open(QIODevice::WriteOnly));
        hostCert.write(QByteArray::fromStdString(signedHost.certificatePem));
        QFile hostKey(dir_.filePath("host.key"));
        QVERIFY(hostKey.open(QIODevice::WriteOnly));
        hostKey.write(QByteArray::fromStdString(signedHost.keyPem));

        // A company's own authority that this machine does not trust, and a host it signed.
        demohost::CertificateRequest otherRequest = testcerts::authorityRequest();
        otherRequest.commonName = "Untrusted Company Authority";
        const demohost::KeyAndCertificate other = testcerts::make(otherRequest);
        const demohost::KeyAndCertificate otherHost = testcerts::make(testcerts::loopbackHostRequest(other));
        for (const auto& [name, text] : {std::pair{"other-host.pem", otherHost.certificatePem},
                                         std::pair{"other-host.key", otherHost.keyPem},
                                         std::pair{"other-authority.pem", other.certificatePem}}) {
            QFile file(dir_.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray::fromStdString(text));
        }
    }

    // GnuTLS's server that requires a client certificate: over TLS 1.2 it answers the empty
    // certificate with decode_error, over TLS 1.3 with certificate_required; both are the
    // client-certificate reason.
    void gnutlsServerWantsAClientCertificate_data() {
        QTest::addColumn<QString>("priority");
        QTest::newRow("TLS 1.2") << "NORMAL:-VERS-ALL:+VERS-TLS1.2";
        QTest::newRow("TLS 1.3") << "NORMAL";
    }
    void gnutlsServerWantsAClientCertificate() {
        QFETCH(QString, priority);
        GnutlsServer server;
        QVERIFY(server.start(dir_.filePath("host.pem"), dir_.filePath("host.key"),
                             {"--require-client-cert", "--priority", priority}));
        Fixture f(dir_);
        const QByteArray hostText = "tls:localhost:" + QByteArray::number(server.port());
        f.connect(hostText);
        QVERIFY(QTest::qWaitFor([&] { return f.user.count(ScriptedUser::Kind::Error) > 0; }, 10000));
        QCOMPARE(f.onlyError(),
                 QString("Unable to connect to " + hostText +
                         "\nThe host asks for a client certificate, which Corvane does not send."));
        QCOMPARE(f.session.lastFailure().cause, ConnectFailure::Cause::TlsClientCertificate);
    }

    // A host whose chain ends in a root this machine does not trust (the server sends the root
    // along) is not "self-signed": the question says the authority is not trusted.
    void untrustedRootInTheChain() {
        OpensslServer server;
        QVERIFY(server.start(dir_.filePath("other-host.pem"), dir_.filePath("other-host.key"),
                             {"-cert_chain", dir_.filePath("other-authority.pem")}));
        Fixture f(dir_);
        f.connect("tls:localhost:" + QByteArray::number(server.port()));
        QCOMPARE(f.user.count(ScriptedUser::Kind::Confirm), 1);
        const QString question = f.user.messages().first().text;
        QVERIFY2(question.contains("could not be verified: authority not trusted.\n"), qPrintable(question));
        QVERIFY(question.contains("Untrusted Company Authority"));
    }

    // A host that asks to renegotiate an open TLS 1.2 session: Corvane refuses, the host ends the
    // session, and the loss says why.
    void renegotiationRefused() {
        OpensslServer server;
        QVERIFY(server.start(dir_.filePath("host.pem"), dir_.filePath("host.key"), {"-tls1_2"}));
        Fixture f(dir_);
        const QByteArray hostText = "tls:localhost:" + QByteArray::number(server.port());
        f.connect(hostText);
        QVERIFY(f.session.connection().isConnected());
        QCOMPARE(f.user.messages().size(), 0);
        server.say("r\n");
        QVERIFY(QTest::qWaitFor([&] { return f.user.count(ScriptedUser::Kind::Error) > 0; }, 10000));
        QCOMPARE(f.onlyError(),
                 QString("Connection lost to " + hostText +
                         "\nThe host asked to renegotiate the secure connection. Corvane refuses that on "
                         "purpose (a renegotiation can splice someone else's data into the session), and "
                         "the host then ended it."));
        QCOMPARE(f.session.lastFailure().cause, ConnectFailure::Cause::RenegotiationRefused);
    }

    // Hosts nobody here wrote (OpenSSL's s_server) that refuse the handshake, each for a reason of
    // its own: the reason reaches the box's second line, below the usual first line.
    void opensslServerRefusals_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("cause");
        QTest::newRow("TLS 1.1 only")
            << QStringList{"-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0"}
            << "The host speaks only TLS 1.1 or older, which is not safe; Corvane needs TLS 1.2 or newer."
            << int(ConnectFailure::Cause::TlsTooOld);
        QTest::newRow("TLS 1.0 only")
            << QStringList{"-tls1", "-cipher", "DEFAULT:@SECLEVEL=0"}
            << "The host speaks only TLS 1.1 or older, which is not safe; Corvane needs TLS 1.2 or newer."
            << int(ConnectFailure::Cause::TlsTooOld);
        const QString certificate = "The host asks for a client certificate, which Corvane does not send.";
        QTest::newRow("client certificate, TLS 1.2") << QStringList{"-Verify", "1", "-tls1_2"} << certificate
                                                     << int(ConnectFailure::Cause::TlsClientCertificate);
        // TLS 1.3 refuses only once the client has finished its side of the handshake.
        QTest::newRow("client certificate, TLS 1.3") << QStringList{"-Verify", "1", "-tls1_3"} << certificate
                                                     << int(ConnectFailure::Cause::TlsClientCertificate);
        QTest::newRow("no cipher in common") << QStringList{"-tls1_2", "-cipher", "NULL-SHA256:@SECLEVEL=0"}
                                             << "The secure connection failed: sslv3 alert handshake failure."
                                             << int(ConnectFailure::Cause::TlsFailed);
    }
    void opensslServerRefusals() {
        QFETCH(QStringList, options);
        QFETCH(QString, reason);
        QFETCH(int, cause);
        OpensslServer server;
        QVERIFY(server.start(dir_.filePath("host.pem"), dir_.filePath("host.key"), options));
        Fixture f(dir_);
        const QByteArray hostText = "tls:localhost:" + QByteArray::number(server.port());
        f.connect(hostText);
        // TLS 1.3's refusal arrives after the attempt has returned, from the open session.
        QVERIFY(QTest::qWaitFor([&] { return f.user.count(ScriptedUser::Kind::Error) > 0; }, 10000));
        QCOMPARE(f.onlyError(), QString("Unable to connect to " + hostText + "\n" + reason));
        QCOMPARE(int(f.session.lastFailure().cause), cause);
        QCOMPARE(f.user.count(ScriptedUser::Kind::Confirm), 0);
        QVERIFY(!f.session.connection().isConnected());
        QCOMPARE(f.window.caption, kVersion + hostText + "  (not Connected)");
    }

    // A TLS host text for a plain host: the host's first bytes are no TLS record, which is said at
    // once, long before the handshake's time limit, whatever the host sends first (a telnet
    // server's three bytes of IAC DO TERMINAL-TYPE are fewer than a record header).
    void plainHostAnsweringTls_data() {
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QString>("demoHostMode"); // empty: the test host
        QTest::addColumn<QByteArray>("first");     // what the test host sends at once
        QTest::addColumn<QString>("advice");
        const QString withoutTls = "The host answered, but not with TLS: connect without tls:?";
        const QString withTelnet =
            "The host answered, but not with TLS: connect with telnet: instead of telnets:?";
        QTest::newRow("telnet server, three bytes")
            << QByteArray("tls:") << QString() << QByteArray("\xff\xfd\x18", 3) << withoutTls;
        QTest::newRow("telnets: to a telnet server")
            << QByteArray("telnets:") << QString() << QByteArray("\xff\xfd\x18", 3) << withTelnet;
        QTest::newRow("one byte") << QByteArray("tls:") << QString() << QByteArray("\x18") << withoutTls;
        QTest::newRow("demo host") << QByteArray("tls:") << QString("raw") << QByteArray() << withoutTls;
        QTest::newRow("demo host, telnet")
            << QByteArray("telnets:") << QString("--telnet") << QByteArray() << withTelnet;
    }
    void plainHostAnsweringTls() {
        QFETCH(QByteArray, prefix);
        QFETCH(QString, demoHostMode);
        QFETCH(QByteArray, first);
        QFETCH(QString, advice);
        TestHost host;
        QProcess demo;
        quint16 port = host.port();
        if (demoHostMode.isEmpty()) {
            host.sendOnAccept(first);
        } else {
            demo.setProgram(CORVANE_DEMOHOST);
            demo.setArguments(demoHostMode == "raw" ? QStringList{"--port", "0"}
                                                    : QStringList{"--port", "0", demoHostMode});
            demo.start();
            QVERIFY(demo.waitForStarted());
            QVERIFY(QTest::qWaitFor([&] { return demo.canReadLine(); }, 5000));
            const QRegularExpressionMatch m = QRegularExpression("^listening on 127\\.0\\.0\\.1:(\\d+)\n$")
                                                  .match(QString::fromLatin1(demo.readLine()));
            QVERIFY(m.hasMatch());
            port = m.captured(1).toUShort();
        }
        Fixture f(dir_);
        QElapsedTimer elapsed;
        elapsed.start();
        const QByteArray hostText = prefix + "127.0.0.1:" + QByteArray::number(port);
        f.connect(hostText);
        QCOMPARE(f.onlyError(), QString("Unable to connect to " + hostText + "\n" + advice));
        QCOMPARE(f.session.lastFailure().cause, ConnectFailure::Cause::TlsNotTls);
        // Said when the host's bytes came, not when the handshake's limit ran out.
        QVERIFY2(elapsed.elapsed() < f.session.connectSettings().handshakeLimitMs,
                 QByteArray::number(elapsed.elapsed()));
        if (demo.state() != QProcess::NotRunning) {
            demo.terminate();
            QVERIFY(demo.waitForFinished(5000));
        }
    }
};

QTEST_GUILESS_MAIN(TlsServersTest)
#include "tls_servers_test.moc"
