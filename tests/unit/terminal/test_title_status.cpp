#include "terminal/title_status.h"
#include "tests/support/compare_bytes.h"

#include "common/bytes.h"

#include <QTest>

class TestTitleStatus : public QObject {
    Q_OBJECT
private slots:
    void statusLine_data();
    void statusLine();
    void prefixFollowsTheLastAttempt();
    void restingMarkStandsWhereNoMarkDoes();
    void fixedCaptions();
    void builtOnlyWhenItsTextChanges();
};

void TestTitleStatus::statusLine_data() {
    QTest::addColumn<QByteArray>("host"); // empty: no connection attempt yet
    QTest::addColumn<bool>("gap");        // TitleGap still four blanks (File > Connect never used)
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("bells");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<QByteArray>("caption");

    const QByteArray none = TitleStatus::NoMark;
    QTest::newRow("host AS400A, 2 bells, 1234 bytes")
        << QByteArray("AS400A") << true << 4 << 11 << 2 << 1234 << none
        << QByteArray("corvane  Ver 3.4.0    AS400A  05/12     2 1234     ");
    QTest::newRow("no attempt yet") << QByteArray() << true << 0 << 0 << 0 << 0 << none
                                    << QByteArray("01/01     0 0     ");
    QTest::newRow("two digits at 8,9")
        << QByteArray() << true << 8 << 9 << 0 << 0 << none << QByteArray("09/10     0 0     ");
    QTest::newRow("no zero at 9,79") << QByteArray() << true << 9 << 79 << 0 << 0 << none
                                     << QByteArray("10/80     0 0     ");
    QTest::newRow("last cell") << QByteArray() << true << 23 << 79 << 0 << 0 << none
                               << QByteArray("24/80     0 0     ");
    QTest::newRow("gap gone after File > Connect")
        << QByteArray("AS400A") << false << 0 << 0 << 0 << 0 << none
        << QByteArray("corvane  Ver 3.4.0    AS400A  01/01 0 0     ");
    QTest::newRow("failed receive") << QByteArray("h") << false << 0 << 0 << 3 << -1 << none
                                    << QByteArray("corvane  Ver 3.4.0    h  01/01 3 -1     ");
    QTest::newRow("attention mark") << QByteArray("h") << false << 0 << 0 << 0 << 8000
                                    << QByteArray(TitleStatus::AttentionMark)
                                    << QByteArray("corvane  Ver 3.4.0    h  01/01 0 8000  II ");
    QTest::newRow("number hotspot mark")
        << QByteArray("h") << false << 1 << 2 << 0 << 5 << QByteArray(TitleStatus::NumberMark)
        << QByteArray("corvane  Ver 3.4.0    h  02/03 0 5   II ");
}

void TestTitleStatus::statusLine() {
    QFETCH(QByteArray, host);
    QFETCH(bool, gap);
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(int, bells);
    QFETCH(int, chunk);
    QFETCH(QByteArray, mark);
    QFETCH(QByteArray, caption);
    TitleStatus t;
    if (!host.isEmpty())
        t.setHost(host);
    if (!gap)
        t.TitleGap.clear();
    t.StatusMark = mark;
    COMPARE_BYTES(t.buildStatusLine(col, row, bells, chunk), caption);
}

// While a macro is recorded the status shows REC where it would show no mark; a mark that stands
// is shown as ever.
void TestTitleStatus::restingMarkStandsWhereNoMarkDoes() {
    TitleStatus t;
    t.setHost("h");
    t.TitleGap.clear();
    t.RestingMark = TitleStatus::RecordingMark;
    COMPARE_BYTES(t.buildStatusLine(0, 0, 0, 5), "corvane  Ver 3.4.0    h  01/01 0 5  REC");
    t.StatusMark = TitleStatus::AttentionMark;
    COMPARE_BYTES(t.buildStatusLine(0, 0, 0, 5), "corvane  Ver 3.4.0    h  01/01 0 5  II ");
    t.StatusMark = TitleStatus::NoMark;
    t.RestingMark = TitleStatus::NoMark;
    COMPARE_BYTES(t.buildStatusLine(0, 0, 0, 5), "corvane  Ver 3.4.0    h  01/01 0 5     ");
}

// The caption follows every receive slice; a status line that would read as the one shown is not
// built again.
void TestTitleStatus::builtOnlyWhenItsTextChanges() {
    TitleStatus t;
    t.setHost("h");
    std::optional<QByteArray> line = t.changedStatusLine(0, 0, 0, 8000);
    QVERIFY(line);
    COMPARE_BYTES(*line, t.buildStatusLine(0, 0, 0, 8000));
    for (int i = 0; i < 100; ++i)
        QVERIFY(!t.changedStatusLine(0, 0, 0, 8000));
    QCOMPARE(t.StatusLinesBuilt, 1);
    // Each piece of the text counts: the cursor, the bells, the pass size, the marks, the host.
    QVERIFY(t.changedStatusLine(1, 0, 0, 8000));
    QVERIFY(t.changedStatusLine(1, 2, 0, 8000));
    QVERIFY(t.changedStatusLine(1, 2, 3, 8000));
    QVERIFY(t.changedStatusLine(1, 2, 3, 17));
    t.StatusMark = TitleStatus::AttentionMark;
    QVERIFY(t.changedStatusLine(1, 2, 3, 17));
    t.StatusMark = TitleStatus::NoMark;
    t.RestingMark = TitleStatus::RecordingMark;
    QVERIFY(t.changedStatusLine(1, 2, 3, 17));
    t.TitleGap.clear();
    QVERIFY(t.changedStatusLine(1, 2, 3, 17));
    t.setHost("g");
    line = t.changedStatusLine(1, 2, 3, 17);
    QVERIFY(line);
    COMPARE_BYTES(*line, "corvane  Ver 3.4.0    g  03/02 3 17  REC");
    QCOMPARE(t.StatusLinesBuilt, 9);
    // Once the caption showed another text, the same status line is given again.
    QVERIFY(!t.changedStatusLine(1, 2, 3, 17));
    t.forgetShown();
    QVERIFY(t.changedStatusLine(1, 2, 3, 17));
    QCOMPARE(t.StatusLinesBuilt, 10);
}

void TestTitleStatus::prefixFollowsTheLastAttempt() {
    TitleStatus t;
    COMPARE_BYTES(t.TitlePrefix, QByteArray());
    COMPARE_BYTES(t.TitleGap, "    ");
    COMPARE_BYTES(t.StatusMark, "    ");
    t.setHost("AS400A");
    t.setHost("10.0.0.7");
    COMPARE_BYTES(t.TitlePrefix, "corvane  Ver 3.4.0    10.0.0.7  ");
}

void TestTitleStatus::fixedCaptions() {
    COMPARE_BYTES(TitleStatus::StartCaption, "Corvane");
    COMPARE_BYTES(TitleStatus::NotConnected, "(not Connected)");
    COMPARE_BYTES(TitleStatus::RedrawingCaption, "Redrawing");
    COMPARE_BYTES(TitleStatus::AttentionMark, " II ");
    COMPARE_BYTES(TitleStatus::NumberMark, "  II ");
}

QTEST_GUILESS_MAIN(TestTitleStatus)
#include "test_title_status.moc"
