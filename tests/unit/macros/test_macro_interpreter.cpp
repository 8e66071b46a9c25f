// The macro interpreter on a scripted event loop and a fake clock: every wait, batch, key and click
// happens at a scripted time, so pacing, nesting and cancelling are table rows without sleeps.
#include "common/bytes.h"
#include "macros/macro_interpreter.h"
#include "terminal/screen_buffer.h"
#include "tests/support/compare_bytes.h"
#include "tests/support/scripted_pump.h"
#include "tests/support/scripted_user.h"

#include <QTest>

namespace {

// The host and the window around the interpreter. Everything the macro does is logged with the
// fake clock's time, wire bytes in hex: "1000 send 1B 33", "1151 move 4,4", "1200 error ...".
//
// Scripted events, one string each, "TIME what [arguments]":
//   "1050 batch"             the host sends a batch that changes nothing visible
//   "1050 batch 6,53 Sign"   the host writes "Sign" from row 6, column 53 (1-based, wrapping)
//   "1300 cancel"            Cancel;  "1300 cancelall"  Cancel all
//   "1300 run B"             a key bound to "@B" starts macro B (nested inside whatever waits)
//   "1300 quit"              the main window closes
//   "1300 state"             logs the window state: level, menus, the two buttons
struct Rig : HostPort, MacroView {
    explicit Rig(const QByteArray& file) : file(file) {
        macros.readMacroFile = [this] {
            if (!unreadable.isEmpty())
                return macrofile::FileRead::unreadableBecause(unreadable);
            return macrofile::FileRead(readable ? std::optional<QByteArray>(this->file) : std::nullopt);
        };
        user.onMessage = [this](const ScriptedUser::Message& m) {
            QString text = m.text;
            text.replace('\r', "|");
            if (m.kind == ScriptedUser::Kind::Input)
                add(QString("input '%1' '%2'").arg(m.caption, text));
            else
                add(QString("%1 %2").arg(toString(m.kind), text));
        };
    }

    // HostPort
    void SendString(const QByteArray& b) override {
        if (!b.isEmpty()) {
            add("send " + QString::fromLatin1(bytes::hex(b)));
            if (replyMs >= 0)
                pump.after(replyMs, "reply", [this] { LastReceiveTime_ = clock.nowMs(); });
        }
        ProcessWindowsMessages(); // the real send lets pending events run
    }
    void ProcessWindowsMessages() override {
        // A macro that would wait for ever in a broken test ends it instead of hanging it.
        if (++pumps > 100000)
            pump.quit();
        pump.ProcessWindowsMessages();
    }
    void MoveCursor() override {}
    void moveCursorTo(int col, int row) override { add(QString("move %1,%2").arg(row).arg(col)); }
    void showStatusLine() override {}
    void setStatusMark(const QByteArray&) override {}
    int64_t lastReceiveMs() const override { return LastReceiveTime_; }
    void resetLastReceive() override { LastReceiveTime_ = 0; }
    // The CONNECT of the front end.
    void connect(const QByteArray& hostSpec) {
        add("connect '" + QString::fromLatin1(hostSpec) + "'");
        ProcessWindowsMessages();
    }

    // MacroView
    void disableMenuItems() override { menus = false; }
    void enableMenuItems() override { menus = true; }
    void setMacroMenuVisible(bool visible) override { macroMenu = visible; }
    void setCancelMacroEnabled(bool enabled) override { cancelEnabled = enabled; }
    void setCancelMacroVisible(bool visible) override { cancelVisible = visible; }
    void setCancelMacroLabel(const QByteArray& caption, int width) override {
        cancelCaption = caption;
        cancelWidth = width;
    }
    void setCancelAllButton(bool shown) override { cancelAll = shown; }
    void focusGrid() override { ++focused; }
    void clearLastKeyDown() override { ++keyDownCleared; }
    void closeMainWindow() override {
        add("close");
        pump.quit(); // the window's close ends every wait, as the real one does
    }

    void add(const QString& what) { log << QString("%1 %2").arg(clock.nowMs()).arg(what); }
    QString state() const {
        return QString("level %1 menus %2 cancel %3 '%4' %5 all %6")
            .arg(macros.MacroLevel)
            .arg(menus ? "on" : "off")
            .arg(cancelVisible && cancelEnabled   ? "shown"
                 : cancelVisible || cancelEnabled ? "half"
                                                  : "hidden")
            .arg(QString::fromLatin1(cancelCaption))
            .arg(cancelWidth)
            .arg(cancelAll ? "shown" : "hidden");
    }

    // "frames A 2/3 'CALL B' < B 1/1 'WAIT 01,01 X'": every running level, outermost first.
    QString frames() const {
        QStringList parts;
        for (const MacroInterpreter::Frame& f : macros.frames())
            parts << QString("%1 %2/%3 '%4'")
                         .arg(QString::fromLatin1(f.name))
                         .arg(f.line)
                         .arg(f.count)
                         .arg(QString::fromLatin1(f.statement));
        return "frames " + parts.join(" < ");
    }

    void schedule(const QStringList& events) {
        for (const QString& e : events) {
            const QStringList w = e.split(' ');
            const int64_t at = w.value(0).toLongLong();
            const QString what = w.value(1);
            if (what == "batch") {
                const QByteArray pos = w.value(2).toLatin1();
                const QByteArray text = e.section(' ', 3).toLatin1();
                pump.at(at, e, [this, pos, text] {
                    if (!pos.isEmpty()) {
                        const QList<QByteArray> rc = pos.split(',');
                        int p = (rc.value(0).toInt() - 1) * ScreenBuffer::Cols + rc.value(1).toInt() - 1;
                        for (char ch : text) {
                            screen.setText(p % ScreenBuffer::Cols, p / ScreenBuffer::Cols, ch);
                            ++p;
                        }
                    }
                    LastReceiveTime_ = clock.nowMs();
                });
            } else if (what == "cancel") {
                pump.at(at, e, [this] { macros.cancelCurrentMacro(); });
            } else if (what == "cancelall") {
                pump.at(at, e, [this] { macros.cancelAllMacros(); });
            } else if (what == "run") {
                const QByteArray name = w.value(2).toLatin1();
                pump.at(at, e, [this, name] {
                    add("key @" + QString::fromLatin1(name));
                    macros.RunMacro(name);
                });
            } else if (what == "quit") {
                pump.at(at, e, [this] { pump.quit(); });
            } else if (what == "state") {
                pump.at(at, e, [this] { add(state()); });
            } else if (what == "frames") {
                pump.at(at, e, [this] { add(frames()); });
            } else {
                QTest::qFail(qPrintable("unknown event " + e), __FILE__, __LINE__);
            }
        }
    }

    // Runs a macro as the menu would, then logs how the window was left.
    void run(const QByteArray& name) {
        macros.RunMacro(name);
        add("end " + state());
    }

    QByteArray file;
    bool readable = true;
    QString unreadable;
    FakeClock clock{1000};
    ScriptedPump pump{clock};
    ScriptedUser user;
    ScreenBuffer screen;
    int64_t LastReceiveTime_ = 0;
    int replyMs = -1; // the host answers every send this long after it, or never
    int pumps = 0;
    int keyDownCleared = 0;
    int focused = 0;
    bool menus = true, macroMenu = true, cancelEnabled = false, cancelVisible = false, cancelAll = false;
    QByteArray cancelCaption;
    int cancelWidth = 0;
    QStringList log;
    MacroInterpreter macros{
        *this, screen, [this](const QByteArray& hostSpec) { connect(hostSpec); }, *this, user, pump, clock};
};

const QString kIdle = "level 0 menus on cancel hidden 'Cancel A' 90 all hidden";

QByteArray file(const QList<QByteArray>& lines) {
    QByteArray f;
    for (const QByteArray& l : lines)
        f += l + "\r\n";
    return f;
}

} // namespace

class MacroInterpreterTest : public QObject {
    Q_OBJECT
private slots:
    void rowColParsing_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::newRow("5,10") << QByteArray("5,10") << 5 << 10;
        QTest::newRow("05,10") << QByteArray("05,10") << 5 << 10;
        // The two characters after the comma are " 1": a blank after the comma shortens the column.
        QTest::newRow("5, 10") << QByteArray("5, 10") << 5 << 1;
        QTest::newRow("5,05") << QByteArray("5,05") << 5 << 5;
        QTest::newRow("12,5: the column pair is 5 and a blank") << QByteArray("12,5") << -1 << -1;
        QTest::newRow("5,5") << QByteArray("5,5") << -1 << -1;
        QTest::newRow("123,10 is row 23") << QByteArray("123,10") << 23 << 10;
        QTest::newRow("only the first comma") << QByteArray("1,02,03") << 1 << 2;
        QTest::newRow("anything after the column pair") << QByteArray("01,80xyz") << 1 << 80;
        QTest::newRow("24,80") << QByteArray("24,80") << 24 << 80;
        QTest::newRow("25,01") << QByteArray("25,01") << -1 << -1;
        QTest::newRow("0,01") << QByteArray("0,01") << -1 << -1;
        QTest::newRow("01,81") << QByteArray("01,81") << -1 << -1;
        QTest::newRow("01,00") << QByteArray("01,00") << -1 << -1;
        QTest::newRow("no comma") << QByteArray("0101") << -1 << -1;
        QTest::newRow("empty") << QByteArray() << -1 << -1;
        QTest::newRow("comma first") << QByteArray(",01") << -1 << -1;
        QTest::newRow("letters") << QByteArray("ab,cd") << -1 << -1;
        QTest::newRow("a sign counts") << QByteArray("+1,-1") << -1 << -1;
        QTest::newRow("hexadecimal pairs convert") << QByteArray("$A,$F") << 10 << 15;
        QTest::newRow("with WAIT's blank") << QByteArray("06,53 ") << 6 << 53;
    }
    void rowColParsing() {
        QFETCH(QByteArray, text);
        QFETCH(int, row);
        QFETCH(int, col);
        const RowCol got = parseRowCol(text);
        QCOMPARE(got.row, row);
        if (row >= 0)
            QCOMPARE(got.col, col);
    }

    // On a wide 5250 screen (27 x 132) rows go to 27 and a column of three digits to 132; what is
    // read on a standard screen is read the same way there.
    void rowColParsingOnAWideScreen_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::newRow("the last cell") << QByteArray("27,132") << 27 << 132;
        QTest::newRow("three digits below 100") << QByteArray("25,099") << 25 << 99;
        QTest::newRow("column 100 with WAIT's blank") << QByteArray("01,100 ") << 1 << 100;
        QTest::newRow("two digits as ever") << QByteArray("05,10 ") << 5 << 10;
        QTest::newRow("anything after the column pair") << QByteArray("01,80xyz") << 1 << 80;
        QTest::newRow("only the first comma") << QByteArray("1,02,03") << 1 << 2;
        QTest::newRow("row 28") << QByteArray("28,01") << -1 << -1;
        QTest::newRow("column 133") << QByteArray("01,133") << -1 << -1;
        QTest::newRow("column 000") << QByteArray("01,000") << -1 << -1;
    }
    void rowColParsingOnAWideScreen() {
        QFETCH(QByteArray, text);
        QFETCH(int, row);
        QFETCH(int, col);
        const RowCol got = parseRowCol(text, ScreenBuffer::MaxRows, ScreenBuffer::MaxCols);
        QCOMPARE(got.row, row);
        if (row >= 0)
            QCOMPARE(got.col, col);
        // A standard screen never takes a third digit: "01,100" is column 10 there.
        if (text == "01,100 ")
            QCOMPARE(parseRowCol(text).col, 10);
    }

    // WAIT and GOTO reach row 27, column 132 of a wide screen.
    void waitAndGotoOnAWideScreen() {
        Rig rig(file({"MACRO A", "WAIT 27,128 WIDE", "GOTO 27,132"}));
        rig.screen.setSize(ScreenBuffer::MaxRows, ScreenBuffer::MaxCols);
        for (int i = 0; i < 4; ++i)
            rig.screen.setText(127 + i, 26, "WIDE"[i]);
        rig.LastReceiveTime_ = 500;
        rig.run("A");
        QCOMPARE(rig.log, QStringList({"1000 move 26,131", "1000 end " + kIdle}));
    }

    // What a message may show of a statement: never the text a SEND types, which may be a password.
    void statementForMessage_data() {
        QTest::addColumn<QByteArray>("statement");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("SEND of a password")
            << QByteArray("SEND MyPa55word") << QByteArray("SEND (text not shown)");
        QTest::newRow("any case, blanks inside")
            << QByteArray("send my  pass phrase") << QByteArray("send (text not shown)");
        QTest::newRow("a function key stays") << QByteArray("SEND %ENTER") << QByteArray("SEND %ENTER");
        QTest::newRow("a key name in lower case stays") << QByteArray("SEND %f3") << QByteArray("SEND %f3");
        QTest::newRow("a percent text that is no key is text")
            << QByteArray("SEND %secret") << QByteArray("SEND (text not shown)");
        QTest::newRow("control bytes in the text")
            << QByteArray("SEND pw\x1b\r") << QByteArray("SEND (text not shown)");
        QTest::newRow("INPUT shows its prompt")
            << QByteArray("INPUT Password") << QByteArray("INPUT Password");
        QTest::newRow("WAIT shows its text")
            << QByteArray("WAIT 01,37 Sign On") << QByteArray("WAIT 01,37 Sign On");
        QTest::newRow("a word that only begins with SEND")
            << QByteArray("SENDER x") << QByteArray("SENDER x");
    }
    void statementForMessage() {
        QFETCH(QByteArray, statement);
        QFETCH(QByteArray, shown);
        QCOMPARE(::statementForMessage(statement), shown);
    }

    // (macro file, the host's reply delay, scripted events, input answers) -> everything the macro
    // did, with times. Macro A is run at 1000.
    void runs_data() {
        QTest::addColumn<QByteArray>("macroFile");
        QTest::addColumn<int>("replyMs");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("answers"); // "*" cancels the box
        QTest::addColumn<QStringList>("expected");

        const QString end = "end " + kIdle;

        // Pacing: each send waits for the answer and then 0.1 s of quiet, strictly more.
        QTest::newRow("F3 then Enter")
            << file({"MACRO A", "SEND %F3", "SEND %ENTER"}) << 50 << QStringList{} << QStringList{}
            << QStringList{"1000 send 1B 33", "1151 send 0D", "1302 " + end};
        QTest::newRow("a batch during the quiet period restarts it")
            << file({"MACRO A", "SEND %F3", "SEND %ENTER"}) << 50 << QStringList{"1120 batch"}
            << QStringList{} << QStringList{"1000 send 1B 33", "1221 send 0D", "1372 " + end};
        QTest::newRow("key names in any case; unknown names as typed")
            << file({"MACRO A", "SEND %f5", "SEND %F99", "SEND %", "SEND %tab"}) << 10 << QStringList{}
            << QStringList{}
            << QStringList{"1000 send 1B 35", "1111 send 25 46 39 39", "1222 send 25", "1333 send 09",
                           "1444 " + end};
        QTest::newRow("text is sent as it is, without CR")
            << file({"MACRO A", "send user1  pw"}) << 10 << QStringList{} << QStringList{}
            << QStringList{"1000 send 75 73 65 72 31 20 20 70 77", "1111 " + end};
        QTest::newRow("SEND alone sends nothing and waits for the next batch")
            << file({"MACRO A", "SEND", "SEND x"}) << -1 << QStringList{"1500 batch", "2000 cancel"}
            << QStringList{} << QStringList{"1601 send 78", "2000 " + end};
        QTest::newRow("no answer waits until Cancel")
            << file({"MACRO A", "SEND %F3", "SEND %ENTER"}) << -1 << QStringList{"9000 cancel"}
            << QStringList{} << QStringList{"1000 send 1B 33", "9000 " + end};

        // GOTO: no quiet-period wait.
        QTest::newRow("GOTO 5,05 then on at once")
            << file({"MACRO A", "GOTO 5,05", "GOTO 24,80 ignored", "SEND x"}) << 10 << QStringList{}
            << QStringList{}
            << QStringList{"1000 move 4,4", "1000 move 23,79", "1000 send 78", "1111 " + end};
        QTest::newRow("GOTO 5,5 fails")
            << file({"MACRO A", "GOTO 5,5", "SEND x"}) << 10 << QStringList{} << QStringList{}
            << QStringList{"1000 error Invalid macro command:|GOTO 5,5", "1000 " + end};
        QTest::newRow("GOTO 25,01 fails")
            << file({"MACRO A", "GOTO 25,01"}) << 10 << QStringList{} << QStringList{}
            << QStringList{"1000 error Invalid macro command:|GOTO 25,01", "1000 " + end};
        QTest::newRow("GOTO 0,01 fails")
            << file({"MACRO A", "GOTO 0,01"}) << 10 << QStringList{} << QStringList{}
            << QStringList{"1000 error Invalid macro command:|GOTO 0,01", "1000 " + end};

        // WAIT.
        QTest::newRow("WAIT for text already there, last batch old")
            << file({"MACRO A", "WAIT 06,53 Sign On", "SEND x"}) << 10
            << QStringList{"1000 batch 6,53 Sign On"} << QStringList{}
            << QStringList{"1101 send 78", "1212 " + end};
        QTest::newRow("WAIT for text that arrives in parts")
            << file({"MACRO A", "WAIT 06,53 Sign On", "SEND x"}) << 10
            << QStringList{"1200 batch 6,53 Sign", "1250 batch 1,1 noise", "1500 batch 6,57  On"}
            << QStringList{} << QStringList{"1601 send 78", "1712 " + end};
        QTest::newRow("WAIT compares case and all") << file({"MACRO A", "WAIT 01,01 Ready"}) << -1
                                                    << QStringList{"1200 batch 1,1 READY", "5000 cancel"}
                                                    << QStringList{} << QStringList{"5000 " + end};
        QTest::newRow("WAIT wraps from column 80 to the next row")
            << file({"MACRO A", "WAIT 01,80 AB", "SEND x"}) << 10 << QStringList{"1200 batch 1,80 AB"}
            << QStringList{} << QStringList{"1301 send 78", "1412 " + end};
        QTest::newRow("WAIT 24,80 compares the last cell")
            << file({"MACRO A", "WAIT 24,80 X", "SEND x"}) << 10 << QStringList{"1200 batch 24,80 X"}
            << QStringList{} << QStringList{"1301 send 78", "1412 " + end};
        QTest::newRow("WAIT never matches past the last cell")
            << file({"MACRO A", "WAIT 24,80 XY", "SEND x"}) << 10
            << QStringList{"1200 batch 24,80 X", "1300 batch 1,1 Y", "5000 cancel"} << QStringList{}
            << QStringList{"5000 " + end};
        QTest::newRow("WAIT keeps blanks after the first")
            << file({"MACRO A", "WAIT 10,05  Word", "SEND x"}) << 10
            << QStringList{"1200 batch 10,6 Word", "1400 batch 10,5  "} << QStringList{}
            << QStringList{"1501 send 78", "1612 " + end};
        QTest::newRow("a cell never written never matches a blank")
            << file({"MACRO A", "WAIT 02,01  X"}) << -1 << QStringList{"1200 batch 2,2 X", "5000 cancel"}
            << QStringList{} << QStringList{"5000 " + end};
        QTest::newRow("WAIT without text fails")
            << file({"MACRO A", "WAIT 10,05"}) << 10 << QStringList{} << QStringList{}
            << QStringList{"1000 error Invalid macro command:|WAIT 10,05", "1000 " + end};
        QTest::newRow("WAIT with a one-digit column fails")
            << file({"MACRO A", "WAIT 10,5 X"}) << 10 << QStringList{} << QStringList{}
            << QStringList{"1000 error Invalid macro command:|WAIT 10,5 X", "1000 " + end};

        // Command words.
        QTest::newRow("a word of 2 characters fails")
            << file({"MACRO A", "GO 1,01", "SEND x"}) << 10 << QStringList{} << QStringList{}
            << QStringList{"1000 error Invalid macro command:|GO 1,01", "1000 " + end};
        QTest::newRow("a word of 8 characters fails")
            << file({"MACRO A", "SENDKEYS x"}) << 10 << QStringList{} << QStringList{}
            << QStringList{"1000 error Invalid macro command:|SENDKEYS x", "1000 " + end};
        QTest::newRow("an unknown word of 4 to 7 fails")
            << file({"MACRO A", "PRINT x"}) << 10 << QStringList{} << QStringList{}
            << QStringList{"1000 error Invalid macro command:|PRINT x", "1000 " + end};
        QTest::newRow("EXIT alone closes the window and ends the run")
            << file({"MACRO A", "exit", "SEND x"}) << 10 << QStringList{} << QStringList{}
            << QStringList{"1000 close", "1000 end level 0 menus on cancel hidden 'Cancel A' 90 all hidden"};

        // INPUT, PAUSE, CONNECT.
        QTest::newRow("INPUT answered sends the text without waiting")
            << file({"MACRO A", "INPUT User profile?", "SEND %ENTER"}) << 10 << QStringList{}
            << QStringList{"qsecofr"}
            << QStringList{"1000 input 'A' 'User profile?'", "1000 send 71 73 65 63 6F 66 72", "1000 send 0D",
                           "1111 " + end};
        QTest::newRow("INPUT answered empty sends nothing")
            << file({"MACRO A", "INPUT x", "SEND y"}) << 10 << QStringList{} << QStringList{""}
            << QStringList{"1000 input 'A' 'x'", "1000 send 79", "1111 " + end};
        QTest::newRow("INPUT cancelled ends the macro without a message")
            << file({"MACRO A", "INPUT x", "SEND y"}) << 10 << QStringList{} << QStringList{"*"}
            << QStringList{"1000 input 'A' 'x'", "1000 " + end};
        QTest::newRow("INPUT answered with a character the host cannot be sent: said, asked again")
            << file({"MACRO A", "INPUT x", "SEND y"}) << 10 << QStringList{}
            << QStringList{QString::fromUtf8("a\u4e2d"), "ok"}
            << QStringList{"1000 input 'A' 'x'",
                           "1000 error The answer was not sent: the character U+4E2D at position 2 has no "
                           "Windows-1252 byte, so the host cannot be sent it.",
                           "1000 input 'A' 'x'",
                           "1000 send 6F 6B",
                           "1000 send 79",
                           "1111 " + end};
        QTest::newRow("INPUT asked again and cancelled ends the macro, nothing sent")
            << file({"MACRO A", "INPUT x", "SEND y"}) << 10 << QStringList{}
            << QStringList{QString::fromUtf8("\U0001F600"), "*"}
            << QStringList{"1000 input 'A' 'x'",
                           "1000 error The answer was not sent: the character U+1F600 at position 1 has no "
                           "Windows-1252 byte, so the host cannot be sent it.",
                           "1000 input 'A' 'x'", "1000 " + end};
        QTest::newRow("PAUSE") << file({"MACRO A", "PAUSE now", "SEND y"}) << 10 << QStringList{}
                               << QStringList{}
                               << QStringList{"1000 info Macro A paused.|Click OK to continue",
                                              "1000 send 79", "1111 " + end};
        QTest::newRow("CONNECT a host, *PROMPT and nothing")
            << file({"MACRO A", "CONNECT  as400.example ", "CONNECT *prompt", "CONNECT"}) << 10
            << QStringList{} << QStringList{}
            << QStringList{"1000 connect 'as400.example'", "1000 connect ''", "1000 connect ''",
                           "1000 " + end};

        // Nesting by CALL.
        QTest::newRow("CALL runs the called macro, then the caller goes on")
            << file({"MACRO A", "SEND a", "CALL bb", "SEND c", "MACRO BB", "SEND b"}) << 10 << QStringList{}
            << QStringList{} << QStringList{"1000 send 61", "1111 send 62", "1222 send 63", "1333 " + end};
        QTest::newRow("an error in a called macro stops only that one")
            << file({"MACRO A", "CALL B", "SEND c", "MACRO B", "BOGUS", "SEND b"}) << 10 << QStringList{}
            << QStringList{}
            << QStringList{"1000 error Invalid macro command:|BOGUS", "1000 send 63", "1111 " + end};
        QTest::newRow("INPUT cancelled in a called macro: the caller goes on")
            << file({"MACRO A", "CALL B", "SEND c", "MACRO B", "INPUT x", "SEND b"}) << 10 << QStringList{}
            << QStringList{"*"} << QStringList{"1000 input 'B' 'x'", "1000 send 63", "1111 " + end};
        QTest::newRow("Cancel in a called macro: the caller resumes under its own name")
            << file({"MACRO A", "CALL B", "SEND c", "MACRO B", "SEND b1", "SEND b2"}) << -1
            << QStringList{"1050 state", "1100 cancel", "1150 state", "1200 batch"} << QStringList{}
            << QStringList{"1000 send 62 31", "1050 level 2 menus off cancel shown 'Cancel B' 90 all shown",
                           "1100 send 63", "1150 level 1 menus off cancel shown 'Cancel A' 90 all hidden",
                           "1301 " + end};
        QTest::newRow("Cancel all ends every level")
            << file({"MACRO A", "CALL B", "SEND c", "MACRO B", "CALL C", "SEND b", "MACRO C", "SEND cc"})
            << -1 << QStringList{"1050 state", "1100 cancelall"} << QStringList{}
            << QStringList{"1000 send 63 63", "1050 level 3 menus off cancel shown 'Cancel C' 90 all shown",
                           "1100 " + end};
        QTest::newRow("the program closing ends every level")
            << file({"MACRO A", "CALL B", "SEND c", "MACRO B", "WAIT 01,01 never", "SEND b"}) << -1
            << QStringList{"1100 quit"} << QStringList{} << QStringList{"1100 " + end};
        // Nesting by a key during a wait: nothing is restored when the inner run returns.
        QTest::newRow("a key starts a macro inside a wait")
            << file({"MACRO A", "WAIT 01,01 OK", "SEND a", "MACRO LONGER", "SEND k"}) << 10
            << QStringList{"1200 run LONGER", "1250 state", "1350 state", "1400 batch 1,1 OK"}
            << QStringList{}
            << QStringList{"1200 key @LONGER",
                           "1200 send 6B",
                           "1250 level 2 menus off cancel shown 'Cancel LONGER' 140 all shown",
                           "1350 level 1 menus off cancel shown 'Cancel LONGER' 140 all hidden",
                           "1501 send 61",
                           "1612 end level 0 menus on cancel hidden 'Cancel LONGER' 140 all hidden"};
        QTest::newRow("a cancelled key macro stops the interrupted one too")
            << file({"MACRO A", "WAIT 01,01 OK", "SEND a", "MACRO K", "SEND k"}) << -1
            << QStringList{"1200 run K", "1300 cancel", "1400 batch 1,1 OK"} << QStringList{}
            << QStringList{"1200 key @K", "1200 send 6B",
                           "1300 end level 0 menus on cancel hidden 'Cancel K' 90 "
                           "all hidden"};

        // Names and missing macros.
        QTest::newRow("a name no header bears runs nothing")
            << file({"MACRO B", "SEND b"}) << 10 << QStringList{} << QStringList{}
            << QStringList{"1000 " + end};

        // Limits.
        QTest::newRow("a self-calling macro stops at 50 levels, once")
            << file({"MACRO A", "CALL A"}) << 10 << QStringList{} << QStringList{}
            << QStringList{"1000 error Macro A was not run: macros nest at most 50 levels deep.",
                           "1000 " + end};
        QByteArrayList tooLong{"MACRO A"};
        for (int i = 0; i < 201; ++i)
            tooLong << "SEND x";
        QTest::newRow("a macro of 201 lines is refused")
            << file(tooLong) << 10 << QStringList{} << QStringList{}
            << QStringList{
                   "1000 error Macro A was not run: it has 201 lines, and a macro may have at most 200.",
                   "1000 " + end};

        // A line longer than 4096 characters is no statement: its macro runs nothing at all, not
        // even the lines before it. One of another macro does not matter; 4096 is still a line.
        const QByteArray huge(10 * 1024 * 1024, 'x');
        QTest::newRow("a 10 MB line refuses its macro")
            << file({"MACRO A", "SEND a", "SEND " + huge, "SEND b"}) << 10 << QStringList{} << QStringList{}
            << QStringList{"1000 error Macro A: line 3 is longer than 4096 characters.", "1000 " + end};
        QTest::newRow("4097 characters after trimming")
            << file({"* note", "MACRO A", "   " + QByteArray(4097, 'y') + "   "}) << 10 << QStringList{}
            << QStringList{}
            << QStringList{"1000 error Macro A: line 3 is longer than 4096 characters.", "1000 " + end};
        QTest::newRow("a long line of another macro")
            << file({"MACRO B", huge, "MACRO A", "SEND a"}) << 10 << QStringList{} << QStringList{}
            << QStringList{"1000 send 61", "1111 " + end};
        QTest::newRow("4096 characters are a statement, shown cut in its box")
            << file({"MACRO A", "BOGUS " + QByteArray(4090, 'z')}) << 10 << QStringList{} << QStringList{}
            << QStringList{"1000 error Invalid macro command:|BOGUS " + QString(194, 'z') + "...",
                           "1000 " + end};
        QTest::newRow("input and pause boxes show 200 characters of their texts")
            << file({"MACRO A", "INPUT " + QByteArray(300, 'p'), "PAUSE"}) << 10 << QStringList{}
            << QStringList{"v"}
            << QStringList{"1000 input 'A' '" + QString(200, 'p') + "...'", "1000 send 76",
                           "1000 info Macro A paused.|Click OK to continue", "1000 " + end};
    }
    void runs() {
        QFETCH(QByteArray, macroFile);
        QFETCH(int, replyMs);
        QFETCH(QStringList, events);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, expected);
        Rig rig(macroFile);
        rig.replyMs = replyMs;
        rig.schedule(events);
        for (const QString& a : answers)
            rig.user.answerInput(a == "*" ? std::nullopt : std::optional<QString>(a));
        rig.run("A");
        QCOMPARE(rig.log, expected);
        QCOMPARE(rig.macros.MacroLevel, 0);
        for (int level = 1; level <= MacroLineStore::Levels; ++level)
            QCOMPARE(rig.macros.store.MacroLineCount(level), 0);
    }

    // A macro file that is there but cannot be read: the run says so and runs nothing.
    void unreadableFileIsReported() {
        Rig rig(file({"MACRO A", "SEND a"}));
        rig.unreadable = "Permission denied";
        rig.run("A");
        QCOMPARE(rig.log,
                 (QStringList{"1000 error The macro file corvane.mac cannot be read: Permission denied",
                              "1000 end " + kIdle}));
    }

    // An INPUT whose prompt asks for a password (the README's sign-on) gets a box that hides what
    // is typed; every other INPUT a plain one.
    void inputHidesASecret() {
        Rig rig(file({"MACRO A", "INPUT User", "INPUT Password", "INPUT your pin:", "INPUT Spinner"}));
        rig.replyMs = 10;
        for (int i = 0; i < 4; ++i)
            rig.user.answerInput(QString("x"));
        rig.run("A");
        QList<InputKind> kinds;
        for (const ScriptedUser::Message& m : rig.user.messages())
            if (m.kind == ScriptedUser::Kind::Input)
                kinds << m.inputKind;
        QCOMPARE(kinds, (QList<InputKind>{InputKind::Plain, InputKind::Secret, InputKind::Secret,
                                          InputKind::Plain}));
    }

    // The entry and exit steps around a run, seen from inside it.
    void entryAndExitSteps() {
        Rig rig(file({"MACRO &Logon", "SEND x"}));
        rig.replyMs = 10;
        rig.pump.at(1005, "look", [&] {
            QCOMPARE(rig.macros.MacroLevel, 1);
            QVERIFY(!rig.menus);
            QVERIFY(rig.cancelVisible && rig.cancelEnabled);
            // The caption and the box show the name as it was given, marker and all.
            COMPARE_BYTES(rig.cancelCaption, "Cancel &logon");
            QCOMPARE(rig.cancelWidth, 10 * 6 + 80);
            QVERIFY(!rig.cancelAll);
        });
        rig.run("&logon");
        QCOMPARE(rig.keyDownCleared, 1);
        QCOMPARE(rig.focused, 1);
        QVERIFY(rig.menus && !rig.cancelVisible && !rig.cancelEnabled && !rig.cancelAll);
        QVERIFY(rig.log.contains("1000 send 78"));
    }

    // A run reads the file again each time: the Macro menu follows what it finds.
    void runShowsOrHidesTheMacroMenu() {
        Rig rig(file({"MACRO A", "SEND x"}));
        rig.replyMs = 10;
        rig.readable = false;
        rig.run("A");
        QVERIFY(!rig.macroMenu);
        QVERIFY(rig.user.messages().isEmpty());
        rig.readable = true;
        rig.run("A");
        QVERIFY(rig.macroMenu);
        // An empty name reads nothing and leaves the menu alone.
        rig.macroMenu = false;
        rig.run(" & ");
        QVERIFY(!rig.macroMenu);
        // An edited file takes effect at the next run.
        rig.file = file({"MACRO A", "SEND edited"});
        rig.log.clear();
        rig.run("A");
        QVERIFY2(rig.log.first().endsWith("send 65 64 69 74 65 64"), qPrintable(rig.log.join("\n")));
    }

    // The quiet-period wait blocks until the next event or the end of the quiet period; it never
    // goes round without waiting.
    void quietWaitBlocksInsteadOfSpinning() {
        Rig rig(file({"MACRO A", "SEND x"}));
        rig.pump.at(4000, "batch", [&] { rig.LastReceiveTime_ = rig.clock.nowMs(); });
        rig.run("A");
        QCOMPARE(rig.log.last(), "4101 end " + kIdle);
        // Before the batch: one wait until far away, ended by the batch; after it: one wait to the
        // end of the quiet period. Nothing else.
        QCOMPARE(rig.pump.waitCalls, 2);
        QVERIFY2(rig.pump.log.contains("wait until 4101"), qPrintable(rig.pump.log.join("\n")));
    }

    // Cancel all stays set until the next run at level 1 starts, which clears it.
    void cancelAllIsClearedByTheNextRun() {
        Rig rig(file({"MACRO A", "SEND a"}));
        rig.schedule({"1100 cancelall"});
        rig.run("A");
        QVERIFY(rig.macros.CancelAllRequested);
        rig.replyMs = 10;
        rig.log.clear();
        rig.run("A");
        QCOMPARE(rig.log, QStringList({"1100 send 61", "1211 end " + kIdle}));
        QVERIFY(!rig.macros.CancelAllRequested);
    }

    // A WAIT whose text is on the screen already, after a batch older than the quiet period, goes
    // on at once.
    void waitForTextShownLongAgo() {
        Rig rig(file({"MACRO A", "WAIT 01,01 Ready", "GOTO 01,02"}));
        for (int i = 0; i < 5; ++i)
            rig.screen.setText(i, 0, "Ready"[i]);
        rig.LastReceiveTime_ = 500;
        rig.run("A");
        QCOMPARE(rig.log, QStringList({"1000 move 0,1", "1000 end " + kIdle}));
    }

    // Where each level stands, for a report of a run nobody watches: the line being run and the
    // count of every level, a key's macro as one more level, and nothing once the run is over. The
    // key's macro is cancelled, which stops the WAIT it interrupted as well; the caller goes on.
    void framesFollowEveryLevel() {
        Rig rig(file({"MACRO A", "* a comment is no line", "SEND a", "CALL B", "SEND c", "MACRO B",
                      "WAIT 01,01 X", "MACRO K", "WAIT 01,01 Y"}));
        rig.replyMs = 10;
        rig.schedule(
            {"1005 frames", "1200 frames", "1300 run K", "1400 frames", "1500 cancel", "1600 frames"});
        rig.run("A");
        QCOMPARE(
            rig.log.filter(" frames "),
            QStringList({"1005 frames A 1/3 'SEND a'", "1200 frames A 2/3 'CALL B' < B 1/1 'WAIT 01,01 X'",
                         "1400 frames A 2/3 'CALL B' < B 1/1 'WAIT 01,01 X' < K 1/1 'WAIT 01,01 Y'",
                         "1600 frames A 3/3 'SEND c'"}));
        QVERIFY(rig.macros.frames().empty());
    }

    // Lines that were not run stay in their slots until the level is loaded again, and are never run.
    void cancelledLinesAreNeverRun() {
        Rig rig(file({"MACRO A", "SEND 1", "SEND 2", "SEND 3"}));
        rig.replyMs = -1;
        rig.schedule({"1100 cancel"});
        rig.run("A");
        QCOMPARE(rig.log, QStringList({"1000 send 31", "1100 end " + kIdle}));
        rig.file = file({"MACRO A"});
        rig.log.clear();
        rig.run("A");
        QCOMPARE(rig.log, QStringList({"1100 end " + kIdle}));
    }
};

QTEST_APPLESS_MAIN(MacroInterpreterTest)
#include "test_macro_interpreter.moc"
