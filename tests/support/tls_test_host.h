#pragma once

#include <QByteArray>

#include <memory>
#include <string>

// A loopback server for the secure-connection tests, on a thread of its own: TLS with a given
// certificate, or one of the ways a host can go wrong during a handshake. It serves one client at
// a time (a new client replaces the current one) and records what each sends, decrypted.
class TlsTestHost {
public:
    enum class Mode {
        Tls,               // a TLS server
        Plain,             // no TLS at all: a plain host, for the IPv6 tests
        StallHandshake,    // accepts the connection and never answers
        CloseMidHandshake, // reads the client's first handshake bytes, then closes
        PlainText,         // sends plain text at once, as a host without TLS does
    };

    static constexpr int DefaultWaitMs = 5000;

    // Listens on 127.0.0.1, or on ::1 with ipv6.
    TlsTestHost(Mode mode, const std::string& certificatePem = {}, const std::string& keyPem = {},
                bool ipv6 = false);
    ~TlsTestHost();
    TlsTestHost(const TlsTestHost&) = delete;
    TlsTestHost& operator=(const TlsTestHost&) = delete;

    bool isListening() const;
    quint16 port() const;

    // Queued for every client, sent once its handshake is done (at once in Plain mode).
    void sendOnAccept(const QByteArray& bytes);
    // Sends to the current client once its handshake is done.
    void send(const QByteArray& bytes);

    // With false the host stops reading from the client (what it sends stays in the socket until
    // that is full); true reads again.
    void setReading(bool reading);
    // Ends the TLS session of the current client with close_notify and leaves the TCP connection
    // open, as some hosts do.
    void sendCloseNotify();

    int clientCount() const;
    // Handshakes completed since the start.
    int handshakes() const;
    // What the current or last client sent, decrypted.
    QByteArray received() const;

    // The waits keep the Qt event loop running.
    bool waitForClientCount(int n, int timeoutMs = DefaultWaitMs);
    bool waitForHandshakes(int n, int timeoutMs = DefaultWaitMs);
    bool waitForReceived(qsizetype n, int timeoutMs = DefaultWaitMs);
    // The current client has closed its end.
    bool waitForClientClosed(int timeoutMs = DefaultWaitMs);

private:
    struct State;
    std::unique_ptr<State> d_;
};
