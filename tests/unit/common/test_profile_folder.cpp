/*
 * Checks profile names by the wording of their refusal, folder paths as plain text, and then the
 * effect on the disk: folders are entered under a temporary directory, and their modes, contents
 * and error messages compared. The working directory belongs to the whole process and entering a
 * profile changes it, so the start folder is remembered once and set again after each test.
 */
#include "common/profile_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Profiles: which names are refused, where a profile's folder is, and entering it.
class TestProfileFolder : public QObject {
    Q_OBJECT

    QString startFolder_;

private slots:
    void initTestCase() { startFolder_ = QDir::currentPath(); }
    // Runs after each test and each data row, a failed one included; otherwise the next could
    // start inside a temporary directory that is already deleted.
    void cleanup() { QVERIFY(QDir::setCurrent(startFolder_)); }

    void names_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal"); // a part of the message; empty: taken
        QTest::newRow("plain") << "default"
                               << "";
        QTest::newRow("blanks and dots inside") << "as400a prod.1"
                                                << "";
        QTest::newRow("not ASCII") << QString::fromUtf8("Zürich") << "";
        QTest::newRow("empty") << ""
                               << "needs a name";
        QTest::newRow("slash") << "a/b"
                               << "slash";
        QTest::newRow("leading slash") << "/etc"
                                       << "slash";
        QTest::newRow("parent") << ".."
                                << "\"..\"";
        // Two dots in a row are refused even where they would not lead to the parent folder, while
        // the single dot in "prod.1" above passes.
        QTest::newRow("two dots inside") << "a..b"
                                         << "\"..\"";
        QTest::newRow("dot") << "."
                             << "\".\"";
        QTest::newRow("newline") << "a\nb"
                                 << "control character (code 10)";
        QTest::newRow("escape") << "a\x1b[31m"
                                << "control character (code 27)";
        QTest::newRow("delete") << "a\x7f"
                                << "control character (code 127)";
        QTest::newRow("C1 control") << QString(QChar(0x85)) << "control character (code 133)";
    }
    void names() {
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        const std::optional<QString> problem = profile::nameProblem(name);
        // Comes first because contains() is true for an empty text: a name refused by mistake
        // would pass the check of the message below.
        QCOMPARE(problem.has_value(), !refusal.isEmpty());
        if (problem)
            QVERIFY2(problem->contains(refusal), qPrintable(*problem));
    }

    void folders_data() {
        QTest::addColumn<QString>("xdgConfigHome");
        QTest::addColumn<QString>("folder");
        QTest::newRow("XDG_CONFIG_HOME") << "/x/conf"
                                         << "/x/conf/corvane/work";
        QTest::newRow("trailing slash") << "/x/conf/"
                                        << "/x/conf/corvane/work";
        QTest::newRow("unset: ~/.config") << ""
                                          << "/home/u/.config/corvane/work";
        // A relative base would depend on the working directory, which entering a profile changes;
        // the home folder is used instead.
        QTest::newRow("relative: ignored") << "conf"
                                           << "/home/u/.config/corvane/work";
    }
    void folders() {
        QFETCH(QString, xdgConfigHome);
        QFETCH(QString, folder);
        QCOMPARE(profile::folderOf("work", xdgConfigHome, "/home/u"), folder);
    }

    // A missing folder is made with its parents, each mode 0700; one that exists keeps its mode;
    // the program then opens its files by their bare names inside it.
    void enterMakesThePrivateFolder() {
        QTemporaryDir root;
        // Does not exist yet, so enter() has three levels to make: conf, conf/corvane and
        // conf/corvane/work.
        const QString base = root.path() + "/conf";
        const QString folder = profile::folderOf("work", base, "/nowhere");
        QCOMPARE(profile::enter(folder), std::optional<QString>());
        // The system reports the working directory with symbolic links resolved, so the expected
        // path is resolved too, in case the temporary directory lies behind a link.
        QCOMPARE(QDir::currentPath(), QFileInfo(folder).canonicalFilePath());
        for (const QString& made : {base, base + "/corvane", folder}) {
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(made).constData(), &info), 0);
            // The mask drops the file type and keeps the permission bits with setuid, setgid and
            // sticky, so a stray special bit fails as well.
            QCOMPARE(info.st_mode & 07777, 0700u);
        }
        QFile file("CORVANE.HST");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QFile::exists(folder + "/CORVANE.HST"));

        QVERIFY(QDir::setCurrent(startFolder_));
        // Makes the mode 0750, different from the 0700 of a new folder, so that a second enter()
        // that set the mode again would show.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                  QFileDevice::ExeGroup));
        QCOMPARE(profile::enter(folder), std::optional<QString>());
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, 0750u);
    }

    // A folder that cannot be made is named with the reason, and the working directory stays.
    void enterRefusesWhatIsNoFolder_data() {
        QTest::addColumn<QString>("below"); // the folder, under a regular file "file" of the root
        QTest::addColumn<QString>("reason");
        QTest::newRow("the folder is a file") << "file"
                                              << "Not a directory";
        QTest::newRow("a parent is a file") << "file/corvane/work"
                                            << "Not a directory";
    }
    void enterRefusesWhatIsNoFolder() {
        QFETCH(QString, below);
        QFETCH(QString, reason);
        QTemporaryDir root;
        QFile file(root.path() + "/file");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString folder = root.path() + "/" + below;
        const std::optional<QString> problem = profile::enter(folder);
        QVERIFY(problem);
        // The full sentence is compared, since the folder named has to be the one asked for, not
        // the parent at which making it failed.
        QCOMPARE(*problem, "The profile folder " + folder + " cannot be used: " + reason + ".");
        QCOMPARE(QDir::currentPath(), startFolder_);
    }

    // Nowhere: every file looked for is missing, every file written fails, and nothing lands in
    // the folder the program started from or in the temporary folder.
    void nowhereReadsNothingAndWritesNothing() {
        QTemporaryDir start;
        QTemporaryDir temp;
        QVERIFY(QDir::setCurrent(start.path()));
        // Has the name that is looked up below, so a lookup that still reached the start folder
        // would find it.
        QFile seen("CORVANE.CFG");
        QVERIFY(seen.open(QIODevice::WriteOnly));
        seen.close();
        // Qt takes its temporary folder from TMPDIR. It is set around enterNowhere() alone, so
        // that anything this leaves behind turns up in temp.
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        QVERIFY(profile::enterNowhere());
        qunsetenv("TMPDIR");
        QVERIFY(!QFile::exists("CORVANE.CFG"));
        QFile read("CORVANE.CFG");
        QVERIFY(!read.open(QIODevice::ReadOnly));
        QFile written("CORVANE.SCR");
        // Append creates a missing file where the folder allows it, so the failed open shows that
        // this one cannot be made here.
        QVERIFY(!written.open(QIODevice::Append));
        QVERIFY(QDir::setCurrent(startFolder_));
        QCOMPARE(QDir(start.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{"CORVANE.CFG"});
        QCOMPARE(QDir(temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestProfileFolder)
#include "test_profile_folder.moc"
