#include "transport/host_connection.h"

#include <QTest>

#include <sys/socket.h>
#include <unistd.h>

#include <string>

class TestHostConnection : public QObject {
    Q_OBJECT
private slots:
    void passesComeFromFewReceives();
};

// A stream is handed out in passes of 8000 bytes at most, whole and in order, from one receive
// call per 64 KiB the socket holds rather than one per pass.
void TestHostConnection::passesComeFromFewReceives() {
    int fds[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::string sent(HostConnection::StashSize + 4464, '\0');
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>('A' + i * 7 % 53);
    QCOMPARE(::write(fds[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));

    HostConnection connection;
    QVERIFY(connection.adopt(fds[0], false));
    QCOMPARE(connection.bytesAvailable(), static_cast<int>(sent.size()));
    std::string got;
    char pass[8000];
    int passes = 0;
    while (const std::optional<int> n = connection.receiveAvailable(pass, sizeof pass)) {
        QVERIFY(*n >= 1 && *n <= 8000);
        got.append(pass, static_cast<size_t>(*n));
        ++passes;
        // What is received and not yet handed out still counts as available.
        QCOMPARE(connection.bytesAvailable(), static_cast<int>(sent.size() - got.size()));
    }
    QVERIFY(got == sent);
    QCOMPARE(passes, 10);                 // 8 of 8000 and 1536 from the first receive, 4464 from the second
    QCOMPARE(connection.ReceiveCalls, 3); // the third finds the socket empty
    connection.close();
    ::close(fds[1]);
}

QTEST_GUILESS_MAIN(TestHostConnection)
#include "test_host_connection.moc"
