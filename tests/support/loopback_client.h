#pragma once

#include <QByteArray>

// A plain blocking TCP client on 127.0.0.1 for tests that talk to a host directly: the demo host
// and the test host. It needs no event loop; every wait has a time limit.
class LoopbackClient {
public:
    enum class End { Open, Orderly, Reset };

    LoopbackClient() = default;
    ~LoopbackClient();
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    bool connectTo(quint16 port, int timeoutMs = 3000);
    bool isConnected() const { return fd_ >= 0; }
    bool send(const QByteArray& bytes);

    // Reads until the bytes read and not yet taken contain `needle`; false on timeout or end.
    bool readUntil(const QByteArray& needle, int timeoutMs = 5000);
    // Reads until at least n bytes are waiting to be taken; false on timeout or end.
    bool readCount(qsizetype n, int timeoutMs = 5000);
    // One read of what arrives within timeoutMs; false on timeout or end.
    bool readMore(int timeoutMs) { return readSome(timeoutMs); }
    // Reads until nothing has arrived for quietMs (at most maxMs in all); for "nothing more comes".
    void readQuiet(int quietMs = 100, int maxMs = 2000);
    // The bytes read and not yet taken, which are then forgotten.
    QByteArray take();
    const QByteArray& pending() const { return buffer_; }

    // Reads (keeping the bytes) until the host ends the connection: an orderly end (FIN) or a
    // reset; Open when neither happened within the time.
    End waitForEnd(int timeoutMs = 5000);

    void close();

private:
    // One read of what arrives within timeoutMs: false on timeout, end or error (see end_).
    bool readSome(int timeoutMs);

    int fd_ = -1;
    QByteArray buffer_;
    End end_ = End::Open;
};
