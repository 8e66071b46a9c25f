// Paste, the capture file and the mouse routing: presses, moves, releases and the wheel.
#include "common/bytes.h"
#include "terminal/screen_buffer.h"
#include "tests/support/scripted_pump.h"
#include "tests/support/scripted_user.h"
#include "tests/unit/window/window_test_support.h"
#include "window/clipboard.h"
#include "window/hotspots.h"
#include "window/mouse_routing.h"
#include "window/screen_capture.h"
#include "window/selection.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Mouse {
    ScreenBuffer screen;
    RecordingHost host{screen};
    Selection selection{screen, host};
    Hotspots hotspots;
    FakeClipboard clipboard;
    FakeClock clock{0};
    ScriptedPump pump{clock};
    MouseRouting routing{screen, host, selection, hotspots, clipboard, pump, clock};
    int keypadOpened = 0;

    Mouse() {
        routing.openKeypad = [this] { ++keypadOpened; };
        writeRow(screen, 0, " F3=Exit  1. User tasks");
    }
    // Lets the event loop run, timers included, until the clock reaches `ms`.
    void runUntil(int64_t ms) { pump.runUntil(ms); }
};

// The host calls but the pumps that the marking makes after each row.
QStringList withoutPumps(QStringList log) {
    log.removeAll("pump");
    return log;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class EditCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void paste_data() {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("two lines: the line end becomes two blanks")
            << QString("ab\r\ncd") << QByteArray("ab  cd");
        QTest::newRow("tab and every control byte become blanks")
            << QString::fromLatin1("a\tb\x01\x1b\x1f.") << QByteArray("a b   .");
        QTest::newRow("DEL and the high half stay")
            << QString::fromUtf8("\x7f\u00e9\u00ff") << QByteArray("\x7f\xe9\xff");
        QTest::newRow("Windows-1252 characters")
            << QString::fromUtf8("\u20ac\u201c\u0153") << QByteArray("\x80\x93\x9c");
        QTest::newRow("a lone LF") << QString("x\ny") << QByteArray("x y");
    }
    void paste() {
        QFETCH(QString, clipboard);
        QFETCH(QByteArray, sent);
        ScreenBuffer screen;
        RecordingHost host(screen);
        FakeClipboard clip;
        clip.clip = clipboard;
        QCOMPARE(pasteClipboard(clip, host), std::nullopt);
        QCOMPARE(host.log.size(), 1); // one SendString
        COMPARE_BYTES(host.sent, sent);
    }

    // A text with a character that has no Windows-1252 byte is refused whole, never sent with a
    // substitute: the box names the first such character and where it stands; nothing is sent,
    // and the recorder hears nothing. Paste and the middle click alike.
    void pasteRefusesWhatCannotBeSent_data() {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("named");
        QTest::newRow("a CJK character") << QString::fromUtf8("a\u4e2db") << QString("U+4E2D at position 2");
        QTest::newRow("beyond 16 bits, after a line end")
            << QString::fromUtf8("ab\r\nc\U0001F600") << QString("U+1F600 at position 6");
        QTest::newRow("the first of two")
            << QString::fromUtf8("\u0100\u4e2d") << QString("U+0100 at position 1");
        QTest::newRow("at the end of a long text")
            << (QString(300000, 'q') + QChar(0x3042)) << QString("U+3042 at position 300001");
    }
    void pasteRefusesWhatCannotBeSent() {
        QFETCH(QString, clipboard);
        QFETCH(QString, named);
        Mouse m;
        m.clipboard.clip = clipboard;
        m.clipboard.primary = clipboard;
        int heard = 0;
        const std::optional<QString> refused =
            pasteClipboard(m.clipboard, m.host, [&heard](const QByteArray&) { ++heard; });
        QVERIFY(refused);
        QVERIFY2(refused->contains(named), qPrintable(*refused));
        QVERIFY2(refused->contains("Windows-1252"), qPrintable(*refused));
        QVERIFY(m.host.log.isEmpty());

        QStringList told;
        m.routing.pasteRefused = [&told](const QString& why) { told << why; };
        m.routing.pastingPrimary = [&heard](const QByteArray&) { ++heard; };
        m.routing.mousePressed(ssMiddle, 40, 0);
        m.routing.mouseReleased(40, 0, ssMiddle);
        QCOMPARE(told, QStringList{*refused});
        QVERIFY(withoutPumps(m.host.log).isEmpty());
        QCOMPARE(heard, 0);
    }

    // A paste is made a piece at a time as the socket takes it: the pieces hold exactly what the
    // whole conversion makes, however small they are asked for, and a character whose UTF-8 spans
    // two pieces arrives whole.
    void pasteSourceMakesTheSameBytesInPieces_data() {
        QTest::addColumn<int>("piece");
        QTest::newRow("4 bytes") << 4;
        QTest::newRow("7 bytes") << 7;
        QTest::newRow("64 KiB") << 65536;
    }
    void pasteSourceMakesTheSameBytesInPieces() {
        QFETCH(int, piece);
        QString text;
        for (int i = 0; i < 20000; ++i)
            text += QString::fromUtf8(i % 3 == 0   ? "a\u00e9\r\n"
                                      : i % 3 == 1 ? "\u20ac\t\u0153z"
                                                   : "\u201cq\u201d");
        const QByteArray utf8 = text.toUtf8();
        bytes::AnsiCheck check;
        QVERIFY(check.feedUtf8(utf8));
        PasteSource source(utf8, check.characters());
        QCOMPARE(source.remaining(), text.size());
        QByteArray made;
        while (source.remaining() > 0) {
            const qsizetype before = source.remaining();
            const QByteArray next = source.take(piece);
            QVERIFY(!next.isEmpty());
            QVERIFY(next.size() <= piece);
            QCOMPARE(before - source.remaining(), next.size());
            made += next;
        }
        COMPARE_BYTES(made, pasteBytes(text));
    }

    void pasteSendsAnyLengthWholeAndNothingWhenEmpty() {
        ScreenBuffer screen;
        RecordingHost host(screen);
        FakeClipboard clip;
        pasteClipboard(clip, host);
        QVERIFY(host.log.isEmpty());
        clip.clip = QString(100000, 'q');
        pasteClipboard(clip, host);
        QCOMPARE(host.log.size(), 1);
        QCOMPARE(host.sent.size(), 100000);
    }

    void captureAppendsTheWholeScreen() {
        QTemporaryDir dir;
        const QString path = dir.filePath("CORVANE.SCR");
        ScreenBuffer screen;
        writeRow(screen, 0, "Sign On");
        writeRow(screen, 23, "\xe9nd", 77);
        screen.ClearScreen(0, 5, 79, 5);
        screen.setSelected(0, 0, true); // the selection plays no part
        ScriptedUser user;
        ScreenCapture capture(path);
        capture.captureScreen(screen, user);
        capture.captureScreen(screen, user);
        QVERIFY(user.messages().isEmpty());
        const QByteArray file = readFile(path);
        const QList<QByteArray> lines = file.split('\n');
        QCOMPARE(lines.size(), 49); // 48 lines and what follows the last LF
        QVERIFY(lines.last().isEmpty());
        QByteArray one = "Sign On" + QByteArray(73, ' ') + "\r\n";
        for (int r = 1; r < 23; ++r)
            one += QByteArray(80, ' ') + "\r\n";
        one += QByteArray(77, ' ') + "\xe9nd\r\n";
        COMPARE_BYTES(file, one + one);
        COMPARE_BYTES(ScreenCapture::screenLines(screen), one);
    }

    // A wide 5250 screen is captured whole, 27 lines of 132 characters; back at 24 x 80 a capture
    // is 24 lines of 80 again.
    void captureFollowsTheScreenSize() {
        ScreenBuffer screen;
        screen.setSize(ScreenBuffer::MaxRows, ScreenBuffer::MaxCols);
        writeRow(screen, 26, "ROW27COL132", 121);
        QByteArray wide;
        for (int r = 0; r < 26; ++r)
            wide += QByteArray(132, ' ') + "\r\n";
        wide += QByteArray(121, ' ') + "ROW27COL132\r\n";
        COMPARE_BYTES(ScreenCapture::screenLines(screen), wide);
        screen.setSize(ScreenBuffer::Rows, ScreenBuffer::Cols);
        QByteArray standard;
        for (int r = 0; r < 24; ++r)
            standard += QByteArray(80, ' ') + "\r\n";
        COMPARE_BYTES(ScreenCapture::screenLines(screen), standard);
    }

    void captureFailuresAreReportedAndWriteNothing_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("folder missing") << "no/such/folder/CORVANE.SCR";
        QTest::newRow("a full disk") << "/dev/full";
    }
    void captureFailuresAreReportedAndWriteNothing() {
        QFETCH(QString, path);
        if (path == "/dev/full" && !QFile::exists(path))
            QSKIP("no /dev/full here");
        QTemporaryDir dir;
        const QString full = path.startsWith('/') ? path : dir.filePath(path);
        ScreenBuffer screen;
        ScriptedUser user;
        ScreenCapture(full).captureScreen(screen, user);
        const QStringList errors = user.texts(ScriptedUser::Kind::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith("Unable to write the screen capture file " + full + ": "),
                 qPrintable(errors.first()));
        if (!path.startsWith('/'))
            QVERIFY(!QFile::exists(full));
    }

    void clearCaptureFileAsksFirst() {
        QTemporaryDir dir;
        const QString path = dir.filePath("CORVANE.SCR");
        ScreenBuffer screen;
        ScriptedUser user;
        ScreenCapture capture(path);
        capture.captureScreen(screen, user);
        user.answerConfirm(false);
        capture.clearCaptureFile(user);
        QCOMPARE(user.texts(ScriptedUser::Kind::Confirm), QStringList{"Clear screen capture file?"});
        QVERIFY(QFile::exists(path));
        user.answerConfirm(true);
        capture.clearCaptureFile(user);
        QVERIFY(!QFile::exists(path));
        // A missing file is no error.
        user.answerConfirm(true);
        capture.clearCaptureFile(user);
        QCOMPARE(user.count(ScriptedUser::Kind::Error), 0);
        QCOMPARE(user.count(ScriptedUser::Kind::Confirm), 3);
    }

    void pressRouting_data() {
        QTest::addColumn<uint>("flags");
        QTest::addColumn<bool>("keypad");
        QTest::newRow("right alone: the keypad") << uint(ssRight) << true;
        QTest::newRow("left: a selection") << uint(ssLeft) << false;
        QTest::newRow("middle: a selection") << uint(ssMiddle) << false;
        QTest::newRow("right with Ctrl: a selection") << uint(ssRight | ssCtrl) << false;
        QTest::newRow("right with Shift: a selection") << uint(ssRight | ssShift) << false;
        QTest::newRow("right double click: a selection") << uint(ssRight | ssDouble) << false;
        QTest::newRow("right with left held: a selection") << uint(ssRight | ssLeft) << false;
    }
    void pressRouting() {
        QFETCH(uint, flags);
        QFETCH(bool, keypad);
        Mouse m;
        m.routing.mousePressed(flags, 30, 10);
        QCOMPARE(m.keypadOpened, keypad ? 1 : 0);
        QCOMPARE(m.selection.Selecting, !keypad);
        m.routing.mouseMoved(flags, 32, 11);
        QCOMPARE(marksOf(m.screen), keypad ? QString() : QString("10:30-32 11:30-32"));
        m.routing.mouseReleased(30, 10);
        // The keypad's click ends on the keypad: nothing is sent, no cursor moves.
        if (keypad)
            QVERIFY(withoutPumps(m.host.log).isEmpty());
        QVERIFY(!m.selection.Selecting);
    }

    void releaseRouting_data() {
        QTest::addColumn<int>("col");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("copyAfter");
        QTest::newRow("F3=Exit: the key, Copy keeps its state")
            << 5 << QStringList{"send 1B 33", "mark ' II '", "show ' II '"} << true;
        QTest::newRow("1.: the option and Enter")
            << 10 << QStringList{"send 31 0D", "mark '  II '", "show '  II '"} << true;
        QTest::newRow("a blank: the cursor moves, Copy off") << 40 << QStringList{"move 0,40"} << false;
    }
    void releaseRouting() {
        QFETCH(int, col);
        QFETCH(QStringList, calls);
        QFETCH(bool, copyAfter);
        Mouse m;
        m.selection.selectAll();
        m.routing.mousePressed(ssLeft, col, 0);
        m.routing.mouseReleased(col, 0);
        COMPARE_LOG(m.host.log, calls);
        QCOMPARE(m.selection.CopyEnabled, copyAfter);
        QVERIFY(m.selection.SelectAllEnabled);
        QVERIFY(m.selection.SelectAllActive);
        QVERIFY(m.clipboard.primary.isEmpty());
    }

    void dragReleaseSetsThePrimarySelection() {
        Mouse m;
        m.routing.mousePressed(ssLeft, 1, 0);
        m.routing.mouseMoved(ssLeft, 7, 0);
        m.routing.mouseReleased(7, 0);
        QVERIFY(withoutPumps(m.host.log).isEmpty());
        QCOMPARE(m.clipboard.primary, QString("F3=Exit\n"));
        QCOMPARE(m.clipboard.writes, 0); // the clipboard itself waits for Copy
        QVERIFY(m.selection.CopyEnabled);
    }

    // A middle click pastes the primary selection by the rule of Paste, in one send; with an empty
    // primary selection it does nothing at all (no hotspot, no cursor move). A middle drag selects.
    void middleClickPastesThePrimarySelection_data() {
        QTest::addColumn<QString>("primary");
        QTest::addColumn<int>("col");
        QTest::addColumn<bool>("guarded");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("two lines on a blank")
            << QString("ab\r\ncd") << 40 << false << QStringList{"send 61 62 20 20 63 64"};
        QTest::newRow("on a hotspot: the paste, not the key")
            << QString("x\ty") << 5 << false << QStringList{"send 78 20 79"};
        QTest::newRow("just after activation: the release still pastes")
            << QString("q") << 40 << true << QStringList{"send 71"};
        QTest::newRow("empty: nothing") << QString() << 5 << false << QStringList{};
    }
    void middleClickPastesThePrimarySelection() {
        QFETCH(QString, primary);
        QFETCH(int, col);
        QFETCH(bool, guarded);
        QFETCH(QStringList, calls);
        Mouse m;
        m.clipboard.primary = primary;
        m.clipboard.clip = "the clipboard";
        if (guarded)
            m.routing.windowReactivated();
        QStringList told; // what the recorder hears: the paste, as sent
        m.routing.pastingPrimary = [&told](const QByteArray& bytes) {
            told << "send " + QString::fromLatin1(bytes::hex(bytes));
        };
        m.routing.mousePressed(ssMiddle, col, 0);
        m.routing.mouseReleased(col, 0, ssMiddle);
        COMPARE_LOG(withoutPumps(m.host.log), calls);
        COMPARE_LOG(told, calls);
        QCOMPARE(m.clipboard.primary, primary);
        QVERIFY(!m.selection.Selecting);
    }

    void middleDragSelectsAndPastesNothing() {
        Mouse m;
        m.clipboard.primary = "before";
        m.routing.mousePressed(ssMiddle, 1, 0);
        m.routing.mouseMoved(ssMiddle, 7, 0);
        m.routing.mouseReleased(7, 0, ssMiddle);
        QVERIFY(withoutPumps(m.host.log).isEmpty());
        QCOMPARE(marksOf(m.screen), QString("0:1-7"));
        QCOMPARE(m.clipboard.primary, QString("F3=Exit\n"));
    }

    // A press just after the window was activated again is ignored, but its release still runs:
    // an existing drag selection survives it, and on no selection it presses the hotspot.
    void guardedPressStillReleases() {
        Mouse m;
        m.routing.mousePressed(ssLeft, 1, 0);
        m.routing.mouseMoved(ssLeft, 3, 0);
        m.routing.mouseReleased(3, 0);
        m.routing.windowReactivated();
        m.routing.mousePressed(ssLeft, 5, 0);
        m.routing.mouseReleased(5, 0);
        QCOMPARE(marksOf(m.screen), QString("0:1-3"));
        QVERIFY(withoutPumps(m.host.log).isEmpty());
        m.runUntil(MouseRouting::ActivationGuardMs);
        m.routing.mousePressed(ssLeft, 20, 0); // clears the drag
        m.routing.windowReactivated();
        m.routing.mousePressed(ssRight, 5, 0); // no keypad while guarded
        QCOMPARE(m.keypadOpened, 0);
        m.routing.mouseReleased(5, 0);
        COMPARE_LOG(withoutPumps(m.host.log), (QStringList{"send 1B 33", "mark ' II '", "show ' II '"}));
    }

    // Presses are ignored for 500 ms after each re-activation (a second one starts the time
    // again), on the clock: the right button's keypad shows whether a press was taken.
    void activationGuard_data() {
        QTest::addColumn<QList<int>>("activations");
        QTest::addColumn<int>("pressAt");
        QTest::addColumn<bool>("taken");
        QTest::newRow("no activation") << QList<int>{} << 0 << true;
        QTest::newRow("at once") << QList<int>{0} << 0 << false;
        QTest::newRow("just before the end") << QList<int>{0} << 499 << false;
        QTest::newRow("at the end") << QList<int>{0} << 500 << true;
        QTest::newRow("long after") << QList<int>{0} << 5000 << true;
        QTest::newRow("a second activation extends it") << QList<int>{0, 400} << 800 << false;
        QTest::newRow("the second one's end") << QList<int>{0, 400} << 900 << true;
    }
    void activationGuard() {
        QFETCH(QList<int>, activations);
        QFETCH(int, pressAt);
        QFETCH(bool, taken);
        Mouse m;
        for (int at : activations) {
            m.runUntil(at);
            m.routing.windowReactivated();
        }
        m.runUntil(pressAt);
        QCOMPARE(m.routing.activationGuarded(), !taken);
        m.routing.mousePressed(ssRight, 5, 0);
        QCOMPARE(m.keypadOpened, taken ? 1 : 0);
    }

    void wheelPages_data() {
        QTest::addColumn<int>("notches");
        QTest::addColumn<QStringList>("calls");
        const QStringList up = {"mark ' II '", "send 02 1B 5B 41 1B 5B 42", "show ' II '"};
        const QStringList down = {"mark ' II '", "send 04 1B 5B 41 1B 5B 42", "show ' II '"};
        QTest::newRow("up") << 1 << up;
        QTest::newRow("down twice") << -2 << down + down;
        QTest::newRow("nothing") << 0 << QStringList{};
    }
    void wheelPages() {
        QFETCH(int, notches);
        QFETCH(QStringList, calls);
        Mouse m;
        m.routing.wheel(notches);
        COMPARE_LOG(m.host.log, calls);
    }
    // Whoever listens (the macro recorder) hears what a click or a wheel notch will do before it
    // goes to the host; a drag that makes a selection tells nothing.
    void clicksAndPagesAreToldFirst() {
        Mouse m;
        const char* outcomes[] = {"key", "number", "cursor"};
        m.routing.clicking = [&m, &outcomes](const Hotspots::Plan& plan) {
            m.host.log << QString("told %1 %2")
                              .arg(outcomes[static_cast<int>(plan.outcome)], QString::fromLatin1(plan.word));
        };
        m.routing.paging = [&m](const QByteArray& name) {
            m.host.log << "told page " + QString::fromLatin1(name);
        };
        for (const int col : {5, 10, 40}) {
            m.routing.mousePressed(ssLeft, col, 0);
            m.routing.mouseReleased(col, 0);
        }
        m.routing.mousePressed(ssLeft, 1, 0);
        m.routing.mouseMoved(ssLeft, 7, 0);
        m.routing.mouseReleased(7, 0);
        m.routing.wheel(-1);
        COMPARE_LOG(
            withoutPumps(m.host.log),
            (QStringList{"told key F3", "send 1B 33", "mark ' II '", "show ' II '", "told number 1",
                         "send 31 0D", "mark '  II '", "show '  II '", "told cursor ", "move 0,40",
                         "told page PAGEDOWN", "mark ' II '", "send 04 1B 5B 41 1B 5B 42", "show ' II '"}));
    }
};

QTEST_GUILESS_MAIN(EditCommandsTest)
#include "test_edit_commands.moc"
