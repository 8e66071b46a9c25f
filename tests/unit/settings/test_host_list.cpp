#include "settings/host_list.h"
#include "settings_test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using Lines = QList<QByteArray>;

class TestHostList : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath("CORVANE.HST");
        QDir(path_).removeRecursively();
        QFile::remove(path_);
        QFile::remove(dir_.filePath("plain"));
    }

    void missingFileIsEmpty() {
        QVERIFY(HostList(path_).read().isEmpty());
        QVERIFY(HostList(dir_.filePath("no/such/folder/CORVANE.HST")).read().isEmpty());
    }

    // Missing and unreadable both read as an empty list; only the first may be written over.
    void readStatus_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::newRow("missing") << QString("missing") << int(HostList::ReadStatus::Missing);
        QTest::newRow("a file") << QString("file") << int(HostList::ReadStatus::Read);
        QTest::newRow("an empty file") << QString("empty") << int(HostList::ReadStatus::Read);
        QTest::newRow("a folder") << QString("folder") << int(HostList::ReadStatus::Unreadable);
        QTest::newRow("a link to nothing") << QString("dangling") << int(HostList::ReadStatus::Unreadable);
        QTest::newRow("write-only") << QString("write-only") << int(HostList::ReadStatus::Unreadable);
    }
    void readStatus() {
        QFETCH(QString, kind);
        QFETCH(int, status);
        if (kind == "file")
            writeFile(path_, "a\r\n");
        else if (kind == "empty" || kind == "write-only")
            writeFile(path_, kind == "empty" ? "" : "a\r\n");
        else if (kind == "folder")
            QVERIFY(QDir(dir_.path()).mkpath("CORVANE.HST"));
        else if (kind == "dangling")
            QVERIFY(QFile::link(dir_.filePath("gone"), path_));
        QFile file(path_);
        if (kind == "write-only") {
            QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
            QFile probe(path_);
            if (probe.open(QIODevice::ReadOnly)) {
                file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                QSKIP("permissions do not stop this user (root) from reading; the folder row covers it");
            }
        }
        HostList::ReadStatus seen = HostList::ReadStatus::Read;
        const Lines entries = HostList(path_).read(&seen);
        if (kind == "write-only")
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(int(seen), status);
        COMPARE_LINES(entries, kind == "file" ? Lines{"a"} : Lines{});
        QCOMPARE(HostList(path_).unreadableMessage(),
                 QString("The host list CORVANE.HST cannot be read; it was left unchanged."));
    }

    void read_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Lines>("expected");
        QTest::newRow("trimmed, empty line skipped")
            << QByteArray("  hostA  \r\n\r\nhostB\r\n") << Lines{"hostA", "hostB"};
        QTest::newRow("tabs and control bytes trimmed")
            << QByteArray("\thost1\x01\r\n\x7f\r\n") << Lines{"host1", "\x7f"};
        QTest::newRow("blanks-only lines skipped") << QByteArray("   \r\n\t \r\nx\r\n") << Lines{"x"};
        QTest::newRow("duplicates stay in order") << QByteArray("a\r\nA\r\na\r\n") << Lines{"a", "A", "a"};
        QTest::newRow("inner blanks kept") << QByteArray(" my host \r\n") << Lines{"my host"};
        QTest::newRow("last line without end") << QByteArray("first\r\nlast") << Lines{"first", "last"};
        QTest::newRow("LF and CR line ends") << QByteArray("a\nb\rc\r\n") << Lines{"a", "b", "c"};
        QTest::newRow("Ctrl+Z ends the file") << QByteArray("a\r\n\x1a"
                                                            "b\r\n")
                                              << Lines{"a"};
        QTest::newRow("high bytes kept") << QByteArray("h\xe9te\r\n") << Lines{"h\xe9te"};
        QTest::newRow("empty file") << QByteArray() << Lines{};
    }
    void read() {
        QFETCH(QByteArray, content);
        QFETCH(Lines, expected);
        writeFile(path_, content);
        COMPARE_LINES(HostList(path_).read(), expected);
        // Taking fewer takes the first of the same entries.
        for (qsizetype limit = 0; limit <= expected.size(); ++limit)
            COMPARE_LINES(HostList::entriesOf(content, limit), expected.mid(0, limit));
    }

    void listFor_data() {
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<Lines>("entries");
        QTest::addColumn<Lines>("expected");
        QTest::newRow("first host") << QByteArray("myhost") << Lines{} << Lines{"myhost"};
        QTest::newRow("case duplicates leave, order kept")
            << QByteArray("myhost") << Lines{"MYHOST", "other", "MyHost"} << Lines{"myhost", "other"};
        QTest::newRow("moves to the top") << QByteArray("b") << Lines{"a", "b", "c"} << Lines{"b", "a", "c"};
        QTest::newRow("typed text trimmed")
            << QByteArray(" \tmyhost  ") << Lines{"a", "MYHOST"} << Lines{"myhost", "a"};
        QTest::newRow("blanks only: empty first line")
            << QByteArray("   ") << Lines{"a", "b"} << Lines{"", "a", "b"};
        QTest::newRow("other duplicates stay") << QByteArray("x") << Lines{"a", "a"} << Lines{"x", "a", "a"};
        // Only a to z are upper-cased: e-acute and E-acute are different hosts.
        QTest::newRow("non-ASCII letters keep their case")
            << QByteArray("\xe9t") << Lines{"\xc9T", "\xe9T"} << Lines{"\xe9t", "\xc9T"};
    }
    void listFor() {
        QFETCH(QByteArray, typed);
        QFETCH(Lines, entries);
        QFETCH(Lines, expected);
        COMPARE_LINES(HostList::listFor(typed, entries), expected);
    }

    void writeThenRead() {
        const HostList hosts(path_);
        QString error;
        QVERIFY(hosts.write("myhost", {"MYHOST", "other", "MyHost"}, &error));
        QVERIFY(error.isEmpty());
        COMPARE_BYTES(fileBytes(path_), "myhost\r\nother\r\n");
        COMPARE_LINES(hosts.read(), (Lines{"myhost", "other"}));

        // A name of blanks writes an empty first line that the next reading skips.
        QVERIFY(hosts.write("  ", hosts.read()));
        COMPARE_BYTES(fileBytes(path_), "\r\nmyhost\r\nother\r\n");
        COMPARE_LINES(hosts.read(), (Lines{"myhost", "other"}));
        // Nothing of the temporary file is left beside the list.
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList{"CORVANE.HST"});
    }

    void failedWrite_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("folder does not exist") << QString("missing/CORVANE.HST");
        QTest::newRow("folder is a file") << QString("plain/CORVANE.HST");
        QTest::newRow("target is a folder") << QString("CORVANE.HST");
    }
    void failedWrite() {
        QFETCH(QString, target);
        writeFile(dir_.filePath("plain"), "old\r\n");
        QVERIFY(QDir(dir_.path()).mkpath("CORVANE.HST/inside"));
        const HostList hosts(dir_.filePath(target));
        QString error;
        QVERIFY(!hosts.write("myhost", {"old"}, &error));
        QVERIFY2(!error.isEmpty(), "a failed write says why");
        // What stood at the place is intact and no temporary file is left.
        COMPARE_BYTES(fileBytes(dir_.filePath("plain")), "old\r\n");
        QVERIFY(QFileInfo(dir_.filePath("CORVANE.HST/inside")).isDir());
        QCOMPARE(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{"CORVANE.HST", "plain"}));
    }

    // Where permissions bind (not as root), a read-only folder keeps the old list whole.
    void failedWriteKeepsOldList() {
        writeFile(path_, "first\r\nsecond\r\n");
        QFile folder(dir_.path());
        const QFileDevice::Permissions before = folder.permissions();
        QVERIFY(folder.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QFile probe(dir_.filePath("probe"));
        const bool writable = probe.open(QIODevice::WriteOnly);
        probe.close();
        if (writable) {
            probe.remove();
            folder.setPermissions(before);
            QSKIP("the folder stays writable for this user (root)");
        }
        QString error;
        const bool written = HostList(path_).write("third", {"first", "second"}, &error);
        folder.setPermissions(before);
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        COMPARE_BYTES(fileBytes(path_), "first\r\nsecond\r\n");
    }

private:
    QTemporaryDir dir_;
    QString path_;
};

QTEST_GUILESS_MAIN(TestHostList)
#include "test_host_list.moc"
