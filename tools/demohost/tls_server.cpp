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
        BIO* cb = BIO_new_mem_buf(made->certificatePem.data(), static_cast<int>(made->certificatePem.size()));
        X509* cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
        BIO_free(cb);
        BIO* kb = BIO_new_mem_buf(made->keyPem.data(), static_cast<int>(made->keyPem.size()));
        EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
        BIO_free(kb);
        const bool ok =
            cert && key && SSL_CTX_use_certificate(ctx_, cert) == 1 && SSL_CTX_use_PrivateKey(ctx_, key) == 1;
        X509_free(cert);
        EVP_PKEY_free(key);
        if (!ok) {
            error_ = libraryError();
            return false;
        }
    }
    if (SSL_CTX_check_private_key(ctx_) != 1) {
        error_ = "the key does not match the certificate";
        return false;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(SSL_CTX_get0_certificate(ctx_), EVP_sha256(), digest, &length) == 1) {
        for (unsigned int i = 0; i < length; ++i) {
            char pair[4];
            std::snprintf(pair, sizeof pair, i ? ":%02X" : "%02X", digest[i]);
            fingerprint_ += pair;
        }
    }
    return true;
}

} // namespace demohost
