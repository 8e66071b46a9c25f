// The real corvane-demohost program serving TLS with the certificate it makes at start, reached by
// the terminal session as a user would: asked once to trust the self-signed certificate, the
// sign-on panel after Yes, no question the next time; over IPv4 by name and over IPv6.

#include "common/qt_event_pump.h"
#include "session/terminal_session.h"
#include "tests/support/caption_window.h"
#include "tests/support/child_program.h"
#include "tests/support/scripted_user.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray row(const ScreenBuffer& screen, int r) {
    QByteArray text;
    for (int c = 0; c < ScreenBuffer::Cols; ++c)
        text += screen.isWritten(c, r) ? screen.text(c, r) : QByteArray(" ");
    return text.trimmed();
}

} // namespace

class DemoHostTlsTest : public QObject {
    Q_OBJECT
private slots:
    void trustOnceThenSignOn_data() {
        QTest::addColumn<QString>("listen");
        QTest::addColumn<QByteArray>("hostText"); // %1: the port; empty port column: start-up port
        QTest::addColumn<bool>("startUpPort");
        QTest::newRow("tls:localhost and the start-up port")
            << "127.0.0.1" << QByteArray("tls:localhost") << true;
        QTest::newRow("tls:[::1]:PORT") << "::1" << QByteArray("tls:[::1]:%1") << false;
    }
    void trustOnceThenSignOn() {
        QFETCH(QString, listen);
        QFETCH(QByteArray, hostText);
        QFETCH(bool, startUpPort);
        ChildProgram host(CORVANE_DEMOHOST, {"--tls", "--listen", listen, "--port", "0"});
        QVERIFY(host.started());
        const QString line = QString::fromLatin1(host.readLine(10000));
        const QRegularExpressionMatch m = QRegularExpression("^listening on (\\S+):(\\d+)\n$").match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        const int port = m.captured(2).toInt();
        if (!startUpPort)
            hostText = QString::fromLatin1(hostText).arg(port).toLatin1();

        QTemporaryDir dir;
        CaptionWindow window;
        ScriptedUser user;
        QtEventPump pump;
        SessionBoxes boxes{window, user};
        TerminalSession session{boxes, pump};
        BoxesAttached attached{boxes, session};
        session.connectSettings().trustFile = dir.filePath("CORVANE.TRUST");
        session.connectSettings().extraCertificatesFile = dir.filePath("CORVANE.PEM");
        for (int round = 0; round < 2; ++round) {
            user.clear();
            session.connectTo(hostText, startUpPort ? port : 0);
            QCOMPARE(user.count(ScriptedUser::Kind::Confirm), round == 0 ? 1 : 0);
            if (round == 0)
                QVERIFY(user.texts(ScriptedUser::Kind::Confirm).first().contains("self-signed"));
            QCOMPARE(user.count(ScriptedUser::Kind::Error), 0);
            QVERIFY(session.connection().isConnected());
            QVERIFY(QTest::qWaitFor([&] { return row(session.screen(), 0) == "Sign On"; }, 5000));
            QVERIFY(window.caption.contains(hostText));
            // The demo host takes the next terminal's handshake once it has seen this one go.
            session.DisconnectSocket();
        }
        QVERIFY(host.terminate(15000));
    }
};

QTEST_GUILESS_MAIN(DemoHostTlsTest)
#include "demohost_tls_test.moc"
