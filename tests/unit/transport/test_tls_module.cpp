// Finding and loading the TLS module: the fixed places worked out from the program's folder, the
// loader's words for each way a place can fail, and the real module, loaded and used for a
// handshake against a loopback TLS host.
#include "common/qt_event_pump.h"
#include "tests/support/tls_test_host.h"
#include "tools/demohost/certificate.h"
#include "transport/tls_module.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A connected, non-blocking loopback socket, closed with the object.
struct Socket {
    int fd = -1;
    explicit Socket(quint16 port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0)) {
            ::close(fd);
            fd = -1;
        }
    }
    ~Socket() {
        if (fd >= 0)
            ::close(fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
};

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A shared library that is no TLS module: the file Qt Core was loaded from.
QString qtCoreFile() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&qVersion), &info) == 0 || !info.dli_fname)
        return {};
    return QString::fromLocal8Bit(info.dli_fname);
}

} // namespace

class TlsModuleTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // Beside the program first (the build tree), then lib/.../corvane/ of the program's prefix
    // (the installed program); nothing when the program's folder is not known.
    void places() {
        const QStringList places = TlsModule::places(QStringLiteral("/opt/corvane/bin"));
        QCOMPARE(places.size(), 2);
        QCOMPARE(places[0], QStringLiteral("/opt/corvane/bin/corvane-tls.so"));
        QVERIFY2(places[1].startsWith(QStringLiteral("/opt/corvane/lib")), qPrintable(places[1]));
        QVERIFY2(places[1].endsWith(QStringLiteral("/corvane/corvane-tls.so")), qPrintable(places[1]));
        QVERIFY(!places[1].contains(QStringLiteral("..")));
        QVERIFY(TlsModule::places({}).isEmpty());
        QCOMPARE(TlsModule::fileName(), QStringLiteral("corvane-tls.so"));
        // This test's own folder, from /proc/self/exe.
        QCOMPARE(TlsModule::programFolder(), QCoreApplication::applicationDirPath());
    }

    // No module, and each kind of file that is no module: no factory, and words that name the file
    // and what is wrong with it. The first place that holds a file decides, so a broken module is
    // reported rather than passed over.
    void failures_data() {
        QTest::addColumn<QByteArray>("beside");    // what is beside the program: "", "garbage", "qtcore"
        QTest::addColumn<QByteArray>("installed"); // what is in the installed place: "", "module"
        QTest::addColumn<QStringList>("words");    // in the failure; %1 is beside, %2 installed
        QTest::newRow("no module anywhere")
            << QByteArray() << QByteArray() << QStringList{"%2", "No such file", "(nor is it in %1)"};
        QTest::newRow("a file that is no shared library")
            << QByteArray("garbage") << QByteArray() << QStringList{"%1"};
        QTest::newRow("a broken module beside the program hides no installed one")
            << QByteArray("garbage") << QByteArray("module") << QStringList{"%1"};
        QTest::newRow("a shared library without the entry point")
            << QByteArray("qtcore") << QByteArray() << QStringList{"corvane_tls_create_1"};
        QTest::newRow("no entry point in the program either: the path must be the module's")
            << QByteArray() << QByteArray("qtcore") << QStringList{"corvane_tls_create_1"};
    }
    void failures() {
        QFETCH(QByteArray, beside);
        QFETCH(QByteArray, installed);
        QFETCH(QStringList, words);
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        const QStringList places = TlsModule::places(prefix.filePath(QStringLiteral("bin")));
        QCOMPARE(places.size(), 2);
        const QString qtCore = qtCoreFile();
        QVERIFY(!qtCore.isEmpty());
        for (int i = 0; i < 2; ++i) {
            const QByteArray what = i == 0 ? beside : installed;
            if (what == "garbage")
                writeFile(places[i], QByteArray(200, 'x'));
            else if (what == "module")
                QVERIFY(QDir().mkpath(QFileInfo(places[i]).path()) &&
                        QFile::copy(QStringLiteral(CORVANE_TLS_MODULE_FILE), places[i]));
            else if (what == "qtcore")
                // A link, so the loader finds the copy already loaded instead of loading a second one.
                QVERIFY(QDir().mkpath(QFileInfo(places[i]).path()) && QFile::link(qtCore, places[i]));
        }
        const TlsModule::Loaded loaded = TlsModule::load(places);
        QVERIFY(!loaded.factory);
        for (const QString& word : words) {
            const QString expected = QString(word).replace("%1", places[0]).replace("%2", places[1]);
            QVERIFY2(loaded.failure.contains(expected),
                     qPrintable(QStringLiteral("[%1] not in [%2]").arg(expected, loaded.failure)));
        }
        QVERIFY(!TlsModule::load({}).failure.isEmpty());
    }

    // The module as the programs load it (from the installed place, none beside): its entry point
    // makes a transport that completes a handshake with a real TLS host and reports what it saw.
    void realModule() {
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        const QStringList places = TlsModule::places(prefix.filePath(QStringLiteral("bin")));
        QVERIFY(QDir().mkpath(QFileInfo(places[1]).path()));
        QVERIFY(QFile::copy(QStringLiteral(CORVANE_TLS_MODULE_FILE), places[1]));
        const TlsModule::Loaded loaded = TlsModule::load(places);
        QVERIFY2(loaded.factory, qPrintable(loaded.failure));

        std::string error;
        const auto certificate = demohost::makeCertificate(demohost::CertificateRequest{}, &error);
        QVERIFY2(certificate, error.c_str());
        TlsTestHost host(TlsTestHost::Mode::Tls, certificate->certificatePem, certificate->keyPem);
        QVERIFY(host.isListening());
        host.sendOnAccept("hello");
        Socket socket(host.port());
        QVERIFY(socket.fd >= 0);

        TlsTransport::Options options;
        options.host = "localhost";
        options.extraCertificates.clear();
        options.systemCertificates = false;
        std::unique_ptr<TlsTransport> tls;
        loaded.factory(socket.fd, options, &tls);
        QVERIFY(tls);
        QtEventPump pump;
        const TlsTransport::Handshake result =
            tls->handshake(pump, SteadyClock::instance(), SteadyClock::instance().nowMs() + 5000);
        QVERIFY2(result == TlsTransport::Handshake::Done, qPrintable(tls->failure().reason()));
        QVERIFY2(tls->version().startsWith("TLSv1."), tls->version().constData());
        QCOMPARE(tls->certificate().reasons, QStringList{QStringLiteral("self-signed")});
        QVERIFY(QTest::qWaitFor([&] { return tls->bytesAvailable() >= 5; }, 5000));
        char got[8];
        QCOMPARE(tls->receive(got, sizeof got), 5);
        QCOMPARE(QByteArray(got, 5), QByteArray("hello"));
        tls->shutdown();
    }
};

QTEST_GUILESS_MAIN(TlsModuleTest)
#include "test_tls_module.moc"
