// corvane-testhost: the test host as a program, for end-to-end tests written in shell.
//
//   corvane-testhost --port-file FILE [--record FILE] [--send-file FILE] [--send-on-signal]
//                    [--close-after N] [--timeout SECONDS]
//
// Listens on 127.0.0.1 on a free port and writes the port number to the port file (complete when
// it appears: it is written beside it and renamed). Every read is appended to the record file at
// once, one line each, "MICROSECONDS HEX" with the time since the start of the program; a line
// "# connection N" comes before the first read of each connection, counted from 1. The bytes of
// the send file go to each client once it has sent its first byte, or, with --send-on-signal, at
// each SIGUSR1 to the current client. --close-after closes each connection in an orderly way once
// it has received N bytes. Ends at SIGTERM or SIGINT, or after the timeout (60 seconds unless
// given).

#include "common/bytes.h"
#include "tests/support/test_host.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>

namespace {

struct Options {
    QString portFile;
    QString recordFile;
    QString sendFile;
    bool sendOnSignal = false;
    qint64 closeAfter = -1;
    int timeoutSeconds = 60;
};

int usage() {
    std::fprintf(stderr,
                 "usage: corvane-testhost --port-file FILE [--record FILE] [--send-file FILE]\n"
                 "                        [--send-on-signal] [--close-after N] [--timeout SECONDS]\n");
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
        else if (arg == "--close-after")
            o->closeAfter = value.toLongLong(&ok);
        else if (arg == "--timeout")
            o->timeoutSeconds = value.toInt(&ok);
        else
            return false;
        if (!ok)
            return false;
    }
    return !o->portFile.isEmpty() && o->timeoutSeconds > 0;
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

    // The waited are taken by sigtimedwait below; blocked before the server thread starts, so that
    // it inherits the mask and never takes one itself.
    sigset_t waited;
    sigemptyset(&waited);
    sigaddset(&waited, SIGTERM);
    sigaddset(&waited, SIGINT);
    sigaddset(&waited, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &waited, nullptr);

    const qint64 startUs = TestHost::nowUs();
    int lastConnection = -1; // the record hook's own, on the server thread
    TestHost host;
    if (!host.isListening()) {
        std::fprintf(stderr, "corvane-testhost: cannot listen on 127.0.0.1\n");
        return 1;
    }
    if (record) {
        host.setReceiveHook([&record, &lastConnection, startUs](int connection, const TestHost::Read& read) {
            if (connection != lastConnection) {
                std::fprintf(record.get(), "# connection %d\n", connection + 1);
                lastConnection = connection;
            }
            std::fprintf(record.get(), "%lld %s\n", static_cast<long long>(read.atUs - startUs),
                         bytes::hex(read.bytes).constData());
            std::fflush(record.get());
        });
    }
    host.setScriptForEveryClient(true);
    if (!sendBytes.isEmpty() && !options.sendOnSignal)
        host.sendOnAccept(sendBytes, 1);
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
        if (sig == SIGTERM || sig == SIGINT)
            return 0;
        if (sig < 0 && errno == EAGAIN)
            return 0;
    }
}
