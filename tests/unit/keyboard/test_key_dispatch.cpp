#include "keyboard/key_dispatch.h"
#include "keyboard_test_support.h"

#include <QTest>

namespace {

// One keyboard event as the grid delivers it.
struct KeyEv {
    char kind = 'c'; // 'd' key-down, 'c' character, 'u' key-release
    int key = 0;
    unsigned flags = 0;
};
KeyEv down(int key, unsigned flags = 0) {
    return {'d', key, flags};
}
KeyEv up(int key, unsigned flags = 0) {
    return {'u', key, flags};
}
KeyEv typed(char ch) {
    return {'c', static_cast<unsigned char>(ch), 0};
}

struct Binding {
    int modifier = 0;
    int key = 0;
    QByteArray action;
};

using KeyEvs = QList<KeyEv>;
using Bindings = QList<Binding>;

QString hexOf(const char* s) {
    return QString::fromLatin1(bytes::hex(s));
}
QString send(const char* s) {
    return "send " + hexOf(s);
}
const QString kSwallowed = "swallowed";
const QString kPassed = "passed";
const QString kAttention = "mark ' II '";
const QString kShowAttention = "show ' II '";

} // namespace

Q_DECLARE_METATYPE(KeyEvs)
Q_DECLARE_METATYPE(Bindings)

// The default map (plus a row's own bindings), a recording session, and the grid's events in.
class Fixture {
public:
    explicit Fixture(const Bindings& bindings = {}) : host(screen), dispatch(map, screen, host, host) {
        map.applyDefaultBindings("RESET");
        for (const Binding& b : bindings)
            map.setActionAt(b.modifier, b.key, b.action);
    }

    // Plays the events; key-down and key-release add whether they were swallowed to the log. True
    // once all are played, so that a test reads as a check of its events.
    bool play(const KeyEvs& events) {
        for (const KeyEv& e : events) {
            if (e.kind == 'c') {
                dispatch.characterTyped(static_cast<char>(e.key));
                continue;
            }
            const quint16 key = static_cast<quint16>(e.key);
            const bool swallowed =
                e.kind == 'd' ? dispatch.keyPressed(key, e.flags) : dispatch.keyReleased(key, e.flags);
            host.log << (swallowed ? kSwallowed : kPassed);
        }
        return true;
    }

    KeyMap map;
    ScreenBuffer screen;
    RecordingHost host;
    KeyDispatch dispatch;
};

class TestKeyDispatch : public QObject {
    Q_OBJECT
private slots:
    void dispatch_data() {
        QTest::addColumn<Bindings>("bindings");
        QTest::addColumn<KeyEvs>("events");
        QTest::addColumn<QStringList>("log");

        // Attention keys: bytes, Cursor up, Cursor down; the input-inhibited mark; the title.
        QTest::newRow("Enter: CR once, marked")
            << Bindings{} << KeyEvs{down(vk::Enter), typed('\r')}
            << QStringList{kAttention, send("\r\x1b[A\x1b[B"), kShowAttention, kSwallowed};
        QTest::newRow("F1") << Bindings{} << KeyEvs{down(vk::F1)}
                            << QStringList{kAttention,
                                           send("\x1b"
                                                "1\x1b[A\x1b[B"),
                                           kShowAttention, kSwallowed};
        QTest::newRow("Shift+F12 is F24")
            << Bindings{} << KeyEvs{down(vk::F12, ssShift)}
            << QStringList{kAttention, send("\x1b+\x1b[A\x1b[B"), kShowAttention, kSwallowed};
        QTest::newRow("Page Down") << Bindings{} << KeyEvs{down(vk::PageDown)}
                                   << QStringList{kAttention, send("\x04\x1b[A\x1b[B"), kShowAttention,
                                                  kSwallowed};
        QTest::newRow("\"%\" alone: only the pair")
            << Bindings{{0, vk::A, "%"}} << KeyEvs{down(vk::A)}
            << QStringList{kAttention, send("\x1b[A\x1b[B"), kShowAttention, kSwallowed};

        // Plain actions go out as they are, then pending events run.
        QTest::newRow("Esc: Attn; its ESC character dropped")
            << Bindings{} << KeyEvs{down(vk::Esc), typed('\x1b')}
            << QStringList{send("\x01"), "pump", kSwallowed};
        QTest::newRow("Backspace; its BS dropped") << Bindings{} << KeyEvs{down(vk::Backspace), typed('\b')}
                                                   << QStringList{send("\b"), "pump", kSwallowed};
        QTest::newRow("Shift+Up: two Cursor up")
            << Bindings{} << KeyEvs{down(vk::Shift, ssShift), down(vk::Up, ssShift)}
            << QStringList{kPassed, send("\x1b[A\x1b[A"), "pump", kSwallowed};
        QTest::newRow("Delete") << Bindings{} << KeyEvs{down(vk::Delete)}
                                << QStringList{send("\x7f"), "pump", kSwallowed};

        // Keypad plus and minus drop the character they type, and only that one.
        QTest::newRow("keypad plus: VT, its + dropped, a main-keyboard + sent")
            << Bindings{} << KeyEvs{down(vk::PadPlus), typed('+'), down(vk::Plus, ssShift), typed('+')}
            << QStringList{send("\x0b"), "pump", kSwallowed, kPassed, send("+")};
        QTest::newRow("keypad minus: Field minus, its - dropped")
            << Bindings{} << KeyEvs{down(vk::PadMinus), typed('-')}
            << QStringList{send("\x1bM"), "pump", kSwallowed};
        QTest::newRow("keypad plus bound to ^: nothing, + still dropped")
            << Bindings{{0, vk::PadPlus, "^"}} << KeyEvs{down(vk::PadPlus), typed('+')}
            << QStringList{kSwallowed};
        QTest::newRow("keypad plus unbound: passed, + sent")
            << Bindings{{0, vk::PadPlus, ""}} << KeyEvs{down(vk::PadPlus), typed('+')}
            << QStringList{kPassed, send("+")};
        QTest::newRow("any character clears the suppression")
            << Bindings{} << KeyEvs{down(vk::PadPlus), typed('a'), typed('+')}
            << QStringList{send("\x0b"), "pump", kSwallowed, send("a"), send("+")};
        QTest::newRow("a letter bound to F1 still types its letter")
            << Bindings{{0, vk::A,
                         "%\x1b"
                         "1"}}
            << KeyEvs{down(vk::A), typed('a')}
            << QStringList{kAttention,
                           send("\x1b"
                                "1\x1b[A\x1b[B"),
                           kShowAttention, kSwallowed, send("a")};

        // Characters.
        QTest::newRow("Ctrl+A types SOH") << Bindings{}
                                          << KeyEvs{down(vk::Ctrl, ssCtrl), down(vk::A, ssCtrl),
                                                    typed('\x01'), up(vk::A, ssCtrl), up(vk::Ctrl)}
                                          << QStringList{kPassed, kPassed, send("\x01"), kPassed, kPassed};
        QTest::newRow("typed %, @ and ^ are just bytes")
            << Bindings{} << KeyEvs{typed('%'), typed('@'), typed('^')}
            << QStringList{send("%"), send("@"), send("^")};
        QTest::newRow("NUL, BS, CR, ESC dropped; LF, TAB, DEL and FF sent")
            << Bindings{} << KeyEvs{typed('\0'), typed('\b'), typed('\r'),   typed('\x1b'),
                                    typed('\n'), typed('\t'), typed('\x7f'), typed('\xff')}
            << QStringList{send("\n"), send("\t"), send("\x7f"), send("\xff")};

        // Home is swallowed before the map is read.
        QTest::newRow("Home, Shift+Home, Ctrl+Home: nothing")
            << Bindings{{1, vk::Home, "X"}}
            << KeyEvs{down(vk::Home), down(vk::Home, ssShift), down(vk::Home, ssCtrl)}
            << QStringList{kSwallowed, kSwallowed, kSwallowed};
        QTest::newRow("Shift passes even when bound")
            << Bindings{{1, vk::Shift, "X"}} << KeyEvs{down(vk::Shift, ssShift)} << QStringList{kPassed};
        QTest::newRow("code above 222 is unbound")
            << Bindings{} << KeyEvs{down(vk::Highest), down(vk::PastTheMap)} << QStringList{kPassed, kPassed};
        QTest::newRow("unbound key with modifiers passes")
            << Bindings{} << KeyEvs{down(vk::A, ssAlt), down(vk::F1, ssCtrl)}
            << QStringList{kPassed, kPassed};

        // Tab and Print Screen act at release.
        QTest::newRow("Tab at release") << Bindings{} << KeyEvs{down(vk::Tab), up(vk::Tab)}
                                        << QStringList{kPassed, send("\t"), "pump", kSwallowed};
        QTest::newRow("Shift+Tab at release: Field backspace")
            << Bindings{}
            << KeyEvs{down(vk::Shift, ssShift), down(vk::Tab, ssShift), up(vk::Tab, ssShift), up(vk::Shift)}
            << QStringList{kPassed, kPassed, send("\x1b\t"), "pump", kSwallowed, kPassed};
        QTest::newRow("Tab bound to ^ at release")
            << Bindings{{1, vk::Tab, "^"}} << KeyEvs{down(vk::Tab, ssShift), up(vk::Tab, ssShift)}
            << QStringList{kPassed, kSwallowed};
        QTest::newRow("Print Screen at release: System request")
            << Bindings{} << KeyEvs{up(vk::PrintScreen)}
            << QStringList{kAttention, send("\x1bS\x1b[A\x1b[B"), kShowAttention, kSwallowed};
        QTest::newRow("Shift+Print Screen: Print")
            << Bindings{} << KeyEvs{down(vk::PrintScreen, ssShift), up(vk::PrintScreen, ssShift)}
            << QStringList{kPassed, kAttention, send("\x1bP\x1b[A\x1b[B"), kShowAttention, kSwallowed};
        QTest::newRow("Ctrl+Print Screen unbound")
            << Bindings{} << KeyEvs{up(vk::PrintScreen, ssCtrl)} << QStringList{kPassed};
        QTest::newRow("other releases do nothing, bound or not")
            << Bindings{{0, vk::A, "X"}, {0, vk::Shift, "Y"}}
            << KeyEvs{up(vk::A), up(vk::Enter), up(vk::Shift)} << QStringList{kPassed, kPassed, kPassed};

        // A lone Ctrl reads the Alt row at key 0, a lone Alt the Ctrl row.
        QTest::newRow("lone Ctrl: Field exit") << Bindings{} << KeyEvs{down(vk::Ctrl, ssCtrl), up(vk::Ctrl)}
                                               << QStringList{kPassed, send("\x0b"), "pump", kSwallowed};
        QTest::newRow("lone Alt: Error reset") << Bindings{} << KeyEvs{down(vk::Alt, ssAlt), up(vk::Alt)}
                                               << QStringList{kPassed, send("\x1bR"), "pump", kSwallowed};
        QTest::newRow("held Ctrl's repeated key-down still lone")
            << Bindings{}
            << KeyEvs{down(vk::Ctrl, ssCtrl), down(vk::Ctrl, ssCtrl), down(vk::Ctrl, ssCtrl), up(vk::Ctrl)}
            << QStringList{kPassed, kPassed, kPassed, send("\x0b"), "pump", kSwallowed};
        // Right Ctrl down while the left one is held (X reports both keys of a right Ctrl from
        // xdotool so): one gesture, one Field exit, at the first release.
        QTest::newRow("both Ctrl keys: one Field exit")
            << Bindings{}
            << KeyEvs{down(vk::Ctrl, ssCtrl), down(vk::Ctrl, ssCtrl), up(vk::Ctrl), up(vk::Ctrl)}
            << QStringList{kPassed, kPassed, send("\x0b"), "pump", kSwallowed, kPassed};
        QTest::newRow("both Alt keys: one Error reset")
            << Bindings{} << KeyEvs{down(vk::Alt, ssAlt), down(vk::Alt, ssAlt), up(vk::Alt), up(vk::Alt)}
            << QStringList{kPassed, kPassed, send("\x1bR"), "pump", kSwallowed, kPassed};
        QTest::newRow("Ctrl+X then Ctrl: only CAN")
            << Bindings{}
            << KeyEvs{down(vk::Ctrl, ssCtrl), down(vk::X, ssCtrl), typed('\x18'), up(vk::X, ssCtrl),
                      up(vk::Ctrl)}
            << QStringList{kPassed, kPassed, send("\x18"), kPassed, kPassed};
        QTest::newRow("Shift pressed in between cancels")
            << Bindings{}
            << KeyEvs{down(vk::Ctrl, ssCtrl), down(vk::Shift, ssShift | ssCtrl), up(vk::Shift, ssCtrl),
                      up(vk::Ctrl)}
            << QStringList{kPassed, kPassed, kPassed, kPassed};
        QTest::newRow("Shift held, lone Ctrl: row 4, empty")
            << Bindings{}
            << KeyEvs{down(vk::Shift, ssShift), down(vk::Ctrl, ssShift | ssCtrl), up(vk::Ctrl, ssShift)}
            << QStringList{kPassed, kPassed, kPassed};
        QTest::newRow("Shift held, lone Ctrl: row 4 bound")
            << Bindings{{4, vk::LoneModifier, "4"}, {5, vk::LoneModifier, "5"}}
            << KeyEvs{down(vk::Shift, ssShift), down(vk::Ctrl, ssShift | ssCtrl), up(vk::Ctrl, ssShift)}
            << QStringList{kPassed, kPassed, send("4"), "pump", kSwallowed};
        QTest::newRow("Shift held, lone Alt: row 5 bound")
            << Bindings{{4, vk::LoneModifier, "4"}, {5, vk::LoneModifier, "5"}}
            << KeyEvs{down(vk::Shift, ssShift), down(vk::Alt, ssShift | ssAlt), up(vk::Alt, ssShift)}
            << QStringList{kPassed, kPassed, send("5"), "pump", kSwallowed};
        QTest::newRow("Ctrl released without its key-down")
            << Bindings{} << KeyEvs{up(vk::Ctrl), up(vk::Alt)} << QStringList{kPassed, kPassed};
        QTest::newRow("Alt's own key-down bound")
            << Bindings{{2, vk::Alt, "A"}} << KeyEvs{down(vk::Alt, ssAlt), up(vk::Alt)}
            << QStringList{send("A"), "pump", kSwallowed, send("\x1bR"), "pump", kSwallowed};
        QTest::newRow("lone Ctrl's entry bound to ^")
            << Bindings{{2, vk::LoneModifier, "^"}} << KeyEvs{down(vk::Ctrl, ssCtrl), up(vk::Ctrl)}
            << QStringList{kPassed, kSwallowed};

        // Macros, End of Field, no action.
        QTest::newRow("@ runs the macro named")
            << Bindings{{3, vk::L, "@Logon"}} << KeyEvs{down(vk::L, ssCtrl)}
            << QStringList{"macro Logon", kSwallowed};
        QTest::newRow("@ alone runs the empty name")
            << Bindings{{0, vk::A, "@"}} << KeyEvs{down(vk::A)} << QStringList{"macro ", kSwallowed};
        QTest::newRow("a lone modifier can run a macro")
            << Bindings{{2, vk::LoneModifier, "@Refresh"}} << KeyEvs{down(vk::Ctrl, ssCtrl), up(vk::Ctrl)}
            << QStringList{kPassed, "macro Refresh", kSwallowed};
        QTest::newRow("^ with more bytes does nothing")
            << Bindings{{0, vk::A, "^abc"}} << KeyEvs{down(vk::A)} << QStringList{kSwallowed};
        QTest::newRow("FF with more bytes: End of Field only, blank screen")
            << Bindings{{0, vk::End,
                         "\xff"
                         "abc"}}
            << KeyEvs{down(vk::End)} << QStringList{kSwallowed};
    }
    void dispatch() {
        QFETCH(Bindings, bindings);
        QFETCH(KeyEvs, events);
        QFETCH(QStringList, log);
        Fixture f(bindings);
        QVERIFY(f.play(events));
        COMPARE_LOG(f.host.log, log);
    }

    void lastKeyDownAndSuppressChar() {
        Fixture f;
        QCOMPARE(f.dispatch.LastKeyDown, quint16(0));
        QCOMPARE(f.dispatch.SuppressChar, '\0');
        QVERIFY(f.play({down(vk::Home)}));
        QCOMPARE(f.dispatch.LastKeyDown, quint16(vk::Home));
        QVERIFY(f.play({down(vk::Shift, ssShift)}));
        QCOMPARE(f.dispatch.LastKeyDown, quint16(vk::Shift));
        QVERIFY(f.play({down(vk::PadMinus)}));
        QCOMPARE(f.dispatch.SuppressChar, '-');
        QVERIFY(f.play({typed('x')}));
        QCOMPARE(f.dispatch.SuppressChar, '\0');
    }

    // The send lets pending events run, so the keystroke's own character can arrive during it.
    void characterDuringItsOwnSendIsDropped() {
        Fixture f;
        f.host.onSend = [&f](const QByteArray& sent) {
            if (sent == "\x0b")
                f.dispatch.characterTyped('+');
        };
        QVERIFY(f.play({down(vk::PadPlus), typed('+')}));
        COMPARE_LOG(f.host.log, (QStringList{send("\x0b"), "pump", kSwallowed, send("+")}));
    }

    // Another keystroke dispatched while an attention key is being sent is handled whole, and the
    // outer action finishes with its own bytes.
    void nestedKeystrokeDuringSend() {
        Fixture f;
        f.host.onSend = [&f](const QByteArray& sent) {
            if (sent.startsWith("\x1b"
                                "1"))
                f.play({down(vk::Ctrl, ssCtrl), up(vk::Ctrl), typed('z')});
        };
        QVERIFY(f.play({down(vk::F1)}));
        COMPARE_LOG(f.host.log, (QStringList{kAttention,
                                             send("\x1b"
                                                  "1\x1b[A\x1b[B"),
                                             kPassed, send("\x0b"), "pump", kSwallowed, send("z"),
                                             kShowAttention, kSwallowed}));
        QCOMPARE(f.dispatch.LastKeyDown, quint16(vk::Ctrl));
    }

    void carryOutActionReturnsWhatItDid_data() {
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("attention: the bytes sent") << QByteArray("%\x0d") << QByteArray("\x0d\x1b[A\x1b[B");
        QTest::newRow("macro: the name") << QByteArray("@Logon") << QByteArray("Logon");
        QTest::newRow("End of Field: empty") << QByteArray("\xff"
                                                           "x")
                                             << QByteArray();
        QTest::newRow("no action: empty") << QByteArray("^x") << QByteArray();
        QTest::newRow("plain: unchanged") << QByteArray("\x1b[D") << QByteArray("\x1b[D");
    }
    void carryOutActionReturnsWhatItDid() {
        QFETCH(QByteArray, action);
        QFETCH(QByteArray, after);
        Fixture f;
        const QByteArray before = action;
        COMPARE_BYTES(f.dispatch.carryOutAction(action), after);
        // The action is the caller's, as the key map holds it: carrying it out changes nothing.
        COMPARE_BYTES(action, before);
    }

    void mapIsNotChanged() {
        Fixture f({{0, vk::A, "@Logon"}});
        QVERIFY(f.play({down(vk::Enter), down(vk::A), down(vk::End)}));
        COMPARE_BYTES(f.map.actionAt(0, vk::Enter), "%\x0d");
        COMPARE_BYTES(f.map.actionAt(0, vk::A), "@Logon");
    }

    // Screen text as (row, column, text) runs; the cursor; the expected target, or none.
    void locateToEnd_data() {
        QTest::addColumn<QList<QByteArray>>("runs"); // "row,col,text"
        QTest::addColumn<QPoint>("cursor");          // (row, col)
        QTest::addColumn<QString>("move");           // "" when nothing moves
        using Runs = QList<QByteArray>;
        QTest::newRow("last letter of a word: one right") << Runs{"2,5,AB"} << QPoint(2, 6) << "move 2,7";
        QTest::newRow("first letter of a word: after it") << Runs{"2,5,AB"} << QPoint(2, 5) << "move 2,7";
        QTest::newRow("blank before a word: after it") << Runs{"2,5,AB"} << QPoint(2, 3) << "move 2,7";
        QTest::newRow("written blanks count as blank") << Runs{"2,0,  AB  "} << QPoint(2, 0) << "move 2,4";
        QTest::newRow("all blank: nothing") << Runs{} << QPoint(5, 5) << "";
        QTest::newRow("written blank screen: nothing") << Runs{"0,0,    "} << QPoint(0, 0) << "";
        QTest::newRow("wraps from the last cell to the first")
            << Runs{"23,79,X"} << QPoint(23, 79) << "move 0,0";
        QTest::newRow("wraps from a row end to the next row")
            << Runs{"4,78,XY"} << QPoint(4, 78) << "move 5,0";
        QTest::newRow("runs past earlier rows around the screen")
            << Runs{"1,3,W"} << QPoint(20, 10) << "move 1,4";
        QTest::newRow("the cursor cell is never the target") << Runs{"10,9,X"} << QPoint(10, 10) << "";
        QTest::newRow("control byte is blank, high byte is not")
            << Runs{"3,0,\xe9\x01"} << QPoint(3, 0) << "move 3,1";
        QTest::newRow("byte above 7F then blank") << Runs{"3,0,\x01\xa0\x80 "} << QPoint(3, 0) << "move 3,3";
        QTest::newRow("cursor off the screen starts at the nearest cell")
            << Runs{"0,0,Q"} << QPoint(99, 99) << "move 0,1";
    }
    void locateToEnd() {
        QFETCH(QList<QByteArray>, runs);
        QFETCH(QPoint, cursor);
        QFETCH(QString, move);
        Fixture f({{0, vk::End, "\xff"}});
        for (const QByteArray& run : runs) {
            const QList<QByteArray> parts = run.split(',');
            const int row = parts[0].toInt(), col = parts[1].toInt();
            const QByteArray text = run.mid(parts[0].size() + parts[1].size() + 2);
            for (int i = 0; i < text.size(); ++i)
                f.screen.put(col + i, row, text[i], 0);
        }
        f.screen.CursorRow = cursor.x();
        f.screen.CursorCol = cursor.y();
        f.dispatch.LocateToEnd();
        COMPARE_LOG(f.host.log, move.isEmpty() ? QStringList{} : QStringList{move});
    }

    void locateToEndFullScreen() {
        Fixture f;
        for (int r = 0; r < ScreenBuffer::Rows; ++r)
            for (int c = 0; c < ScreenBuffer::Cols; ++c)
                f.screen.put(c, r, 'X', 0);
        f.screen.CursorRow = 7;
        f.screen.CursorCol = 7;
        f.dispatch.LocateToEnd();
        COMPARE_LOG(f.host.log, QStringList{});
    }

    void endOfFieldKey() {
        Fixture f({{0, vk::End, "\xff"}});
        for (int i = 0; i < 4; ++i)
            f.screen.put(10 + i, 12, "WORD"[i], 0);
        f.screen.CursorRow = 12;
        f.screen.CursorCol = 11;
        QVERIFY(f.play({down(vk::End)}));
        COMPARE_LOG(f.host.log, (QStringList{"move 12,14", kSwallowed}));
        QCOMPARE(f.screen.TargetRow, 12);
        QCOMPARE(f.screen.TargetCol, 14);
    }
    // The observer hears of each key action, typed character and End of field's cursor move
    // before anything goes to the host; a swallowed or suppressed keystroke is not told.
    void observerIsToldFirst() {
        struct Observer : KeyObserver {
            explicit Observer(QStringList& log) : log(log) {}
            void characterTyped(char ch) override {
                log << "told typed " + QString::fromLatin1(bytes::hex(QByteArray(1, ch)));
            }
            void keyAction(const QByteArray& action) override {
                log << "told action " + QString::fromLatin1(bytes::hex(action));
            }
            void cursorMoved(int col, int row) override {
                log << QString("told cursor %1,%2").arg(row).arg(col);
            }
            QStringList& log;
        };
        Fixture f({{0, vk::End, "\xff"}, {0, vk::A, "@M"}});
        Observer observer(f.host.log);
        f.dispatch.observer = &observer;
        for (int i = 0; i < 4; ++i)
            f.screen.put(10 + i, 12, "WORD"[i], 0);
        f.screen.CursorRow = 12;
        f.screen.CursorCol = 11;
        QVERIFY(f.play({down(vk::F3), typed('a'), down(vk::Tab), up(vk::Tab), down(vk::PadPlus), typed('+'),
                        down(vk::A), down(vk::Home), down(vk::End)}));
        COMPARE_LOG(f.host.log, (QStringList{"told action 25 1B 33",
                                             kAttention,
                                             send("\0333\033[A\033[B"),
                                             kShowAttention,
                                             kSwallowed,
                                             "told typed 61",
                                             send("a"),
                                             kPassed,
                                             "told action 09",
                                             send("\t"),
                                             "pump",
                                             kSwallowed,
                                             "told action 0B",
                                             send("\013"),
                                             "pump",
                                             kSwallowed,
                                             "told action 40 4D",
                                             "macro M",
                                             kSwallowed,
                                             kSwallowed,
                                             "told action FF",
                                             "told cursor 12,14",
                                             "move 12,14",
                                             kSwallowed}));
    }
};

QTEST_GUILESS_MAIN(TestKeyDispatch)
#include "test_key_dispatch.moc"
