// The three positional parameters of the command line.
#include "session/command_line.h"

#include <QTest>

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
};

void TestCommandLine::parse_data() {
    QTest::addColumn<QStringList>("parameters");
    QTest::addColumn<QString>("host"); // "-" for none
    QTest::addColumn<QString>("macro");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("error");
    QTest::newRow("nothing") << QStringList{} << "-"
                             << "-" << 0 << false;
    QTest::newRow("host trimmed") << QStringList{" h "} << "h"
                                  << "-" << 0 << false;
    QTest::newRow("none in any case") << QStringList{"*none", "*NoNe"} << "-"
                                      << "-" << 0 << false;
    QTest::newRow("macro not trimmed") << QStringList{"h", " m "} << "h"
                                       << " m " << 0 << false;
    QTest::newRow("port trimmed") << QStringList{"h", "*NONE", " 2323 "} << "h"
                                  << "-" << 2323 << false;
    QTest::newRow("empty port") << QStringList{"h", "*NONE", "  "} << "h"
                                << "-" << 0 << false;
    QTest::newRow("leading zeros") << QStringList{"h", "*NONE", "0000000000023"} << "h"
                                   << "-" << 23 << false;
    QTest::newRow("all zeros") << QStringList{"h", "*NONE", "0000000000000"} << "h"
                               << "-" << 0 << false;
    QTest::newRow("zeros before a large value") << QStringList{"h", "m", "0000000065536"} << "-"
                                                << "-" << 0 << true;
    QTest::newRow("ten digits") << QStringList{"h", "m", "1000000000"} << "-"
                                << "-" << 0 << true;
    QTest::newRow("sign") << QStringList{"h", "m", "+23"} << "-"
                          << "-" << 0 << true;
}

void TestCommandLine::parse() {
    QFETCH(QStringList, parameters);
    QFETCH(QString, host);
    QFETCH(QString, macro);
    QFETCH(int, port);
    QFETCH(bool, error);
    const CommandLine line = parseCommandLine(parameters);
    QCOMPARE(line.error.has_value(), error);
    QCOMPARE(line.host ? QString::fromLatin1(*line.host) : QString("-"), host);
    QCOMPARE(line.macro ? QString::fromLatin1(*line.macro) : QString("-"), macro);
    QCOMPARE(line.port, port);
}

QTEST_APPLESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
