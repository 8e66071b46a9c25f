/*
 * Checks how text files are split into lines, read, replaced and appended to. The splitting is
 * tested on bytes in memory; the other tests use real files in a temporary directory of their own,
 * with small helpers that bypass the code under test and translate no line ends. Two guard objects
 * make a folder refuse writing for as long as they live, which is how the failing write is brought
 * about.
 */
#include "common/text_file.h"
#include "tests/support/compare_bytes.h"

#include "common/bytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/fsuid.h>
#include <unistd.h>

namespace {

QByteArray contentOf(const QString& path) {
    QFile f(path);
    // An unreadable file gives a text that no test expects, so it cannot pass for an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return f.readAll();
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// The lines joined by "|", for readable comparisons.
QByteArray joined(const QList<QByteArray>& lines) {
    // Keeps no lines at all apart from one empty line, which joins to an empty text.
    return lines.isEmpty() ? QByteArray("<none>") : lines.join('|');
}

// Root may write into any folder. For its lifetime this thread checks file permissions as an
// ordinary user, so that a folder without write permission refuses it too.
class FileAccessAsOrdinaryUser {
public:
    FileAccessAsOrdinaryUser() {
        // An ordinary user is already held to the permissions. For root, moving the file-access id
        // away from 0 also takes away the right to override them; other threads keep theirs.
        if (::geteuid() == 0) {
            ::setfsuid(65534);
            active_ = true;
        }
    }
    ~FileAccessAsOrdinaryUser() {
        if (active_)
            ::setfsuid(0);
    }
    // A copy would switch root's access back on when it is destroyed, while the first object still
    // lives.
    FileAccessAsOrdinaryUser(const FileAccessAsOrdinaryUser&) = delete;
    FileAccessAsOrdinaryUser& operator=(const FileAccessAsOrdinaryUser&) = delete;

private:
    bool active_ = false;
};

// Makes a folder read-only (r-x for everyone) and gives it back its permissions at the end.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path) : path_(path), old_(QFile::permissions(path)) {
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                         QFile::ReadOther | QFile::ExeOther);
    }
    // Has to happen before the temporary directory is removed, as an ordinary user cannot delete
    // files from a read-only folder.
    ~ReadOnlyFolder() { QFile::setPermissions(path_, old_); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    QString path_;
    QFile::Permissions old_;
};

} // namespace

class TestTextFile : public QObject {
    Q_OBJECT
private slots:
    void splitLines_data();
    void splitLines();
    void readLines();
    void writeLinesAtomically();
    void atomicWriteKeepsTheOldFileWhenTheFolderIsNotWritable();
    void appendLines();
};

void TestTextFile::splitLines_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("lines");
    QTest::newRow("empty file") << QByteArray() << QByteArray("<none>");
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QByteArray("a|b");
    QTest::newRow("CR") << QByteArray("a\rb\r") << QByteArray("a|b");
    QTest::newRow("lone LF") << QByteArray("a\nb\n") << QByteArray("a|b");
    // LF CR is no pair: LF ends a, CR ends an empty line, and b follows.
    QTest::newRow("LF CR is two ends") << QByteArray("a\n\rb") << QByteArray("a||b");
    // The first CR ends a, and CR LF then counts as one end, of an empty line; three separate ends
    // would give a|||b.
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << QByteArray("a||b");
    QTest::newRow("empty lines") << QByteArray("\r\n\r\nx\r\n") << QByteArray("||x");
    QTest::newRow("last line without end") << QByteArray("a\r\nlast") << QByteArray("a|last");
    QTest::newRow("Ctrl+Z ends the file") << QByteArray("a\r\nb\x1a\r\nc\r\n") << QByteArray("a|b");
    // Split so that the a does not become part of the hex escape.
    QTest::newRow("Ctrl+Z at the start") << QByteArray("\x1a"
                                                       "a\r\n")
                                         << QByteArray("<none>");
    // The marker right after a line end adds no empty last line.
    QTest::newRow("Ctrl+Z after a line end") << QByteArray("a\r\n\x1a") << QByteArray("a");
    QTest::newRow("bytes kept as they are") << QByteArray("\xe9\t \0z\r\n", 7) << QByteArray("\xe9\t \0z", 5);
    QTest::newRow("blanks kept") << QByteArray("  a  \r\n") << QByteArray("  a  ");
}

void TestTextFile::splitLines() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, lines);
    COMPARE_BYTES(joined(textfile::splitLines(content)), lines);
}

void TestTextFile::readLines() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(!textfile::readLines(dir.filePath("missing.txt")));
    QVERIFY(!textfile::readLines(dir.path())); // a folder is no file

    // Missing is no fault; what stands there unread says why.
    textfile::ReadStatus status = textfile::ReadStatus::Read;
    // Starts with a text, so that the check for an empty reason below proves that readFile()
    // clears it.
    QString reason = "x";
    QVERIFY(!textfile::readFile(dir.filePath("missing.txt"), &status, &reason));
    QCOMPARE(int(status), int(textfile::ReadStatus::Missing));
    QCOMPARE(reason, QString());
    QVERIFY(!textfile::readLines(dir.path(), &status, &reason));
    QCOMPARE(int(status), int(textfile::ReadStatus::Unreadable));
    QCOMPARE(reason, QString("it is a folder"));
    // The target is never made. An existence check that follows links would report the file as
    // missing, but a link that stands there has to count as unreadable.
    QVERIFY(QFile::link(dir.filePath("gone"), dir.filePath("link")));
    QVERIFY(!textfile::readFile(dir.filePath("link"), &status, &reason));
    QCOMPARE(int(status), int(textfile::ReadStatus::Unreadable));
    QCOMPARE(reason, QString("it is a link to nothing"));

    const QString path = dir.filePath("f.txt");
    QVERIFY(writeFile(path, "one\r\ntwo\rthree\nfour"));
    const auto lines = textfile::readLines(path);
    QVERIFY(lines);
    COMPARE_BYTES(joined(*lines), "one|two|three|four");
}

void TestTextFile::writeLinesAtomically() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("CORVANE.HST");
    // Longer than the new text, so that an overwrite in place without truncation would leave a
    // visible tail.
    QVERIFY(writeFile(path, "old contents that are longer than the new ones\r\n"));

    QString error;
    QVERIFY(textfile::writeLinesAtomically(path, {"AS400A", "", "10.0.0.7 \xe9"}, &error));
    COMPARE_BYTES(contentOf(path), "AS400A\r\n\r\n10.0.0.7 \xe9\r\n");
    QVERIFY(textfile::writeLinesAtomically(path, {}));
    COMPARE_BYTES(contentOf(path), QByteArray());
    // No temporary file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"CORVANE.HST"});
}

void TestTextFile::atomicWriteKeepsTheOldFileWhenTheFolderIsNotWritable() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("CORVANE.CFG");
    const QByteArray old = "FONT=Courier\r\n";
    QVERIFY(writeFile(path, old));

    QString error;
    bool written = false;
    {
        // The order matters for root: the permissions are changed while it still has full access,
        // and since the guards are destroyed in reverse, it has that access again when they are
        // restored.
        ReadOnlyFolder readOnly(dir.path());
        FileAccessAsOrdinaryUser user;
        // If this file can be created, the folder refuses nothing and the test would prove
        // nothing. When the open fails no file is made, so the listing at the end stays exact.
        QFile probe(dir.filePath("probe"));
        if (probe.open(QIODevice::WriteOnly))
            QSKIP("this process can write into a read-only folder");
        written = textfile::writeLinesAtomically(path, {"FONT=Other"}, &error);
    }
    QVERIFY(!written);
    QVERIFY(!error.isEmpty());
    COMPARE_BYTES(contentOf(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"CORVANE.CFG"});
}

void TestTextFile::appendLines() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("CORVANE.SCR");
    // The first call makes the file, the second continues it straight after the last CR LF.
    QVERIFY(textfile::appendLines(path, {"first", "second"}));
    QVERIFY(textfile::appendLines(path, {"third"}));
    COMPARE_BYTES(contentOf(path), "first\r\nsecond\r\nthird\r\n");

    QString error;
    QVERIFY(!textfile::appendLines(dir.path(), {"x"}, &error)); // a folder cannot be appended to
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestTextFile)
#include "test_text_file.moc"
