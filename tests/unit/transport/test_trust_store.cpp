#include "transport/trust_store.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// CORVANE.TRUST: what a line must hold to count, and what trusting a certificate writes.
class TestTrustStore : public QObject {
    Q_OBJECT

    static QByteArray fp(char digit) {
        QByteArray pairs;
        for (int i = 0; i < 32; ++i)
            pairs += (i ? ":" : "") + QByteArray(2, digit);
        return pairs;
    }

private slots:
    void lines_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QByteArray>("fingerprint");
        const QByteArray a = fp('A');
        QTest::newRow("as written") << "localhost 992 " + a << true << QByteArray("localhost") << 992 << a;
        QTest::newRow("host in lower case") << "AS400A 992 " + a << true << QByteArray("as400a") << 992 << a;
        QTest::newRow("IPv6 host") << "::1 2323 " + a << true << QByteArray("::1") << 2323 << a;
        QTest::newRow("digest without colons, lower case")
            << "h 1 " + QByteArray(64, 'a') << true << QByteArray("h") << 1 << a;
        QTest::newRow("tabs and extra blanks")
            << "\th \t 23  " + a + " \t" << true << QByteArray("h") << 23 << a;
        QTest::newRow("empty") << QByteArray() << false << QByteArray() << 0 << QByteArray();
        QTest::newRow("two fields") << "h " + a << false << QByteArray() << 0 << QByteArray();
        QTest::newRow("four fields") << "h 23 " + a + " x" << false << QByteArray() << 0 << QByteArray();
        QTest::newRow("port zero") << "h 0 " + a << false << QByteArray() << 0 << QByteArray();
        QTest::newRow("port too large") << "h 65536 " + a << false << QByteArray() << 0 << QByteArray();
        QTest::newRow("port not decimal") << "h 0x17 " + a << false << QByteArray() << 0 << QByteArray();
        QTest::newRow("digest too short")
            << "h 23 " + a.left(94) << false << QByteArray() << 0 << QByteArray();
        QTest::newRow("digest too long") << "h 23 " + a + "AA" << false << QByteArray() << 0 << QByteArray();
        QTest::newRow("digest not hexadecimal")
            << "h 23 " + QByteArray(63, 'A') + "G" << false << QByteArray() << 0 << QByteArray();
    }
    void lines() {
        QFETCH(QByteArray, line);
        QFETCH(bool, valid);
        const std::optional<TrustStore::Entry> e = TrustStore::parseLine(line);
        QCOMPARE(e.has_value(), valid);
        if (!valid)
            return;
        QFETCH(QByteArray, host);
        QFETCH(int, port);
        QFETCH(QByteArray, fingerprint);
        QCOMPARE(e->host, host);
        QCOMPARE(int(e->port), port);
        QCOMPARE(e->fingerprint, fingerprint);
    }

    // Trusting replaces the host's entry for that port only and keeps every other line, malformed
    // ones included; the file is CR LF text; a missing file trusts nothing.
    void trustReplacesOneEntry() {
        QTemporaryDir dir;
        const QString path = dir.filePath("CORVANE.TRUST");
        const TrustStore store(path);
        QVERIFY(store.read().isEmpty());
        QVERIFY(!store.fingerprintFor("h", 23));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("h 23 " + fp('1') + "\r\nsomething else\r\nH 992 " + fp('2') + "\nother 23 " + fp('3') +
                    "\r\n");
        }
        QCOMPARE(store.fingerprintFor("H", 23), fp('1'));
        QVERIFY(store.trust("H", 992, fp('4')));
        QCOMPARE(store.fingerprintFor("h", 992), fp('4'));
        QCOMPARE(store.fingerprintFor("h", 23), fp('1'));
        QCOMPARE(store.fingerprintFor("other", 23), fp('3'));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), "h 23 " + fp('1') + "\r\nsomething else\r\nother 23 " + fp('3') + "\r\nh 992 " +
                                  fp('4') + "\r\n");
        // Nothing that could not be read back is written.
        QVERIFY(!store.trust("h", 23, "not a digest"));
        QVERIFY(!store.trust("two words", 23, fp('5')));
    }

    // A Ctrl+Z ends the file for reading; what follows it (here 65 KB, a trust line among it) is the
    // user's and is kept byte for byte behind the rewritten lines.
    void whatFollowsACtrlZIsKept() {
        QTemporaryDir dir;
        const QString path = dir.filePath("CORVANE.TRUST");
        QByteArray tail = "\x1a" + QByteArray(32 * 1024, 'n') + "\r\nlater 23 " + fp('9') + "\r\n" +
                          QByteArray(32 * 1024, '\x1a') + "no line end";
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("h 23 " + fp('1') + "\r\n" + tail);
        }
        const TrustStore store(path);
        QVERIFY(!store.fingerprintFor("later", 23)); // behind the end of the file
        QVERIFY(store.trust("h", 992, fp('4')));
        QVERIFY(store.trust("h", 23, fp('5')));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), "h 992 " + fp('4') + "\r\nh 23 " + fp('5') + "\r\n" + tail);
    }

    // A trust file that is there but cannot be read is never written over: that would throw away
    // every certificate trusted before. A link whose target is gone counts as such a file.
    void unreadableFileIsLeftAlone() {
        QTemporaryDir dir;
        const QString path = dir.filePath("CORVANE.TRUST");
        const QString target = dir.filePath("elsewhere");
        QVERIFY(QFile::link(target, path));
        QString error;
        QVERIFY(!TrustStore(path).trust("h", 23, fp('1'), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(target));
        QVERIFY(QFileInfo(path).isSymLink());
    }

    void unwritableFileIsReported() {
        QTemporaryDir dir;
        QString error;
        QVERIFY(!TrustStore(dir.filePath("no/such/folder/CORVANE.TRUST")).trust("h", 23, fp('1'), &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestTrustStore)
#include "test_trust_store.moc"
