// Auto refresh without a window: the settings text, the dialog's rules and the tick's state
// machine, driven by a scripted event loop on a fake clock.
#include "common/bytes.h"
#include "refresh/auto_refresh.h"
#include "tests/support/compare_bytes.h"
#include "tests/support/scripted_pump.h"

#include <QTest>

#include <functional>

Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {

// The host, the macro runner and the grid corner in one, logging each call:
//   "show 1", "clear", "send 1B 35", "macro Queue".
// A send lets pending events run as the real one does; a macro runs for `macroMs` on the clock,
// waiting in the event loop as a macro's WAIT does, then calls `inMacro` if set.
class Recorder : public HostPort, public MacroRunner, public CountdownView {
public:
    Recorder(FakeClock& clock, ScriptedPump& pump) : clock_(clock), pump_(pump) {}

    void SendString(const QByteArray& bytes) override {
        log << "send " + QString::fromLatin1(bytes::hex(bytes));
        pump_.ProcessWindowsMessages();
    }
    void ProcessWindowsMessages() override { pump_.ProcessWindowsMessages(); }
    void MoveCursor() override {}
    void moveCursorTo(int, int) override {}
    int64_t lastReceiveMs() const override { return 0; }
    void resetLastReceive() override {}
    void showStatusLine() override {}
    void setStatusMark(const QByteArray&) override {}

    void RunMacro(const QByteArray& name) override {
        log << "macro " + QString::fromLatin1(name);
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        const int64_t end = clock_.nowMs() + macroMs;
        while (clock_.nowMs() < end && !pump_.quitting())
            pump_.waitForEvents(end);
        if (inMacro) {
            const std::function<void()> step = inMacro;
            step();
        }
        --depth;
    }

    void showCountdown(const QByteArray& text) override { log << "show " + QString::fromLatin1(text); }
    void clearCountdown() override { log << "clear"; }

    QStringList log;
    int64_t macroMs = 0;
    std::function<void()> inMacro;
    int depth = 0;
    int maxDepth = 0;

private:
    FakeClock& clock_;
    ScriptedPump& pump_;
};

#define COMPARE_LOG(actual, expected)                                                                        \
    do {                                                                                                     \
        const QStringList a_ = (actual), e_ = (expected);                                                    \
        if (a_ != e_)                                                                                        \
            QFAIL(qPrintable(QString("calls differ\n   actual: {%1}\n expected: {%2}")                       \
                                 .arg(a_.join(" | "), e_.join(" | "))));                                     \
    } while (false)

// Auto refresh with its one-second timer on the scripted event loop.
struct Rig {
    FakeClock clock{0};
    ScriptedPump pump{clock};
    Recorder rec{clock, pump};
    AutoRefresh refresh{rec, rec, rec, pump, clock};

    // Runs the event loop, timers and all, until the clock reaches `ms`.
    void runUntil(int64_t ms) { pump.runUntil(ms); }
    // Runs the event loop until nothing is scheduled any more.
    void run() {
        while (!pump.idle())
            pump.waitForEvents(clock.nowMs() + 100000);
    }
};

const QByteArray F5("\x1b"
                    "5");

} // namespace

class TestAutoRefresh : public QObject {
    Q_OBJECT
private slots:
    void settingsText_data() {
        QTest::addColumn<int>("interval");
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("defaults") << 10 << F5
                                  << QByteArray("010\x1b"
                                                "5");
        QTest::newRow("zero, no action") << 0 << QByteArray() << QByteArray("000");
        QTest::newRow("largest") << 999 << QByteArray("@Q") << QByteArray("999@Q");
        QTest::newRow("macro") << 30 << QByteArray("@Queue") << QByteArray("030@Queue");
        QTest::newRow("Enter") << 1 << QByteArray("\r") << QByteArray("001\r");
        // Outside the field's range the text still has three digits.
        QTest::newRow("negative") << -5 << QByteArray("x") << QByteArray("000x");
        QTest::newRow("too large") << 1500 << QByteArray("x") << QByteArray("999x");
    }
    void settingsText() {
        QFETCH(int, interval);
        QFETCH(QByteArray, action);
        QFETCH(QByteArray, text);
        COMPARE_BYTES(refresh_settings::text(interval, action), text);
        if (interval >= 0 && interval <= 999) {
            QCOMPARE(refresh_settings::interval(text), interval);
            COMPARE_BYTES(refresh_settings::action(text), action);
        }
    }

    void settingsInterval_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QByteArray>("action");
        QTest::newRow("leading zeros") << QByteArray("007\r") << 7 << QByteArray("\r");
        QTest::newRow("leading blanks") << QByteArray("  7@A") << 7 << QByteArray("@A");
        QTest::newRow("hexadecimal") << QByteArray("X1F@A") << 31 << QByteArray("@A");
        QTest::newRow("not a number") << QByteArray("ab5\x1b"
                                                    "5")
                                      << 10 << F5;
        QTest::newRow("empty") << QByteArray() << 10 << QByteArray();
        QTest::newRow("short") << QByteArray("01") << 1 << QByteArray();
    }
    void settingsInterval() {
        QFETCH(QByteArray, text);
        QFETCH(int, interval);
        QFETCH(QByteArray, action);
        QCOMPARE(refresh_settings::interval(text), interval);
        COMPARE_BYTES(refresh_settings::action(text), action);
    }

    void choices_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QByteArray>("hex");
        const char* rows[][2] = {{"Enter", "0D"},  {"F1", "1B 31"},  {"F2", "1B 32"},  {"F3", "1B 33"},
                                 {"F4", "1B 34"},  {"F5", "1B 35"},  {"F6", "1B 36"},  {"F7", "1B 37"},
                                 {"F8", "1B 38"},  {"F9", "1B 39"},  {"F10", "1B 30"}, {"F11", "1B 2D"},
                                 {"F12", "1B 3D"}, {"F13", "1B 21"}, {"F14", "1B 40"}, {"F15", "1B 23"},
                                 {"F16", "1B 24"}, {"F17", "1B 25"}, {"F18", "1B 5E"}, {"F19", "1B 26"},
                                 {"F20", "1B 2A"}, {"F21", "1B 28"}, {"F22", "1B 29"}, {"F23", "1B 5F"},
                                 {"F24", "1B 2B"}, {"Macro", "2A"}};
        int position = 0;
        for (const auto& row : rows) {
            QTest::newRow(row[0]) << position << QString(row[0]) << QByteArray(row[1]);
            ++position;
        }
        QCOMPARE(position, RefreshChoiceCount);
    }
    void choices() {
        QFETCH(int, position);
        QFETCH(QString, caption);
        QFETCH(QByteArray, hex);
        const RefreshChoice& c = RefreshChoices()[static_cast<size_t>(position)];
        QCOMPARE(QString::fromLatin1(c.caption), caption);
        QCOMPARE(bytes::hex(c.action), hex);
    }

    void formActivate_data() {
        QTest::addColumn<QByteArray>("parmvar");
        QTest::addColumn<QList<QByteArray>>("macros");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QByteArray>("selectedAction");
        QTest::addColumn<int>("macroIndex");
        const QList<QByteArray> two{"Logon", "Queue"};
        QTest::newRow("first opening") << QByteArray() << two << 10 << F5 << 0;
        QTest::newRow("defaults handed in") << QByteArray("010\x1b"
                                                          "5")
                                            << two << 10 << F5 << 0;
        QTest::newRow("no macros") << QByteArray() << QList<QByteArray>{} << 10 << F5 << -1;
        QTest::newRow("current macro in the list")
            << QByteArray("030@Queue") << two << 30 << QByteArray("*") << 1;
        QTest::newRow("the last of that name")
            << QByteArray("030@Queue") << QList<QByteArray>{"Queue", "Logon", "Queue", "X"} << 30
            << QByteArray("*") << 2;
        QTest::newRow("case must match") << QByteArray("030@queue") << two << 30 << QByteArray("@queue") << 0;
        QTest::newRow("macro no longer there")
            << QByteArray("005@Gone") << two << 5 << QByteArray("@Gone") << 0;
        QTest::newRow("macro, list empty")
            << QByteArray("005@Gone") << QList<QByteArray>{} << 5 << QByteArray("@Gone") << -1;
        QTest::newRow("interval does not convert")
            << QByteArray("zz9\r") << two << 10 << QByteArray("\r") << 0;
        QTest::newRow("negative interval held at 0")
            << QByteArray("-05\r") << two << 0 << QByteArray("\r") << 0;
    }
    void formActivate() {
        QFETCH(QByteArray, parmvar);
        QFETCH(QList<QByteArray>, macros);
        QFETCH(int, interval);
        QFETCH(QByteArray, selectedAction);
        QFETCH(int, macroIndex);
        const RefreshDialogState s = refreshDialogState(parmvar, macros);
        QCOMPARE(s.interval, interval);
        COMPARE_BYTES(s.selectedAction, selectedAction);
        QCOMPARE(s.macroIndex, macroIndex);
    }

    void formResult_data() {
        QTest::addColumn<QByteArray>("intervalText");
        QTest::addColumn<QByteArray>("selectedAction");
        QTest::addColumn<std::optional<QByteArray>>("macro");
        QTest::addColumn<QByteArray>("result");
        const std::optional<QByteArray> none;
        QTest::newRow("defaults") << QByteArray("10") << F5 << std::optional<QByteArray>("Logon")
                                  << QByteArray("010\x1b"
                                                "5");
        QTest::newRow("empty interval is 10") << QByteArray() << F5 << none
                                              << QByteArray("010\x1b"
                                                            "5");
        QTest::newRow("zero") << QByteArray("0") << F5 << none
                              << QByteArray("000\x1b"
                                            "5");
        QTest::newRow("leading zeros")
            << QByteArray("007") << QByteArray("\r") << none << QByteArray("007\r");
        QTest::newRow("macro from the list") << QByteArray("30") << QByteArray("*")
                                             << std::optional<QByteArray>("Queue") << QByteArray("030@Queue");
        QTest::newRow("macro, nothing selected")
            << QByteArray("30") << QByteArray("*") << none << QByteArray("*");
        // The action handed in stays, whatever the list shows.
        QTest::newRow("macro kept") << QByteArray("5") << QByteArray("@Queue")
                                    << std::optional<QByteArray>("Logon") << QByteArray("005@Queue");
    }
    void formResult() {
        QFETCH(QByteArray, intervalText);
        QFETCH(QByteArray, selectedAction);
        QFETCH(std::optional<QByteArray>, macro);
        QFETCH(QByteArray, result);
        COMPARE_BYTES(refreshDialogResult(intervalText, selectedAction, macro), result);
    }

    void countdownText_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("refreshing") << 0 << QByteArray("R");
        QTest::newRow("one") << 1 << QByteArray("1");
        QTest::newRow("largest") << 999 << QByteArray("999");
        QTest::newRow("macro running") << -2 << QByteArray("-2");
    }
    void countdownText() {
        QFETCH(int, count);
        QFETCH(QByteArray, text);
        COMPARE_BYTES(AutoRefresh::countdownText(count), text);
    }

    // The timer's ticks, from the start at 0 until `until`: interval 1 with F5 sends ESC 5 every
    // tick (the corner showing 1, R, 1); interval N makes N-1 quiet ticks; a macro refresh runs the
    // macro; ticks that arrive while the refresh macro runs count below 0 and start nothing, and the
    // count goes back to the interval when the macro returns.
    void ticks_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("macroMs");
        QTest::addColumn<int>("until");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<int>("countdown");
        QTest::newRow("key every second")
            << QByteArray("001\x1b"
                          "5")
            << 0 << 3000 << QStringList{"show 1",     "show R", "send 1B 35", "show 1",     "show R",
                                        "send 1B 35", "show 1", "show R",     "send 1B 35", "show 1"}
            << 1;
        QTest::newRow("first refresh after the interval")
            << QByteArray("003\r") << 0 << 4000
            << QStringList{"show 3", "show 2", "show 1", "show R", "send 0D", "show 3", "show 2"} << 2;
        QTest::newRow("macro refresh")
            << QByteArray("002@Queue") << 0 << 4000
            << QStringList{"show 2", "show 1", "show R",      "macro Queue", "show 2",
                           "show 1", "show R", "macro Queue", "show 2"}
            << 2;
        QTest::newRow("ticks during the refresh macro")
            << QByteArray("002@Queue") << 3500 << 6000
            << QStringList{"show 2",  "show 1",  "show R", "macro Queue", "show -1",
                           "show -2", "show -3", "show 2", "show 1"}
            << 1;
        QTest::newRow("no tick before the second")
            << QByteArray("005\r") << 0 << 999 << QStringList{"show 5"} << 5;
    }
    void ticks() {
        QFETCH(QByteArray, settings);
        QFETCH(int, macroMs);
        QFETCH(int, until);
        QFETCH(QStringList, log);
        QFETCH(int, countdown);
        Rig r;
        r.rec.macroMs = macroMs;
        QVERIFY(r.refresh.start(settings));
        QVERIFY(r.refresh.RefreshActive);
        QVERIFY(r.refresh.ticking());
        r.runUntil(until);
        COMPARE_LOG(r.rec.log, log);
        QCOMPARE(r.refresh.RefreshCountdown, countdown);
        QVERIFY(r.rec.maxDepth <= 1);
        QVERIFY(r.refresh.ticking());
    }

    // A loop that did not run for 3.5 seconds: one late tick, then one a second from it; the
    // missed ones are not made up.
    void lateTicksAreNotMadeUp() {
        Rig r;
        QVERIFY(r.refresh.start("009\r"));
        r.clock.advanceBy(3500);
        r.runUntil(4600);
        COMPARE_LOG(r.rec.log, (QStringList{"show 9", "show 8", "show 7"}));
    }

    // A tick during the send of the refresh key (the send lets events run) is one of those too.
    void tickDuringTheRefreshSend() {
        Rig r;
        QVERIFY(r.refresh.start("001\x1b"
                                "5"));
        // A second tick is already due when the timer's tick lets events run in its send.
        r.pump.at(1000, "late tick", [&r] { r.refresh.tick(); });
        r.runUntil(1000);
        COMPARE_LOG(r.rec.log, (QStringList{"show 1", "show R", "send 1B 35", "show -1", "show 1"}));
    }

    void stopRemovesTheCount() {
        Rig r;
        QVERIFY(r.refresh.start("005\r"));
        r.runUntil(1000);
        r.refresh.stop();
        QVERIFY(!r.refresh.RefreshActive);
        // The timer is gone with it.
        QVERIFY(!r.refresh.ticking());
        QVERIFY(r.pump.idle());
        // A tick already on its way when it stopped does nothing.
        r.refresh.tick();
        COMPARE_LOG(r.rec.log, (QStringList{"show 5", "show 4", "clear"}));
        // The settings stay for the next opening of the dialog.
        COMPARE_BYTES(r.refresh.settingsText(), "005\r");
        r.refresh.stop(); // already off: nothing to repaint
        QCOMPARE(r.rec.log.size(), 3);
    }

    // Stopped while its own refresh runs: nothing is painted after the refresh returns.
    void stopDuringTheRefresh() {
        Rig r;
        r.rec.macroMs = 500;
        r.rec.inMacro = [&r] { r.refresh.stop(); };
        QVERIFY(r.refresh.start("001@Queue"));
        r.run();
        COMPARE_LOG(r.rec.log, (QStringList{"show 1", "show R", "macro Queue", "clear"}));
        QVERIFY(!r.refresh.RefreshActive);
        QVERIFY(!r.refresh.ticking());
    }

    // Stopped and started again while the refresh runs: the new run's count is not reset by the old
    // refresh returning.
    void restartDuringTheRefresh() {
        Rig r;
        r.rec.macroMs = 0;
        r.rec.inMacro = [&r] {
            r.refresh.stop();
            QVERIFY(r.refresh.start("005\r"));
            r.refresh.tick();
        };
        QVERIFY(r.refresh.start("001@Queue"));
        r.runUntil(1000);
        COMPARE_LOG(r.rec.log, (QStringList{"show 1", "show R", "macro Queue", "clear", "show 5", "show 4"}));
        QCOMPARE(r.refresh.RefreshCountdown, 4);
        // The new run ticks a second after its start, once.
        r.runUntil(2000);
        COMPARE_LOG(r.rec.log.mid(6), (QStringList{"show 3"}));
    }

    // Cancelled: nothing changes. An interval of 0 means no refresh: the settings are kept, auto
    // refresh stays off and nothing is painted.
    void cancelledAndZero() {
        Rig r;
        QVERIFY(!r.refresh.start("*"));
        COMPARE_BYTES(r.refresh.settingsText(), "010\x1b"
                                                "5");
        QVERIFY(!r.refresh.start("000@Queue"));
        QVERIFY(!r.refresh.RefreshActive);
        COMPARE_BYTES(r.refresh.settingsText(), "000@Queue");
        r.refresh.tick();
        QVERIFY(r.rec.log.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAutoRefresh)
#include "test_auto_refresh.moc"
