#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace demohost {

// The demo host's server loop: listens on a loopback address (127.0.0.1 unless told otherwise) and
// serves one terminal at a time, each with a fresh HostSession; further clients wait in the listen
// queue until the current one is done. With a TLS context every connection is served over TLS.
class HostServer {
public:
    HostServer() = default;
    HostServer(const HostServer&) = delete;
    HostServer& operator=(const HostServer&) = delete;
    ~HostServer();

    // Binds address:port (0 for any free port); the address is an IPv4 or IPv6 literal. False, with
    // the reason in error(), on failure.
    bool listen(uint16_t port, const std::string& address = "127.0.0.1");
    // "127.0.0.1:2323", "[::1]:2323".
    std::string endpoint() const;
    // Serves TLS with this context (owned by the caller, outliving the server).
    void setTls(SSL_CTX* context) { tls_ = context; }
    uint16_t port() const { return port_; }
    // Negotiates as a current telnet server before each session (TelnetHost).
    void setTelnet(bool telnet) { telnet_ = telnet; }
    // Serves TN5250 instead of the VT100 mode: the 5250 data stream (tn5250_host.h, five250_screens.h).
    void set5250(bool on) { mode5250_ = on; }
    // Where the 5250 mode writes every inbound record as a line of hex and its notes as lines
    // starting with "#", flushed after each line; owned by the caller, null for none.
    void setRecordLog(std::FILE* log) { recordLog_ = log; }
    // Display device names the 5250 mode holds as taken (tn5250_host.h, Negotiation).
    void setDevicesInUse(std::vector<std::string> names) { devicesInUse_ = std::move(names); }
    const std::string& error() const { return error_; }

    // Serves clients until SIGTERM or SIGINT arrives; the caller has blocked both signals, so that
    // they are only taken while the loop waits. Returns the exit status.
    int run();

private:
    // Serves one accepted connection until the client goes or signs off; false when a signal
    // arrived meanwhile.
    bool serve(int fd);
    // The same for a TN5250 session.
    bool serve5250(int fd);
    // A note of the 5250 mode: on standard error, and in the record log after "# ".
    void note(const std::string& text);
    // Sends `bytes` whole; false when the client has gone.
    bool sendAll(int fd, const std::string& bytes);
    // Half-closes the connection, reads what the client still sends until it closes its end (or
    // a moment passes) and closes: a close with unread bytes would reset the connection instead.
    void closeOrderly(int fd);
    // Waits for `events` on fd, or for a signal; the poll result (0 on timeout, -1 on a signal).
    int wait(int fd, short events, int timeoutMs, short* revents);
    // recv, or SSL_read on a TLS connection.
    long receive(int fd, char* buffer, unsigned long size);

    // A telnet client that has not sent its terminal type by then is closed.
    static constexpr int NegotiationTimeoutMs = 10000;
    // A TN5250 client that has not agreed END-OF-RECORD and BINARY both ways by then is closed.
    static constexpr int Negotiation5250TimeoutMs = 3000;

    bool telnet_ = false;
    bool mode5250_ = false;
    std::FILE* recordLog_ = nullptr;
    std::vector<std::string> devicesInUse_;
    int sessions5250_ = 0; // numbers the made-up display names, QPADEV0001 on
    SSL_CTX* tls_ = nullptr;
    SSL* ssl_ = nullptr; // the TLS side of the connection being served
    std::string address_ = "127.0.0.1";
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::string error_;
};

} // namespace demohost
