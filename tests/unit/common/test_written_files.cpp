// Every file Corvane writes (configuration, host list, trust file, capture file, macro file, trace),
// in a folder where someone else put something in its place first: a link to a file that is not
// theirs to change, a link to nothing (which a plain create would follow and make), a pipe. None
// of it is written through, followed or waited on; the write is refused with its reason, and the
// files of a folder others may write are replaced, never written in place. The folder's own
// problems (others may write in it, another user owns it) are named as ssh names them.
#include "common/profile_folder.h"
#include "common/text_file.h"
#include "macros/macro_file.h"
#include "settings/config_file.h"
#include "settings/host_list.h"
#include "tests/support/scripted_user.h"
#include "trace/session_trace.h"
#include "transport/trust_store.h"
#include "window/screen_capture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

bool isLink(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Writes the file NAME in the current folder's place `path` the way the program does; false with
// the reason when the write was refused.
using Writer = std::function<bool(const QString& path, QString* reason)>;

struct WrittenFile {
    const char* name;
    Writer write;
};

std::vector<WrittenFile> writtenFiles() {
    return {
        {"CORVANE.CFG",
         [](const QString& path, QString* reason) { return config::saveConfig(path, Config{}, reason); }},
        {"CORVANE.HST", [](const QString& path,
                           QString* reason) { return HostList(path).write("as400a", {"as400a"}, reason); }},
        {"CORVANE.TRUST",
         [](const QString& path, QString* reason) {
             return TrustStore(path).trust("as400a", 992, QByteArray(64, 'A'), reason);
         }},
        {"CORVANE.SCR",
         [](const QString& path, QString* reason) {
             ScriptedUser user;
             ScreenCapture(path).captureScreen(ScreenBuffer(), user);
             const QStringList errors = user.texts(ScriptedUser::Kind::Error);
             if (!errors.isEmpty())
                 *reason = errors.first();
             return errors.isEmpty();
         }},
        {"corvane.mac",
         [](const QString& path, QString* reason) {
             return macrofile::addMacro(path, "Recorded", {"SEND x"}, reason);
         }},
        {"session.trace",
         [](const QString& path, QString* reason) {
             return SessionTrace::open({path, false}, reason) != nullptr;
         }},
    };
}

} // namespace

class TestWrittenFiles : public QObject {
    Q_OBJECT
private slots:
    // What stands in the file's place before the write.
    void nothingPlantedIsFollowed_data() {
        QTest::addColumn<int>("file");
        QTest::addColumn<QString>("planted");
        const std::vector<WrittenFile> files = writtenFiles();
        for (int i = 0; i < int(files.size()); ++i)
            for (const char* planted : {"link to a file", "link to nothing", "pipe"})
                QTest::addRow("%s, %s", files[i].name, planted) << i << QString(planted);
    }

    void nothingPlantedIsFollowed() {
        QFETCH(int, file);
        QFETCH(QString, planted);
        const std::vector<WrittenFile> files = writtenFiles();
        const WrittenFile& written = files[size_t(file)];
        QTemporaryDir outside; // the file the link points at, not the writer's to change
        QTemporaryDir folder;
        QVERIFY(outside.isValid() && folder.isValid());
        // Like a folder of another user that everyone may write in.
        QVERIFY(::chmod(QFile::encodeName(folder.path()).constData(), 0777) == 0);
        const QString target = outside.filePath("important.txt");
        const QString path = folder.filePath(written.name);
        if (planted == "link to a file") {
            QVERIFY(writeFile(target, "important\n"));
            QVERIFY(::chmod(QFile::encodeName(target).constData(), 0600) == 0);
        }
        if (planted == "pipe")
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0666) == 0);
        else
            QVERIFY(QFile::link(target, path));

        QString reason;
        QVERIFY2(!written.write(path, &reason), "written through what was planted");
        QVERIFY2(!reason.isEmpty(), "refused without a reason");
        if (planted == "link to a file") {
            QCOMPARE(contentOf(target), QByteArray("important\n"));
            QCOMPARE(modeOf(target), mode_t(0600));
            QVERIFY2(reason.contains("link"), qPrintable(reason));
        } else if (planted == "link to nothing") {
            QVERIFY2(!QFile::exists(target), "the link was followed and its target made");
        }
        // Nothing else is left in the folder: no temporary file, the planted thing as it was.
        QCOMPARE(QDir(folder.path())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{written.name});
        QVERIFY(planted == "pipe" ? !isLink(path) : isLink(path));
    }

    // A file that was there is replaced, never written in place: what others opened before (or a
    // hard link of theirs) does not see the new content. A trace is readable by its owner only
    // whatever the old file allowed; the other files keep the old file's permissions.
    void anExistingFileIsReplaced_data() {
        QTest::addColumn<int>("file");
        QTest::addColumn<int>("oldMode");
        const std::vector<WrittenFile> files = writtenFiles();
        for (int i = 0; i < int(files.size()); ++i) {
            if (QByteArray(files[i].name) == "CORVANE.SCR")
                continue; // appended to, below
            for (const int mode : {0666, 0644, 0600})
                QTest::addRow("%s, old mode %o", files[i].name, mode) << i << mode;
        }
    }

    void anExistingFileIsReplaced() {
        QFETCH(int, file);
        QFETCH(int, oldMode);
        const std::vector<WrittenFile> files = writtenFiles();
        const WrittenFile& written = files[size_t(file)];
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(written.name);
        QVERIFY(writeFile(path, "x\r\n"));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(oldMode)) == 0);
        // Someone who opened the old file, or holds a hard link to it.
        const QString otherName = folder.filePath("their-link");
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(otherName).constData()) == 0);

        QString reason;
        QVERIFY2(written.write(path, &reason), qPrintable(reason));
        QCOMPARE(contentOf(otherName), QByteArray("x\r\n"));
        const bool trace = QByteArray(written.name) == "session.trace";
        QCOMPARE(modeOf(path), trace ? mode_t(0600) : mode_t(oldMode));
        if (trace)
            QVERIFY(contentOf(path).startsWith("corvane-trace "));
    }

    // The capture file is appended to: a link is not followed, a regular file grows.
    void theCaptureFileIsAppendedInPlace() {
        QTemporaryDir folder;
        const QString path = folder.filePath("CORVANE.SCR");
        QVERIFY(writeFile(path, "old\r\n"));
        QString reason;
        QVERIFY(textfile::appendWhole(path, "new\r\n", &reason));
        QCOMPARE(contentOf(path), QByteArray("old\r\nnew\r\n"));
    }

    void unsafeFoldersAreNamed_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("otherOwner");
        QTest::addColumn<QString>("said");
        QTest::newRow("the user's alone") << 0700 << false << QString();
        QTest::newRow("readable by all") << 0755 << false << QString();
        QTest::newRow("everyone may write") << 0777 << false << "can be written by other users";
        QTest::newRow("the group may write") << 0770 << false << "can be written by other users";
        QTest::newRow("sticky, as /tmp") << 01777 << false << "can be written by other users";
        QTest::newRow("another user's") << 0755 << true << "belongs to another user (user ID 65534)";
        QTest::newRow("another user's, everyone may write")
            << 0777 << true << "belongs to another user (user ID 65534)";
    }

    void unsafeFoldersAreNamed() {
        QFETCH(int, mode);
        QFETCH(bool, otherOwner);
        QFETCH(QString, said);
        QTemporaryDir folder;
        const QByteArray path = QFile::encodeName(folder.path());
        QVERIFY(::chmod(path.constData(), mode_t(mode)) == 0);
        if (otherOwner && ::chown(path.constData(), 65534, 65534) != 0)
            QSKIP("this process cannot give a folder to another user (not root)");
        const std::optional<QString> problem = profile::unsafeFolder(folder.path());
        if (said.isEmpty()) {
            QVERIFY2(!problem, qPrintable(problem.value_or(QString())));
        } else {
            QVERIFY(problem);
            QVERIFY2(problem->contains(said), qPrintable(*problem));
            QVERIFY(problem->contains(folder.path()));
        }
        // Said once per folder.
        QCOMPARE(bool(profile::unsafeFolderNotice(folder.path())), !said.isEmpty());
        QVERIFY(!profile::unsafeFolderNotice(folder.path()));
        ::chown(path.constData(), ::geteuid(), ::getegid());
    }

    // The trace's folder is named before the trace is made there, in the box or on standard error.
    void aTraceInAFolderOthersCanWriteIsSaid() {
        QTemporaryDir folder;
        QVERIFY(::chmod(QFile::encodeName(folder.path()).constData(), 0777) == 0);
        ScriptedUser user;
        const auto trace = startSessionTrace({folder.filePath("t.trace"), false}, user);
        QVERIFY(trace);
        const QStringList said = user.texts(ScriptedUser::Kind::Error);
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].contains("can be written by other users"), qPrintable(said[0]));
    }
};

QTEST_GUILESS_MAIN(TestWrittenFiles)
#include "test_written_files.moc"
