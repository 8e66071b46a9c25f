/*
 * Exercises loading a configuration from a file, turning it into lines and saving it, including
 * files that cannot be read or replaced. The tests share one temporary folder and one path in it,
 * which is cleared before each test and each data row. Most loading tests flatten the result to a
 * single line of text that lists only the key-map slots differing from the defaults, so one
 * comparison covers placement, font, screen type and bindings. Where the whole key map matters, it
 * is compared slot by slot instead.
 */
#include "common/text_file.h"
#include "settings/config_file.h"
#include "settings_test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/fsuid.h>
#include <unistd.h>

using Lines = QList<QByteArray>;

namespace {

// A configuration as one line of text: placement, font and screen type, then every key-map slot
// that differs from `base` ("key 3,65=01"; "key 1,9=-" for a slot that became empty). A table row
// then states the whole effect of a file, and a failure shows all of it.
QByteArray describe(const Config& c, const KeyMap& base) {
    QByteArray out = c.placement.maximized ? "max" : "normal";
    // An edge without a value adds nothing, so a missing TOP shows as no "top=" at all, while a
    // value of 0 would still appear as " top=0".
    const auto edge = [&out](const char* name, const std::optional<int>& v) {
        if (v)
            out += ' ' + QByteArray(name) + '=' + QByteArray::number(*v);
    };
    edge("top", c.placement.top);
    edge("left", c.placement.left);
    edge("height", c.placement.height);
    edge("width", c.placement.width);
    out += " font=" + c.display.fontFace + '/' + QByteArray::number(c.display.fontPointSize);
    out += " screen=" + c.display.screenType;
    // Walking modifiers first and keys second fixes the order of the differences. Expected texts
    // must list them the same way, for instance "key 0,113" before "key 3,65".
    for (int m = 0; m < KeyMap::Modifiers; ++m)
        for (int k = 0; k < KeyMap::Keys; ++k) {
            // The action is shown as hexadecimal bytes with a blank between them, so bytes 65 and
            // 66 appear as "41 42". The dash keeps an emptied slot visible.
            const QByteArray action = c.keyMap.actionAt(m, k);
            if (action != base.actionAt(m, k))
                out += " key " + QByteArray::number(m) + ',' + QByteArray::number(k) + '=' +
                       (action.isEmpty() ? QByteArray("-") : bytes::hex(action));
        }
    return out;
}

// The reference map for the comparisons: the default bindings laid over an empty map.
// missingFileGivesTheDefaults verifies that loading without a file yields these same slots.
KeyMap defaultMap() {
    KeyMap map;
    map.applyDefaultBindings("RESET");
    return map;
}

// What describe() returns when a file changes nothing: no edges, and no key entries after the
// screen type.
const QByteArray kDefaults = "max font=Lucida Console/16 screen=S1";

// Every slot, compared one by one; a failure names the slot.
void compareMaps(const KeyMap& actual, const KeyMap& expected) {
    // A failed QVERIFY2 returns from this helper only. The first differing slot is reported and
    // the test is marked as failed, but the calling test function carries on.
    for (int m = 0; m < KeyMap::Modifiers; ++m)
        for (int k = 0; k < KeyMap::Keys; ++k)
            QVERIFY2(actual.actionAt(m, k) == expected.actionAt(m, k),
                     qPrintable(QString("slot %1,%2: expected [%3], actual [%4]")
                                    .arg(m)
                                    .arg(k)
                                    .arg(QString::fromLatin1(bytes::hex(expected.actionAt(m, k))),
                                         QString::fromLatin1(bytes::hex(actual.actionAt(m, k))))));
}

// While it lives, this thread opens files as an ordinary user (nobody) when the test runs as root.
class OrdinaryFileUser {
public:
    // Does nothing unless the caller wants it and the process is root, since an ordinary user is
    // already bound by file permissions. setfsuid changes only the identity used for file access,
    // and the effective user stays root, which is what allows switching back.
    explicit OrdinaryFileUser(bool wanted) : active_(wanted && ::geteuid() == 0) {
        if (active_)
            ::setfsuid(65534);
    }
    // Restores root even when a failed check returns early from the test.
    ~OrdinaryFileUser() { end(); }
    void end() {
        if (active_)
            ::setfsuid(0);
        // Makes a second call harmless: after an explicit end(), the destructor finds nothing left
        // to undo.
        active_ = false;
    }
    // A copy would switch the user back when it was destroyed, while the original still counted on
    // being an ordinary user.
    OrdinaryFileUser(const OrdinaryFileUser&) = delete;
    OrdinaryFileUser& operator=(const OrdinaryFileUser&) = delete;

private:
    // True only while the file-system user is switched and still has to be restored.
    bool active_;
};

} // namespace

class TestConfigFile : public QObject {
    Q_OBJECT
private slots:
    // QTest calls this before each test function and each data row, so no row sees what an earlier
    // one left at the path.
    void init() {
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath("CORVANE.CFG");
        // Both removals are needed because tests leave different things here: this one clears a
        // folder with its contents, the next a plain file or a link.
        QDir(path_).removeRecursively();
        QFile::remove(path_);
    }

    // The folder does not exist either. That is an ordinary first start, not an error, and gives
    // the defaults.
    void missingFileGivesTheDefaults() {
        const Config c = config::loadConfiguration(dir_.filePath("no/such/CORVANE.CFG"), KeyMap{});
        QCOMPARE(describe(c, defaultMap()), kDefaults);
        compareMaps(c.keyMap, defaultMap());
    }

    // Each row is a whole file and the whole configuration it gives, against the defaults.
    void reader_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray d = kDefaults;
        QTest::newRow("empty file") << QByteArray() << d;
        // Nothing read in this table leaves the window unmaximised: each expected text starts with
        // "max", with edges given or not. The edges are still kept.
        QTest::newRow("four edges, no MAXIMUM: still maximised")
            << QByteArray("TOP=10\r\nLEFT=20\r\nHEIGHT=300\r\nWIDTH=400\r\n")
            << QByteArray("max top=10 left=20 height=300 width=400 font=Lucida Console/16 screen=S1");
        QTest::newRow("MAXIMUM=NO maximises too") << QByteArray("MAXIMUM=NO\r\n") << d;
        QTest::newRow("prefix is case-sensitive: top=10") << QByteArray("top=10\r\n") << d;
        // Three characters select the edge and the value starts after the fourth, so "TOP:100"
        // reads as 100.
        QTest::newRow("fourth character not looked at: TOP:100")
            << QByteArray("TOP:100\r\n") << QByteArray("max top=100 font=Lucida Console/16 screen=S1");
        // 9999 stands for no value, so the edge stays unset exactly as it does for an empty
        // "TOP=".
        QTest::newRow("TOP=9999 is the missing marker") << QByteArray("TOP=9999\r\n") << d;
        QTest::newRow("TOP= is missing") << QByteArray("TOP=\r\n") << d;
        QTest::newRow("TOP=-8") << QByteArray("TOP=-8\r\n")
                                << QByteArray("max top=-8 font=Lucida Console/16 screen=S1");
        // An edge value is at most four characters long: "12345" is cut to "1234" instead of being
        // refused.
        QTest::newRow("five digits read as four")
            << QByteArray("TOP=12345\r\n") << QByteArray("max top=1234 font=Lucida Console/16 screen=S1");
        // Three hexadecimal spellings are understood: $1F is 31, 0x10 is 16 and XFF is 255. A
        // blank before the number is accepted, whereas the next row shows that one after it is
        // not.
        QTest::newRow("leading blank, hexadecimal forms")
            << QByteArray("TOP= 42\r\nLEFT=$1F\r\nHEIGHT=0x10\r\nWIDTH=XFF\r\n")
            << QByteArray("max top=42 left=31 height=16 width=255 font=Lucida Console/16 screen=S1");
        QTest::newRow("not a number: 12a, blank after") << QByteArray("TOP=12a\r\nLEFT=12 \r\n") << d;
        // A size that is zero, negative or not a number leaves the size in force, here the default
        // 16.
        QTest::newRow("FSIZE=0 ignored") << QByteArray("FSIZE=0\r\n") << d;
        QTest::newRow("FSIZE=x ignored") << QByteArray("FSIZE=x\r\n") << d;
        QTest::newRow("FSIZE=-5 ignored") << QByteArray("FSIZE=-5\r\n") << d;
        QTest::newRow("FSIZE=12") << QByteArray("FSIZE=12\r\n")
                                  << QByteArray("max font=Lucida Console/12 screen=S1");
        // The blank after "New" belongs to the name, which is why the expected text has one before
        // "/16".
        QTest::newRow("FNAME everything after six")
            << QByteArray("FNAME=Courier New \r\n") << QByteArray("max font=Courier New /16 screen=S1");
        QTest::newRow("SCREEN=S2") << QByteArray("SCREEN=S2\r\n")
                                   << QByteArray("max font=Lucida Console/16 screen=S2");
        QTest::newRow("SCREEN=s2 kept as written")
            << QByteArray("SCREEN=s2\r\n") << QByteArray("max font=Lucida Console/16 screen=s2");
        QTest::newRow("SCREEN: two characters at most")
            << QByteArray("SCREEN=S2X\r\n") << QByteArray("max font=Lucida Console/16 screen=S2");
        QTest::newRow("later lines override")
            << QByteArray("FSIZE=10\r\nSCREEN=S2\r\nFSIZE=20\r\nSCREEN=S1\r\n")
            << QByteArray("max font=Lucida Console/20 screen=S1");
        // A prefix counts only at the start of a line, so "=TOP=5" sets nothing.
        QTest::newRow("unknown and short lines") << QByteArray("FOO=1\r\nTO\r\n\r\n=TOP=5\r\n") << d;
        // A lone LF ends a line as CR LF does, and WIDTH=3 behind the Ctrl+Z byte (0x1A) has no
        // effect.
        QTest::newRow("LF ends and Ctrl+Z")
            << QByteArray("TOP=1\nLEFT=2\r\x1aWIDTH=3\r\n")
            << QByteArray("max top=1 left=2 font=Lucida Console/16 screen=S1");
        // After seven characters come one digit for the modifier, three for the key and then three
        // for each byte of the action. "3065001" is modifier 3, key 65, byte 1.
        QTest::newRow("MAPKEY new binding") << QByteArray("MAPKEY=3065001\r\n") << d + " key 3,65=01";
        QTest::newRow("MAPKEY replaces a default")
            << QByteArray("MAPKEY=0112065066\r\n") << d + " key 0,112=41 42";
        // The bytes 37, 27 and 49 are what key 0,112 holds by default, so the line is applied but
        // no difference shows.
        QTest::newRow("MAPKEY default written as itself") << QByteArray("MAPKEY=0112037027049\r\n") << d;
        QTest::newRow("MAPKEY first seven characters whatever")
            << QByteArray("MAPxxxx7222255\r\n") << d + " key 7,222=FF";
        // The last group may have fewer than three digits: after 3 and 065, "65" is read as byte
        // 65, hexadecimal 41.
        QTest::newRow("MAPKEY short last group") << QByteArray("MAPKEY=306565\r\n") << d + " key 3,65=41";
        // One bad group discards the whole line, including the good groups before and after it.
        // Bytes must lie in 1 to 255.
        QTest::newRow("MAPKEY group 000 drops the line") << QByteArray("MAPKEY=3065065000066\r\n") << d;
        QTest::newRow("MAPKEY group 256 drops the line") << QByteArray("MAPKEY=3065065256\r\n") << d;
        QTest::newRow("MAPKEY group not a number") << QByteArray("MAPKEY=30650AB\r\n") << d;
        // Modifiers run from 0 to 7 and keys from 0 to 222; this row and the key 223 row lie just
        // past those ends.
        QTest::newRow("MAPKEY modifier 8") << QByteArray("MAPKEY=8065065\r\n") << d;
        QTest::newRow("MAPKEY modifier not a digit") << QByteArray("MAPKEY=x065065\r\n") << d;
        QTest::newRow("MAPKEY key 223") << QByteArray("MAPKEY=0223065\r\n") << d;
        QTest::newRow("MAPKEY key -01") << QByteArray("MAPKEY=0-01065\r\n") << d;
        // A slot without bytes is not a request to empty it: key 0,112 keeps its default.
        QTest::newRow("MAPKEY no groups changes nothing") << QByteArray("MAPKEY=0112\r\n") << d;
        QTest::newRow("MAPKEY nothing after the key") << QByteArray("MAPKEY=\r\nMAPKEY=0\r\nMAP\r\n") << d;
        // Defaults are laid down before the file is read, and a line without bytes changes
        // nothing. A removed default is therefore recorded as the single byte 94, "^" (hexadecimal
        // 5E), which overrides it on every load.
        QTest::newRow("MAPKEY removed default stays removed")
            << QByteArray("MAPKEY=1009094\r\n") << d + " key 1,9=5E";
        // The second line is refused for its group 256 and its valid 002 is not applied either, so
        // the slot keeps byte 1 from the first line.
        QTest::newRow("MAPKEY bad line leaves the earlier one")
            << QByteArray("MAPKEY=3065001\r\nMAPKEY=3065002256\r\n") << d + " key 3,65=01";
    }
    void reader() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, expected);
        writeFile(path_, file);
        // Starting from an empty map means the bindings found come only from the defaults and the
        // file.
        const Config c = config::loadConfiguration(path_, KeyMap{});
        QCOMPARE(describe(c, defaultMap()), expected);
    }

    // The defaults go over the map without clearing it: a binding of a key without a default
    // survives, a changed default is restored, and the file comes last.
    void loadGoesOverTheCurrentMap() {
        // Sets key 113 without a modifier to byte 65, hexadecimal 41.
        writeFile(path_, "MAPKEY=0113065\r\n");
        KeyMap current = defaultMap();
        current.setActionAt(3, 65, "\x01");    // Ctrl+A, no default
        current.setActionAt(0, 112, "xyz");    // F1 changed
        current.setActionAt(0, 113, "before"); // F2, which the file sets
        const Config c = config::loadConfiguration(path_, current);
        // Key 0,112 is absent from the expected text because its default came back over "xyz". Key
        // 0,113 shows the file's 41 instead of "before", and 3,65 survives because neither the
        // defaults nor the file touch it.
        QCOMPARE(describe(c, defaultMap()), kDefaults + " key 0,113=41 key 3,65=01");
    }

    // Widths 1 and 3 are those of a MAPKEY line: one digit for the modifier, three for the key and
    // for each byte. Reading goes by position, so a missing zero would shift everything behind it.
    void zeroFill_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("width");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("modifier 0") << 0 << 1 << QByteArray("0");
        QTest::newRow("modifier 7") << 7 << 1 << QByteArray("7");
        QTest::newRow("key 8") << 8 << 3 << QByteArray("008");
        QTest::newRow("byte 37") << 37 << 3 << QByteArray("037");
        QTest::newRow("key 222") << 222 << 3 << QByteArray("222");
        QTest::newRow("byte 255") << 255 << 3 << QByteArray("255");
        QTest::newRow("width 4") << 5 << 4 << QByteArray("0005");
    }
    void zeroFill() {
        QFETCH(int, value);
        QFETCH(int, width);
        QFETCH(QByteArray, expected);
        QCOMPARE(config::ZeroFill(value, width), expected);
    }

    void writtenLines() {
        Config c = config::defaults(KeyMap{});
        // The default placement is maximised, so MAXIMUM=YES is written and there are no edge
        // lines.
        Lines lines = config::configLines(c);
        COMPARE_LINES(lines.mid(0, 4),
                      (Lines{"FNAME=Lucida Console", "FSIZE=16", "MAXIMUM=YES", "SCREEN=S1"}));
        // One line per default binding, modifier by modifier and key by key.
        const Lines keys = lines.mid(4);
        QCOMPARE(keys.size(), 52);
        QCOMPARE(keys.first(), QByteArray("MAPKEY=0008008"));
        QVERIFY(keys.contains("MAPKEY=0112037027049"));
        QCOMPARE(keys.last(), QByteArray("MAPKEY=3000027082"));
        // Characters 7 to 10 hold the modifier digit and the three key digits. Their fixed width
        // makes text order equal to numeric order, so sorting by them gives the sequence the
        // writer must already have produced.
        Lines sorted = keys;
        std::sort(sorted.begin(), sorted.end(),
                  [](const QByteArray& a, const QByteArray& b) { return a.mid(7, 4) < b.mid(7, 4); });
        COMPARE_LINES(keys, sorted);

        // The values are top, left, height and width in that order. A window that is not maximised
        // gets its four edge lines in place of MAXIMUM.
        c.placement = WindowPlacement{false, -8, 20, 300, 400};
        c.display = DisplaySettings{"Courier New", 11, "s2"};
        lines = config::configLines(c);
        COMPARE_LINES(lines.mid(0, 7), (Lines{"FNAME=Courier New", "FSIZE=11", "TOP=-8", "LEFT=20",
                                              "HEIGHT=300", "WIDTH=400", "SCREEN=s2"}));
    }

    // Saving and loading again gives the same font, size, type, edges and every key-map entry.
    void saveThenLoad() {
        Config c = config::defaults(KeyMap{});
        c.placement = WindowPlacement{false, -8, 0, 700, 900};
        c.display = DisplaySettings{"DejaVu Sans Mono", 22, "S2"};
        c.keyMap.setActionAt(1, 9, "^");      // a removed default
        c.keyMap.setActionAt(0, 0, "@Logon"); // a macro on the lone-modifier entry
        c.keyMap.setActionAt(7, 222, "\xff"); // End of Field at the last slot
        // Starts at 1 because a group 000 would make the reader drop the whole line. The 255 bytes
        // also show that a long action, 765 digits on one line, survives the round trip.
        QByteArray everyByte;
        for (int b = 1; b <= 255; ++b)
            everyByte += static_cast<char>(b);
        c.keyMap.setActionAt(5, 100, everyByte);
        QString error;
        QVERIFY(config::saveConfig(path_, c, &error));
        QVERIFY(error.isEmpty());
        QVERIFY(fileBytes(path_).startsWith("FNAME=DejaVu Sans Mono\r\nFSIZE=22\r\nTOP=-8\r\n"));
        // The configuration is the only file in the folder after a save, so no working file stays
        // behind.
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList{"CORVANE.CFG"});

        const Config back = config::loadConfiguration(path_, KeyMap{});
        QCOMPARE(back.display, c.display);
        // Saved with maximized false but loaded as true: the file holds no MAXIMUM line, and
        // reading maximises regardless. Only the edges make the round trip.
        QCOMPARE(back.placement, (WindowPlacement{true, -8, 0, 700, 900}));
        compareMaps(back.keyMap, c.keyMap);
        // Every written MAPKEY line reads back to the entry it came from.
        for (const QByteArray& line : config::configLines(c)) {
            if (!line.startsWith("MAPKEY="))
                continue;
            // With no defaults beneath it, the slot can be filled only by this one line, so a line
            // that was refused cannot be hidden by a default binding.
            Config one; // an empty map
            config::applyLine(one, line);
            // The slot is taken from the line's own digits: "MAPKEY=3065001" gives modifier 3 and
            // key 65.
            const int m = line.mid(7, 1).toInt();
            const int k = line.mid(8, 3).toInt();
            COMPARE_BYTES(one.keyMap.actionAt(m, k), c.keyMap.actionAt(m, k));
        }
    }

    // A folder with something in it occupies the path, so the file cannot be put there. The save
    // must report a reason, leave the folder's contents alone and add nothing beside it.
    void failedSaveSaysWhy() {
        QVERIFY(QDir(dir_.path()).mkpath("CORVANE.CFG/inside"));
        QString error;
        QVERIFY(!config::saveConfig(path_, config::defaults(KeyMap{}), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QFileInfo(dir_.filePath("CORVANE.CFG/inside")).isDir());
        QCOMPARE(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"CORVANE.CFG"});
    }

    // A configuration that is there but cannot be read: the defaults, the reason, and a save
    // that leaves it as it is (it may hold the user's key map).
    void unreadableFileIsNeitherUsedNorWrittenOver_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder") << QString("folder") << QString("it is a folder");
        QTest::newRow("a link to nothing") << QString("dangling") << QString("it is a link to nothing");
        QTest::newRow("write-only") << QString("write-only") << QString("Permission denied");
    }
    // Walks one unreadable configuration through load, message and save, then checks that it is
    // unchanged. At the end the same path is used again with a normal file.
    void unreadableFileIsNeitherUsedNorWrittenOver() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QFile file(path_);
        if (kind == "folder") {
            QVERIFY(QDir(dir_.path()).mkpath("CORVANE.CFG"));
        } else if (kind == "dangling") {
            QVERIFY(QFile::link(dir_.filePath("gone"), path_));
        } else {
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A size other than the default 16, so using the content would show up in describe(),
            // and overwriting it would show up when the file is read back.
            file.write("FSIZE=30\r\n");
            file.close();
            // Writing remains permitted and only reading is denied, so the save has to refuse
            // because of the failed read, not because the system stops it.
            QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
        }
        // Permissions do not stop root: the file is then read and written as an ordinary user
        // would (this thread's file-system user), in a folder everyone may enter.
        const QFileDevice::Permissions folderWas = QFile::permissions(dir_.path());
        // Qt's permission flags use one hexadecimal digit each for owner, user, group and others,
        // so 0x7777 grants everything to everyone. A temporary folder is otherwise open to its
        // owner only, and the switched user could not reach the file.
        QVERIFY(QFile::setPermissions(dir_.path(), QFileDevice::Permissions(0x7777)));
        OrdinaryFileUser asUser(kind == "write-only");
        QString unreadable;
        const Config c = config::loadConfiguration(path_, KeyMap{}, &unreadable);
        QCOMPARE(unreadable, reason);
        QCOMPARE(describe(c, defaultMap()), kDefaults);
        // The message names the file without its folder, although the full path is passed in.
        QCOMPARE(config::unreadableMessage(path_, unreadable),
                 "The configuration CORVANE.CFG cannot be read (" + reason + "); the defaults are in force.");
        QString error;
        // The configuration held here is only the defaults, so a save that went through would
        // replace the user's settings with them.
        QVERIFY(!config::saveConfig(path_, c, &error));
        QCOMPARE(error, "it exists but cannot be read (" + reason + "), and was left unchanged");
        // Has to come before the permissions are put back: only the owner or root may change them,
        // and the switched user is neither.
        asUser.end();
        QFile::setPermissions(dir_.path(), folderWas);
        const QFileInfo after(path_);
        QCOMPARE(after.isDir(), kind == "folder");
        QCOMPARE(after.isSymLink(), kind == "dangling");
        if (kind == "write-only") {
            // Reading is allowed again only now, after the refused save, to compare the content
            // with what was written at the start.
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("FSIZE=30\r\n"));
        }
        // A readable file is read and written as ever.
        QFile::remove(path_);
        QDir(path_).removeRecursively();
        QVERIFY(config::saveConfig(path_, c, &error));
        // The string still holds the reason from the first load, so the check below also shows
        // that a successful load clears it.
        config::loadConfiguration(path_, KeyMap{}, &unreadable);
        QCOMPARE(unreadable, QString());
    }

private:
    // Created once and shared by all tests, then deleted with its contents when the test object is
    // destroyed.
    QTemporaryDir dir_;
    // Set by init() before each test; in some tests a folder or a link stands at this path instead
    // of a file.
    QString path_;
};

QTEST_GUILESS_MAIN(TestConfigFile)
#include "test_config_file.moc"
