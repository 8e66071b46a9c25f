// The macro recorder on a fake clock: what the user does and what the host answers are table
// rows, and the lines are compared whole. Then a recording made against the demo host's session
// runs through the macro interpreter against a fresh one and reaches the same screen.
#include "common/bytes.h"
#include "macros/macro_file.h"
#include "macros/macro_interpreter.h"
#include "macros/macro_recorder.h"
#include "macros/windowless_macro_view.h"
#include "terminal/screen_buffer.h"
#include "terminal/stream_interpreter.h"
#include "tests/support/scripted_pump.h"
#include "tests/support/scripted_user.h"
#include "tools/demohost/host_session.h"

#include <QTest>

namespace {

// C-style escapes in table cells: \r \n \t \b \e and \xHH.
QByteArray unescape(const QString& text) {
    const QByteArray s = text.toLatin1();
    QByteArray out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        if (c == 'r')
            out += '\r';
        else if (c == 'n')
            out += '\n';
        else if (c == 't')
            out += '\t';
        else if (c == 'b')
            out += '\b';
        else if (c == 'e')
            out += '\x1b';
        else if (c == 'x') {
            out += static_cast<char>(s.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

// A screen, a clock and the recorder. Steps, one string each:
//   "show 6,17 Password . . :"  the host writes the text from row 6, column 17 (1-based)
//   "clear"                     the host clears the screen
//   "cursor 6,53"               the host puts the cursor there
//   "pass"                      a receive pass ends
//   "quiet"                     150 ms of the clock go by and the recorder looks
//   "type QSECOFR"              the user types the text (escapes allowed)
//   "key \r"                    a key-map action is carried out (escapes allowed)
//   "fkey F3", "number 1", "click 5,10", "call Logon", "paste text"
struct Rig {
    void run(const QStringList& steps) {
        for (const QString& step : steps) {
            const QString verb = step.section(' ', 0, 0);
            const QString rest = step.section(' ', 1);
            const QString at = rest.section(' ', 0, 0);
            const int row = at.section(',', 0, 0).toInt() - 1;
            const int col = at.section(',', 1, 1).toInt() - 1;
            if (verb == "show") {
                int p = row * screen.cols() + col;
                for (const char ch : unescape(rest.section(' ', 1))) {
                    screen.setText(p % screen.cols(), p / screen.cols(), ch);
                    ++p;
                }
            } else if (verb == "clear") {
                screen.ClearScreen(0, 0, ScreenBuffer::Cols - 1, ScreenBuffer::Rows - 1);
            } else if (verb == "cursor") {
                screen.CursorRow = row;
                screen.CursorCol = col;
            } else if (verb == "pass") {
                clock.advanceBy(5);
                recorder.hostPassed();
            } else if (verb == "quiet") {
                clock.advanceBy(150);
                recorder.poll();
            } else if (verb == "type") {
                for (const char ch : unescape(rest))
                    recorder.characterTyped(ch);
            } else if (verb == "key") {
                recorder.keyAction(unescape(rest));
            } else if (verb == "fkey") {
                recorder.functionKey(rest.toLatin1());
            } else if (verb == "number") {
                recorder.numberChosen(rest.toLatin1());
            } else if (verb == "click") {
                recorder.cursorMoved(col, row);
            } else if (verb == "call") {
                recorder.macroCalled(rest.toLatin1());
            } else if (verb == "paste") {
                recorder.pasted(unescape(rest));
            } else {
                QTest::qFail(qPrintable("unknown step " + step), __FILE__, __LINE__);
            }
        }
    }

    ScreenBuffer screen;
    FakeClock clock{1000};
    MacroRecorder recorder{screen, clock};
};

QStringList asStrings(const QList<QByteArray>& lines) {
    QStringList out;
    for (const QByteArray& l : lines)
        out << QString::fromLatin1(l);
    return out;
}

// The sign-on panel's two first prompts, the cursor in the user field.
const QStringList kSignOn = {"show 1,34 Sign On",
                             "show 6,17 User  . . . . . :",
                             "show 7,17 Password  . . . :",
                             "cursor 6,53",
                             "pass",
                             "quiet"};

constexpr int Cells = ScreenBuffer::Rows * ScreenBuffer::Cols;

} // namespace

class MacroRecorderTest : public QObject {
    Q_OBJECT
private slots:
    void recording_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("echoed typing is one SEND")
            << (kSignOn + QStringList{"type QSEC", "show 6,53 QS", "pass", "type OFR", "show 6,55 ECOFR",
                                      "pass", "quiet"})
            << QStringList{"SEND QSECOFR"};
        QTest::newRow("typing the host does not show is INPUT with the prompt left of it")
            << (kSignOn + QStringList{"cursor 7,53", "pass", "type SECRET", "cursor 7,59", "pass", "quiet"})
            << QStringList{"INPUT Password"};
        QTest::newRow("a password is decided at the attention key that follows it")
            << (kSignOn + QStringList{"cursor 7,53", "type SECRET", "key %\\r"})
            << QStringList{"INPUT Password", "SEND %ENTER", "* no WAIT here: the screen did not change"};
        QTest::newRow("an echo that comes only with the answer to Enter counts as none")
            << (kSignOn + QStringList{"type 1", "key %\\r", "show 6,53 1", "pass", "quiet"})
            << QStringList{"INPUT User (password)", "SEND %ENTER", "WAIT 06,17 User"};
        QTest::newRow("typing ahead of the answer to Tab: the echo shows where it went")
            << (kSignOn + QStringList{"key \\t", "type QSEC", "cursor 7,53", "show 7,53 QSEC", "cursor 7,57",
                                      "pass", "quiet"})
            << QStringList{"SEND %TAB", "SEND QSEC"};
        QTest::newRow("a password ahead of the answer to Tab: the prompt where the host took it")
            << (kSignOn + QStringList{"key \\t", "type SECRET", "cursor 7,59", "pass", "quiet"})
            << QStringList{"SEND %TAB", "INPUT Password"};
        QTest::newRow("a password ahead of the answer to Tab, then Enter")
            << (kSignOn + QStringList{"key \\t", "type SECRET", "cursor 7,59", "pass", "key %\\r"})
            << QStringList{"SEND %TAB", "INPUT Password", "SEND %ENTER",
                           "* no WAIT here: the screen did not change"};
        QTest::newRow("a prompt that names no password gets one, a PIN keeps its own")
            << QStringList{"show 3,1 Code:", "show 4,1 Your PIN", "cursor 3,7",  "type 1234", "key \\t",
                           "cursor 4,10",    "type 9876",         "cursor 4,14", "pass",      "quiet"}
            << QStringList{"INPUT Code (password)", "SEND %TAB", "INPUT Your PIN"};
        QTest::newRow("no prompt on the row: Password")
            << QStringList{"cursor 3,1", "type abc", "pass", "quiet"} << QStringList{"INPUT Password"};
        QTest::newRow("a character typed over the same one, with echoed ones, is sent")
            << QStringList{"show 3,1 X", "cursor 3,1", "type XY", "show 3,2 Y", "pass", "quiet"}
            << QStringList{"SEND XY"};
        QTest::newRow("one character echoed, one not: INPUT")
            << QStringList{"cursor 3,1", "type XY", "show 3,1 X", "pass", "quiet"}
            << QStringList{"INPUT Password"};
        QTest::newRow("Backspace takes back the last character typed")
            << QStringList{"cursor 3,1", "type ab", "key \\b", "type c", "show 3,1 ac", "pass", "quiet"}
            << QStringList{"SEND ac"};
        QTest::newRow("Backspace with nothing typed is a key without a name")
            << QStringList{"key \\b"}
            << QStringList{"* a key that sends 08 is left out: no macro statement sends it"};
        QTest::newRow("typing goes on after the host went quiet: one run")
            << QStringList{"cursor 3,1", "type a",     "show 3,1 a", "pass", "quiet",
                           "type b",     "show 3,2 b", "pass",       "quiet"}
            << QStringList{"SEND ab"};
        QTest::newRow("a paste joins the typing")
            << QStringList{"cursor 3,1", "type a", "paste b\\tc", "show 3,1 ab c", "pass", "quiet"}
            << QStringList{"SEND ab c"};
        QTest::newRow("blanks at the ends are left out with a note")
            << QStringList{"cursor 3,1", "type  ab ", "show 3,1  ab ", "pass", "quiet"}
            << QStringList{"SEND ab",
                           "* blanks typed before or after this text are left out: SEND drops them"};
        QTest::newRow("typed % before a key name goes out as typed")
            << QStringList{"cursor 3,1", "type %f3", "show 3,1 %f3", "pass", "quiet"}
            << QStringList{"SEND %", "SEND f3"};
        QTest::newRow("typed % before other text stays one line")
            << QStringList{"cursor 3,1", "type %x", "show 3,1 %x", "pass", "quiet"} << QStringList{"SEND %x"};

        QTest::newRow("attention key, then WAIT for the top changed row's first long text")
            << (kSignOn + QStringList{"key %\\r", "clear", "show 1,2 MAIN", "show 1,31 Demo Host Main Menu",
                                      "show 21,2 ===>", "pass", "quiet"})
            << QStringList{"SEND %ENTER", "WAIT 01,02 MAIN"};
        QTest::newRow("short runs are passed over")
            << QStringList{"show 1,1 Old", "key %\\e3", "show 1,1 New A to Zed", "pass", "quiet"}
            << QStringList{"SEND %F3",
                           "* no WAIT here: row 01, the first that changed, shows no text of 4 characters"};
        QTest::newRow("the first long run of the row, changed or not")
            << QStringList{"show 2,1 Keep this", "key %\\e5", "show 2,20 12:05", "pass", "quiet"}
            << QStringList{"SEND %F5", "WAIT 02,01 Keep"};
        QTest::newRow("a screen that did not change")
            << QStringList{"key %\\x04", "pass", "quiet"}
            << QStringList{"SEND %PAGEDOWN", "* no WAIT here: the screen did not change"};
        QTest::newRow("an answer that changes nothing yet: the WAIT comes at the next step")
            << QStringList{"key %\\r",   "cursor 5,5", "pass",       "quiet", "show 1,1 Later", "pass",
                           "cursor 6,1", "type x",     "show 6,1 x", "pass",  "quiet"}
            << QStringList{"SEND %ENTER", "WAIT 01,01 Later", "SEND x"};
        QTest::newRow("typing before the host went quiet decides the WAIT first")
            << QStringList{"key %\\e3", "show 1,1 Menu", "cursor 2,1", "pass",
                           "type 9",    "show 2,1 9",    "pass",       "quiet"}
            << QStringList{"SEND %F3", "WAIT 01,01 Menu", "SEND 9"};
        QTest::newRow("an attention key without a name is left out")
            << QStringList{"key %\\eS"}
            << QStringList{"* a key that sends 1B 53 is left out: no macro statement sends it"};
        QTest::newRow("an attention key of blanks is left out: SEND would drop them")
            << QStringList{"key %  "}
            << QStringList{"* a key that sends 20 20 is left out: no macro statement sends it"};

        QTest::newRow("keys by their table names")
            << QStringList{"key \\t", "key \\e\\t", "key \\e[D", "key \\x0b", "key \\e\\n"}
            << QStringList{"SEND %TAB", "SEND %BACKTAB", "SEND %LEFT", "SEND %FIELD EXIT", "SEND %NEWLINE"};
        QTest::newRow("a key of printable bytes is text")
            << QStringList{"cursor 3,1", "key abc", "show 3,1 abc", "pass", "quiet"}
            << QStringList{"SEND abc"};
        QTest::newRow("a key of bytes without a name is left out")
            << QStringList{"key \\e[D\\e[D"}
            << QStringList{"* a key that sends 1B 5B 44 1B 5B 44 is left out: no macro statement sends it"};
        QTest::newRow("a control character typed is a key")
            << QStringList{"type \\x04", "type \\x01"}
            << QStringList{"SEND %PAGEDOWN",
                           "* a key that sends 01 is left out: no macro statement sends it"};
        QTest::newRow("bound to nothing, End of field itself, an empty attention key: nothing")
            << QStringList{"key ^", "key \\xff", "key %"} << QStringList{};
        QTest::newRow("a macro key and the menu: CALL")
            << QStringList{"key @Logon", "call  Queue "} << QStringList{"CALL Logon", "CALL Queue"};
        QTest::newRow("a macro name no CALL line can hold")
            << QStringList{"key @a\\x01b"}
            << QStringList{"* a macro was run whose name a CALL line cannot hold: 61 01 62"};
        QTest::newRow("a click that moves the cursor: GOTO, one on the cursor: nothing")
            << QStringList{"cursor 1,1", "click 5,9", "click 1,1", "click 24,80"}
            << QStringList{"GOTO 05,09", "GOTO 24,80"};
        QTest::newRow("a function-key hotspot and the keypad")
            << QStringList{"fkey f12", "show 1,1 Back", "pass", "quiet", "fkey NOSUCH"}
            << QStringList{"SEND %F12", "WAIT 01,01 Back",
                           "* a key named NOSUCH is left out: no macro statement sends it"};
        QTest::newRow("a number hotspot: the number and Enter")
            << QStringList{"number 6", "show 1,1 Work with Active Jobs", "pass", "quiet"}
            << QStringList{"SEND 6", "SEND %ENTER", "WAIT 01,01 Work"};
        QTest::newRow("a hidden run's text is never a WAIT text")
            << QStringList{"cursor 3,1", "type Sesame1", "key %\\r", "show 1,1 Sesame1x Welcome",
                           "pass",       "quiet"}
            << QStringList{"INPUT Password", "SEND %ENTER", "WAIT 01,10 Welcome"};
    }
    void recording() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, lines);
        Rig rig;
        rig.recorder.start();
        rig.run(steps);
        QCOMPARE(asStrings(rig.recorder.finish()), lines);
        QVERIFY(!rig.recorder.recording());
    }

    // On a wide 5250 screen a click is recorded with its three-digit column and the WAIT is found on
    // row 27, past column 80: lines a replay on that screen reads back.
    void recordsWideScreenPositions() {
        Rig rig;
        rig.screen.setSize(ScreenBuffer::MaxRows, ScreenBuffer::MaxCols);
        rig.recorder.start();
        rig.run({"cursor 1,1", "click 27,132", "key %\\r", "show 27,122 ROW27COL132", "pass", "quiet"});
        const QStringList lines = asStrings(rig.recorder.finish());
        QCOMPARE(lines, (QStringList{"GOTO 27,132", "SEND %ENTER", "WAIT 27,122 ROW27COL132"}));
        const RowCol at = parseRowCol("27,132", rig.screen.rows(), rig.screen.cols());
        QCOMPARE(at.row, 27);
        QCOMPARE(at.col, 132);
    }

    // A recording starts with a WAIT for the screen shown when it began: its first text of 4 or more
    // characters from the top, so a replay waits for that screen before it types.
    void startsWithAWaitForTheScreenShown_data() {
        QTest::addColumn<QStringList>("screen");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("the sign-on panel") << kSignOn << QStringList{"WAIT 01,34 Sign", "SEND %TAB"};
        QTest::newRow("short texts above are passed over")
            << QStringList{"show 1,1 A1", "show 1,5 xyz", "show 3,7 Main menu"}
            << QStringList{"WAIT 03,07 Main", "SEND %TAB"};
        QTest::newRow("an empty screen: no WAIT") << QStringList{} << QStringList{"SEND %TAB"};
        QTest::newRow("no text of 4 characters: no WAIT")
            << QStringList{"show 1,1 abc", "show 24,78 ===", "show 12,1 a b c d"} << QStringList{"SEND %TAB"};
    }
    void startsWithAWaitForTheScreenShown() {
        QFETCH(QStringList, screen);
        QFETCH(QStringList, lines);
        Rig rig;
        rig.run(screen);
        rig.recorder.start();
        rig.run({"key \\t"});
        QCOMPARE(asStrings(rig.recorder.finish()), lines);
    }

    // A paste longer than a line goes out in several SENDs, none longer than a line may be, cut
    // where no blank is lost; the pieces are the paste whole. (Four screens of a text that repeats
    // every screen, so that the host's echo shows in every cell.)
    void longPasteIsCutIntoLines() {
        QByteArray screenful;
        for (int i = 0; screenful.size() < Cells; ++i)
            screenful += "w" + QByteArray::number(i % 10) + ' ';
        screenful.truncate(Cells);
        screenful[Cells - 1] = 'z';
        const QByteArray text = screenful.repeated(4);
        Rig rig;
        rig.recorder.start();
        rig.run({"cursor 1,1"});
        rig.recorder.pasted(text);
        rig.run({"show 1,1 " + QString::fromLatin1(screenful), "pass", "quiet"});
        const QList<QByteArray> lines = rig.recorder.finish();
        QVERIFY2(lines.size() >= 2, qPrintable(asStrings(lines).join('|').left(200)));
        QByteArray joined;
        for (const QByteArray& line : lines) {
            QVERIFY2(line.startsWith("SEND ") && line.size() <= macrofile::MaxLineLength,
                     line.left(40).constData());
            QVERIFY(!line.endsWith(' ') && line.mid(5, 1) != " " && line.mid(5, 1) != "%");
            joined += line.mid(5);
        }
        QVERIFY(joined == text);
        QByteArray file = "MACRO P\r\n";
        for (const QByteArray& line : lines)
            file += line + "\r\n";
        QCOMPARE(macrofile::scan(file, "P").overlongLine, 0);
    }

    // Nothing is recorded before start or after finish, and a new start begins afresh.
    void onlyWhileRecording() {
        Rig rig;
        rig.run({"cursor 3,1", "type a", "key %\\r"});
        QCOMPARE(rig.recorder.finish(), QList<QByteArray>());
        rig.recorder.start();
        rig.run({"key \\t"});
        QCOMPARE(asStrings(rig.recorder.finish()), QStringList{"SEND %TAB"});
        rig.run({"key \\t"});
        rig.recorder.start();
        rig.run({"fkey F3"});
        QCOMPARE(asStrings(rig.recorder.finish()),
                 (QStringList{"SEND %F3", "* no WAIT here: the screen did not change"}));
    }

    // The quiet period runs on the clock: a look before it has passed decides nothing, and the
    // recorder says when to look.
    void quietPeriodOnTheClock() {
        Rig rig;
        rig.recorder.start();
        QCOMPARE(rig.recorder.nextPollAt(), std::nullopt);
        rig.run({"cursor 3,1", "type ab", "show 3,1 a"});
        QCOMPARE(rig.recorder.nextPollAt(), std::nullopt); // no pass yet: nothing to decide
        rig.run({"pass"});
        const int64_t passAt = rig.clock.nowMs();
        QCOMPARE(rig.recorder.nextPollAt(),
                 std::optional<int64_t>(passAt + MacroRecorder::QuietPeriodMs + 1));
        rig.clock.advanceBy(MacroRecorder::QuietPeriodMs);
        rig.recorder.poll();
        QCOMPARE(asStrings(rig.recorder.lines()), QStringList{}); // still open
        rig.run({"show 3,2 b", "pass"});
        rig.clock.advanceBy(MacroRecorder::QuietPeriodMs + 1);
        rig.recorder.poll();
        QCOMPARE(rig.recorder.nextPollAt(), std::nullopt);
        QCOMPARE(asStrings(rig.recorder.lines()), QStringList{"SEND ab"});
    }

    void promptLeftOf_data() {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<QByteArray>("prompt");
        QTest::newRow("dot leaders") << QByteArray("  Password  . . . . . . .  ") << 27
                                     << QByteArray("Password");
        QTest::newRow("a colon") << QByteArray("Enter your password:") << 21
                                 << QByteArray("Enter your password");
        QTest::newRow("only what follows the last wide gap")
            << QByteArray("User QPGMR      Password . . :") << 31 << QByteArray("Password");
        QTest::newRow("nothing left of the cursor") << QByteArray("Password") << 0 << QByteArray("Password");
        QTest::newRow("only dots") << QByteArray(" . . . ") << 7 << QByteArray("Password");
        QTest::newRow("text right of the cursor does not count")
            << QByteArray("PIN    Code") << 3 << QByteArray("PIN");
    }
    void promptLeftOf() {
        QFETCH(QByteArray, row);
        QFETCH(int, col);
        QFETCH(QByteArray, prompt);
        QCOMPARE(MacroRecorder::promptLeftOf({QByteArray(), row.leftJustified(80, ' ')}, col, 1), prompt);
    }

    // Every recorded line is one the interpreter takes, and SEND sends what was typed or keyed.
    void keyNamesRoundTrip() {
        for (const FkeyEntry& row : FkeyTable) {
            const QByteArray bytes = functionKeyBytes(row.name);
            const QByteArray name = MacroRecorder::keyName(bytes);
            QVERIFY2(!name.isEmpty(), row.name);
            QCOMPARE(functionKeyBytes(name), bytes);
        }
        QCOMPARE(MacroRecorder::keyName("\x1b[D\x1b[D"), QByteArray());
        QCOMPARE(MacroRecorder::keyName(QByteArray()), QByteArray());
    }

    // A sign-on and a menu choice recorded against the demo host's session, then run by the
    // interpreter against a fresh one: the same screen at the end, and no password in the text.
    void recordedMacroRunsAgainstTheDemoHost() {
        struct Terminal {
            demohost::HostSession host;
            ScreenBuffer screen;
            StreamInterpreter interpreter{screen};
            void deliver(const std::string& bytes) {
                interpreter.receivePass(bytes.data(), static_cast<int>(bytes.size()));
            }
            void open() {
                deliver(host.accepted());
                deliver(host.receive(demohost::HostSession::Greeting).bytes);
            }
        };

        Terminal user;
        FakeClock clock{1000};
        MacroRecorder recorder{user.screen, clock};
        user.open();
        recorder.start();
        // Every byte goes as the keyboard sends it and the host's answer is one pass, 5 ms later.
        const auto send = [&](const QByteArray& bytes) {
            clock.advanceBy(5);
            user.deliver(user.host.receive(bytes.toStdString()).bytes);
            recorder.hostPassed();
        };
        const auto type = [&](const QByteArray& text) {
            for (const char ch : text) {
                recorder.characterTyped(ch);
                send(QByteArray(1, ch));
            }
        };
        const auto key = [&](const QByteArray& action) {
            recorder.keyAction(action);
            send(action.startsWith('%') ? action.mid(1) + "\x1b[A\x1b[B" : action);
        };
        const auto settle = [&] {
            clock.advanceBy(150);
            recorder.poll();
        };
        type("QSECOFR");
        key("\t");
        type("SECRET");
        key("%\r");
        settle();
        type("1");
        settle();
        key("%\r");
        settle();
        QCOMPARE(user.host.panel(), demohost::HostSession::Panel::Task);
        const QList<QByteArray> lines = recorder.finish();
        QCOMPARE(asStrings(lines),
                 (QStringList{"WAIT 01,37 Sign", "SEND QSECOFR", "SEND %TAB", "INPUT Password", "SEND %ENTER",
                              "WAIT 01,02 MAIN", "SEND 1", "SEND %ENTER", "WAIT 01,36 User"}));
        const QByteArray file = macrofile::withMacroAdded("* mine\r\n", "Sign on", lines);
        QVERIFY(!file.contains("SECRET"));

        // The replay: the interpreter's sends go to a fresh host session, which answers 5 ms later.
        struct Replay : HostPort {
            Replay() {
                view.onClose = [this] { pump.quit(); };
            }
            WindowlessMacroView view;
            Terminal terminal;
            FakeClock clock{50000};
            ScriptedPump pump{clock};
            int64_t lastReceive = 0;
            int pumps = 0;
            void SendString(const QByteArray& bytes) override {
                if (!bytes.isEmpty()) {
                    const std::string reply = terminal.host.receive(bytes.toStdString()).bytes;
                    pump.after(5, "answer", [this, reply] {
                        terminal.deliver(reply);
                        lastReceive = clock.nowMs();
                    });
                }
                ProcessWindowsMessages();
            }
            void ProcessWindowsMessages() override {
                // A macro that would wait for ever in a broken test ends it instead of hanging it.
                if (++pumps > 100000)
                    pump.quit();
                pump.ProcessWindowsMessages();
            }
            void MoveCursor() override {}
            void moveCursorTo(int, int) override {}
            void showStatusLine() override {}
            void setStatusMark(const QByteArray&) override {}
            int64_t lastReceiveMs() const override { return lastReceive; }
            void resetLastReceive() override { lastReceive = 0; }
        } replay;
        // The sign-on panel has come, as in a session that shows it; the macro's first WAIT sees it.
        replay.terminal.open();
        replay.lastReceive = replay.clock.nowMs();
        ScriptedUser answers;
        answers.answerInput(QString("SECRET"));
        MacroInterpreter macros(replay, replay.terminal.screen, {}, replay.view, answers, replay.pump,
                                replay.clock);
        macros.readMacroFile = [file] { return std::optional<QByteArray>(file); };
        macros.RunMacro("SIGN ON");
        QCOMPARE(answers.texts(ScriptedUser::Kind::Error), QStringList());
        QCOMPARE(answers.texts(ScriptedUser::Kind::Input), QStringList{"Password"});
        QCOMPARE(replay.terminal.host.panel(), demohost::HostSession::Panel::Task);
        QCOMPARE(MacroRecorder::rowsOf(replay.terminal.screen), MacroRecorder::rowsOf(user.screen));
    }
};

QTEST_GUILESS_MAIN(MacroRecorderTest)
#include "test_macro_recorder.moc"
