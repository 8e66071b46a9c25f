// Macro > "Record macro..." in the real main window (offscreen) against a loopback test host:
// the keys, clicks and macros of the window go into the recording, the caption and the grid show
// it, and the macro file takes the new macro or, when it cannot, the clipboard does.
#include "app/main_window.h"
#include "common/bytes.h"
#include "common/qt_event_pump.h"
#include "macros/ui/macro_menu.h"
#include "macros/ui/record_macro_command.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/scripted_user.h"
#include "tests/support/test_host.h"
#include "window/ui/terminal_view.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

namespace {

void writeMacros(const QByteArray& text) {
    QFile f("corvane.mac");
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QByteArray macroFile() {
    QFile f("corvane.mac");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class MacroRecordingTest : public QObject {
    Q_OBJECT

    struct Fixture : MainWindowFixture {
        Fixture() : MainWindowFixture(CommandLine::testHost()) {}

        // Connected, the host's first screen shown ("Menu one", the cursor at row 3).
        void connect() {
            host.sendOnAccept("\x18\x1b[1;1HMenu one\x1b[3;1H", kGreeting.size());
            show();
            QTRY_COMPARE(main.session().screen().text(0, 0), QByteArray("M"));
        }
        // The host has received `n` bytes after the greeting.
        void received(qint64 n) { QVERIFY(host.waitForReceived(kGreeting.size() + n)); }
        QString caption() const { return main.windowTitle(); }
        RecordMacroCommand& recording() { return *main.recording(); }
    };

    CurrentTemporaryFolder folder_;

private slots:
    void initTestCase() { QVERIFY(folder_.enter()); }
    void cleanup() {
        QFile::remove("corvane.mac");
        QDir().rmdir("corvane.mac");
    }

    void keysClicksAndMacrosOfTheWindow() {
        writeMacros("MACRO Home\r\nGOTO 01,01");
        Fixture f;
        f.connect();
        QCOMPARE(f.main.macroMenu()->trailingButton()->text(), QString("Record macro..."));
        QVERIFY(!f.caption().endsWith("REC"));

        f.user.answerInput(QString("Quick one"));
        f.recording().item()->trigger();
        QVERIFY(f.recording().recording());
        QCOMPARE(f.user.texts(ScriptedUser::Kind::Input),
                 QStringList{"Name of the new macro (letters, digits and blanks):"});
        QCOMPARE(f.main.macroMenu()->trailingButton()->text(), QString("Stop recording"));
        QVERIFY(f.main.view()->recordingMark());
        QVERIFY2(f.caption().endsWith(" REC"), qPrintable(f.caption()));

        // Typing the host echoes, an attention key the host answers with a new screen.
        QTest::keyClicks(f.main.view(), "ab");
        f.received(2);
        f.host.send("ab");
        QTRY_COMPARE(f.main.session().screen().text(1, 2), QByteArray("b"));
        QTest::keyClick(f.main.view(), Qt::Key_F3);
        f.received(2 + 8);
        f.host.send("\x1b[2J\x1b[1;1HSecond screen\x1b[3;1H");
        QTRY_COMPARE(f.main.session().screen().text(0, 0), QByteArray("S"));
        // A click on a blank cell moves the cursor; the menu's macro is called.
        QTRY_VERIFY(!f.main.mouseRouting().activationGuarded());
        QTest::mouseClick(f.main.view(), Qt::LeftButton, Qt::NoModifier,
                          f.main.view()->cellRect(9, 4).center());
        f.received(2 + 8 + 9 * 3 + 2 * 3);
        f.main.macroMenu()->items().at(1)->trigger();

        f.recording().item()->trigger();
        QVERIFY(!f.recording().recording());
        QCOMPARE(f.recording().item()->text(), QString("Record macro..."));
        QVERIFY(!f.main.view()->recordingMark());
        QVERIFY2(!f.caption().contains("REC"), qPrintable(f.caption()));
        QCOMPARE(
            macroFile(),
            QByteArray("MACRO Home\r\nGOTO 01,01\r\n"
                       "MACRO Quick one\r\nWAIT 01,01 Menu\r\nSEND ab\r\nSEND %F3\r\nWAIT 01,01 Second\r\n"
                       "GOTO 05,10\r\nCALL Home\r\n\r\n"));
        // The Macro menu has the new macro at once, and the item below the bar still.
        QCOMPARE(f.main.macroMenu()->macroNames(), (QList<QByteArray>{"Home", "Quick one"}));
        QTRY_VERIFY(f.main.macroMenu()->trailingButton());
        QCOMPARE(f.main.macroMenu()->trailingButton()->text(), QString("Record macro..."));
        QCOMPARE(f.user.count(ScriptedUser::Kind::Error), 0);
    }

    // A name the file has already is refused, and asked for again; closing the window keeps the
    // recording; a cancelled prompt records nothing.
    void takenNamesAndTheWindowsClose() {
        writeMacros("MACRO Logon\r\n");
        {
            Fixture f;
            f.connect();
            f.user.answerInput(std::nullopt);
            QVERIFY(!f.recording().start());
            QVERIFY(!f.recording().recording());

            f.user.answerInput(QString("LOGON"));
            f.user.answerInput(QString("Log on, again"));
            f.user.answerInput(QString("Log on again"));
            QVERIFY(f.recording().start());
            QCOMPARE(
                f.user.texts(ScriptedUser::Kind::Error),
                (QStringList{
                    "The macro file already has a macro named Logon. Choose another name.",
                    "A macro name is made of letters, digits and blanks only: \"Log on, again\" is not."}));
            QTest::keyClick(f.main.view(), Qt::Key_Tab, Qt::NoModifier);
            f.received(1);
            f.main.close();
        }
        QCOMPARE(macroFile(),
                 QByteArray("MACRO Logon\r\nMACRO Log on again\r\nWAIT 01,01 Menu\r\nSEND %TAB\r\n\r\n"));
    }

    // A file that cannot be written: a box with the reason, and the macro on the clipboard.
    void unwritableFileGoesToTheClipboard() {
        QVERIFY(QDir().mkdir("corvane.mac"));
        Fixture f;
        f.connect();
        f.user.answerInput(QString("Lost"));
        QVERIFY(f.recording().start());
        QTest::keyClick(f.main.view(), Qt::Key_Tab, Qt::NoModifier);
        f.received(1);
        f.recording().stop();
        // The folder where the file should be was said at start-up already, when the menu was built.
        const QStringList errors = f.user.texts(ScriptedUser::Kind::Error);
        QCOMPARE(errors.size(), 2);
        QCOMPARE(errors[0], QString("The macro file corvane.mac cannot be read: it is a folder"));
        QVERIFY2(errors[1].startsWith("Unable to save the macro Lost to corvane.mac: ") &&
                     errors[1].endsWith("\rThe recorded macro is on the clipboard."),
                 qPrintable(errors[1]));
        QCOMPARE(QApplication::clipboard()->text(),
                 QString("MACRO Lost\r\nWAIT 01,01 Menu\r\nSEND %TAB\r\n"));
        QVERIFY(QFileInfo("corvane.mac").isDir());
    }
    // A recording longer than a macro may run is kept whole, and the user is told.
    void longRecordingIsKeptAndTold() {
        Fixture f;
        f.connect();
        f.user.answerInput(QString("Long"));
        QVERIFY(f.recording().start());
        // 200 keys and the WAIT for the screen the recording began on.
        for (int i = 0; i < 200; ++i)
            f.recording().recorder().keyAction("\t");
        f.recording().stop();
        QCOMPARE(
            f.user.texts(ScriptedUser::Kind::Info),
            QStringList{"The macro Long has 201 statements, and a macro runs at most 200: cut it into macros "
                        "that CALL each other before running it."});
        QCOMPARE(macroFile().count("SEND %TAB\r\n"), 200);
    }
};

QTEST_MAIN(MacroRecordingTest)
#include "macro_recording_test.moc"
