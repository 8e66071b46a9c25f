// Script tests of the host stream interpreter.
//
//   stream_script_test FILE.test [Qt Test options]   runs the cases of one script
//   stream_script_test [Qt Test options]             checks the script reader itself
//
// A script is a text file of one step per line. Blank lines and lines starting with # are
// ignored; the comment nearest above a case names it in the output.
//
//   RESET                 starts a case: a fresh screen and interpreter (gate closed, cursor and
//                         shown cursor at 0,0, no cell written). Steps before the first RESET run
//                         on a fresh terminal too. The first failed step ends its case.
//   PUSH "..." ["*" N]... one receive pass of the bytes (strings are joined; "*" N repeats one);
//                         PUSH "" is a receive that returned 0 bytes
//   FAIL                  a receive that failed (-1)
//   SET cursor = R,C      sets CursorRow, CursorCol
//   SET shown = R,C       sets ShownCursorRow, ShownCursorCol (0,-1: no cursor drawn)
//   SET started = 0|1     closes or opens the start gate
//
// Checks; rows and columns are 0-based:
//   ?cursor = R,C         the host cursor; * for R or C: any row or column on the screen
//   ?shown = R,C          the cell drawn as the cursor; * as for ?cursor
//   ?row R = "..."        the first cells of row R; ~ stands for a never-written cell
//   ?cell R,C = "x"       one cell; ?cell R,C = empty for a never-written one
//   ?attr R,C = N         CellAttr of a cell
//   ?curattr = N          CurrentAttr
//   ?bells = N            BellCount
//   ?beeps = N            the number of beeps sounded (at most one per pass; passes are a second
//                         apart, so the rate limit never holds one back)
//   ?started = 0|1        StreamStarted
//   ?inescape = 0|1       InEscape
//   ?chunk = N            LastChunkSize
//   ?damage = N           cells inside the spans that the last pass repainted (per row, the first
//                         to the last repainted column)
//   ?repainted R,C = yes|no  whether the last pass repainted the cell
//   ?hidden = yes|no      whether the last pass hid the cursor (ShownCursorRow -1) before its
//                         first repaint
//
// Strings take the escapes \e (1B), \xNN, \r, \n, \t, \\, \" and \~ (a real tilde in a check).
// A failure names FILE:LINE of the step, with the expected and actual values (cells also in hex).

#include "tests/stream/stream_script.h"

#include "common/bytes.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <vector>

using namespace streamscript;

namespace {

QByteArray unescape(const QByteArray& quotedText, bool markers, QByteArray* error) {
    qsizetype pos = 0;
    const auto cells = parseString(quotedText, pos, markers, error);
    if (!cells)
        return QByteArray("<error>");
    QByteArray out;
    for (int c : *cells)
        out.append(c == NeverWritten ? QByteArray("<never>") : QByteArray(1, static_cast<char>(c)));
    return out;
}

} // namespace

// Runs the cases of one script file, one data row each.
class StreamScript : public QObject {
    Q_OBJECT
public:
    explicit StreamScript(QString path) : path_(std::move(path)) {}

private slots:
    void initTestCase() {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly))
            QFAIL(qPrintable("cannot read " + path_));
        cases_ = splitCases(file.readAll());
        if (cases_.isEmpty())
            QFAIL(qPrintable(path_ + " holds no steps"));
        location_ = QFileInfo(path_).fileName().toLocal8Bit();
    }

    void script_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < cases_.size(); ++i) {
            const Case& c = cases_[i];
            QTest::addRow("line %d: %s", c.line, c.title.constData()) << i;
        }
    }

    void script() {
        QFETCH(int, index);
        const auto failure = runCase(cases_[index]);
        if (failure) {
            const QByteArray where = location_ + ":" + QByteArray::number(failure->line);
            QTest::qFail((where + ": " + failure->message).constData(), path_.toLocal8Bit().constData(),
                         failure->line);
        }
    }

private:
    QString path_;
    QByteArray location_;
    QList<Case> cases_;
};

// The script reader itself: a harness that passes everything would prove nothing.
class StreamScriptHarness : public QObject {
    Q_OBJECT
private slots:
    void escapes_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("markers");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain") << QByteArray("\"AB\"") << false << QByteArray("AB");
        QTest::newRow("escape") << QByteArray("\"\\e[2J\"") << false << QByteArray("\x1b[2J");
        QTest::newRow("hex") << QByteArray("\"\\x18\\xff\\x00\"") << false << QByteArray("\x18\xff\x00", 3);
        QTest::newRow("controls") << QByteArray("\"\\r\\n\\t\"") << false << QByteArray("\r\n\t");
        QTest::newRow("quote and backslash") << QByteArray("\"\\\"\\\\\"") << false << QByteArray("\"\\");
        QTest::newRow("tilde pushed") << QByteArray("\"~\"") << false << QByteArray("~");
        QTest::newRow("tilde as marker") << QByteArray("\"A~\"") << true << QByteArray("A<never>");
        QTest::newRow("escaped tilde") << QByteArray("\"\\~\"") << true << QByteArray("~");
        QTest::newRow("empty") << QByteArray("\"\"") << false << QByteArray();
        QTest::newRow("unterminated") << QByteArray("\"AB") << false << QByteArray("<error>");
        QTest::newRow("short hex") << QByteArray("\"\\x1\"") << false << QByteArray("<error>");
        QTest::newRow("unknown escape") << QByteArray("\"\\q\"") << false << QByteArray("<error>");
    }
    void escapes() {
        QFETCH(QByteArray, text);
        QFETCH(bool, markers);
        QFETCH(QByteArray, expected);
        QByteArray error;
        const QByteArray actual = unescape(text, markers, &error);
        QVERIFY2(actual == expected, qPrintable("expected " + bytes::hex(expected) + ", actual " +
                                                bytes::hex(actual) + " " + error));
    }

    // Each script fails at the given line; 0: it passes.
    void verdicts_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("failingLine");
        QTest::addColumn<QByteArray>("messagePart");
        QTest::newRow("passes") << QByteArray("RESET\nPUSH \"\\x18AB\"\n?row 0 = \"AB~\"\n?cursor = 0,2\n")
                                << 0 << QByteArray();
        QTest::newRow("wrong text") << QByteArray("RESET\nPUSH \"\\x18AB\"\n?row 0 = \"AC\"\n") << 3
                                    << QByteArray("[41 43], actual \"AB\" [41 42]");
        QTest::newRow("written is not never-written")
            << QByteArray("PUSH \"\\x18\\e[2J\"\n?cell 0,0 = empty\n") << 2 << QByteArray("[--], actual");
        QTest::newRow("wrong cursor") << QByteArray("\n\nPUSH \"\\x18A\"\n?cursor = 0,0\n") << 4
                                      << QByteArray("expected 0,0, actual 0,1");
        QTest::newRow("unknown step")
            << QByteArray("RESET\nPUSHX \"A\"\n") << 2 << QByteArray("unknown step");
        QTest::newRow("unknown check")
            << QByteArray("RESET\n?colour = 1\n") << 2 << QByteArray("unknown check");
        QTest::newRow("trailing text")
            << QByteArray("RESET\n?bells = 0 0\n") << 2 << QByteArray("unexpected");
        QTest::newRow("bad position")
            << QByteArray("RESET\n?cursor = 0\n") << 2 << QByteArray("expected ','");
        QTest::newRow("wildcard") << QByteArray("PUSH \"\\x18\\e[99;5H\"\n?cursor = *,4\n?cursor = *,5\n")
                                  << 3 << QByteArray("expected *,5, actual 23,4");
        QTest::newRow("repaint") << QByteArray("RESET\nPUSH \"\\x18A\"\n?repainted 0,5 = yes\n") << 3
                                 << QByteArray("expected yes, actual no");
    }
    void verdicts() {
        QFETCH(QByteArray, script);
        QFETCH(int, failingLine);
        QFETCH(QByteArray, messagePart);
        std::optional<Failure> failure;
        for (const Case& c : splitCases(script)) {
            failure = runCase(c);
            if (failure)
                break;
        }
        if (failingLine == 0) {
            QVERIFY2(!failure, failure ? failure->message.constData() : "");
            return;
        }
        QVERIFY2(failure, "the script passed");
        QCOMPARE(failure->line, failingLine);
        QVERIFY2(failure->message.contains(messagePart), failure->message.constData());
    }

    void casesSplitAtReset() {
        const QByteArray script = "# first\nRESET\nPUSH \"A\"\n# second\nRESET\n?bells = 0\n\nPUSH \"B\"\n";
        const QList<Case> cases = splitCases(script);
        QCOMPARE(cases.size(), 2);
        QCOMPARE(cases[0].title, QByteArray("first"));
        QCOMPARE(cases[0].line, 2);
        QCOMPARE(cases[1].title, QByteArray("second"));
        QCOMPARE(cases[1].lines, QList<int>({5, 6, 8}));
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && argv[1][0] != '-') {
        StreamScript test(QString::fromLocal8Bit(argv[1]));
        std::vector<char*> rest{argv[0]};
        rest.insert(rest.end(), argv + 2, argv + argc);
        return QTest::qExec(&test, static_cast<int>(rest.size()), rest.data());
    }
    StreamScriptHarness test;
    return QTest::qExec(&test, argc, argv);
}

#include "stream_script_test.moc"
