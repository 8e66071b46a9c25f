#include "tools/demohost/tls_server.h"

#include "tools/demohost/certificate.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <cstdio>

namespace demohost {

namespace {

std::string libraryError() {
    char line[256] = "unknown error";
    if (const unsigned long e = ERR_get_error())
        ERR_error_string_n(e, line, sizeof line);
    return line;
}

} // namespace

TlsServer::~TlsServer() {
    SSL_CTX_free(ctx_);
}

bool TlsServer::setUp(const std::string& certificateFile, const std::string& keyFile) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!ctx_) {
        error_ = libraryError();
        return false;
    }
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    if (!certificateFile.empty()) {
        if (SSL_CTX_use_certificate_chain_file(ctx_, certificateFile.c_str()) != 1) {
            error_ = certificateFile + ": " + libraryError();
            return false;
        }
        if (SSL_CTX_use_PrivateKey_file(ctx_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
            error_ = keyFile + ": " + libraryError();
            return false;
        }
    } else {
        CertificateRequest request;
        request.commonName = "localhost";
        request.dnsNames = {"localhost"};
        request.ipAddresses = {"127.0.0.1", "::1"};
        std::string why;
        const std::optional<KeyAndCertificate> made = makeCertificate(request, &why);
        if (!made) {
            error_ = "self-signed certificate: " + why;
            return false;
        }
        if (!useCertificate(ctx_, made->certificatePem, made->keyPem)) {
            error_ = libraryError();
            return false;
        }
    }
    if (SSL_CTX_check_private_key(ctx_) != 1) {
        error_ = "the key does not match the certificate";
        return false;
    }
    fingerprint_ = servedFingerprint(ctx_);
    return true;
}

} // namespace demohost
