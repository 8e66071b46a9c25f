// corvane-run's command line and host list: what is taken, what is refused (exit 64), and what a
// child of a host list is given.
#include "runner/host_batch.h"
#include "runner/run_options.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

std::optional<QString> environment(const QString& name) {
    if (name == QLatin1String("PASSWORD"))
        return QStringLiteral("s3cret");
    if (name == QLatin1String("WIDE"))
        return QString::fromUtf8("s3c\u0100ret");
    if (name == QLatin1String("EMPTY"))
        return QString();
    return std::nullopt;
}

} // namespace

class RunOptionsTest : public QObject {
    Q_OBJECT
private slots:
    void accepted_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<qint64>("timeoutMs");
        QTest::newRow("host and macro")
            << QStringList{"as400a", "Logon"} << "as400a" << QStringList() << qint64(120000);
        QTest::newRow("answers in the order given, env and text mixed")
            << QStringList{"--input", "QUSER", "--input-env", "PASSWORD", "--input=3", "h:23", "M"} << "h:23"
            << QStringList{"QUSER", "s3cret", "3"} << qint64(120000);
        QTest::newRow("an empty variable is an empty answer")
            << QStringList{"--input-env", "EMPTY", "h", "M"} << "h" << QStringList{""} << qint64(120000);
        QTest::newRow("options after the parameters") << QStringList{"tls:[::1]:992", "M", "--timeout", "2.5"}
                                                      << "tls:[::1]:992" << QStringList() << qint64(2500);
        QTest::newRow("-- ends the options") << QStringList{"--timeout=1", "--", "telnets:h", "--json"}
                                             << "telnets:h" << QStringList() << qint64(1000);
    }
    void accepted() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, host);
        QFETCH(QStringList, answers);
        QFETCH(qint64, timeoutMs);
        const runner::ParsedCommandLine parsed = runner::parseRunOptions(arguments, environment);
        QVERIFY2(parsed.options, qPrintable(parsed.error));
        QCOMPARE(QString::fromLatin1(parsed.options->host), host);
        QCOMPARE(parsed.options->answers, answers);
        QCOMPARE(parsed.options->timeoutMs, timeoutMs);
    }

    void refused_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("nothing") << QStringList() << "give HOST and MACRO";
        QTest::newRow("three parameters") << QStringList{"h", "M", "x"} << "too many parameters";
        QTest::newRow("a port out of range") << QStringList{"h:65536", "M"} << "h:65536: not a host text";
        QTest::newRow("port 0") << QStringList{"h:0", "M"} << "not a host text";
        QTest::newRow("an unclosed bracket") << QStringList{"[::1", "M"} << "not a host text";
        QTest::newRow("an unknown option")
            << QStringList{"--tracing", "t", "h", "M"} << "unknown option: --tracing";
        QTest::newRow("a trace of many hosts")
            << QStringList{"--hosts", "list", "--trace", "t", "M"} << "--trace cannot be used with --hosts";
        QTest::newRow("keys kept without a trace") << QStringList{"--trace-keys", "h", "M"} << "--trace-keys";
        QTest::newRow("a missing value") << QStringList{"h", "M", "--timeout"} << "--timeout needs a value";
        QTest::newRow("a time limit of 0") << QStringList{"--timeout", "0", "h", "M"} << "--timeout 0:";
        QTest::newRow("a time limit that is no number")
            << QStringList{"--timeout", "soon", "h", "M"} << "--timeout soon:";
        QTest::newRow("a variable that is not set") << QStringList{"--input-env", "NOPE", "h", "M"}
                                                    << "--input-env NOPE: no such environment variable";
        QTest::newRow("an answer with a character that has no Windows-1252 byte")
            << QStringList{"--input", QString::fromUtf8("na\u00efve \u4e2d"), "h", "M"}
            << "--input: the character U+4E2D at position 7 has no Windows-1252 byte";
        QTest::newRow("the same beyond 16 bits, after a good answer")
            << QStringList{"--input", "ok", "--input", QString::fromUtf8("\U0001F600"), "h", "M"}
            << "--input: the character U+1F600 at position 1";
        QTest::newRow("a variable whose value has one, named without the value")
            << QStringList{"--input-env", "WIDE", "h", "M"}
            << "--input-env WIDE: the character U+0100 at position 4 has no Windows-1252 byte";
        QTest::newRow("no fingerprint")
            << QStringList{"--trust", "AB:CD", "h", "M"} << "not a SHA-256 fingerprint";
        QTest::newRow("two fingerprints")
            << QStringList{"--trust", QString(64, 'a'), "--trust", QString(64, 'b'), "h", "M"}
            << "exactly one";
        QTest::newRow("a pause word") << QStringList{"--pause", "maybe", "h", "M"} << "--pause maybe";
        QTest::newRow("-j without --hosts") << QStringList{"-j", "4", "h", "M"} << "-j needs --hosts";
        QTest::newRow("-j 0") << QStringList{"--hosts", "f", "-j", "0", "M"} << "-j 0";
        QTest::newRow("a host beside --hosts") << QStringList{"--hosts", "f", "h", "M"} << "give only MACRO";
        QTest::newRow("--screen beside --hosts")
            << QStringList{"--hosts", "f", "--screen", "-", "M"} << "--screen";
        QTest::newRow("--json=1") << QStringList{"--json=1", "h", "M"} << "--json takes no value";
        QTest::newRow("a blank macro name") << QStringList{"h", " "} << "give the name of a macro";
        QTest::newRow("a host with a control character")
            << QStringList{"as400a\x1b[2J", "M"} << "as400a\\x1b[2J: not a host text, it holds the control";
    }
    void refused() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const runner::ParsedCommandLine parsed = runner::parseRunOptions(arguments, environment);
        QVERIFY(!parsed.options);
        QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
        QVERIFY2(!parsed.error.contains("s3c"), qPrintable(parsed.error)); // no secret in a message
    }

    // A child gets the password's name, never the password, and the host and macro after "--".
    void childArguments() {
        const runner::ParsedCommandLine parsed =
            runner::parseRunOptions({"--input-env", "PASSWORD", "--input", "x", "--hosts", "f", "-j", "8",
                                     "--pause", "continue", "M"},
                                    environment);
        QVERIFY(parsed.options);
        const QStringList a = runner::childArguments(*parsed.options, "-odd:23");
        QVERIFY(!a.join(' ').contains("s3cret"));
        QVERIFY(a.join(' ').contains("--input-env PASSWORD --input x"));
        QVERIFY(a.contains("--json"));
        QVERIFY(!a.contains("--hosts") && !a.contains("-j"));
        QCOMPARE(a.mid(a.size() - 3), (QStringList{"--", "-odd:23", "M"}));
    }

    void hostList_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("hosts");
        QTest::addColumn<QString>("error");
        QTest::newRow("comments, blank lines, CR LF")
            << QByteArray("# nightly\r\nas400a\r\n\r\n  tls:as400b:992  # the secure one\r\n[::1]:2323")
            << QStringList{"as400a", "tls:as400b:992", "[::1]:2323"} << "";
        QTest::newRow("a bad line names its number")
            << QByteArray("as400a\nhost:99999\n") << QStringList() << "line 2: host:99999 is not a host text";
        QTest::newRow("only comments") << QByteArray("# nothing\n") << QStringList() << "names no host";
        QTest::newRow("a # inside a 5250 device name is no comment")
            << QByteArray("tn5250:DSP#1@as400a # the first\ntn5250:as400b;ccsid=285\n")
            << QStringList{"tn5250:DSP#1@as400a", "tn5250:as400b;ccsid=285"} << "";
        QTest::newRow("tabs and blanks around a host are trimmed")
            << QByteArray("\t as400a \t# tabbed\n") << QStringList{"as400a"} << "";
        QTest::newRow("ESC and BEL: refused, shown, not looked up")
            << QByteArray("as400a\n\x1b]0;x\x07"
                          "as400b\n")
            << QStringList()
            << "line 2: \\x1b]0;x\\x07as400b is not a host text: it holds the control character \\x1b at "
               "character 1";
        QTest::newRow("a control byte that trimming would take off")
            << QByteArray("as400a\x07\n") << QStringList() << "line 1: as400a\\x07 is not a host text";
        QTest::newRow("a tab inside a host text") << QByteArray("as400a\tas400b\n") << QStringList()
                                                  << "it holds the control character \\x09 at character 7";
        QTest::newRow("a C1 control (9D, undefined in Windows-1252)")
            << QByteArray("as\x9d"
                          "400\n")
            << QStringList() << "the control character \\x9d at character 3";
        QTest::newRow("300 characters are a host text") << QByteArray(300, 'a') + "\n"
                                                        << QStringList{QString(300, 'a')} << "";
        QTest::newRow("301 are not, and the line is cut in the message")
            << QByteArray(301, 'a') + "\n"
            << QStringList()
            << "line 1: " + QString(60, 'a') +
                   "... (301 characters) is not a host text: it is longer than 300";
    }
    void hostList() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, hosts);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QFile file(dir.filePath("hosts"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const runner::HostList list = runner::readHostList(file.fileName());
        QStringList got;
        for (const QByteArray& h : list.hosts)
            got.append(QString::fromLatin1(h));
        QCOMPARE(got, hosts);
        QVERIFY2(error.isEmpty() ? list.error.isEmpty() : list.error.contains(error), qPrintable(list.error));
    }

    void missingHostList() {
        const runner::HostList list = runner::readHostList(QStringLiteral("/nonexistent/hosts"));
        QVERIFY(list.hosts.isEmpty());
        QVERIFY(list.error.contains("no such file"));
    }
};

QTEST_GUILESS_MAIN(RunOptionsTest)
#include "run_options_test.moc"
