// The bell: every BEL counts, but beeps are held to one per receive pass and one per
// BeepIntervalMs, so a storm of bells cannot keep the window beeping.
#include "terminal/screen_buffer.h"
#include "terminal/stream_interpreter.h"
#include "terminal/title_status.h"
#include "tests/support/scripted_pump.h"

#include <QTest>

#include <climits>

class TestStreamInterpreter : public QObject {
    Q_OBJECT
private slots:
    void beepsAreLimited_data();
    void beepsAreLimited();
    void bellCountDoesNotOverflow();
};

void TestStreamInterpreter::beepsAreLimited_data() {
    QTest::addColumn<QList<int>>("passTimes"); // ms on the clock of each pass, all with bells
    QTest::addColumn<QList<int>>("bellsPerPass");
    QTest::addColumn<int>("beeps");
    QTest::newRow("many bells in one pass") << QList<int>{0} << QList<int>{5000} << 1;
    QTest::newRow("passes far apart") << QList<int>{0, 100, 200, 1000} << QList<int>{1, 2, 1, 3} << 4;
    QTest::newRow("passes closer than the interval")
        << QList<int>{0, 10, 50, 99, 100, 150, 199, 200} << QList<int>{1, 1, 1, 1, 1, 1, 1, 1} << 3;
    QTest::newRow("a second of back-to-back passes") << [] {
        QList<int> t;
        for (int ms = 0; ms < 1000; ++ms)
            t << ms;
        return t;
    }() << QList<int>(1000, 1) << 10;
}

void TestStreamInterpreter::beepsAreLimited() {
    QFETCH(QList<int>, passTimes);
    QFETCH(QList<int>, bellsPerPass);
    QFETCH(int, beeps);
    FakeClock clock(5000);
    ScreenBuffer screen;
    StreamInterpreter interpreter(screen);
    interpreter.setClock(clock);
    int sounded = 0;
    interpreter.setBellHandler([&] { ++sounded; });
    interpreter.receivePass("\x18", 1);
    int64_t bells = 0;
    for (qsizetype i = 0; i < passTimes.size(); ++i) {
        clock.advanceTo(5000 + passTimes[i]);
        const QByteArray pass(bellsPerPass[i], '\x07');
        interpreter.receivePass(pass.constData(), static_cast<int>(pass.size()));
        bells += bellsPerPass[i];
    }
    QCOMPARE(sounded, beeps);
    QCOMPARE(interpreter.BellCount, bells); // every bell counts, beeped or not
    QCOMPARE(screen.CursorCol, 0);          // and none shows
}

void TestStreamInterpreter::bellCountDoesNotOverflow() {
    ScreenBuffer screen;
    StreamInterpreter interpreter(screen);
    interpreter.receivePass("\x18", 1);
    interpreter.BellCount = INT32_MAX;
    interpreter.receivePass("\x07\x07\x07", 3);
    QCOMPARE(interpreter.BellCount, int64_t(INT32_MAX) + 3);
    TitleStatus title;
    title.setHost("h");
    QVERIFY(title.buildStatusLine(0, 0, interpreter.BellCount, 3).contains(" 2147483650 3 "));
}

QTEST_APPLESS_MAIN(TestStreamInterpreter)
#include "test_stream_interpreter.moc"
