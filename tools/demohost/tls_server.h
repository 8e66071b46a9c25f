#pragma once

#include <optional>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace demohost {

// The demo host's TLS side: a server context with a certificate given in files, or a self-signed
// one for localhost, 127.0.0.1 and ::1 made at start.
class TlsServer {
public:
    TlsServer() = default;
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    // Empty file names make a self-signed certificate. False, with the reason in error(), on failure.
    bool setUp(const std::string& certificateFile, const std::string& keyFile);

    SSL_CTX* context() const { return ctx_; }
    // SHA-256 of the certificate served, "AB:CD:...", for the user to compare with what the
    // terminal shows.
    const std::string& fingerprint() const { return fingerprint_; }
    const std::string& error() const { return error_; }

private:
    SSL_CTX* ctx_ = nullptr;
    std::string fingerprint_;
    std::string error_;
};

} // namespace demohost
