// The real main window started with a TLS host text, against a loopback TLS host whose
// certificate is self-signed: asked once, the caption shows the host text with its tls:, and the
// next start connects without asking.
#include "app/main_window.h"
#include "common/qt_event_pump.h"
#include "settings/ui/connect_dialog.h"
#include "tests/support/scripted_user.h"
#include "tests/support/tls_test_host.h"
#include "tools/demohost/certificate.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class MainWindowTlsTest : public QObject {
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
            MainWindow main(args, user, pump);
            main.show();
            QVERIFY(QTest::qWaitForWindowExposed(&main));
            QVERIFY(QTest::qWaitFor([&] { return main.windowTitle().startsWith(prefix + "01/03"); }, 5000));
            QCOMPARE(user.count(ScriptedUser::Kind::Confirm), round == 0 ? 1 : 0);
            QCOMPARE(user.count(ScriptedUser::Kind::Error), 0);
            QCOMPARE(main.windowIconText(), QString("tls:localhost"));
            QVERIFY(main.session().connection().isTls());
            main.session().connection().close();
        }
        QVERIFY(QFile::exists("CORVANE.TRUST"));
    }

    // A host text typed into the connect dialog, with its tls:, port and letter case, goes into the
    // host list as typed (trimmed) and names the session in the caption.
    void connectDialogTakesAHostText() {
        demohost::CertificateRequest request;
        request.ipAddresses = {"::1"};
        const auto cert = demohost::makeCertificate(request);
        QVERIFY(cert);
        TlsTestHost host(TlsTestHost::Mode::Tls, cert->certificatePem, cert->keyPem, true);
        host.sendOnAccept("\x18Hi");
        ScriptedUser user;
        QtEventPump pump;
        MainWindow main({}, user, pump);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        const QString text = "TLS:[::1]:" + QString::number(host.port());
        // The dialog is answered once it is up, from inside its own event loop.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<ConnectDialog*>(QApplication::activeModalWidget())) {
                poll.stop();
                dialog->hostField->setEditText("  " + text + " ");
                dialog->connectButton->click();
            }
        });
        poll.start();
        main.action("connectItem")->trigger();
        QVERIFY(QTest::qWaitFor(
            [&] { return main.windowTitle().startsWith("corvane  Ver 3.4.0    " + text + "  01/03"); },
            5000));
        QCOMPARE(user.count(ScriptedUser::Kind::Confirm), 1); // self-signed
        QFile list("CORVANE.HST");
        QVERIFY(list.open(QIODevice::ReadOnly));
        QCOMPARE(list.readAll(), text.toLatin1() + "\r\n");
        main.session().connection().close();
    }
};

QTEST_MAIN(MainWindowTlsTest)
#include "main_window_tls_test.moc"
