// corvane-run, the program, against corvane-demohost on loopback: every exit code from a real
// host (plain, TLS, telnet), the screen and JSON reports, answers from the environment, host lists
// run with -j, and Ctrl+C. No run has a display: DISPLAY and the Qt platform are taken from its
// environment.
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

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

// Sign-on and friends against the demo host's panels: "Sign On" centred on row 1, the main menu's
// title on row 1 from column 31, and "90" signs off (the host then closes the connection).
const QByteArray kMacros = "* macros of the runner's tests\n"
                           "MACRO Logon, signs on\n"
                           "WAIT 01,37 Sign On\n"
                           "SEND QUSER\n"
                           "SEND %TAB\n"
                           "INPUT Password\n"
                           "SEND %ENTER\n"
                           "WAIT 01,31 Demo Host Main Menu\n"
                           "MACRO SignOff\n"
                           "CALL Logon\n"
                           "SEND 90\n"
                           "SEND %ENTER\n"
                           "MACRO Never\n"
                           "WAIT 01,37 Sign On\n"
                           "WAIT 12,05 Never there\n"
                           "MACRO Bad\n"
                           "WAIT 01,37 Sign On\n"
                           "* the invalid line below is line 19 of the file\n"
                           "GO 1,01\n"
                           "SEND never sent\n"
                           "MACRO Prompt\n"
                           "CONNECT *PROMPT\n"
                           "MACRO Pause\n"
                           "WAIT 01,37 Sign On\n"
                           "PAUSE\n"
                           "MACRO Leave\n"
                           "WAIT 01,37 Sign On\n"
                           "EXIT\n"
                           "SEND never sent\n"
                           "MACRO Empty\n"
                           "MACRO Talk\n"
                           "SEND hello\n"
                           "MACRO Hello\n"
                           "WAIT 01,01 Sign On\n"
                           "SEND hello\n"
                           "WAIT 02,01 OK\n";

struct Host {
    std::unique_ptr<QProcess> process;
    quint16 port = 0;
    QByteArray fingerprint;
};

} // namespace

class CorvaneRunTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    TestHost silent_; // accepts and never sends
    Host plain_, tls_, telnet_;
    quint16 refused_ = 0;

    static bool startHost(Host& host, const QStringList& options) {
        host.process = std::make_unique<QProcess>();
        host.process->setProgram(QStringLiteral(CORVANE_DEMOHOST));
        host.process->setArguments(QStringList{"--port", "0"} + options);
        host.process->start();
        if (!host.process->waitForStarted())
            return false;
        if (!QTest::qWaitFor([&] { return host.process->canReadLine(); }, 10000))
            return false;
        const QRegularExpressionMatch m = QRegularExpression("^listening on 127\\.0\\.0\\.1:(\\d+)\n$")
                                              .match(QString::fromLatin1(host.process->readLine()));
        if (!m.hasMatch())
            return false;
        host.port = static_cast<quint16>(m.captured(1).toUInt());
        const QByteArray err = host.process->readAllStandardError();
        const qsizetype at = err.indexOf("fingerprint ");
        if (at >= 0)
            host.fingerprint = err.mid(at + 12, 95);
        return true;
    }
    static void stopHost(Host& host) {
        if (host.process) {
            host.process->terminate();
            host.process->waitForFinished(5000);
        }
    }

    QString hostText(const QString& kind) const {
        if (kind == QLatin1String("plain"))
            return QStringLiteral("127.0.0.1:%1").arg(plain_.port);
        if (kind == QLatin1String("tls"))
            return QStringLiteral("tls:127.0.0.1:%1").arg(tls_.port);
        if (kind == QLatin1String("telnet"))
            return QStringLiteral("telnet:127.0.0.1:%1").arg(telnet_.port);
        if (kind == QLatin1String("silent"))
            return QStringLiteral("127.0.0.1:%1").arg(silent_.port());
        return QStringLiteral("127.0.0.1:%1").arg(refused_);
    }

    // The program's environment: no display of any kind, and the password only here.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = headlessEnvironment();
        env.insert(QStringLiteral("RUN_TEST_PASSWORD"), QStringLiteral("s3cret"));
        env.insert(QStringLiteral("RUN_TEST_WIDE_PASSWORD"), QString::fromUtf8("s3\u20ac\u4e2d"));
        return env;
    }

    void startRun(QProcess& run, const QStringList& arguments,
                  const QString& program = QStringLiteral(CORVANE_RUN)) const {
        startRunner(run, program, arguments, dir_.path(), environment());
    }

    Result runIt(const QStringList& arguments, int limitMs = 60000,
                 const QString& program = QStringLiteral(CORVANE_RUN)) const {
        QProcess run;
        startRun(run, arguments, program);
        if (!run.waitForFinished(limitMs)) {
            run.kill();
            run.waitForFinished();
            return {};
        }
        return resultOf(run);
    }

    static QJsonObject jsonOf(const QByteArray& line) { return QJsonDocument::fromJson(line).object(); }

    // The runs still alive that were started for this test's folder (children of a host list
    // included).
    QList<int> runsAlive() const {
        QList<int> pids;
        const QByteArray mark = dir_.path().toLocal8Bit();
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool ok = false;
            const int pid = entry.toInt(&ok);
            if (!ok)
                continue;
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(mark))
                pids.append(pid);
        }
        return pids;
    }

    QString macroFile() const { return dir_.filePath(QStringLiteral("corvane.mac")); }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QFile file(macroFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kMacros);
        file.close();
        QVERIFY(startHost(plain_, {}));
        QVERIFY(startHost(tls_, {"--tls"}));
        QVERIFY(tls_.fingerprint.size() == 95);
        QVERIFY(startHost(telnet_, {"--telnet"}));
        // A port nobody listens on: a host that was there and has gone.
        Host gone;
        QVERIFY(startHost(gone, {}));
        refused_ = gone.port;
        stopHost(gone);
    }
    void cleanupTestCase() {
        stopHost(plain_);
        stopHost(tls_);
        stopHost(telnet_);
    }

    // The exit-code table, from real hosts. `message` must be in what the run says on standard
    // error (empty: it says nothing).
    void exitCodes_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("macro");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QStringList password{"--input-env", "RUN_TEST_PASSWORD"};
        for (const char* kind : {"plain", "tls", "telnet"}) {
            const QString k = QString::fromLatin1(kind);
            QTest::addRow("%s: sign-on with the password from the environment", kind)
                << k << password << "Logon" << 0 << "";
            QTest::addRow("%s: sign-off closes the connection after the last SEND", kind)
                << k << password << "SignOff" << 0 << "";
            QTest::addRow("%s: --expect finds the text", kind)
                << k << (password + QStringList{"--expect", "Signed on as QUSER."}) << "Logon" << 0 << "";
        }
        QTest::newRow("a WAIT that times out names its line, its text and what the screen holds")
            << "plain" << QStringList{"--timeout", "1"} << "Never" << 3
            << "The time limit of 1 s passed at WAIT 12,05 Never there (line 2 of macro Never, corvane.mac "
               "line 15): waiting for \"Never there\" at row 12, column 5; the screen there holds";
        QTest::newRow("a SEND whose answer never comes")
            << "silent" << QStringList{"--timeout", "1"} << "Talk" << 3
            << "The time limit of 1 s passed at SEND (text not shown) (line 1 of macro Talk, corvane.mac "
               "line 32): "
               "waiting for "
               "the host's answer";
        QTest::newRow("an invalid line: the line, its number and the file's line number")
            << "plain" << QStringList() << "Bad" << 1
            << "Invalid macro command: GO 1,01 (line 2 of macro Bad, corvane.mac line 19)";
        QTest::newRow("a macro the file does not have")
            << "plain" << QStringList() << "Nope" << 1 << "Macro Nope not found in corvane.mac";
        QTest::newRow("a missing macro file") << "plain" << QStringList{"--macros", "missing.mac"} << "Logon"
                                              << 1 << "The macro file missing.mac does not exist";
        QTest::newRow("a macro with no lines runs to its end")
            << "plain" << QStringList() << "Empty" << 0 << "";
        QTest::newRow("EXIT ends the run; nothing after it")
            << "plain" << QStringList() << "Leave" << 0 << "";
        QTest::newRow("a refused port")
            << "refused" << QStringList() << "Logon" << 2 << "Unable to connect to";
        QTest::newRow("INPUT without an answer needs a person")
            << "plain" << QStringList() << "Logon" << 4
            << "INPUT Password has no answer left (give --input or --input-env) (line 4 of macro Logon";
        QTest::newRow("the place of a called macro's line names its caller too")
            << "plain" << QStringList() << "SignOff" << 4
            << "INPUT Password has no answer left (give --input or --input-env) (line 4 of macro Logon, "
               "corvane.mac "
               "line 6, called from line 1 of macro SignOff, corvane.mac line 10)";
        QTest::newRow("CONNECT *PROMPT needs a person")
            << "plain" << QStringList() << "Prompt" << 4 << "CONNECT *PROMPT needs a person to name the host";
        QTest::newRow("PAUSE needs a person")
            << "plain" << QStringList() << "Pause" << 4
            << "Macro Pause paused. Click OK to continue (line 2 of macro Pause";
        QTest::newRow("PAUSE with --pause continue goes on")
            << "plain" << QStringList{"--pause", "continue"} << "Pause" << 0 << "";
        QTest::newRow("a self-signed certificate is never trusted silently")
            << "tls" << QStringList{"--input", "x"} << "Logon" << 5 << "could not be verified: self-signed";
        QTest::newRow("--trust of another fingerprint trusts nothing")
            << "tls" << QStringList{"--trust", QString(64, '0')} << "Logon" << 5 << "not trusted (--trust ";
        QTest::newRow("--expect misses")
            << "plain" << (password + QStringList{"--expect", "Signed on as SOMEONE"}) << "Logon" << 6
            << "The final screen does not hold \"Signed on as SOMEONE\"";
        QTest::newRow("a port out of range")
            << "127.0.0.1:65536" << QStringList() << "Logon" << 64 << "Usage: corvane-run ";
        QTest::newRow("an unknown option")
            << "plain" << QStringList{"--bogus"} << "Logon" << 64 << "unknown option: --bogus";
        // Refused before connecting: the refused port would say exit 2 if a connection were tried.
        QTest::newRow("an answer the host cannot be sent")
            << "refused" << QStringList{"--input", QString::fromUtf8("x\U0001F600")} << "Logon" << 64
            << "--input: the character U+1F600 at position 2 has no Windows-1252 byte";
        QTest::newRow("the same from the environment")
            << "refused" << QStringList{"--input-env", "RUN_TEST_WIDE_PASSWORD"} << "Logon" << 64
            << "--input-env RUN_TEST_WIDE_PASSWORD: the character U+4E2D at position 4 has no Windows-1252 "
               "byte";
        QTest::newRow("an environment variable that is not set")
            << "plain" << QStringList{"--input-env", "RUN_TEST_NOT_SET"} << "Logon" << 64
            << "RUN_TEST_NOT_SET";
    }
    void exitCodes() {
        QFETCH(QString, host);
        QFETCH(QStringList, options);
        QFETCH(QString, macro);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        if (host == QLatin1String("tls") && exitCode == 0)
            options << "--trust" << QString::fromLatin1(tls_.fingerprint);
        const QString target = host.contains(':') ? host : hostText(host);
        const Result r = runIt(QStringList{"--macros", macroFile()} + options + QStringList{target, macro});
        QVERIFY2(r.exitCode == exitCode, qPrintable(QStringLiteral("exit %1, expected %2; stderr: %3")
                                                        .arg(r.exitCode)
                                                        .arg(exitCode)
                                                        .arg(QString::fromLocal8Bit(r.err))));
        if (message.isEmpty())
            QVERIFY2(r.err.isEmpty(), r.err.constData());
        else
            QVERIFY2(QString::fromLocal8Bit(r.err).contains(
                         QString(message).replace("corvane.mac", macroFile())) ||
                         QString::fromLocal8Bit(r.err).contains(message),
                     r.err.constData());
        // The runs write no file: no trust file, no host list, nothing in the working folder.
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList{"corvane.mac"});
    }

    // The JSON report and the screen file of one sign-on, and what went over the wire.
    void reports() {
        const Result r = runIt({"--macros", macroFile(), "--input-env", "RUN_TEST_PASSWORD", "--json",
                                "--screen", "screen.txt", hostText("plain"), "Logon"});
        QCOMPARE(r.exitCode, 0);
        const QJsonObject report = jsonOf(r.out.trimmed());
        QCOMPARE(report.value("host").toString(), hostText("plain"));
        QCOMPARE(report.value("exit").toInt(), 0);
        QCOMPARE(report.value("reason").toString(), QStringLiteral("The macro ran to its end."));
        QVERIFY(report.value("seconds").toDouble() > 0);
        const QJsonArray screen = report.value("screen").toArray();
        QCOMPARE(screen.size(), 24);
        for (const QJsonValue& line : screen)
            QCOMPARE(line.toString().size(), 80);
        QCOMPARE(screen.at(0).toString().mid(30, 19), QStringLiteral("Demo Host Main Menu"));
        QVERIFY(screen.at(23).toString().contains("Signed on as QUSER."));
        QVERIFY2(!r.out.contains("s3cret"), "the password typed into a hidden field is not on the screen");
        // The cursor stands in the command line's field, 1-based.
        QCOMPARE(report.value("cursor").toObject().value("row").toInt(), 21);
        QCOMPARE(report.value("cursor").toObject().value("col").toInt(), 7);
        // The greeting (8), QUSER (5), Tab (ESC [ B, 3? the key map's sequence), the password (6) and
        // Enter with its two cursor keys: more than the text alone, and the panels came back.
        QVERIFY(report.value("sent").toInt() >= 8 + 5 + 6 + 1);
        QVERIFY(report.value("received").toInt() > 1000);

        QFile file(dir_.filePath("screen.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 25); // 24 lines, each ended by LF
        for (int i = 0; i < 24; ++i)
            QCOMPARE(QString::fromUtf8(lines[i]), screen.at(i).toString());
        QVERIFY(QFile::remove(dir_.filePath("screen.txt")));
    }

    // --trace as in the window: the passes and the sends, the answers to INPUT as their count only;
    // one file cannot take many sessions, and a trace that cannot be made leaves the run alone.
    void traceOfARun() {
        const QString trace = dir_.filePath("run.trace");
        const Result r = runIt({"--macros", macroFile(), "--input-env", "RUN_TEST_PASSWORD", "--trace", trace,
                                hostText("plain"), "Logon"});
        QCOMPARE(r.exitCode, 0);
        QFile file(trace);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(text.startsWith("corvane-trace 2 typed=redacted"), text.left(80).constData());
        QVERIFY(text.contains(" recv "));
        QVERIFY(text.contains(" send "));
        QVERIFY2(!text.contains("s3cret"), "the answer to INPUT is in the trace");
        file.close();
        QVERIFY(QFile::remove(trace));

        const Result refused = runIt({"--hosts", "hosts.txt", "--trace", trace, "Logon"});
        QCOMPARE(refused.exitCode, 64);
        const Result unwritable =
            runIt({"--macros", macroFile(), "--input-env", "RUN_TEST_PASSWORD", "--trace",
                   dir_.filePath("no/such/folder/run.trace"), hostText("plain"), "Logon"});
        QCOMPARE(unwritable.exitCode, 0);
        QVERIFY2(unwritable.err.contains("cannot be created"), unwritable.err.constData());
    }

    // A trace file that was there, readable by everyone, is replaced by one readable by its owner
    // only before anything is recorded, even the answers kept with --trace-keys; a folder others
    // may write in is said once on standard error; past --trace-limit the trace says it stopped
    // and the run goes on to its end.
    void traceFilesOfARun() {
        QTemporaryDir shared;
        QVERIFY(::chmod(QFile::encodeName(shared.path()).constData(), 0777) == 0);
        const QString trace = shared.filePath("t.trace");
        {
            QFile old(trace);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("x\n");
        }
        QVERIFY(::chmod(QFile::encodeName(trace).constData(), 0666) == 0);
        const Result r = runIt({"--macros", macroFile(), "--input", "secretpw", "--trace", trace,
                                "--trace-keys", hostText("plain"), "Logon"});
        QCOMPARE(r.exitCode, 0);
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(trace).constData(), &info) == 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
        QFile file(trace);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("corvane-trace 2 typed=kept\r\n"));
        QCOMPARE(r.err.count("can be written by other users"), 1);

        const QString limited = dir_.filePath("limited.trace");
        const Result l = runIt({"--macros", macroFile(), "--input-env", "RUN_TEST_PASSWORD", "--trace",
                                limited, "--trace-limit", "1K", hostText("plain"), "Logon"});
        QCOMPARE(l.exitCode, 0);
        QVERIFY2(!l.err.contains("other users"), l.err.constData());
        QFile limitedFile(limited);
        QVERIFY(limitedFile.open(QIODevice::ReadOnly));
        const QByteArray text = limitedFile.readAll();
        QVERIFY(text.size() <= 1024);
        QVERIFY2(text.contains(" limit 1024\r\n"), text.right(200).constData());
        QVERIFY(text.endsWith(" limit 1024\r\n"));
    }

    // The screen file is written as every other file: never through a link planted in its place.
    void screenFileThroughALink() {
        QTemporaryDir shared;
        const QString target = shared.filePath("important.txt");
        {
            QFile important(target);
            QVERIFY(important.open(QIODevice::WriteOnly));
            important.write("important\n");
        }
        const QString screen = shared.filePath("screen.txt");
        QVERIFY(QFile::link(target, screen));
        const Result r =
            runIt({"--macros", macroFile(), "--input", "pw", "--screen", screen, hostText("plain"), "Logon"});
        QCOMPARE(r.exitCode, 64);
        QVERIFY2(r.err.contains("the screen could not be written to"), r.err.constData());
        QFile important(target);
        QVERIFY(important.open(QIODevice::ReadOnly));
        QCOMPARE(important.readAll(), QByteArray("important\n"));
        QVERIFY(QFileInfo(screen).isSymLink());
    }

    // A lost connection keeps the last screen the host drew in the report; the sign-off's own
    // message is there.
    void signOffReport() {
        const Result r =
            runIt({"--macros", macroFile(), "--input", "pw", "--json", hostText("telnet"), "SignOff"});
        QCOMPARE(r.exitCode, 0);
        const QJsonObject report = jsonOf(r.out.trimmed());
        QCOMPARE(report.value("reason").toString(),
                 QStringLiteral("The host closed the connection after the macro's last statement."));
        QVERIFY(report.value("screen").toArray().at(0).toString().startsWith("Signed off."));
    }

    // Twenty demo hosts and a refused port, eight at a time: one JSON line per host, then the
    // summary; the run's exit code is the highest of the hosts'.
    void hostList() {
        std::vector<Host> hosts(20);
        QByteArray list = "# twenty partitions and one that is down\n\n";
        for (Host& host : hosts) {
            QVERIFY(startHost(host, {}));
            list += "127.0.0.1:" + QByteArray::number(host.port) + "   # a partition\n";
        }
        list += QStringLiteral("%1\n").arg(hostText("refused")).toLatin1();
        QFile file(dir_.filePath("hosts.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(list);
        file.close();

        const Result r = runIt({"--macros", macroFile(), "--input-env", "RUN_TEST_PASSWORD", "--expect",
                                "Signed on as QUSER.", "--hosts", "hosts.txt", "-j", "8", "Logon"},
                               120000);
        for (Host& host : hosts)
            stopHost(host);
        QVERIFY(QFile::remove(dir_.filePath("hosts.txt")));
        QCOMPARE(r.exitCode, 2);
        const QList<QByteArray> lines = r.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 22);
        QSet<QString> seen;
        for (int i = 0; i < 21; ++i) {
            const QJsonObject report = jsonOf(lines[i]);
            const QString host = report.value("host").toString();
            seen.insert(host);
            QCOMPARE(report.value("exit").toInt(), host == hostText("refused") ? 2 : 0);
            QCOMPARE(report.value("screen").toArray().size(), 24);
        }
        QCOMPARE(seen.size(), 21);
        const QJsonObject summary = jsonOf(lines[21]).value("summary").toObject();
        QCOMPARE(summary.value("hosts").toInt(), 21);
        QCOMPARE(summary.value("finished").toInt(), 21);
        QCOMPARE(summary.value("exit").toInt(), 2);
        QCOMPARE(summary.value("codes").toObject().value("0").toInt(), 20);
        QCOMPARE(summary.value("codes").toObject().value("2").toInt(), 1);
        QVERIFY(summary.value("unfinished").toArray().isEmpty());
    }

    // A host that never answers holds up only its own slot, and only until the time limit: the
    // others go through the second slot meanwhile.
    void hangingHost() {
        QFile file(dir_.filePath("hosts.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray plain = hostText("plain").toLatin1();
        file.write(hostText("silent").toLatin1() + "\n" + plain + "\n" + plain + "\n");
        file.close();
        const Result r =
            runIt({"--macros", macroFile(), "--timeout", "3", "--hosts", "hosts.txt", "-j", "2", "Leave"});
        QVERIFY(QFile::remove(dir_.filePath("hosts.txt")));
        QCOMPARE(r.exitCode, 3);
        const QList<QByteArray> lines = r.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(jsonOf(lines[0]).value("exit").toInt(), 0);
        QCOMPARE(jsonOf(lines[1]).value("exit").toInt(), 0);
        QCOMPARE(jsonOf(lines[2]).value("host").toString(), hostText("silent"));
        QCOMPARE(jsonOf(lines[2]).value("exit").toInt(), 3);
        QVERIFY(jsonOf(lines[2]).value("reason").toString().contains(
            "waiting for \"Sign On\" at row 1, column 37"));
        QCOMPARE(jsonOf(lines[3]).value("summary").toObject().value("exit").toInt(), 3);
    }

    // A raw host text for a telnet server: the run ends at once with exit 2 and the telnet: host
    // text to use, not at its time limit, and the screen shows none of the negotiation.
    void rawHostTextForATelnetServer() {
        const QString raw = QStringLiteral("127.0.0.1:%1").arg(telnet_.port);
        const Result r = runIt({"--macros", macroFile(), "--json", "--timeout", "60", raw, "Logon"});
        QCOMPARE(r.exitCode, 2);
        const QJsonObject report = jsonOf(r.out.trimmed());
        const QString reason = report.value("reason").toString();
        QVERIFY2(reason.startsWith("Unable to connect to " + raw), qPrintable(reason));
        QVERIFY2(reason.contains(
                     QStringLiteral("This host negotiates telnet options; connect to telnet:%1 instead.")
                         .arg(raw)),
                 qPrintable(reason));
        for (const QJsonValue& line : report.value("screen").toArray())
            QCOMPARE(line.toString(), QString(80, QLatin1Char(' ')));
        QVERIFY(r.err.contains(QStringLiteral("connect to telnet:%1 instead.").arg(raw).toUtf8()));
    }

    // A telnet: host that never asks for the terminal type: the run that runs out of time says
    // what the host did and did not ask.
    void quietTelnetHostInTheTimeLimit() {
        const QString host = QStringLiteral("telnet:127.0.0.1:%1").arg(silent_.port());
        const Result r = runIt({"--macros", macroFile(), "--json", "--timeout", "6", host, "Never"});
        QCOMPARE(r.exitCode, 3);
        const QString reason = jsonOf(r.out.trimmed()).value("reason").toString();
        QVERIFY2(
            reason.contains(QStringLiteral("; No screen from %1 after 5 seconds. The host has not asked for "
                                           "the terminal type")
                                .arg(host)),
            qPrintable(reason));
        QVERIFY2(reason.endsWith("It has sent nothing at all."), qPrintable(reason));
    }

    // A host that closes in the middle of the macro: exit 2 with the reason, and the report keeps
    // the last screen the host drew (the session clears its own when the connection goes).
    void lostConnection() {
        TestHost host;
        QVERIFY(host.isListening());
        host.sendOnAccept(QByteArray("\x18\x1b[1;1HSign On"));
        host.closeOnAccept(8 + 5);
        const Result r = runIt({"--macros", macroFile(), "--json", "--timeout", "20",
                                QStringLiteral("127.0.0.1:%1").arg(host.port()), "Hello"});
        QCOMPARE(r.exitCode, 2);
        const QJsonObject report = jsonOf(r.out.trimmed());
        QVERIFY2(report.value("reason").toString().startsWith(
                     QStringLiteral("Connection lost to 127.0.0.1:%1").arg(host.port())),
                 qPrintable(report.value("reason").toString()));
        QVERIFY(report.value("reason").toString().contains("(line 2 of macro Hello"));
        QVERIFY(report.value("reason").toString().contains("The host closed the connection"));
        QVERIFY(report.value("screen").toArray().at(0).toString().startsWith("Sign On"));
        QCOMPARE(report.value("sent").toInt(), 8 + 5);
        QVERIFY(r.err.contains("Connection lost to"));
    }

    // The TLS module is loaded from beside the program or from lib/corvane/ of its prefix only. A
    // copy of the program with neither reports a TLS host as a connection that failed, in the
    // loader's words, and still runs plain sessions: it needs no TLS library to start.
    void withoutTlsModule() {
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        QVERIFY(QDir(prefix.path()).mkdir("bin"));
        const QString program = prefix.filePath("bin/corvane-run");
        QVERIFY(QFile::copy(QStringLiteral(CORVANE_RUN), program));
        const Result tls = runIt({"--macros", macroFile(), "--trust", QString::fromLatin1(tls_.fingerprint),
                                  "--input-env", "RUN_TEST_PASSWORD", hostText("tls"), "Logon"},
                                 60000, program);
        QVERIFY2(tls.exitCode == 2, tls.err.constData());
        const QString err = QString::fromLocal8Bit(tls.err);
        QVERIFY2(err.contains(QStringLiteral("Unable to connect to ") + hostText("tls")),
                 tls.err.constData());
        QVERIFY2(err.contains("The secure connection failed: TLS is not available: "), tls.err.constData());
        // Both places, the one beside the program and the installed one, are named.
        QVERIFY2(err.contains(prefix.filePath("bin/corvane-tls.so")), tls.err.constData());
        QVERIFY2(err.contains(prefix.filePath("lib/")), tls.err.constData());

        const Result plain =
            runIt({"--macros", macroFile(), "--input-env", "RUN_TEST_PASSWORD", hostText("plain"), "SignOff"},
                  60000, program);
        QVERIFY2(plain.exitCode == 0, plain.err.constData());
    }

    // What a host sends (status requests, an enquiry, a terminal identification request) makes the
    // runner send nothing the macro did not say: the greeting, then exactly the macro's SEND.
    void hostCannotMakeItSend() {
        TestHost host;
        QVERIFY(host.isListening());
        host.sendOnAccept(QByteArray("\x18\x1b[1;1HSign On\x05\x1b[6n\x1b[c\x1bZ\x07"));
        host.sendOnAccept(QByteArray("\x1b[2;1HOK"), 8 + 5);
        const Result r = runIt({"--macros", macroFile(), "--timeout", "20",
                                QStringLiteral("127.0.0.1:%1").arg(host.port()), "Hello"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(host.waitForClientClosed());
        QCOMPARE(host.received(), QByteArray("X\x1b[D \x1b[Dhello"));
    }

    // Ctrl+C (SIGINT to the runner) ends every child and names the hosts that did not finish.
    void interrupt() {
        QFile file(dir_.filePath("hosts.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray plain = hostText("plain").toLatin1();
        for (int i = 0; i < 5; ++i)
            file.write(plain + "\n");
        file.close();
        QProcess run;
        startRun(run,
                 {"--macros", macroFile(), "--timeout", "100", "--hosts", "hosts.txt", "-j", "3", "Never"});
        QVERIFY(run.waitForStarted());
        // The runner and its three children.
        QVERIFY(QTest::qWaitFor([this] { return runsAlive().size() == 4; }, 20000));
        ::kill(static_cast<pid_t>(run.processId()), SIGINT);
        QVERIFY(run.waitForFinished(20000));
        QCOMPARE(run.exitCode(), 130);
        QVERIFY(QTest::qWaitFor([this] { return runsAlive().isEmpty(); }, 10000));
        QVERIFY(QFile::remove(dir_.filePath("hosts.txt")));
        const QList<QByteArray> lines = run.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(lines.size(), 1);
        const QJsonObject summary = jsonOf(lines[0]).value("summary").toObject();
        QCOMPARE(summary.value("finished").toInt(), 0);
        QCOMPARE(summary.value("unfinished").toArray().size(), 5);
        QCOMPARE(summary.value("exit").toInt(), 130);
    }

    // The README's example macro, taken out of the README, signs on to the demo host.
    void readmeExample() {
        QFile readme(QStringLiteral(CORVANE_README));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QByteArray text = readme.readAll();
        const qsizetype start = text.indexOf("MACRO Nightly");
        QVERIFY(start >= 0);
        const QByteArray macro = text.mid(start, text.indexOf("```", start) - start);
        QFile file(dir_.filePath("nightly.mac"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(macro);
        file.close();
        const Result r =
            runIt({"--macros", "nightly.mac", "--input", "secret", "--json", hostText("plain"), "Nightly"});
        QVERIFY(QFile::remove(file.fileName()));
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QVERIFY(jsonOf(r.out.trimmed())
                    .value("screen")
                    .toArray()
                    .at(23)
                    .toString()
                    .contains("Signed on as OPERATOR."));
    }

    void help() {
        const Result r = runIt({"--help"});
        QCOMPARE(r.exitCode, 0);
        for (const char* text :
             {"--input-env NAME", "--timeout SECONDS", "--screen FILE", "--json", "--expect TEXT",
              "--trust FINGERPRINT", "--hosts FILE", "-j N", "64   bad usage", "--version"})
            QVERIFY2(r.out.contains(text), text);
    }
};

QTEST_GUILESS_MAIN(CorvaneRunTest)
#include "corvane_run_test.moc"
