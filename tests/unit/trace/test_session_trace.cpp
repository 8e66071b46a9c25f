// The session trace: its writer and its text form read back, the faults a reader names, the
// ring that drops rather than waits, a file that cannot be written, the command-line options and
// the screen dump the replay prints.
#include "app/startup_options.h"
#include "tests/support/scripted_pump.h"
#include "tests/support/scripted_user.h"
#include "tests/unit/tn5250/sample_records.h"
#include "tn5250/gds_record.h"
#include "trace/session_trace.h"
#include "trace/trace_format.h"
#include "trace/trace_replay.h"
#include "transport/telnet_protocol.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray allBytes() {
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b += static_cast<char>(i);
    return b;
}

} // namespace

class TestSessionTrace : public QObject {
    Q_OBJECT
private slots:
    void recordsReadBackExactly() {
        QTemporaryDir dir;
        const QString path = dir.filePath("t");
        FakeClock clock(5000);
        {
            QString error;
            auto trace = SessionTrace::open({path, false}, &error, clock);
            QVERIFY2(trace, qPrintable(error));
            trace->event(SessionRecorder::Event::OpenTelnet, "telnet:h\"1\"");
            clock.advanceBy(7);
            trace->receivePass(allBytes().constData(), 256);
            trace->receivePass(nullptr, 0);
            trace->receivePass(nullptr, -1);
            trace->send(SendOrigin::Key, "\x1b"
                                         "1\\");
            trace->send(SendOrigin::Typed, "a");
            trace->event(SessionRecorder::Event::Tls, "TLSv1.3 SHA-256 AB:CD");
            trace->event(SessionRecorder::Event::Disconnect);
            trace->event(SessionRecorder::Event::Reconnect);
            trace->event(SessionRecorder::Event::Note, "Connection lost to h");
        }
        const QByteArray text = readFile(path);
        QVERIFY(text.startsWith("corvane-trace 2 typed=redacted\r\n"));
        // No control byte other than the line ends: a person reads it as it is.
        const QByteArray withoutLineEnds = QByteArray(text).replace("\r\n", "");
        for (char c : withoutLineEnds)
            QVERIFY(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7e);
        QString error;
        const std::optional<trace::Trace> t = trace::parse(readFile(path), &error);
        QVERIFY2(t, qPrintable(error));
        QVERIFY(!t->keysKept);
        using Type = trace::Record::Type;
        QCOMPARE(t->records.size(), size_t(10));
        const auto& r = t->records;
        QCOMPARE(r[0].type, Type::Open);
        QVERIFY(r[0].telnet);
        QCOMPARE(r[0].bytes, QByteArray("telnet:h\"1\""));
        QCOMPARE(r[0].ms, 0);
        QCOMPARE(r[1].type, Type::Receive);
        QCOMPARE(r[1].ms, 7);
        QCOMPARE(r[1].count, 256);
        QCOMPARE(r[1].bytes, allBytes());
        QCOMPARE(r[2].count, 0);
        QCOMPARE(r[3].count, -1);
        QVERIFY(r[3].bytes.isEmpty());
        QCOMPARE(r[4].type, Type::Send);
        QCOMPARE(r[4].origin, SendOrigin::Key);
        QCOMPARE(r[4].bytes, QByteArray("\x1b"
                                        "1\\"));
        QCOMPARE(r[5].origin, SendOrigin::Typed);
        QVERIFY(r[5].redacted);
        QCOMPARE(r[5].count, 0); // a run of sends says no count
        QCOMPARE(r[6].type, Type::Tls);
        QCOMPARE(r[7].type, Type::Disconnect);
        QCOMPARE(r[8].type, Type::Reconnect);
        QCOMPARE(r[9].type, Type::Note);
        QCOMPARE(r[9].bytes, QByteArray("Connection lost to h"));
        QCOMPARE(r[9].line, 11);
    }

    void damagedTracesAreNamed_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        const QByteArray h = "corvane-trace 1 typed=redacted\r\n";
        QTest::newRow("empty") << QByteArray() << "the file is empty";
        QTest::newRow("another file") << QByteArray("KEY=VALUE\r\n") << "line 1: not a trace";
        QTest::newRow("binary garbage") << QByteArray("\x7f"
                                                      "ELF\x02\x01\x01\0\n",
                                                      9)
                                        << "line 1: not a trace";
        QTest::newRow("garbage without a line end") << QByteArray("\x89PNG\x1a", 5) << "line 1: not a trace";
        QTest::newRow("a field is shown escaped")
            << h + "0 \x1b]0;x\x07 1\r\n"
            << "line 2, column 3: an unknown record: \"\\x1b]0;x\\x07\"";
        QTest::newRow("a later version")
            << QByteArray("corvane-trace 3 typed=kept\r\n") << "line 1: trace version \"3\" is not known";
        const QByteArray h2 = "corvane-trace 2 typed=redacted\r\n";
        QTest::newRow("version 2: a redacted send has no count")
            << h2 + "0 send typed 1 redacted\r\n"
            << "line 2, column 15: a quoted text is expected";
        QTest::newRow("version 1 knows no limit") << h + "0 limit 4096\r\n"
                                                  << "line 2, column 3: an unknown record";
        QTest::newRow("a limit without its size") << h2 + "0 limit\r\n"
                                                  << "line 2, column 8: the line ends";
        QTest::newRow("a line no record can be")
            << h2 + "0 recv 1 \"" + QByteArray(trace::Reader::MaxLineBytes, 'a')
            << "line 2 (offset 32): the line is longer than";
        QTest::newRow("a header too long") << QByteArray("corvane-trace ") + QByteArray(300, '1') + "\r\n"
                                           << "line 1 (offset 0): the line is longer than 256 bytes";
        QTest::newRow("broken header") << QByteArray("corvane-trace 1 keys\r\n") << "line 1";
        QTest::newRow("truncated") << h + "0 recv 3 \"abc\"\r\n12 recv 5 \"ab"
                                   << "line 3 (offset 48): the last line has no line end";
        QTest::newRow("count and bytes differ") << h + "0 recv 4 \"abc\"\r\n"
                                                << "line 2, column 10: the pass says 4";
        QTest::newRow("broken escape") << h + "0 recv 1 \"\\x4\"\r\n"
                                       << "line 2, column 11: a broken escape";
        QTest::newRow("no closing quote") << h + "0 recv 1 \"a\r\n"
                                          << "line 2, column 12: the quoted text has no";
        QTest::newRow("raw control byte") << h + "0 recv 1 \"\x1b\"\r\n"
                                          << "line 2, column 11: a byte that must";
        QTest::newRow("unknown record") << h + "0 jump 1\r\n"
                                        << "line 2, column 3: an unknown record";
        QTest::newRow("unknown origin") << h + "0 send mouse 1 \"a\"\r\n"
                                        << "line 2, column 8: an unknown origin";
        QTest::newRow("neither bytes nor redacted") << h + "0 send typed 1 hidden\r\n"
                                                    << "line 2, column 16: a quoted text or \"redacted\"";
        QTest::newRow("time not a number") << h + "x recv 0 \"\"\r\n"
                                           << "line 2, column 1: not a number";
        QTest::newRow("negative time") << h + "-5 recv 0 \"\"\r\n"
                                       << "line 2, column 1: not a number";
        QTest::newRow("text after the record") << h + "0 disconnect now\r\n"
                                               << "line 2, column 13: unexpected";
        QTest::newRow("two blanks") << h + "0  recv 0 \"\"\r\n"
                                    << "line 2, column 3: a field is missing";
        QTest::newRow("open without mode") << h + "0 open \"h\"\r\n"
                                           << "line 2, column 8: the mode is raw, telnet or tn5250";
    }

    void damagedTracesAreNamed() {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QString got;
        QVERIFY(!trace::parse(text, &got));
        QVERIFY2(got.startsWith(error), qPrintable(got));
    }

    // A trace written by the version before reads as it did: one redacted send a record, with its
    // count.
    void aVersion1TraceStillReads() {
        QString error;
        const std::optional<trace::Trace> t = trace::parse(
            "corvane-trace 1 typed=redacted\r\n0 send typed 1 redacted\r\n1 send key 1 \"\\x0d\"\r\n",
            &error);
        QVERIFY2(t, qPrintable(error));
        QCOMPARE(t->version, 1);
        QCOMPARE(t->records.size(), size_t(2));
        QVERIFY(t->records[0].redacted);
        QCOMPARE(t->records[0].count, 1);
    }

    // Typed, pasted and answered text gives away neither its length nor its timing: a run of such
    // sends of one origin is one record without a count, at the run's first moment, ended by the
    // next record of another kind, a send of another origin, a flush or the end of the trace.
    void redactedSendsBecomeOneRecordPerRun_data() {
        // t typed, p pasted, i an INPUT answer, k a key, r a pass; on a 5250 display: l typed and e a
        // key the display took itself, f the record of fields it sent
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QByteArray>("records"); // the records written, without their times
        QTest::newRow("a password typed")
            << QByteArray("tttttttttk") << QByteArray("send typed redacted|send key");
        QTest::newRow("a run up to the end")
            << QByteArray("kttt") << QByteArray("send key|send typed redacted");
        QTest::newRow("the host's echo ends a run")
            << QByteArray("ttrttk") << QByteArray("send typed redacted|recv|send typed redacted|send key");
        QTest::newRow("another origin ends a run")
            << QByteArray("ttppitt")
            << QByteArray("send typed redacted|send paste redacted|send input redacted|send typed redacted");
        QTest::newRow("nothing typed") << QByteArray("krk") << QByteArray("send key|recv|send key");
        QTest::newRow("a 5250 sign-on")
            << QByteArray("llllellef")
            << QByteArray(
                   "local typed redacted|local key|local typed redacted|local key|send field-data redacted");
        QTest::newRow("typed on the display and sent stay apart")
            << QByteArray("lltt") << QByteArray("local typed redacted|send typed redacted");
    }

    void redactedSendsBecomeOneRecordPerRun() {
        QFETCH(QByteArray, script);
        QFETCH(QByteArray, records);
        QTemporaryDir dir;
        const QString path = dir.filePath("t");
        FakeClock clock(5000);
        QList<int64_t> runStarts;
        {
            QString error;
            auto trace = SessionTrace::open({path, false}, &error, clock);
            QVERIFY2(trace, qPrintable(error));
            char previous = 0;
            for (const char c : script) {
                clock.advanceBy(37 + c); // keystrokes come at their own pace
                const bool redacted = c == 't' || c == 'p' || c == 'i' || c == 'l' || c == 'f';
                if (redacted && c != previous)
                    runStarts.append(clock.nowMs() - 5000);
                previous = c;
                switch (c) {
                case 't':
                    trace->send(SendOrigin::Typed, "s");
                    break;
                case 'p':
                    trace->send(SendOrigin::Paste, "pasted");
                    break;
                case 'i':
                    trace->send(SendOrigin::Input, "answer");
                    break;
                case 'k':
                    trace->send(SendOrigin::Key, "\r");
                    break;
                case 'r':
                    trace->receivePass("s", 1);
                    break;
                case 'l':
                    trace->local(SendOrigin::Typed, "s");
                    break;
                case 'e':
                    trace->local(SendOrigin::Key, "\r");
                    break;
                case 'f':
                    trace->send(SendOrigin::FieldData, "fields");
                    break;
                }
            }
        }
        QString error;
        const std::optional<trace::Trace> t = trace::parse(readFile(path), &error);
        QVERIFY2(t, qPrintable(error));
        QList<QByteArray> got;
        QList<int64_t> redactedAt;
        for (const trace::Record& r : t->records) {
            if (r.type == trace::Record::Type::Receive) {
                got += "recv";
                continue;
            }
            got += (r.type == trace::Record::Type::Local ? "local " : "send ") +
                   QByteArray(sendOriginName(r.origin)) + (r.redacted ? " redacted" : "");
            if (r.redacted) {
                QCOMPARE(r.count, 0);
                redactedAt += r.ms;
            }
        }
        QCOMPARE(got.join('|'), records);
        QCOMPARE(redactedAt, runStarts);
        QVERIFY(!readFile(path).contains("pasted"));
        QVERIFY(!readFile(path).contains("answer"));
        QVERIFY(!readFile(path).contains("fields"));
    }

    // Past its limit a trace says it stopped, in a record of its own, and records nothing more; the
    // session is not told of a failure, and the file stays within the limit.
    void aTraceStopsAtItsLimit() {
        QTemporaryDir dir;
        const QString path = dir.filePath("t");
        ScriptedUser user;
        TraceOptions options{path, false};
        options.limitBytes = 8192;
        QString error;
        auto trace = SessionTrace::open(options, &error);
        QVERIFY2(trace, qPrintable(error));
        const QByteArray pass(1000, 'p');
        for (int i = 0; i < 20; ++i) {
            trace->receivePass(pass.constData(), int(pass.size()));
            trace->flush();
        }
        QVERIFY(trace->stopped());
        QVERIFY(!trace->failed());
        trace->send(SendOrigin::Key, "after");
        trace.reset();
        const QByteArray text = readFile(path);
        QVERIFY2(text.size() <= 8192, QByteArray::number(text.size()).constData());
        QVERIFY(text.size() > 8192 - 1100);
        QVERIFY(!text.contains("after"));
        const std::optional<trace::Trace> t = trace::parse(text, &error);
        QVERIFY2(t, qPrintable(error));
        QCOMPARE(t->records.back().type, trace::Record::Type::Limit);
        QCOMPARE(t->records.back().lostBytes, 8192);
        QCOMPARE(t->records.size(), size_t(8)); // 7 passes of 1000 bytes fit, each ~1015 bytes long
    }

    // A record the ring has no room for is dropped at once, never waited for; the next record
    // that fits says how much went missing.
    void aFullRingDropsAndSaysSo() {
        QTemporaryDir dir;
        const QString path = dir.filePath("t");
        QString error;
        auto trace = SessionTrace::open({path, false}, &error, SteadyClock::instance(), 4096);
        QVERIFY(trace);
        const QByteArray big(5000, 'x');
        trace->receivePass(big.constData(), static_cast<int>(big.size()));
        trace->receivePass("ok!", 3);
        trace->flush();
        QCOMPARE(trace->droppedRecords(), uint64_t(1));
        trace.reset();
        const std::optional<trace::Trace> t = trace::parse(readFile(path), &error);
        QVERIFY2(t, qPrintable(error));
        QCOMPARE(t->records.size(), size_t(2));
        QCOMPARE(t->records[0].type, trace::Record::Type::Lost);
        QCOMPARE(t->records[0].count, 1);
        QCOMPARE(t->records[0].lostBytes, 5000);
        QCOMPARE(t->records[1].bytes, QByteArray("ok!"));
    }

    // The session's own thread only copies records into the ring: no page of it may fault, not
    // even after a library forked a child (the session bus library does so at start-up when no bus
    // is there), which would otherwise leave every page write-protected until written again.
    void recordsDoNotFaultAfterAFork() {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
        QSKIP("a sanitizer's shadow of the ring takes faults of its own at the first copy into it");
#endif
        QTemporaryDir dir;
        QString error;
        constexpr size_t RingBytes = size_t(4) << 20;
        auto trace =
            SessionTrace::open({dir.filePath("t"), false}, &error, SteadyClock::instance(), RingBytes);
        QVERIFY(trace);
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        const QByteArray pass(8000, 'p');
        auto faults = [] {
            rusage usage{};
            getrusage(RUSAGE_THREAD, &usage);
            return usage.ru_minflt;
        };
        const long before = faults();
        // Less than the ring, so that no record waits for the writer or is dropped.
        for (size_t written = 0; written + 2 * pass.size() < RingBytes; written += pass.size() + 64)
            trace->receivePass(pass.constData(), static_cast<int>(pass.size()));
        const long taken = faults() - before;
        trace->flush();
        QCOMPARE(trace->droppedRecords(), uint64_t(0));
        // 1024 pages were written; a few faults may come from elsewhere (the wake-ups).
        QVERIFY2(taken < 32, qPrintable(QString::number(taken) + " page faults"));
    }

    void aFileThatCannotBeCreatedIsReported() {
        ScriptedUser user;
        QTemporaryDir dir;
        const QString path = dir.filePath("no/such/folder/t");
        QVERIFY(!startSessionTrace({path, false}, user));
        QCOMPARE(user.texts(ScriptedUser::Kind::Error),
                 QStringList{
                     "The session trace " + path +
                     " cannot be created: No such file or directory.\nThe session goes on without a trace."});
        QVERIFY(!startSessionTrace({}, user)); // none asked for: nothing said
        QCOMPARE(user.count(ScriptedUser::Kind::Error), 1);
    }

    // A write that fails later (here: the file may not grow) is reported once, from the event
    // loop; the calls after it return at once.
    void aFailedWriteIsReportedOnce() {
        ScriptedUser user;
        QTemporaryDir dir;
        const QString path = dir.filePath("t");
        rlimit old{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 200;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        {
            auto trace = startSessionTrace({path, false}, user);
            QVERIFY(trace);
            const QByteArray pass(100, 'p');
            for (int i = 0; i < 5; ++i)
                trace->receivePass(pass.constData(), 100);
            trace->flush();
            QVERIFY(trace->failed());
            QCOMPARE(user.count(ScriptedUser::Kind::Error), 0); // never inside the call
            trace->receivePass(pass.constData(), 100);
            trace->send(SendOrigin::Key, "x");
            QTRY_COMPARE(user.count(ScriptedUser::Kind::Error), 1);
            trace->receivePass(pass.constData(), 100);
            QCoreApplication::processEvents();
            QCOMPARE(user.count(ScriptedUser::Kind::Error), 1);
            QVERIFY(user.texts(ScriptedUser::Kind::Error)[0].startsWith(
                "The session trace " + path + " cannot be written: File too large."));
        }
        QVERIFY(setrlimit(RLIMIT_FSIZE, &old) == 0);
        std::signal(SIGXFSZ, previous);
    }

    void traceOptions_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("positional");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("keys");
        QTest::addColumn<QString>("error");
        const QString none;
        QTest::newRow("none") << QStringList{"h", "*NONE", "23"} << QStringList{"h", "*NONE", "23"} << none
                              << false << none;
        QTest::newRow("trace before the host")
            << QStringList{"--trace", "s.trace", "h"} << QStringList{"h"} << "s.trace" << false << none;
        QTest::newRow("with keys, either order") << QStringList{"--trace-keys", "--trace=s.trace", "h", "M"}
                                                 << QStringList{"h", "M"} << "s.trace" << true << none;
        QTest::newRow("beside the other options")
            << QStringList{"--dir", "d", "--trace", "t", "h"} << QStringList{"h"} << "t" << false << none;
        QTest::newRow("after -- it is a parameter")
            << QStringList{"--", "--trace", "t"} << QStringList{"--trace", "t"} << none << false << none;
        QTest::newRow("no file") << QStringList{"--trace"} << QStringList{} << none << false
                                 << "--trace needs a value: --trace FILE";
        QTest::newRow("empty file") << QStringList{"--trace=", "h"} << QStringList{"h"} << none << false
                                    << "--trace needs a file name";
        QTest::newRow("keys without a trace") << QStringList{"--trace-keys", "h"} << QStringList{"h"} << none
                                              << true << "--trace-keys needs --trace FILE";
        QTest::newRow("keys take no value") << QStringList{"--trace-keys=yes", "h"} << QStringList{} << none
                                            << false << "--trace-keys takes no value";
        QTest::newRow("a limit") << QStringList{"--trace", "t", "--trace-limit", "64M", "h"}
                                 << QStringList{"h"} << "t" << false << none;
        QTest::newRow("a limit without a trace")
            << QStringList{"--trace-limit", "1G", "h"} << QStringList{"h"} << none << false
            << "--trace-limit needs --trace FILE";
        QTest::newRow("a limit that is no size")
            << QStringList{"--trace", "t", "--trace-limit", "lots", "h"} << QStringList{"h"} << "t" << false
            << "--trace-limit takes a size from 1K on (bytes, or with K, M or G), not \"lots\"";
    }

    void traceOptions() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, positional);
        QFETCH(QString, file);
        QFETCH(bool, keys);
        QFETCH(QString, error);
        const StartupOptions options = parseStartupOptions(arguments);
        QCOMPARE(options.error.value_or(QString()), error);
        if (error.isEmpty()) {
            QCOMPARE(options.positional, positional);
            QCOMPARE(options.trace.file, file);
            QCOMPARE(options.trace.keepKeys, keys);
        }
        // The rows stand in the help too.
        QVERIFY(startupHelp().contains("--trace-limit SIZE"));
        QVERIFY(startupHelp().contains("--trace FILE"));
        QVERIFY(startupHelp().contains("--trace-keys"));
    }

    void traceLimitSizes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("bytes"); // -1: refused
        QTest::newRow("bytes") << "5000" << qint64(5000);
        QTest::newRow("kibibytes") << "4k" << qint64(4096);
        QTest::newRow("mebibytes") << "64M" << (qint64(64) << 20);
        QTest::newRow("gibibytes") << "2G" << (qint64(2) << 30);
        QTest::newRow("the smallest") << "1024" << qint64(1024);
        QTest::newRow("below the smallest") << "1023" << qint64(-1);
        QTest::newRow("zero") << "0" << qint64(-1);
        QTest::newRow("negative") << "-1G" << qint64(-1);
        QTest::newRow("a unit alone") << "G" << qint64(-1);
        QTest::newRow("a fraction") << "1.5G" << qint64(-1);
        QTest::newRow("too large") << "99999999999999G" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
    }

    void traceLimitSizes() {
        QFETCH(QString, text);
        QFETCH(qint64, bytes);
        QCOMPARE(traceLimitFromText(text).value_or(-1), bytes);
        QCOMPARE(TraceOptions().limitBytes, qint64(1) << 30);
    }

    // The screen at the end is the one the window showed: a close by the host (the disconnect and
    // the note of the lost connection after the last pass) and a reconnect clear it, as they clear
    // the window; the disconnect of the program's own end is its last record, and the window did
    // not live to show it. Read from the file as a stream, the replay is the same.
    void theEndIsPlayedAsTheWindowShowedIt_data() {
        QTest::addColumn<QByteArray>("ending");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("File > Exit") << QByteArray("9 disconnect\r\n") << false;
        QTest::newRow("the host closed")
            << QByteArray("8 recv 0 \"\"\r\n9 disconnect\r\n9 note \"Connection lost to h\"\r\n") << true;
        QTest::newRow("the host closed, then File > Exit")
            << QByteArray("9 disconnect\r\n9 note \"Connection lost to h\"\r\n12 disconnect\r\n") << true;
        QTest::newRow("File > Disconnect, then File > Exit")
            << QByteArray("9 disconnect\r\n10 send key 1 \"x\"\r\n12 disconnect\r\n") << true;
        QTest::newRow("a reconnect that failed")
            << QByteArray("9 reconnect\r\n9 note \"Unable to connect to h\"\r\n") << true;
        QTest::newRow("nothing after the last pass") << QByteArray() << false;
    }

    void theEndIsPlayedAsTheWindowShowedIt() {
        QFETCH(QByteArray, ending);
        QFETCH(bool, cleared);
        const QByteArray text = "corvane-trace 2 typed=redacted\r\n0 open raw \"h\"\r\n"
                                "1 recv 13 \"\\x18\\x1b[3;3HSigned\"\r\n" +
                                ending;
        QString error;
        const std::optional<trace::Trace> t = trace::parse(text, &error);
        QVERIFY2(t, qPrintable(error));
        TraceReplay replay(*t);
        replay.playAll();
        const QByteArray row = dumpScreen(replay.screen(), 0, false).split('\n')[2];
        QCOMPARE(row.trimmed(), cleared ? QByteArray() : QByteArray("Signed"));

        QTemporaryDir dir;
        QFile file(dir.filePath("t"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write(text), text.size());
        TraceFileRecords records(file);
        QVERIFY2(records.validate(&error), qPrintable(error));
        TraceReplay streamed(records, records.passCount());
        streamed.playAll();
        QCOMPARE(dumpScreen(streamed.screen(), 0, true), dumpScreen(replay.screen(), 0, true));
    }

    // A 5250 host echoes nothing that was typed: the replay does the local records again, in their
    // places among the passes, so the fields hold what the user typed and the cursor is where it
    // was left. A redacted run cannot be done again, and the replay counts it.
    void a5250TraceReplaysWhatWasDoneOnTheDisplay_data() {
        QTest::addColumn<QByteArray>("locals");
        QTest::addColumn<QByteArray>("userField");
        QTest::addColumn<QByteArray>("menuField");
        QTest::addColumn<QByteArray>("cursor");
        QTest::addColumn<int>("redactedRuns");
        QTest::newRow("kept") << QByteArray("3 local typed 2 \"ab\"\r\n4 local cursor-move 4 \"9,53\"\r\n"
                                            "5 local macro-text 1 \"Z\"\r\n")
                              << QByteArray("ab") << QByteArray("Z") << QByteArray("cursor 9,54") << 0;
        QTest::newRow("a key after the text")
            << QByteArray("3 local typed 1 \"a\"\r\n4 local key 1 \"\\x09\"\r\n5 local typed 1 \"b\"\r\n")
            << QByteArray("a") << QByteArray() << QByteArray("cursor 7,54") << 0;
        QTest::newRow("redacted") << QByteArray("3 local typed redacted\r\n4 local key 1 \"\\x09\"\r\n")
                                  << QByteArray() << QByteArray() << QByteArray("cursor 7,53") << 1;
        QTest::newRow("a move off the screen")
            << QByteArray("3 local cursor-move 5 \"25,81\"\r\n") << QByteArray() << QByteArray()
            << QByteArray("cursor 6,53") << 0;
    }
    void a5250TraceReplaysWhatWasDoneOnTheDisplay() {
        QFETCH(QByteArray, locals);
        QFETCH(QByteArray, userField);
        QFETCH(QByteArray, menuField);
        QFETCH(QByteArray, cursor);
        QFETCH(int, redactedRuns);
        const QByteArray negotiation = QByteArray::fromHex("FFFD18FFFA1801FFF0FFFD19FFFB19FFFD00FFFB00");
        const QByteArray signOn = TelnetProtocol::frameRecord(tn5250::samples::signOn());
        QByteArray text = "corvane-trace 2 typed=kept\r\n0 open tn5250 \"tn5250:h\"\r\n";
        for (const QByteArray& pass : {negotiation, signOn}) {
            text += "1 recv " + QByteArray::number(pass.size()) + ' ';
            trace::appendQuoted(text, pass.constData(), pass.size());
            text += "\r\n";
        }
        text += locals;
        QString error;
        const std::optional<trace::Trace> t = trace::parse(text, &error);
        QVERIFY2(t, qPrintable(error));
        TraceReplay replay(*t);
        replay.playAll();
        const QList<QByteArray> lines = dumpScreen(replay.screen(), 0, false).split('\n');
        QCOMPARE(lines[5].mid(52, 10).trimmed(), userField);
        QCOMPARE(lines[8].mid(52, 10).trimmed(), menuField);
        QCOMPARE(lines[24], cursor);
        QCOMPARE(replay.redactedLocalRuns(), redactedRuns);
    }

    // A 5250 trace replays in the code page its host text named: EBCDIC 5B is "$" in CCSID 37 and
    // the pound sign in 285.
    void a5250TraceReplaysInItsCodePage_data() {
        QTest::addColumn<QByteArray>("hostText");
        QTest::addColumn<QString>("shown");
        QTest::newRow("37 unless named") << QByteArray("tn5250:h") << QStringLiteral("$");
        QTest::newRow("285") << QByteArray("tn5250:h;ccsid=285") << QStringLiteral("\u00a3");
    }
    void a5250TraceReplaysInItsCodePage() {
        QFETCH(QByteArray, hostText);
        QFETCH(QString, shown);
        const QByteArray negotiation = QByteArray::fromHex("FFFD18FFFA1801FFF0FFFD19FFFB19FFFD00FFFB00");
        // Clear unit, then a write of the one byte 5B at row 1, column 1.
        const QByteArray screen =
            TelnetProtocol::frameRecord(tn5250::gds::makeRecord(tn5250::gds::opcode::OutputOnly, 0,
                                                                QByteArray::fromHex("04400411000011010"
                                                                                    "15B")));
        QByteArray text = "corvane-trace 2 typed=kept\r\n0 open tn5250 \"" + hostText + "\"\r\n";
        for (const QByteArray& pass : {negotiation, screen}) {
            text += "1 recv " + QByteArray::number(pass.size()) + ' ';
            trace::appendQuoted(text, pass.constData(), pass.size());
            text += "\r\n";
        }
        QString error;
        const std::optional<trace::Trace> t = trace::parse(text, &error);
        QVERIFY2(t, qPrintable(error));
        TraceReplay replay(*t);
        replay.playAll();
        QCOMPARE(QString::fromUtf8(dumpScreen(replay.screen(), 0, false).split('\n')[0]).left(1), shown);
    }

    // The exact dump names every cell: never written, control and high bytes, attributes, the
    // cursor and the bells all read back.
    void screenDumpReadsBack() {
        ScreenBuffer s;
        s.ClearScreen(0, 0, 79, 10);
        s.put(0, 0, 'A', 0);
        s.put(1, 0, '\r', 7);
        s.put(2, 0, '\xe9', 1); // é
        s.put(3, 0, '\x81', 0); // no character in Windows-1252
        s.put(79, 23, '"', 15);
        s.put(5, 5, '\\', 27);
        s.CursorRow = 23;
        s.CursorCol = 79;
        const QByteArray dump = dumpScreen(s, 42, true);
        const QList<QByteArray> lines = dump.split('\n');
        QCOMPARE(QString::fromUtf8(lines[0]).left(4), QString::fromUtf8("A.\xc3\xa9."));
        QCOMPARE(QString::fromUtf8(lines[0]).size(), 80);
        QCOMPARE(lines[24], QByteArray("cursor 24,80"));
        QVERIFY(dump.contains("\nattr 1 2-2 7\n"));
        QVERIFY(dump.contains("\nempty 12 1-80\n"));
        QVERIFY(dump.contains("\nbyte 1,2 0d\n"));
        QString error;
        const std::optional<ScreenDump> back = ScreenDump::parse(dump, &error);
        QVERIFY2(back, qPrintable(error));
        const QStringList diff = ScreenDump::differences(ScreenDump::of(s, 42), *back);
        QVERIFY2(diff.isEmpty(), qPrintable(diff.join('\n')));

        ScreenBuffer other = s;
        other.put(2, 0, 'e', 1);
        other.CursorCol = 0;
        QCOMPARE(ScreenDump::differences(*back, ScreenDump::of(other, 41)),
                 (QStringList{"row 1 col 3: expected '?' (e9) attr 1, got 'e' (65) attr 1",
                              "cursor: expected 24,80, got 24,1", "bells: expected 42, got 41"}));
        QVERIFY(!ScreenDump::parse(dump.left(200), &error));
        QVERIFY(error.startsWith("line"));
    }

    // A wide 5250 screen dumps as 27 lines of 132 and reads back as that size; a dump of one size
    // differs from a screen of the other in its size.
    void wideScreenDumpReadsBack() {
        ScreenBuffer s;
        s.setSize(ScreenBuffer::MaxRows, ScreenBuffer::MaxCols);
        s.put(131, 26, 'Z', ScreenBuffer::attr5250(0x22));
        s.put(100, 0, 'A', 0);
        s.CursorRow = 26;
        s.CursorCol = 131;
        const QByteArray dump = dumpScreen(s, 0, true);
        const QList<QByteArray> lines = dump.split('\n');
        QCOMPARE(lines[0].size(), 132);
        QCOMPARE(lines[26].right(1), QByteArray("Z"));
        QCOMPARE(lines[27], QByteArray("cursor 27,132"));
        QVERIFY(
            dump.contains("\nattr 27 132-132 " + QByteArray::number(ScreenBuffer::attr5250(0x22)) + "\n"));
        QString error;
        const std::optional<ScreenDump> back = ScreenDump::parse(dump, &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(back->rows, 27);
        QCOMPARE(back->cols, 132);
        const QStringList diff = ScreenDump::differences(ScreenDump::of(s, 0), *back);
        QVERIFY2(diff.isEmpty(), qPrintable(diff.join('\n')));
        QCOMPARE(ScreenDump::differences(*back, ScreenDump::of(ScreenBuffer(), 0)).value(0),
                 QString("size: expected 27 x 132, got 24 x 80"));
    }
};

QTEST_GUILESS_MAIN(TestSessionTrace)
#include "test_session_trace.moc"
