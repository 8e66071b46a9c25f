// The real main window on the offscreen platform with the configuration file: start-up reading,
// File > Save configuration, File > Restore configuration, and the keyboard mapping dialog on the
// live key map.
#include "app/main_window.h"
#include "common/bytes.h"
#include "common/qt_event_pump.h"
#include "keyboard/ui/key_map_dialog.h"
#include "tests/support/compare_bytes.h"
#include "tests/support/fences.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/scripted_user.h"
#include "tests/support/test_host.h"
#include "tests/support/when_modal.h"
#include "window/ui/terminal_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// The two checks return from this helper only: a failure is recorded, but the calling test goes
// on. The file closes as the function ends, so a window built or a restore triggered after the
// call finds the whole content on disk.
void writeConfig(const QByteArray& content) {
    QFile file("CORVANE.CFG");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// A missing file gives the marker text, so it can't be mistaken for an empty one. The file is
// opened without text mode, so the CR LF line ends reach the comparisons as written.
QByteArray readConfig() {
    QFile file("CORVANE.CFG");
    if (!file.open(QIODevice::ReadOnly))
        return "<no file>";
    return file.readAll();
}

// Every test leaves the folder without a configuration, whatever it wrote there.
struct ConfigGone {
    ConfigGone() { clear(); }
    ~ConfigGone() { clear(); }
    static void clear() {
        // A test may leave a folder, a dangling link or a plain file under this name.
        // QFile::remove cannot delete a folder, and removeRecursively does nothing where no folder
        // is found, so both calls are needed.
        QDir("CORVANE.CFG").removeRecursively();
        QFile::remove("CORVANE.CFG");
    }
};

} // namespace

// Each private slot is a test that builds its own window. What the tests share is the current
// folder, which is why every one of them clears the configuration before and after.
class MainWindowConfigTest : public QObject {
    Q_OBJECT

    // ConfigGone first: the file is gone before the window reads it.
    struct Fixture : ConfigGone, MainWindowFixture {
        // Bases are destroyed in reverse order: the window goes first, then the file is cleared
        // again, so nothing written during the test reaches the next one.
        explicit Fixture(bool connected = false)
            : MainWindowFixture(connected ? CommandLine::testHost() : CommandLine()) {}
    };

    CurrentTemporaryFolder folder_;

private slots:
    // Qt Test runs this before the first test and runs none of them if it fails, so the relative
    // file names never touch the folder the program was started in.
    void initTestCase() { QVERIFY(folder_.enter()); }

    void withoutAFileTheDefaultsApply() {
        Fixture f;
        QVERIFY(f.main.windowState() & Qt::WindowMaximized);
        QCOMPARE(f.main.view()->fontFace(), QByteArray("Lucida Console"));
        QCOMPARE(f.main.view()->fontPointSize(), 16);
        QCOMPARE(f.main.view()->screenType(), QByteArray("S1"));
        QCOMPARE(f.main.view()->scheme(), ColorScheme::GreenScreen);
        // The literal is split because a hex escape takes every hex digit that follows: unsplit,
        // the 1 would become part of the escape.
        COMPARE_BYTES(f.main.keyMap().actionAt(0, 112), "%\x1b"
                                                        "1");
    }

    // What the file says is in force before the window first shows: font, screen type, the
    // normal geometry (the window stays maximised) and a binding that acts at the first key.
    void startUpReadsTheFile() {
        // Fixture doesn't fit here: it clears the file and builds the window in one step, leaving
        // no moment to write the file in between.
        ConfigGone gone;
        // In MAPKEY the first digit is the modifier set, the next three the key code, then three
        // decimal digits for each byte of the action: 0, 116 (F5), 066 067 gives "BC".
        writeConfig("FNAME=DejaVu Sans Mono\r\nFSIZE=20\r\nTOP=30\r\nLEFT=40\r\nHEIGHT=500\r\nWIDTH=700\r\n"
                    "SCREEN=S2\r\nMAPKEY=0116066067\r\n");
        TestHost host;
        ScriptedUser user;
        QtEventPump pump;
        MainWindow main({"127.0.0.1", "*NONE", QString::number(host.port())}, user, pump);
        QCOMPARE(main.view()->fontFace(), QByteArray("DejaVu Sans Mono"));
        QCOMPARE(main.view()->fontPointSize(), 20);
        QCOMPARE(main.view()->scheme(), ColorScheme::WindowsScreen);
        QVERIFY(main.windowState() & Qt::WindowMaximized);
        // QRect takes left, top, width, height, while the file lists top, left, height, width.
        // This is checked before show(), as a maximised window takes another size once shown.
        QCOMPARE(main.geometry(), QRect(40, 30, 700, 500));
        main.show();
        QVERIFY(host.waitForReceived(8));
        main.view()->setFocus();
        QTest::keyClick(main.view(), Qt::Key_F5); // bound to "BC" instead of % ESC 5
        QVERIFY(host.waitForReceived(8 + 2));
        COMPARE_BYTES(host.received().mid(kGreeting.size()), "BC");
        main.session().connection().close();
    }

    void saveAsksAndWrites() {
        Fixture f;
        f.show();
        // The answer must be scripted before the trigger, because the question is asked and
        // answered inside that call.
        f.user.answerConfirm(false);
        f.main.action("saveConfigurationItem")->trigger();
        QCOMPARE(f.user.texts(ScriptedUser::Kind::Confirm), QStringList{"Save configuration to disk?"});
        QCOMPARE(readConfig(), QByteArray("<no file>"));

        f.main.keyMap().setActionAt(3, 65, "@Logon");
        f.main.display().setScreenType("S2");
        f.user.answerConfirm(true);
        f.main.action("saveConfigurationItem")->trigger();
        const QByteArray file = readConfig();
        QVERIFY2(file.startsWith("FNAME=Lucida Console\r\nFSIZE=16\r\nMAXIMUM=YES\r\nSCREEN=S2\r\n"
                                 "MAPKEY=0008008\r\n"),
                 file.constData());
        // The default action of F1 in decimal: 037 is %, 027 is ESC and 049 is "1".
        QVERIFY(file.contains("\r\nMAPKEY=0112037027049\r\n"));
        // Lines are ordered by modifier set, then key, so the new binding at 3,65 follows 3,000.
        // Its bytes 064 076 111 103 111 110 spell "@Logon".
        QVERIFY(file.endsWith("\r\nMAPKEY=3000027082\r\nMAPKEY=3065064076111103111110\r\n"));
        // Adding or dropping a default binding changes this count.
        QCOMPARE(file.count("MAPKEY="), 53);
        QVERIFY(f.user.texts(ScriptedUser::Kind::Error).isEmpty());
    }

    // A window that is not maximised writes its four edges instead of MAXIMUM.
    void saveWritesTheNormalGeometry() {
        Fixture f;
        f.main.setWindowState(Qt::WindowNoState);
        f.main.setGeometry(50, 60, 640, 480);
        f.show();
        QVERIFY(!f.main.isMaximized());
        // The geometry is read back after showing, since the platform may not grant exactly what
        // was asked for.
        const QRect r = f.main.geometry();
        // No answer is scripted, yet the file is expected: the test relies on the scripted user
        // agreeing by default.
        f.main.action("saveConfigurationItem")->trigger();
        const QByteArray expected = "FNAME=Lucida Console\r\nFSIZE=16\r\nTOP=" + QByteArray::number(r.top()) +
                                    "\r\nLEFT=" + QByteArray::number(r.left()) +
                                    "\r\nHEIGHT=" + QByteArray::number(r.height()) +
                                    "\r\nWIDTH=" + QByteArray::number(r.width()) + "\r\nSCREEN=S1\r\n";
        QVERIFY2(readConfig().startsWith(expected), readConfig().left(120).constData());
    }

    // Files that are there but cannot be read are said at start-up: the configuration (its
    // defaults stay, and Save leaves it as it is) and the macro file.
    void unreadableFilesAreSaidAtStartUp() {
        ConfigGone gone;
        // The link's target doesn't exist, so the name is taken but opening it for reading fails.
        QVERIFY(QFile::link("gone", "CORVANE.CFG"));
        QVERIFY(QDir().mkdir("corvane.mac"));
        ScriptedUser user;
        QtEventPump pump;
        {
            MainWindow main(QStringList{}, user, pump);
            QCOMPARE(
                user.texts(ScriptedUser::Kind::Error),
                (QStringList{"The macro file corvane.mac cannot be read: it is a folder",
                             "The configuration CORVANE.CFG cannot be read (it is a link to nothing); the "
                             "defaults are in force."}));
            QCOMPARE(main.view()->fontFace(), QByteArray("Lucida Console"));
            // Drops the two start-up messages, so the next comparison sees only what Save reports.
            user.clear();
            main.action("saveConfigurationItem")->trigger();
            QCOMPARE(
                user.texts(ScriptedUser::Kind::Error),
                QStringList{"Unable to save the configuration to CORVANE.CFG: it exists but cannot be read "
                            "(it is a link to nothing), and was left unchanged"});
        }
        // isSymLink looks at the link itself and not at its target, so this shows that Save did
        // not put a regular file in its place.
        QVERIFY(QFileInfo("CORVANE.CFG").isSymLink());
        // ConfigGone doesn't cover this folder. Left behind, it would make later windows report
        // the macro file too.
        QVERIFY(QDir().rmdir("corvane.mac"));
    }

    void failedSaveIsReported() {
        Fixture f;
        f.show();
        // Made after the window has started, so start-up finds no configuration and reports
        // nothing. The inner folder shows afterwards that the save removed nothing.
        QVERIFY(QDir().mkpath("CORVANE.CFG/inside"));
        f.main.action("saveConfigurationItem")->trigger();
        const QStringList errors = f.user.texts(ScriptedUser::Kind::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith("Unable to save the configuration to CORVANE.CFG: "),
                 qPrintable(errors.first()));
        QVERIFY(QFileInfo("CORVANE.CFG/inside").isDir());
    }

    // Restore applies the defaults without clearing, then the file: a binding outside the defaults
    // that the file does not mention survives; a changed default comes back.
    void restoreAsksAndReloads() {
        Fixture f;
        f.show();
        // Written after the window was built, so only Restore can bring it in. FNAME is left out
        // on purpose: the face must then come from the defaults, while size 12 overrides the
        // default 16.
        writeConfig("FSIZE=12\r\nSCREEN=S2\r\nMAPKEY=0113065\r\n");
        f.main.keyMap().setActionAt(3, 66, "\x02"); // Ctrl+B, no default
        f.main.keyMap().setActionAt(0, 112, "x");   // F1 changed
        f.main.display().setScreenFont("DejaVu Sans Mono", 30);
        f.user.answerConfirm(false);
        f.main.action("restoreConfigurationItem")->trigger();
        QCOMPARE(f.user.texts(ScriptedUser::Kind::Confirm), QStringList{"Restore configuration from disk?"});
        QCOMPARE(f.main.view()->fontPointSize(), 30);
        COMPARE_BYTES(f.main.keyMap().actionAt(0, 112), "x");

        // The file has neither MAXIMUM nor edges, so the maximised state checked at the end can
        // come only from the defaults.
        f.main.setWindowState(Qt::WindowNoState);
        f.user.answerConfirm(true);
        f.main.action("restoreConfigurationItem")->trigger();
        QCOMPARE(f.main.view()->fontFace(), QByteArray("Lucida Console"));
        QCOMPARE(f.main.view()->fontPointSize(), 12);
        QCOMPARE(f.main.view()->scheme(), ColorScheme::WindowsScreen);
        COMPARE_BYTES(f.main.keyMap().actionAt(0, 112), "%\x1b"
                                                        "1");
        COMPARE_BYTES(f.main.keyMap().actionAt(0, 113), "A");
        COMPARE_BYTES(f.main.keyMap().actionAt(3, 66), "\x02");
        QVERIFY(f.main.windowState() & Qt::WindowMaximized);
    }

    // Save, change everything, restore: the same font, size, screen type and key map.
    void saveThenRestoreRoundTrip() {
        Fixture f;
        f.show();
        f.main.display().setSettings({"DejaVu Sans Mono", 18, "S2"});
        f.main.keyMap().setActionAt(1, 9, "^");
        f.main.keyMap().setActionAt(6, 90, "@Signoff");
        std::vector<QByteArray> before;
        // Every slot is recorded, empty ones included, so a binding that wrongly appears after the
        // restore is noticed as well as one that is lost.
        for (int m = 0; m < KeyMap::Modifiers; ++m)
            for (int k = 0; k < KeyMap::Keys; ++k)
                before.push_back(f.main.keyMap().actionAt(m, k));
        f.main.action("saveConfigurationItem")->trigger();
        f.main.display().setSettings({"Other", 9, "S1"});
        f.main.keyMap().applyDefaultBindings("RESET");
        f.main.action("restoreConfigurationItem")->trigger();
        QCOMPARE(f.main.display().settings(), (DisplaySettings{"DejaVu Sans Mono", 18, "S2"}));
        // Follows the order of the recording loops: slot m,k sits at m * KeyMap::Keys + k.
        size_t i = 0;
        for (int m = 0; m < KeyMap::Modifiers; ++m)
            for (int k = 0; k < KeyMap::Keys; ++k, ++i)
                QVERIFY2(f.main.keyMap().actionAt(m, k) == before[i],
                         qPrintable(QString("slot %1,%2").arg(m).arg(k)));
    }

    // Options > Keyboard edits the live map: the new binding acts at the next key press.
    void mappingDialogEditsTheLiveMap() {
        Fixture f(true);
        f.show();
        QVERIFY(f.host.waitForReceived(8));
        // Must be set up before the trigger, which doesn't return until the dialog is closed by
        // the last click in here.
        whenModal<KeyMapDialog>([](KeyMapDialog* d) {
            // A click toggles the box, so it is clicked only when it is off.
            if (!d->shiftBox->isChecked())
                d->shiftBox->click();
            d->keyChoice->setCurrentIndex(d->keyChoice->findText("F1"));
            d->actionChoice->setCurrentIndex(d->actionChoice->findText("Field exit"));
            d->applyButton->click();
            d->exitButton->click();
        });
        f.main.action("keyboardItem")->trigger();
        COMPARE_BYTES(f.main.keyMap().actionAt(1, 112), "\x0b");
        f.main.view()->setFocus();
        QTest::keyClick(f.main.view(), Qt::Key_F1, Qt::ShiftModifier);
        // Waiting for one byte would return before any surplus byte arrived; the fence lets the
        // comparison prove that the key sent this byte alone.
        QVERIFY(f.fence());
        COMPARE_BYTES(f.sentAfterGreeting(), "\x0b");
    }
};

// Creates the QApplication that widgets need and runs the slots. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(MainWindowConfigTest)
#include "main_window_config_test.moc"
