#include "session/command_line.h"
#include "tests/support/compare_bytes.h"

#include <QTest>

// The three positional parameters: what is connected, what runs, and what is refused.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void parameters_data() {
        QTest::addColumn<QStringList>("parameters");
        QTest::addColumn<bool>("hasHost");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<bool>("hasMacro");
        QTest::addColumn<QByteArray>("macro");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("error"); // empty: none

        const QString none;
        QTest::newRow("nothing") << QStringList{} << false << QByteArray() << false << QByteArray() << 0
                                 << none;
        QTest::newRow("host only") << QStringList{"AS400A"} << true << QByteArray("AS400A") << false
                                   << QByteArray() << 0 << none;
        QTest::newRow("host trimmed of blanks and control bytes")
            << QStringList{" \t AS400A \n"} << true << QByteArray("AS400A") << false << QByteArray() << 0
            << none;
        QTest::newRow("*NONE in any case means no host")
            << QStringList{"*none"} << false << QByteArray() << false << QByteArray() << 0 << none;
        QTest::newRow("an empty host is a host: the dialog asks")
            << QStringList{""} << true << QByteArray() << false << QByteArray() << 0 << none;
        QTest::newRow("apostrophes stay for the session to remove")
            << QStringList{"'AS400A'"} << true << QByteArray("'AS400A'") << false << QByteArray() << 0
            << none;
        QTest::newRow("macro as given") << QStringList{"*NONE", " Logon"} << false << QByteArray() << true
                                        << QByteArray(" Logon") << 0 << none;
        QTest::newRow("*None macro means none") << QStringList{"AS400A", "*None"} << true
                                                << QByteArray("AS400A") << false << QByteArray() << 0 << none;
        QTest::newRow("port") << QStringList{"h", "*NONE", "2323"} << true << QByteArray("h") << false
                              << QByteArray() << 2323 << none;
        QTest::newRow("port trimmed") << QStringList{"h", "*NONE", " 992 "} << true << QByteArray("h")
                                      << false << QByteArray() << 992 << none;
        QTest::newRow("empty port is the default")
            << QStringList{"h", "*NONE", ""} << true << QByteArray("h") << false << QByteArray() << 0 << none;
        QTest::newRow("port 0 and 65535 are taken")
            << QStringList{"h", "*NONE", "65535"} << true << QByteArray("h") << false << QByteArray() << 65535
            << none;
        const QString tail = "\nThe port must be a decimal number from 0 to 65535.";
        // A refused port connects nothing and runs no macro.
        QTest::newRow("port too large") << QStringList{"h", "Logon", "65536"} << false << QByteArray()
                                        << false << QByteArray() << 0 << "Invalid port number: 65536" + tail;
        QTest::newRow("port not decimal") << QStringList{"h", "Logon", "0x17"} << false << QByteArray()
                                          << false << QByteArray() << 0 << "Invalid port number: 0x17" + tail;
        QTest::newRow("negative port") << QStringList{"h", "*NONE", "-1"} << false << QByteArray() << false
                                       << QByteArray() << 0 << "Invalid port number: -1" + tail;
        QTest::newRow("leading zeros do not count") << QStringList{"h", "*NONE", "0000000000023"} << true
                                                    << QByteArray("h") << false << QByteArray() << 23 << none;
        QTest::newRow("zeros before a large value")
            << QStringList{"h", "*NONE", "0000000065536"} << false << QByteArray() << false << QByteArray() << 0
            << "Invalid port number: 0000000065536" + tail;
        QTest::newRow("a sign is refused") << QStringList{"h", "*NONE", "+23"} << false << QByteArray() << false
                                           << QByteArray() << 0 << "Invalid port number: +23" + tail;
        QTest::newRow("ten digits do not overflow")
            << QStringList{"h", "*NONE", "4294967319"} << false << QByteArray() << false << QByteArray() << 0
            << "Invalid port number: 4294967319" + tail;
    }
    void parameters() {
        QFETCH(QStringList, parameters);
        QFETCH(bool, hasHost);
        QFETCH(QByteArray, host);
        QFETCH(bool, hasMacro);
        QFETCH(QByteArray, macro);
        QFETCH(int, port);
        QFETCH(QString, error);

        const CommandLine line = parseCommandLine(parameters);
        QCOMPARE(line.error.value_or(QString()), error);
        QCOMPARE(line.host.has_value(), hasHost);
        if (hasHost)
            COMPARE_BYTES(*line.host, host);
        QCOMPARE(line.macro.has_value(), hasMacro);
        if (hasMacro)
            COMPARE_BYTES(*line.macro, macro);
        QCOMPARE(line.port, port);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
