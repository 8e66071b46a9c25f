// What corvane-run and corvane-replay tell an operator, run as programs against loopback test
// hosts: the messages and their form, no secret of a macro in any of them, no control character a
// host or a file put there reaching the terminal, and a run that counts as sent only what the host
// could take.
#include "tests/runner/runner_process.h"
#include "tests/support/test_host.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

constexpr const char* Secret = "MyPa55word";
constexpr const char* AnswerSecret = "Answ3rPw";

QByteArray bigMacro(const QByteArray& name, int inputs) {
    QByteArray macro = "MACRO " + name + "\n";
    for (int i = 0; i < inputs; ++i)
        macro += "INPUT Data\n";
    return macro;
}

const QByteArray kMacros = "MACRO Secret\n"
                           "SEND MyPa55word\n"
                           "MACRO AnswerThenKey\n"
                           "INPUT Password\n"
                           "SEND %ENTER\n"
                           "MACRO CallsSecret\n"
                           "WAIT 01,01 Sign On\n"
                           "CALL Secret\n"
                           "MACRO Lost\n"
                           "WAIT 01,01 Sign On\n"
                           "SEND MyPa55word\n"
                           "WAIT 02,01 never\n"
                           "MACRO Never\n"
                           "WAIT 01,01 Sign On\n"
                           "WAIT 02,01 never\n"
                           "MACRO Controls\n"
                           "WAIT 01,01 Sign On\n"
                           "WAIT 01,01 Sign OnABCDEFGHIJKLMNOPQ\n"
                           "MACRO Leave\n"
                           "EXIT\n" +
                           bigMacro("Big100", 100) + bigMacro("Big200", 200);

// A byte a terminal acts on, or the UTF-8 of a C1 control; LF ends lines and is the one taken.
QString controlIn(const QByteArray& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b < 0x20 && b != '\n') || b == 0x7f)
            return QStringLiteral("byte %1 at %2").arg(b, 2, 16, QLatin1Char('0')).arg(i);
        if (b == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9f)
            return QStringLiteral("C1 control U+00%1 at %2")
                .arg(static_cast<unsigned char>(text[i + 1]), 2, 16)
                .arg(i);
    }
    return QString();
}

} // namespace

class RunnerOutputTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QProcessEnvironment environment() const {
        QProcessEnvironment env = headlessEnvironment();
        // 120 KB: one argument or variable may have at most 128 KB.
        env.insert(QStringLiteral("BIG"), QString(120 * 1024, QLatin1Char('A')));
        return env;
    }

    void startRun(QProcess& run, const QStringList& arguments,
                  const QString& program = QStringLiteral(CORVANE_RUN)) const {
        startRunner(run, program, arguments, dir_.path(), environment());
    }

    static Result finish(QProcess& run, int limitMs) {
        // The event loop runs meanwhile: a test host's timers fire.
        if (!QTest::qWaitFor([&run] { return run.state() == QProcess::NotRunning; }, limitMs)) {
            run.kill();
            run.waitForFinished();
            return {};
        }
        return resultOf(run);
    }

    Result runIt(const QStringList& arguments, int limitMs = 60000,
                 const QString& program = QStringLiteral(CORVANE_RUN)) const {
        QProcess run;
        startRun(run, arguments, program);
        return finish(run, limitMs);
    }

    QString writeFile(const QString& name, const QByteArray& content) const {
        QFile file(dir_.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return QString();
        return file.fileName();
    }

    static QString hostOf(const TestHost& host) { return QStringLiteral("127.0.0.1:%1").arg(host.port()); }
    static QJsonObject jsonOf(const QByteArray& out) {
        return QJsonDocument::fromJson(out.trimmed().split('\n').last()).object();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(!writeFile("corvane.mac", kMacros).isEmpty());
    }

    // The secret-in-message cases: whatever ends the run, neither the text of a SEND nor an
    // answer to INPUT is in what the run says (standard error) or reports (JSON); the statement's
    // word and its place are.
    void noSecretInMessages_data() {
        QTest::addColumn<QByteArray>("screen"); // what the host sends on accept; empty: nothing
        QTest::addColumn<qint64>("closeAfter"); // the host closes after this many bytes; 0: never
        QTest::addColumn<QString>("macro");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("the time limit at a SEND the host never answers")
            << QByteArray() << qint64(0) << "Secret" << 3
            << "The time limit of 1 s passed at SEND (text not shown) (line 1 of macro Secret, corvane.mac "
               "line 2): waiting for the host's answer";
        QTest::newRow("the time limit at a called macro's SEND")
            << QByteArray("\x18\x1b[1;1HSign On") << qint64(0) << "CallsSecret" << 3
            << "passed at SEND (text not shown) (line 1 of macro Secret, corvane.mac line 2, called from "
               "line 2 of macro CallsSecret";
        QTest::newRow("an INPUT answer sent, then the time limit at a key, which is shown")
            << QByteArray() << qint64(0) << "AnswerThenKey" << 3 << "passed at SEND %ENTER (line 2";
        QTest::newRow("the connection lost after the SEND")
            << QByteArray("\x18\x1b[1;1HSign On") << qint64(8 + 10) << "Lost" << 2 << "Connection lost to ";
    }
    void noSecretInMessages() {
        QFETCH(QByteArray, screen);
        QFETCH(qint64, closeAfter);
        QFETCH(QString, macro);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        TestHost host;
        QVERIFY(host.isListening());
        if (!screen.isEmpty())
            host.sendOnAccept(screen);
        if (closeAfter > 0)
            host.closeOnAccept(closeAfter);
        const Result r = runIt({"--json", "--timeout", "1", "--input", AnswerSecret, hostOf(host), macro});
        QVERIFY2(r.exitCode == exitCode, r.err.constData());
        QVERIFY2(QString::fromLocal8Bit(r.err).contains(message), r.err.constData());
        QVERIFY2(jsonOf(r.out).value("reason").toString().contains(message), r.out.constData());
        for (const QByteArray& text : {r.err, r.out}) {
            QVERIFY2(!text.contains(Secret), text.constData());
            QVERIFY2(!text.contains(AnswerSecret), text.constData());
        }
    }

    // The messages of a run and their form.
    void messages_data() {
        QTest::addColumn<QByteArray>("screen");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("macro");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message"); // HOST stands for the host text
        QTest::newRow("a refused port: the reason after a colon")
            << QByteArray() << QStringList() << "Leave" << 2
            << "corvane-run: HOST: Unable to connect to HOST: The host refused";
        QTest::newRow("a missing macro file is said to be missing")
            << QByteArray() << QStringList{"--macros", "missing.mac"} << "Leave" << 1
            << "corvane-run: HOST: The macro file missing.mac does not exist";
        QTest::newRow("the time limit names what the message line holds")
            << QByteArray("\x18\x1b[1;1HSign On\x1b[24;1HCPF1120: User QUSER does not exist.")
            << QStringList{"--timeout", "1"} << "Never" << 3
            << "; the message line (row 24) holds \"CPF1120: User QUSER does not exist.\"";
        QTest::newRow("and that it is blank")
            << QByteArray("\x18\x1b[1;1HSign On") << QStringList{"--timeout", "1"} << "Never" << 3
            << "the screen there holds \"     \"; the message line (row 24) is blank";
    }
    void messages() {
        QFETCH(QByteArray, screen);
        QFETCH(QStringList, options);
        QFETCH(QString, macro);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QString target;
        std::unique_ptr<TestHost> host;
        if (screen.isEmpty() && exitCode == 2) {
            TestHost gone;
            target = hostOf(gone); // closed when it goes: a refused port
        } else {
            host = std::make_unique<TestHost>();
            QVERIFY(host->isListening());
            host->sendOnAccept(screen);
            target = hostOf(*host);
        }
        const Result r = runIt(options + QStringList{target, macro});
        QVERIFY2(r.exitCode == exitCode, r.err.constData());
        QVERIFY2(QString::fromLocal8Bit(r.err).contains(QString(message).replace("HOST", target)),
                 r.err.constData());
    }

    // With --hosts, each host's messages reach standard error, its host first, as a single run's
    // do; and a line of the list that is no host is named without a usage line.
    void hostListMessages() {
        QString refused;
        {
            TestHost gone;
            refused = hostOf(gone);
        }
        TestHost host;
        QVERIFY(host.isListening());
        host.setScriptForEveryClient(true);
        host.sendOnAccept("\x18\x1b[1;1HSign On");
        QVERIFY(!writeFile("hosts.txt", (hostOf(host) + "\n" + refused + "\n").toLatin1()).isEmpty());
        const Result r = runIt({"--timeout", "1", "--hosts", "hosts.txt", "-j", "2", "Never"});
        QCOMPARE(r.exitCode, 3);
        const QString err = QString::fromLocal8Bit(r.err);
        QVERIFY2(err.contains(QStringLiteral("corvane-run: %1: Unable to connect to %1: ").arg(refused)),
                 r.err.constData());
        QVERIFY2(
            err.contains(QStringLiteral("corvane-run: %1: The time limit of 1 s passed at WAIT 02,01 never")
                             .arg(hostOf(host))),
            r.err.constData());

        QVERIFY(!writeFile("hosts.txt", "as400a\nhost:99999\n").isEmpty());
        const Result bad = runIt({"--hosts", "hosts.txt", "Never"});
        QCOMPARE(bad.exitCode, 64);
        QCOMPARE(QString::fromLocal8Bit(bad.err),
                 QStringLiteral(
                     "corvane-run: hosts.txt line 2: host:99999 is not a host text: it names no host\n"));
        QVERIFY(bad.out.isEmpty());
    }

    // Lines of a host list that are no host text are bad usage, named by their number and shown
    // with their control characters visible, cut when they are huge; nothing is run.
    void hostListLines_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("message");
        QTest::newRow("ESC and BEL in a line")
            << QByteArray("\x1b]0;owned\x07"
                          "as400a")
            << "hosts.txt line 2: \\x1b]0;owned\\x07as400a is not a host text: it holds the control "
               "character \\x1b at character 1";
        QTest::newRow("a control byte at the end, which trimming would hide")
            << QByteArray("as400b\x9d") << "line 2: as400b\\x9d is not a host text: it holds the control";
        QTest::newRow("a 10 MB line")
            << QByteArray(10 * 1024 * 1024, 'a')
            << "hosts.txt line 2: " + QString(60, QLatin1Char('a')) +
                   "... (10485760 characters) is not a host text: it is longer than 300 "
                   "characters";
    }
    void hostListLines() {
        QFETCH(QByteArray, line);
        QFETCH(QString, message);
        QVERIFY(!writeFile("hosts.txt", "as400a\n" + line + "\n").isEmpty());
        const Result r = runIt({"--json", "--hosts", "hosts.txt", "Leave"});
        QCOMPARE(r.exitCode, 64);
        QVERIFY2(QString::fromLocal8Bit(r.err).contains(message), r.err.left(400).constData());
        QVERIFY2(controlIn(r.err).isEmpty(), qPrintable(controlIn(r.err)));
        QVERIFY2(r.err.size() < 1000, "a huge line is cut");
        QVERIFY(r.out.isEmpty());
    }

    // Hostile screens: a host puts C0 and C1 controls and DEL on its screen. The runner's screen,
    // its time-limit reason and its JSON reach the terminal with every control shown or escaped;
    // the replay of the same bytes likewise, and its messages about a file named with controls.
    void hostileOutput_data() {
        QTest::addColumn<QString>("program"); // run, replay, or replay of a file named with controls
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("shown"); // in standard output or error, as shown
        QTest::newRow("run: --screen -")
            << "run" << QStringList{"--screen", "-"} << "Sign OnA\\x9dB\\x90C\\x7fD";
        QTest::newRow("run: the reason holds CR, BS, VT, FF and U+009D shown")
            << "run" << QStringList()
            << QString::fromUtf8(
                   "the screen there holds \"Sign OnA\\x9dB\\x90C\\x7fD\u203aE\\x0dF\\x08G\\x0bH\\x0cI\"");
        QTest::newRow("run: --json") << "run" << QStringList{"--json"} << "Sign OnA\\u009dB\\u0090C\\u007fD";
        QTest::newRow("replay: the screen") << "replay" << QStringList() << "Sign OnA.B.C.D";
        QTest::newRow("replay: each pass") << "replay" << QStringList{"--each"} << "pass 1 of 1";
        QTest::newRow("replay: a file named with controls")
            << "replay-name" << QStringList() << "corvane-replay: bad\\x1b]0;x\\x07.trace: ";
    }
    void hostileOutput() {
        QFETCH(QString, program);
        QFETCH(QStringList, options);
        QFETCH(QString, shown);
        const QByteArray hostile = "\x18\x1b[1;1HSign OnA\x9d"
                                   "B\x90"
                                   "C\x7f"
                                   "D\x9b"
                                   "E\rF\bG\vH\fI\x81J\x8dK\x07";
        Result r;
        if (program == QLatin1String("run")) {
            TestHost host;
            QVERIFY(host.isListening());
            host.sendOnAccept(hostile);
            r = runIt(options + QStringList{"--timeout", "1", hostOf(host), "Controls"});
            QCOMPARE(r.exitCode, 3);
        } else if (program == QLatin1String("replay-name")) {
            const QString name = writeFile(QStringLiteral("bad\x1b]0;x\x07.trace"), "no trace\r\n");
            QVERIFY(!name.isEmpty());
            r = runIt({QFileInfo(name).fileName()}, 60000, QStringLiteral(CORVANE_REPLAY));
            QCOMPARE(r.exitCode, 2);
        } else {
            QByteArray escaped;
            for (char c : hostile)
                escaped += c >= 0x20 && c <= 0x7e && c != '"' && c != '\\' ? QByteArray(1, c)
                                                                           : "\\x" + QByteArray(1, c).toHex();
            const QString trace = writeFile(
                "hostile.trace", "corvane-trace 1 typed=redacted\r\n0 open raw \"h\"\r\n1 recv " +
                                     QByteArray::number(hostile.size()) + " \"" + escaped + "\"\r\n");
            QVERIFY(!trace.isEmpty());
            r = runIt(options + QStringList{trace}, 60000, QStringLiteral(CORVANE_REPLAY));
            QVERIFY2(r.exitCode == 0, r.err.constData());
        }
        QVERIFY2(QString::fromUtf8(r.out + r.err).contains(shown), (r.out + r.err).constData());
        QVERIFY2(controlIn(r.out).isEmpty(), qPrintable(controlIn(r.out)));
        QVERIFY2(controlIn(r.err).isEmpty(), qPrintable(controlIn(r.err)));
    }

    // The end of a run waits for what is sent to leave, within the time limit, and counts as sent
    // only what the socket took. 100 answers of 120 KB (12 MB) to a host that reads nothing for 3 s:
    // all of it goes out, as the host then receives. With a limit of 2 s, the bytes left are named
    // and the run fails as a connection does; more than 16 MB waiting is a host that does not read.
    void drainAtEnd_data() {
        QTest::addColumn<QString>("macro");
        QTest::addColumn<int>("inputs");
        QTest::addColumn<QString>("timeout");
        QTest::addColumn<int>("readAfterMs");  // the host reads from then on; -1: after the run
        QTest::addColumn<int>("resetAfterMs"); // the host resets the connection then; -1: never
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a host that reads after 3 s gets everything")
            << "Big100" << 100 << "30" << 3000 << -1 << 0 << "The macro ran to its end.";
        QTest::newRow("the time limit passes while bytes wait")
            << "Big100" << 100 << "2" << -1 << -1 << 2
            << "The macro ended, but the host had not taken everything sent when the time limit of 2 s "
               "passed: ";
        QTest::newRow("more than 16 MB wait: the host is not reading")
            << "Big200" << 200 << "30" << -1 << -1 << 2 << "The host is not reading what corvane-run sends; ";
        // Lost while bytes wait (mostly after the macro has ended): they are named, not counted.
        QTest::newRow("the host resets the connection while bytes wait")
            << "Big100" << 100 << "30" << -1 << 1500 << 2 << "";
    }
    void drainAtEnd() {
        QFETCH(QString, macro);
        QFETCH(int, inputs);
        QFETCH(QString, timeout);
        QFETCH(int, readAfterMs);
        QFETCH(int, resetAfterMs);
        QFETCH(int, exitCode);
        QFETCH(QString, reason);
        TestHost host;
        QVERIFY(host.isListening());
        host.setReading(false);
        QStringList arguments{"--json", "--timeout", timeout};
        for (int i = 0; i < inputs; ++i)
            arguments << "--input-env"
                      << "BIG";
        QProcess run;
        startRun(run, arguments + QStringList{hostOf(host), macro});
        if (readAfterMs >= 0)
            QTimer::singleShot(readAfterMs, [&host] { host.setReading(true); });
        if (resetAfterMs >= 0)
            QTimer::singleShot(resetAfterMs, [&host] { host.reset(); });
        const Result r = finish(run, 60000);
        host.setReading(true);
        QVERIFY2(r.exitCode == exitCode, r.err.constData());
        const QJsonObject report = jsonOf(r.out);
        QVERIFY2(report.value("reason").toString().startsWith(reason), r.out.left(300).constData());
        const qint64 total = 8 + qint64(inputs) * 120 * 1024; // the greeting and the answers
        const qint64 sent = report.value("sent").toInteger();
        if (exitCode == 0) {
            QCOMPARE(sent, total);
        } else {
            QVERIFY2(sent < total, qPrintable(QString::number(sent)));
            // Every byte is either sent or named as left; the macro that stopped early queued less.
            const QString why = report.value("reason").toString();
            const QRegularExpressionMatch left =
                QRegularExpression("(\\d+) bytes were left unsent").match(why);
            QVERIFY2(left.hasMatch(), qPrintable(why));
            if (why.startsWith("The macro ended"))
                QCOMPARE(sent + left.captured(1).toLongLong(), total);
            else
                QVERIFY(sent + left.captured(1).toLongLong() <= total);
            QVERIFY2(r.err.contains("corvane-run: " + hostOf(host).toLatin1() + ": "), r.err.constData());
        }
        // What the socket took reaches the host, and nothing more: the count is true. (A reset
        // throws away what was on its way.)
        QVERIFY(host.waitForClientClosed(30000));
        if (resetAfterMs < 0)
            QCOMPARE(qint64(host.received().size()), sent);
    }
};

QTEST_GUILESS_MAIN(RunnerOutputTest)
#include "runner_output_test.moc"
