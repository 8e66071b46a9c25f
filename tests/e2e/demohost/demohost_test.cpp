// The real corvane-demohost program over loopback: the bytes it answers to the greeting and to
// keys, read back through the terminal's own stream interpreter where a whole panel is drawn.

#include "common/bytes.h"
#include "terminal/screen_buffer.h"
#include "terminal/stream_interpreter.h"
#include "tests/support/child_program.h"
#include "tests/support/compare_bytes.h"
#include "tests/support/loopback_client.h"

#include <QRegularExpression>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>

namespace {

const QByteArray Greeting("X\x1b[D \x1b[D");
const QByteArray Enter("\r\x1b[A\x1b[B");

QByteArray attention(const char* key) {
    return QByteArray(key) + "\x1b[A\x1b[B";
}

// The terminal's screen model, fed with what the host sends.
struct Terminal {
    ScreenBuffer screen;
    StreamInterpreter interpreter{screen};
    int bells = 0;

    Terminal() {
        interpreter.setBellHandler([this] { ++bells; });
    }
    void feed(const QByteArray& bytes) {
        interpreter.receivePass(bytes.constData(), static_cast<int>(bytes.size()));
    }
    QByteArray row(int r) const {
        QByteArray text;
        for (int c = 0; c < ScreenBuffer::Cols; ++c)
            text += screen.isWritten(c, r) ? screen.text(c, r) : QByteArray(" ");
        return text;
    }
    int rowOf(const QByteArray& needle) const {
        for (int r = 0; r < ScreenBuffer::Rows; ++r)
            if (row(r).contains(needle))
                return r;
        return -1;
    }
};

} // namespace

class DemoHostTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void greetingOpensTheSignOnPanel();
    void keysAreEchoed_data();
    void keysAreEchoed();
    void attentionKeysChangePanels_data();
    void attentionKeysChangePanels();
    void refreshAndPagesOfActiveJobs();
    void signOffClosesInOrderAndServesTheNextClient();

private:
    // Reads what the host sends into terminal_ until `done` holds for the terminal, then what
    // follows at once. The host answers in order, so keys can be sent ahead of their answers.
    bool await(const std::function<bool(const Terminal&)>& done, int timeoutMs = 5000);
    // Connects, greets and reads the sign-on panel into terminal_.
    bool signOn();

    std::unique_ptr<ChildProgram> host_;
    quint16 port_ = 0;
    std::unique_ptr<LoopbackClient> client_;
    std::unique_ptr<Terminal> terminal_;
};

void DemoHostTest::initTestCase() {
    host_ = std::make_unique<ChildProgram>(CORVANE_DEMOHOST, QStringList{"--port", "0"});
    QVERIFY2(host_->started(), CORVANE_DEMOHOST);
    const QByteArray line = host_->readLine();
    const QRegularExpressionMatch m =
        QRegularExpression("^listening on 127\\.0\\.0\\.1:(\\d+)\n$").match(QString::fromLatin1(line));
    QVERIFY2(m.hasMatch(), line.constData());
    port_ = static_cast<quint16>(m.captured(1).toUInt());
    QVERIFY(port_ != 0);
}

void DemoHostTest::cleanupTestCase() {
    QVERIFY(host_->terminate()); // ended by itself, with exit code 0
}

void DemoHostTest::init() {
    client_ = std::make_unique<LoopbackClient>();
    terminal_ = std::make_unique<Terminal>();
}

void DemoHostTest::cleanup() {
    client_.reset(); // the host serves the next test's client once this one is gone
    terminal_.reset();
}

bool DemoHostTest::await(const std::function<bool(const Terminal&)>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        terminal_->feed(client_->take());
        if (done(*terminal_))
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !client_->readMore(static_cast<int>(left.count())))
            return false;
    }
    client_->readQuiet(50);
    terminal_->feed(client_->take());
    return true;
}

// The terminal's cursor is at (row, col).
static std::function<bool(const Terminal&)> cursorAt(int row, int col) {
    return [=](const Terminal& t) { return t.screen.CursorRow == row && t.screen.CursorCol == col; };
}

bool DemoHostTest::signOn() {
    // The panel is complete when the cursor has gone back to the user field after the message.
    return client_->connectTo(port_) && client_->send(Greeting) &&
           await([](const Terminal& t) { return t.row(23).contains("Press Enter.") && cursorAt(5, 52)(t); });
}

void DemoHostTest::greetingOpensTheSignOnPanel() {
    QVERIFY(client_->connectTo(port_));
    // Before the greeting: a little telnet-like noise, and not the CAN that would open the gate.
    QVERIFY(client_->readCount(1));
    client_->readQuiet(100);
    const QByteArray noise = client_->take();
    QVERIFY2(!noise.contains('\x18'), bytes::hex(noise).constData());
    terminal_->feed(noise);
    QVERIFY(!terminal_->interpreter.StreamStarted);

    QVERIFY(client_->send(Greeting));
    QVERIFY(client_->readCount(5));
    COMPARE_BYTES(client_->pending().left(5), QByteArray("\x18\x1b[2J"));
    QVERIFY(
        await([](const Terminal& t) { return t.row(23).contains("Press Enter.") && cursorAt(5, 52)(t); }));

    const Terminal& t = *terminal_;
    QCOMPARE(t.row(0).trimmed(), QByteArray("Sign On"));
    QCOMPARE(t.screen.attr(36, 0), 1);
    QCOMPARE(t.row(22).trimmed(), QByteArray("F3=Exit  F12=Cancel"));
    QCOMPARE(t.row(5).mid(16, 46), QByteArray("User  . . . . . . . . . . . . . .   ") + QByteArray(10, ' '));
    for (int c = 52; c < 62; ++c)
        QCOMPARE(t.screen.attr(c, 5), 4); // the user field is underlined
    QCOMPARE(t.screen.attr(51, 5), 0);
    QCOMPARE(t.screen.attr(1, 23), 7); // the message line is in reverse video
    QCOMPARE(t.screen.CursorRow, 5);
    QCOMPARE(t.screen.CursorCol, 52);
    QCOMPARE(t.screen.CurrentAttr, 0);
    QCOMPARE(t.bells, 0);
}

void DemoHostTest::keysAreEchoed_data() {
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    // On the sign-on panel, the cursor in the user field at row 5, column 52. The terminal takes
    // ESC [ A without a count as no move, so the host sends the cursor back as a position.
    QTest::newRow("typed into a field") << QByteArray("ab") << QByteArray("\x1b[4mab") << 5 << 54;
    QTest::newRow("backspace") << QByteArray("ab\b") << QByteArray("\x1b[4mab\x1b[6;54H \x1b[6;54H") << 5
                               << 53;
    QTest::newRow("backspace at the field start") << QByteArray("\b") << QByteArray("\a") << 5 << 52;
    QTest::newRow("cursor keys") << QByteArray("\x1b[A\x1b[D\x1b[B\x1b[C\x1b[C")
                                 << QByteArray("\x1b[5;53H\x1b[5;52H\x1b[6;52H\x1b[6;53H\x1b[6;54H") << 5
                                 << 53;
    QTest::newRow("typed outside a field") << QByteArray("\x1b[Ax") << QByteArray("\x1b[5;53H\a") << 4 << 52;
    QTest::newRow("tab and a hidden field")
        << QByteArray("\tpw") << QByteArray("\x1b[7;53H\x1b[7;54H\x1b[7;55H") << 6 << 54;
    QTest::newRow("back tab wraps") << QByteArray("\x1b\t") << QByteArray("\x1b[10;53H") << 9 << 52;
    QTest::newRow("invalid function key")
        << attention("\x1b\x37") << QByteArray("\a\x1b[5;53H\x1b[6;53H") << 5 << 52;
    QTest::newRow("field exit is not served") << QByteArray("\x0b") << QByteArray("\a") << 5 << 52;
    QTest::newRow("cursor up wraps at the top")
        << QByteArray("\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A")
        << QByteArray("\x1b[5;53H\x1b[4;53H\x1b[3;53H\x1b[2;53H\x1b[1;53H\x1b[24;53H") << 23 << 52;
}

void DemoHostTest::keysAreEchoed() {
    QFETCH(QByteArray, keys);
    QFETCH(QByteArray, answer);
    QFETCH(int, row);
    QFETCH(int, col);
    QVERIFY(signOn());
    const int bellsBefore = terminal_->bells;
    QVERIFY(client_->send(keys));
    client_->readCount(answer.size());
    client_->readQuiet(50);
    const QByteArray actual = client_->take();
    terminal_->feed(actual);
    COMPARE_BYTES(actual, answer);
    // The terminal's cursor follows the host's.
    QCOMPARE(terminal_->screen.CursorRow, row);
    QCOMPARE(terminal_->screen.CursorCol, col);
    QCOMPARE(terminal_->bells - bellsBefore, int(answer.count('\a')));
}

void DemoHostTest::attentionKeysChangePanels_data() {
    QTest::addColumn<QList<QByteArray>>("keys");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("bells");
    const QList<QByteArray> signOn{"QPGMR" + Enter};
    QTest::newRow("enter signs on") << signOn << QByteArray("1. User tasks") << 4 << 0;
    QTest::newRow("the signed-on user") << signOn << QByteArray("Signed on as QPGMR.") << 23 << 0;
    // A hotspot sends the option and CR alone; a typed option is followed by Enter.
    QTest::newRow("option and CR") << QList<QByteArray>{Enter, "1\r"} << QByteArray("User tasks") << 0 << 0;
    QTest::newRow("option typed and Enter")
        << QList<QByteArray>{Enter, "2", Enter} << QByteArray("Office tasks") << 0 << 0;
    QTest::newRow("active jobs by option")
        << QList<QByteArray>{Enter, "6\r"} << QByteArray("Work with Active Jobs") << 0 << 0;
    QTest::newRow("active jobs by command")
        << QList<QByteArray>{Enter, "wrkactjob" + Enter} << QByteArray("Work with Active Jobs") << 0 << 0;
    QTest::newRow("invalid option") << QList<QByteArray>{Enter, "42\r"}
                                    << QByteArray("Selection or command 42 is not valid.") << 23 << 1;
    QTest::newRow("F12 goes back") << QList<QByteArray>{Enter, "3\r", attention("\x1b=")}
                                   << QByteArray("Demo Host Main Menu") << 0 << 0;
    QTest::newRow("F3 on a task panel goes back") << QList<QByteArray>{Enter, "5\r", attention("\x1b\x33")}
                                                  << QByteArray("Demo Host Main Menu") << 0 << 0;
    QTest::newRow("F12 on the menu is invalid")
        << QList<QByteArray>{Enter, attention("\x1b=")} << QByteArray("Demo Host Main Menu") << 0 << 1;
    QTest::newRow("F12 on sign-on clears the fields")
        << QList<QByteArray>{"abc", attention("\x1b=")}
        << QByteArray("User  . . . . . . . . . . . . . .   ") + QByteArray(10, ' ') << 5 << 0;
}

void DemoHostTest::attentionKeysChangePanels() {
    QFETCH(QList<QByteArray>, keys);
    QFETCH(QByteArray, text);
    QFETCH(int, row);
    QFETCH(int, bells);
    QVERIFY(signOn());
    for (const QByteArray& k : keys)
        QVERIFY(client_->send(k));
    const Terminal& t = *terminal_;
    const bool shown =
        await([&](const Terminal& t) { return t.row(row).contains(text) && t.bells >= bells; });
    QVERIFY2(shown, "row " + QByteArray::number(row) + ": \"" + t.row(row) + "\"");
    QCOMPARE(t.bells, bells);
}

void DemoHostTest::refreshAndPagesOfActiveJobs() {
    QVERIFY(signOn());
    QVERIFY(client_->send(Enter + "6\r"));
    const Terminal& t = *terminal_;
    // A panel of active jobs is complete when the cursor is back in the first option field.
    const auto jobsShowing = [](const char* elapsed, const char* end) {
        return [=](const Terminal& t) {
            return t.row(2).contains(QByteArray("Elapsed time:   ") + elapsed) &&
                   t.row(18).trimmed() == end && cursorAt(8, 2)(t);
        };
    };
    QVERIFY2(await(jobsShowing("00:00:00", "More...")), t.row(2).constData());
    const QByteArray figures = t.row(2);
    const QByteArray jobs = t.row(8);

    // Every F5 shows new figures.
    QVERIFY(client_->send(attention("\x1b\x35")));
    QVERIFY2(await(jobsShowing("00:00:05", "More...")), t.row(2).constData());
    QVERIFY(t.row(2) != figures);
    QVERIFY(t.row(8) != jobs);
    QVERIFY(client_->send(attention("\x1b\x35")));
    QVERIFY2(await(jobsShowing("00:00:10", "More...")), t.row(2).constData());

    QVERIFY(client_->send("\x04")); // Page down
    QVERIFY(await(jobsShowing("00:00:10", "Bottom")));
    QVERIFY(t.rowOf("QUSRWRK") > 0);
    QCOMPARE(t.bells, 0);
    QVERIFY(client_->send("\x04")); // no page after the last
    QVERIFY(await([](const Terminal& t) { return t.bells == 1; }));
    QVERIFY(client_->send("\x02")); // Page up, which does not refresh
    QVERIFY(await(jobsShowing("00:00:10", "More...")));
}

void DemoHostTest::signOffClosesInOrderAndServesTheNextClient() {
    QVERIFY(signOn());
    QVERIFY(client_->send(Enter));
    // The menu leaves the cursor on the option line.
    QVERIFY(await([](const Terminal& t) { return t.row(23).contains("Signed on") && cursorAt(20, 6)(t); }));
    // F3 and the two cursor keys after it, which reach the host after it has signed off: a close
    // with them unread would reset the connection.
    QVERIFY(client_->send(attention("\x1b\x33")));
    QCOMPARE(int(client_->waitForEnd()), int(LoopbackClient::End::Orderly));
    terminal_->feed(client_->take());
    QCOMPARE(terminal_->row(0).trimmed(), QByteArray("Signed off."));

    LoopbackClient next;
    QVERIFY(next.connectTo(port_));
    QVERIFY(next.send(Greeting));
    QVERIFY(next.readUntil("Sign On"));

    // Option 90 signs off as well.
    QVERIFY(next.send(Enter + "90\r"));
    QVERIFY(next.readUntil("Signed off."));
    QCOMPARE(int(next.waitForEnd()), int(LoopbackClient::End::Orderly));
}

QTEST_GUILESS_MAIN(DemoHostTest)
#include "demohost_test.moc"
