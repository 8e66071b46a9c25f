// The real main window started with a TLS host text, against a loopback TLS host whose
// certificate is self-signed: asked once, the caption shows the host text with its tls:, and the
// next start connects without asking.
#include "app/tmain.h"
#include "common/qt_event_pump.h"
#include "tests/support/scripted_user.h"
#include "tests/support/tls_test_host.h"
#include "tools/demohost/certificate.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TmainTlsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir::setCurrent(dir_.path())); // CORVANE.TRUST is written to the current folder
    }

    void asksOnceThenTrusts() {
        demohost::CertificateRequest request;
        request.dnsNames = {"localhost"};
        const auto cert = demohost::makeCertificate(request);
        QVERIFY(cert);
        TlsTestHost host(TlsTestHost::Mode::Tls, cert->certificatePem, cert->keyPem);
        host.sendOnAccept("\x18Hi");
        const QStringList args{"tls:localhost", "*NONE", QString::number(host.port())};
        const QString prefix = "corvane  Ver 3.4.0    tls:localhost  ";
        for (int round = 0; round < 2; ++round) {
            ScriptedUser user;
            QtEventPump pump;
            Tmain main(args, user, pump);
            main.show();
            QVERIFY(QTest::qWaitForWindowExposed(&main));
            QVERIFY(QTest::qWaitFor([&] { return main.windowTitle().startsWith(prefix + "01/03"); }, 5000));
            QCOMPARE(user.count(ScriptedUser::Kind::Confirm), round == 0 ? 1 : 0);
            QCOMPARE(user.count(ScriptedUser::Kind::Error), 0);
            QCOMPARE(main.windowIconText(), QString("tls:localhost"));
            QVERIFY(main.session().connection.isTls());
            main.session().connection.close();
        }
        QVERIFY(QFile::exists("CORVANE.TRUST"));
    }
};

QTEST_MAIN(TmainTlsTest)
#include "tmain_tls_test.moc"
