// corvane-testhost: the test host as a program, for end-to-end tests written in shell.
//
//   corvane-testhost --port-file FILE [--record FILE] [--send-file FILE [--send-after N]]
//                    [--send-on-signal] [--close-after N] [--stop-reading-after N] [--timeout SECONDS]
//   corvane-testhost --port-file FILE --flood FILE [--flood-seconds N] [--flood-end FILE]
//                    [--record FILE] [--timeout SECONDS]
//   corvane-testhost --port-file FILE --blocked [--timeout SECONDS]
//
// --blocked: a port whose connects never complete (a full accept queue): a host that does not
// answer. The program fails at once when this kernel answers such connects anyway.
//
// Listens on 127.0.0.1 on a free port and writes the port number to the port file (complete when
// it appears: it is written beside it and renamed). Every read is appended to the record file at
// once, one line each, "MICROSECONDS HEX" with the time since the start of the program; a line
// "# connection N" comes before the first read of each connection, counted from 1. The bytes of
// the send file go to each client once it has sent its first byte (its first N bytes with
// --send-after: a reply to what a macro sends after the greeting; 0: right after the accept, as a
// telnet server speaks first), or, with --send-on-signal, at
// each SIGUSR1 to the current client. --close-after closes each connection in an orderly way once
// it has received N bytes. --stop-reading-after makes it a host that stops reading once it has
// received N bytes (what the client sends then waits in the sockets) until SIGUSR2, which reads
// again. Ends at SIGTERM or SIGINT, or after the timeout (60 seconds unless given).
//
// With --flood the host is a flood: once its one client has sent its first byte it sends the flood
// file's bytes over and over, without a pause, for as long as the client takes them (or for N
// seconds, then it goes quiet and keeps the connection open). Its record lines are stamped with
// the wall clock instead, "MICROSECONDS-SINCE-1970 HEX", so that a shell script can time a key
// press (date +%s%6N) against the moment its byte arrives.

#include "common/bytes.h"
#include "tests/support/test_host.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

struct Options {
    QString portFile;
    QString recordFile;
    QString sendFile;
    qint64 sendAfter = 1;
    bool sendOnSignal = false;
    qint64 closeAfter = -1;
    qint64 stopReadingAfter = -1;
    int timeoutSeconds = 60;
    QString floodFile;
    int floodSeconds = 0; // 0: for as long as the client takes it
    QString floodEndFile;
    bool blocked = false; // sent once when a timed flood ends: a fence the test can wait for
};

int usage() {
    std::fprintf(
        stderr,
        "usage: corvane-testhost --port-file FILE [--record FILE] [--send-file FILE [--send-after N]]\n"
        "                        [--send-on-signal] [--close-after N] [--stop-reading-after N]\n"
        "                        [--timeout SECONDS]\n"
        "       corvane-testhost --port-file FILE --blocked [--timeout SECONDS]\n"
        "       corvane-testhost --port-file FILE --flood FILE [--flood-seconds N] [--flood-end FILE]\n"
        "                        [--record FILE]\n"
        "                        [--timeout SECONDS]\n");
    return 2;
}

bool parse(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--send-on-signal") {
            o->sendOnSignal = true;
            continue;
        }
        if (arg == "--blocked") {
            o->blocked = true;
            continue;
        }
        if (!hasValue)
            return false;
        const QByteArray value = argv[++i];
        bool ok = true;
        if (arg == "--port-file")
            o->portFile = QString::fromLocal8Bit(value);
        else if (arg == "--record")
            o->recordFile = QString::fromLocal8Bit(value);
        else if (arg == "--send-file")
            o->sendFile = QString::fromLocal8Bit(value);
        else if (arg == "--send-after")
            o->sendAfter = value.toLongLong(&ok);
        else if (arg == "--close-after")
            o->closeAfter = value.toLongLong(&ok);
        else if (arg == "--stop-reading-after")
            o->stopReadingAfter = value.toLongLong(&ok);
        else if (arg == "--timeout")
            o->timeoutSeconds = value.toInt(&ok);
        else if (arg == "--flood")
            o->floodFile = QString::fromLocal8Bit(value);
        else if (arg == "--flood-seconds")
            o->floodSeconds = value.toInt(&ok);
        else if (arg == "--flood-end")
            o->floodEndFile = QString::fromLocal8Bit(value);
        else
            return false;
        if (!ok)
            return false;
    }
    return !o->portFile.isEmpty() && o->timeoutSeconds > 0;
}

qint64 wallClockUs() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<qint64>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

qint64 monotonicMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<qint64>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool writePortFile(const QString& path, quint16 port) {
    QSaveFile portFile(path);
    return portFile.open(QIODevice::WriteOnly) && portFile.write(QByteArray::number(port) + "\n") >= 0 &&
           portFile.commit();
}

// The flood host: one client, a reader thread that records, and the sender on this thread. Ends
// when the client goes, at the timeout, or at SIGTERM or SIGINT (blocked here, taken by a thread of
// their own, which ends the process).
int flood(const Options& options, std::FILE* record) {
    QFile f(options.floodFile);
    if (!f.open(QIODevice::ReadOnly) || f.size() == 0) {
        std::fprintf(stderr, "corvane-testhost: cannot read %s (or it is empty)\n",
                     qPrintable(options.floodFile));
        return 1;
    }
    const QByteArray bytes = f.readAll();
    QByteArray endBytes;
    if (!options.floodEndFile.isEmpty()) {
        QFile end(options.floodEndFile);
        if (!end.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "corvane-testhost: cannot read %s\n", qPrintable(options.floodEndFile));
            return 1;
        }
        endBytes = end.readAll();
    }

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::fprintf(stderr, "corvane-testhost: cannot listen on 127.0.0.1\n");
        return 1;
    }
    if (!writePortFile(options.portFile, ntohs(address.sin_port))) {
        std::fprintf(stderr, "corvane-testhost: cannot write %s\n", qPrintable(options.portFile));
        return 1;
    }

    sigset_t waited;
    sigemptyset(&waited);
    sigaddset(&waited, SIGTERM);
    sigaddset(&waited, SIGINT);
    const int timeoutSeconds = options.timeoutSeconds;
    std::thread([waited, timeoutSeconds] {
        timespec left{timeoutSeconds, 0};
        sigtimedwait(&waited, nullptr, &left);
        std::_Exit(0);
    }).detach();

    const int client = ::accept(listener, nullptr, nullptr);
    if (client < 0)
        return 1;
    std::atomic<bool> greeted{false};
    std::thread([client, record, &greeted] {
        if (record) {
            std::fprintf(record, "# connection 1\n");
            std::fflush(record);
        }
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                std::_Exit(0); // the client has gone: the record is complete
            const qint64 at = wallClockUs();
            greeted = true;
            if (record) {
                std::fprintf(record, "%lld %s\n", static_cast<long long>(at),
                             bytes::hex(QByteArray(buffer, static_cast<qsizetype>(n))).constData());
                std::fflush(record);
            }
        }
    }).detach();

    while (!greeted)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const qint64 endMs = options.floodSeconds > 0 ? monotonicMs() + options.floodSeconds * 1000LL : -1;
    while (endMs < 0 || monotonicMs() < endMs) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(client, bytes.constData() + done,
                                     static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                std::_Exit(0);
            done += n;
        }
    }
    for (qsizetype done = 0; done < endBytes.size();) {
        const ssize_t n = ::send(client, endBytes.constData() + done,
                                 static_cast<size_t>(endBytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            std::_Exit(0);
        done += n;
    }
    // Quiet from now on; the reader records what still comes until the client goes.
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, &options))
        return usage();

    QByteArray sendBytes;
    if (!options.sendFile.isEmpty()) {
        QFile f(options.sendFile);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "corvane-testhost: cannot read %s\n", qPrintable(options.sendFile));
            return 1;
        }
        sendBytes = f.readAll();
    }

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> record(nullptr, std::fclose);
    if (!options.recordFile.isEmpty()) {
        record.reset(std::fopen(options.recordFile.toLocal8Bit().constData(), "w"));
        if (!record) {
            std::fprintf(stderr, "corvane-testhost: cannot write %s\n", qPrintable(options.recordFile));
            return 1;
        }
    }

    if (options.blocked) {
        BlockedListener listener;
        if (!listener.isBlocked()) {
            std::fprintf(stderr, "corvane-testhost: this kernel answers connects to a full accept queue\n");
            return 3;
        }
        if (!writePortFile(options.portFile, listener.port())) {
            std::fprintf(stderr, "corvane-testhost: cannot write %s\n", qPrintable(options.portFile));
            return 1;
        }
        ::sleep(static_cast<unsigned>(options.timeoutSeconds));
        return 0;
    }

    if (!options.floodFile.isEmpty()) {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        sigaddset(&blocked, SIGINT);
        pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        return flood(options, record.get());
    }

    // The waited are taken by sigtimedwait below; blocked before the server thread starts, so that
    // it inherits the mask and never takes one itself.
    sigset_t waited;
    sigemptyset(&waited);
    sigaddset(&waited, SIGTERM);
    sigaddset(&waited, SIGINT);
    sigaddset(&waited, SIGUSR1);
    sigaddset(&waited, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &waited, nullptr);

    const qint64 startUs = TestHost::nowUs();
    int lastConnection = -1; // the record hook's own, on the server thread
    TestHost host;
    if (!host.isListening()) {
        std::fprintf(stderr, "corvane-testhost: cannot listen on 127.0.0.1\n");
        return 1;
    }
    // The hook's own, on the server thread: what the current connection has received.
    qint64 receivedHere = 0;
    if (record || options.stopReadingAfter >= 0) {
        host.setReceiveHook([&record, &lastConnection, &receivedHere, &host, startUs,
                             stopAfter = options.stopReadingAfter](int connection,
                                                                   const TestHost::Read& read) {
            if (connection != lastConnection) {
                if (record)
                    std::fprintf(record.get(), "# connection %d\n", connection + 1);
                lastConnection = connection;
                receivedHere = 0;
            }
            receivedHere += read.bytes.size();
            if (stopAfter >= 0 && receivedHere >= stopAfter && receivedHere - read.bytes.size() < stopAfter)
                host.setReading(false);
            if (record) {
                std::fprintf(record.get(), "%lld %s\n", static_cast<long long>(read.atUs - startUs),
                             bytes::hex(read.bytes).constData());
                std::fflush(record.get());
            }
        });
    }
    host.setScriptForEveryClient(true);
    if (!sendBytes.isEmpty() && !options.sendOnSignal)
        host.sendOnAccept(sendBytes, std::max<qint64>(options.sendAfter, 0));
    if (options.closeAfter >= 0)
        host.closeOnAccept(options.closeAfter);

    QSaveFile portFile(options.portFile);
    if (!portFile.open(QIODevice::WriteOnly) || portFile.write(QByteArray::number(host.port()) + "\n") < 0 ||
        !portFile.commit()) {
        std::fprintf(stderr, "corvane-testhost: cannot write %s\n", qPrintable(options.portFile));
        return 1;
    }

    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += options.timeoutSeconds;
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        timespec left{deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
        if (left.tv_nsec < 0) {
            left.tv_nsec += 1000000000L;
            --left.tv_sec;
        }
        if (left.tv_sec < 0)
            return 0; // timed out: an orderly end, the record is complete
        const int sig = sigtimedwait(&waited, nullptr, &left);
        if (sig == SIGUSR1) {
            host.send(sendBytes);
            continue;
        }
        if (sig == SIGUSR2) {
            host.setReading(true);
            continue;
        }
        if (sig == SIGTERM || sig == SIGINT)
            return 0;
        if (sig < 0 && errno == EAGAIN)
            return 0;
    }
}
