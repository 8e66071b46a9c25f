/*
 * Checks how the words a user starts the program with are read, in two layers: parseStartupOptions
 * separates options from positional words, and parseCommandLine turns positional words into host,
 * macro and port. Qt Test pairs a slot with the one of the same name ending in _data: the latter
 * fills a table, the former runs once per row and fetches the columns by name. A row's values must
 * follow the order and types of the addColumn calls. The two parsers are tested apart, each on its
 * own word lists. The last slots cover the generic option table and the help, version and error
 * texts.
 */
#include "app/startup_options.h"
#include "common/command_line.h"
#include "tests/support/compare_bytes.h"

#include <QTest>

// The three positional parameters: what is connected, what runs, and what is refused.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void parameters_data() {
        QTest::addColumn<QStringList>("parameters");
        // Presence has a column of its own because an empty host differs from no host: an empty
        // first word expects true with empty bytes, *none expects false. The macro columns follow
        // the same scheme.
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
        // Blanks, the tab and the newline are cut at both ends. The macro row further down
        // differs: its leading blank is kept.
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
        // *NONE fills the first place so that a macro can be given without a host. The macro keeps
        // its case and its leading blank.
        QTest::newRow("macro as given") << QStringList{"*NONE", " Logon"} << false << QByteArray() << true
                                        << QByteArray(" Logon") << 0 << none;
        QTest::newRow("*None macro means none") << QStringList{"AS400A", "*None"} << true
                                                << QByteArray("AS400A") << false << QByteArray() << 0 << none;
        QTest::newRow("port") << QStringList{"h", "*NONE", "2323"} << true << QByteArray("h") << false
                              << QByteArray() << 2323 << none;
        QTest::newRow("port trimmed") << QStringList{"h", "*NONE", " 992 "} << true << QByteArray("h")
                                      << false << QByteArray() << 992 << none;
        // Port 0 is what both a missing third word and an empty one give, with no error.
        QTest::newRow("empty port is the default")
            << QStringList{"h", "*NONE", ""} << true << QByteArray("h") << false << QByteArray() << 0 << none;
        QTest::newRow("port 0 and 65535 are taken")
            << QStringList{"h", "*NONE", "65535"} << true << QByteArray("h") << false << QByteArray() << 65535
            << none;
        // Shared ending of the refusal messages. The part before it quotes the word as typed, sign
        // and leading zeros included.
        const QString tail = "\nThe port must be a decimal number from 0 to 65535.";
        // A refused port connects nothing and runs no macro.
        QTest::newRow("port too large") << QStringList{"h", "Logon", "65536"} << false << QByteArray()
                                        << false << QByteArray() << 0 << "Invalid port number: 65536" + tail;
        // Read as hexadecimal, 0x17 would be 23 and within the range, so this row fails if the
        // parser picks the base from the prefix.
        QTest::newRow("port not decimal") << QStringList{"h", "Logon", "0x17"} << false << QByteArray()
                                          << false << QByteArray() << 0 << "Invalid port number: 0x17" + tail;
        QTest::newRow("negative port") << QStringList{"h", "*NONE", "-1"} << false << QByteArray() << false
                                       << QByteArray() << 0 << "Invalid port number: -1" + tail;
        // Thirteen digits, yet the port is 23: the limit is on the value, not on the length of the
        // text. The next row is just as long and is refused because 65536 is one above the range.
        QTest::newRow("leading zeros do not count") << QStringList{"h", "*NONE", "0000000000023"} << true
                                                    << QByteArray("h") << false << QByteArray() << 23 << none;
        QTest::newRow("zeros before a large value")
            << QStringList{"h", "*NONE", "0000000065536"} << false << QByteArray() << false << QByteArray()
            << 0 << "Invalid port number: 0000000065536" + tail;
        QTest::newRow("a sign is refused") << QStringList{"h", "*NONE", "+23"} << false << QByteArray()
                                           << false << QByteArray() << 0 << "Invalid port number: +23" + tail;
        // 4294967319 is 2^32 + 23, so arithmetic that wraps at 32 bits would take it for port 23.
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
        // The error comes first so that a row refused by mistake fails with the parser's message
        // in the output, not merely with a missing host.
        QCOMPARE(line.error.value_or(QString()), error);
        QCOMPARE(line.host.has_value(), hasHost);
        // A failed QCOMPARE leaves the function, so here hasHost equals host.has_value() and the
        // optional is dereferenced only when it holds a value. The macro below is handled the same
        // way.
        if (hasHost)
            COMPARE_BYTES(*line.host, host);
        QCOMPARE(line.macro.has_value(), hasMacro);
        if (hasMacro)
            COMPARE_BYTES(*line.macro, macro);
        QCOMPARE(line.port, port);
    }

    // Options: before the parameters, "--" ends them, a mistyped one is refused.
    void startupOptions_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("positional");
        // Unlike the host table, this one has no presence columns: an absent profile or folder is
        // turned into an empty string by value_or before it is compared.
        QTest::addColumn<QString>("profile"); // empty: none
        QTest::addColumn<QString>("dir");     // empty: none
        QTest::addColumn<bool>("help");
        QTest::addColumn<bool>("version");
        QTest::addColumn<QString>("error"); // empty: none

        const QString none;
        const QStringList noWords;
        QTest::newRow("parameters only, as before")
            << QStringList{"h", "Logon", "23"} << QStringList{"h", "Logon", "23"} << none << none << false
            << false << none;
        // All four words must come back as positional; this stage does not cut the list to three.
        QTest::newRow("more than three parameters: the rest is ignored later, as before")
            << QStringList{"a", "b", "c", "d"} << QStringList{"a", "b", "c", "d"} << none << none << false
            << false << none;
        // The word after --profile is consumed as its value, which leaves only h as positional.
        // The next row expects the same result with the value joined by an equals sign.
        QTest::newRow("profile before the host") << QStringList{"--profile", "work", "h"} << QStringList{"h"}
                                                 << "work" << none << false << false << none;
        QTest::newRow("profile=NAME") << QStringList{"--profile=work", "h"} << QStringList{"h"} << "work"
                                      << none << false << false << none;
        QTest::newRow("dir") << QStringList{"--dir", "/tmp/x y", "*NONE", "Logon"}
                             << QStringList{"*NONE", "Logon"} << none << "/tmp/x y" << false << false << none;
        QTest::newRow("help") << QStringList{"--help"} << noWords << none << none << true << false << none;
        QTest::newRow("version after the host is still an option")
            << QStringList{"h", "--version"} << QStringList{"h"} << none << none << false << true << none;
        // The -- itself is dropped, and the words after it are kept as they are, even --bogus,
        // which is refused when no -- stands before it.
        QTest::newRow("-- ends the options")
            << QStringList{"--", "--help", "--bogus"} << QStringList{"--help", "--bogus"} << none << none
            << false << false << none;
        // Words with one dash pass through in their place, so offscreen is not taken for an
        // option's value and the lone dash is kept.
        QTest::newRow("a single dash is a parameter (the toolkit's -platform and the like)")
            << QStringList{"-platform", "offscreen", "-"} << QStringList{"-platform", "offscreen", "-"}
            << none << none << false << false << none;
        QTest::newRow("unknown option, never a host") << QStringList{"--bogus", "h"} << noWords << none
                                                      << none << false << false << "unknown option: --bogus";
        // The message names the option without its value: --port, not --port=23.
        QTest::newRow("unknown option with a value") << QStringList{"--port=23"} << noWords << none << none
                                                     << false << false << "unknown option: --port";
        QTest::newRow("missing value") << QStringList{"--profile"} << noWords << none << none << false
                                       << false << "--profile needs a value: --profile NAME";
        QTest::newRow("a flag given a value") << QStringList{"--help=yes"} << noWords << none << none << false
                                              << false << "--help takes no value";
        QTest::newRow("an empty folder is no folder") << QStringList{"--dir", "", "h"} << noWords << none
                                                      << none << false << false << "--dir needs a folder";
        // Each option is valid alone; giving both is the error. The expected a and /tmp are not
        // compared, since the test returns after matching an error.
        QTest::newRow("profile and dir together")
            << QStringList{"--profile", "a", "--dir", "/tmp"} << noWords << "a"
            << "/tmp" << false << false << "--profile and --dir cannot be given together";
    }
    void startupOptions() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, positional);
        QFETCH(QString, profile);
        QFETCH(QString, dir);
        QFETCH(bool, help);
        QFETCH(bool, version);
        QFETCH(QString, error);

        const StartupOptions options = parseStartupOptions(arguments);
        QCOMPARE(options.error.value_or(QString()), error);
        // After an error only the message is checked, so the remaining columns of an error row say
        // nothing about what the other fields hold.
        if (!error.isEmpty())
            return;
        QCOMPARE(options.positional, positional);
        QCOMPARE(options.profile.value_or(QString()), profile);
        QCOMPARE(options.dir.value_or(QString()), dir);
        QCOMPARE(options.help, help);
        QCOMPARE(options.version, version);
    }

    // --connect-dialog is a flag like --help, anywhere among the options.
    void connectDialogOption_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("connectDialog");
        QTest::addColumn<QString>("error");
        QTest::newRow("not given") << QStringList{"--profile", "default"} << false << QString();
        QTest::newRow("the desktop entry's start")
            << QStringList{"--profile", "default", "--connect-dialog"} << true << QString();
        QTest::newRow("after a host") << QStringList{"h", "--connect-dialog"} << true << QString();
        // The flag is compared on error rows too, unlike in startupOptions: a refused
        // --connect-dialog=yes must leave connectDialog false.
        QTest::newRow("takes no value")
            << QStringList{"--connect-dialog=yes"} << false << QString("--connect-dialog takes no value");
        QTest::newRow("after -- a parameter") << QStringList{"--", "--connect-dialog"} << false << QString();
    }
    void connectDialogOption() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, connectDialog);
        QFETCH(QString, error);
        const StartupOptions options = parseStartupOptions(arguments);
        QCOMPARE(options.error.value_or(QString()), error);
        QCOMPARE(options.connectDialog, connectDialog);
    }

    // The table reads repeated options in order and short forms, as another program's would.
    void optionTable() {
        // The handlers in the table write to inputs and jobs by reference, so both must be
        // declared before it and live until the parse is over.
        QStringList inputs;
        int jobs = 0;
        const std::vector<OptionSpec> table{
            {"--input", "TEXT", "an answer", [&](const QString& v) { inputs.append(v); }},
            {"-j", "N", "at most N at a time", [&](const QString& v) { jobs = v.toInt(); }},
        };
        // Traced in order: --input takes a, -j takes 8, --input= appends an empty string rather
        // than reporting a missing value, and h is positional. The table has no -x, yet with its
        // single dash it becomes positional instead of an unknown-option error.
        const ParsedOptions parsed = parseOptions({"--input", "a", "-j", "8", "--input=", "h", "-x"}, table);
        QVERIFY(!parsed.error);
        QCOMPARE(inputs, QStringList({"a", ""}));
        QCOMPARE(jobs, 8);
        QCOMPARE(parsed.positional, QStringList({"h", "-x"}));
        // The help column lines up on the longest entry: "--input TEXT" has 12 characters and "-j
        // N" has 4, so the second line gets 8 more blanks before the two that separate the
        // columns.
        QCOMPARE(describeOptions(table), QString("  --input TEXT  an answer\n"
                                                 "  -j N          at most N at a time\n"));
    }

    void helpAndVersionTexts() {
        // The name corvane stands alone, while another program's name is followed by (corvane).
        // CORVANE_VERSION has to be a string literal, because it is joined to the literal beside
        // it.
        QCOMPARE(versionLine("corvane"), QString("corvane " CORVANE_VERSION));
        QCOMPARE(versionLine("corvane-demohost"), QString("corvane-demohost (corvane) " CORVANE_VERSION));
        const QString help = startupHelp();
        QVERIFY(help.startsWith(startupUsageLine() + '\n'));
        // Samples of the help, not its whole text: the wording around them may change as long as
        // these words stay. Each word is also the failure message, so a failing run names what is
        // missing.
        for (const char* part : {"--profile NAME", "--dir DIR", "--connect-dialog", "--help", "--version",
                                 "telnets:HOST", "tls:HOST", "[2001:db8::5]:2323", "CORVANE.CFG",
                                 "CORVANE.HST", "corvane.mac", "CORVANE.SCR", "CORVANE.PEM", "CORVANE.TRUST"})
            QVERIFY2(help.contains(part), part);
        // Three parts in a fixed order: program name and message, usage line, then the hint, which
        // repeats the program name and ends with a newline.
        QCOMPARE(usageError("corvane", "unknown option: --x", startupUsageLine()),
                 QString("corvane: unknown option: --x\n" + startupUsageLine() +
                         "\nTry 'corvane --help' for more information.\n"));
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
