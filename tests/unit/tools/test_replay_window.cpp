// corvane-replay --window: the keys step through the passes, back and forth, and the view shows
// exactly the screen the replay has after the pass named in the caption.
#include "tools/replay/replay_window.h"
#include "trace/trace_format.h"
#include "trace/trace_replay.h"

#include <QTest>

namespace {

// Four passes; the third clears what the first two wrote.
const QByteArray kTrace = "corvane-trace 1 typed=redacted\r\n"
                          "0 open raw \"h\"\r\n"
                          "1 recv 4 \"\\x18One\"\r\n"
                          "2 recv 5 \" Two!\"\r\n"
                          "3 recv 4 \"\\x1b[2J\"\r\n"
                          "4 send key 1 \"\\x0d\"\r\n"
                          "5 recv 10 \"\\x1b[5;5HEnd\\x07\"\r\n";

QString dumpAfter(const trace::Trace& t, int pass) {
    TraceReplay r(t);
    r.playTo(pass);
    return QString::fromUtf8(dumpScreen(r.screen(), r.bellCount(), true));
}

} // namespace

class TestReplayWindow : public QObject {
    Q_OBJECT
private slots:
    void keysStepThroughThePasses_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("pass");
        QTest::newRow("start") << QList<int>{} << 0;
        QTest::newRow("next") << QList<int>{Qt::Key_Right} << 1;
        QTest::newRow("space twice") << QList<int>{Qt::Key_Space, Qt::Key_Space} << 2;
        QTest::newRow("last") << QList<int>{Qt::Key_End} << 4;
        QTest::newRow("not past the last") << QList<int>{Qt::Key_End, Qt::Key_N} << 4;
        QTest::newRow("back from the last") << QList<int>{Qt::Key_End, Qt::Key_Left} << 3;
        QTest::newRow("back over the clear") << QList<int>{Qt::Key_End, Qt::Key_Left, Qt::Key_P} << 2;
        QTest::newRow("not before the start") << QList<int>{Qt::Key_Left} << 0;
        QTest::newRow("home") << QList<int>{Qt::Key_End, Qt::Key_Home} << 0;
    }

    void keysStepThroughThePasses() {
        QFETCH(QList<int>, keys);
        QFETCH(int, pass);
        QString error;
        const std::optional<trace::Trace> t = trace::parse(kTrace, &error);
        QVERIFY2(t, qPrintable(error));
        TraceReplay replay(*t);
        ReplayWindow window(replay, "t");
        for (int key : keys)
            QTest::keyClick(&window, Qt::Key(key));
        QCOMPARE(replay.passesDone(), pass);
        QCOMPARE(window.windowTitle(), QStringLiteral("t: pass %1 of 4").arg(pass));
        QCOMPARE(QString::fromUtf8(dumpScreen(window.shown(), replay.bellCount(), true)),
                 dumpAfter(*t, pass));
    }
};

QTEST_MAIN(TestReplayWindow)
#include "test_replay_window.moc"
