#pragma once

#include <openssl/types.h>

#include <optional>
#include <string>
#include <vector>

namespace demohost {

// A private key and its certificate, both in PEM.
struct KeyAndCertificate {
    std::string keyPem;
    std::string certificatePem;
};

// What a certificate made here says. The demo host makes a self-signed one at start; tests make a
// small authority, host certificates it signs, expired ones and ones for other names.
struct CertificateRequest {
    std::string commonName = "localhost";
    std::vector<std::string> dnsNames;
    std::vector<std::string> ipAddresses;
    // Validity, in seconds from now.
    long validFrom = -3600;
    long validUntil = 30L * 24 * 3600;
    // Signs the new certificate; none makes it self-signed.
    const KeyAndCertificate* issuer = nullptr;
    // A certificate authority (basic constraints CA:TRUE, may sign certificates).
    bool authority = false;
};

// A new EC P-256 key and a certificate for it; nullopt, with the library's words in `error`, when
// OpenSSL refuses.
std::optional<KeyAndCertificate> makeCertificate(const CertificateRequest& request,
                                                 std::string* error = nullptr);

// Makes `ctx` serve the certificate and key given in PEM. False when either does not read or they
// do not go together.
bool useCertificate(SSL_CTX* ctx, const std::string& certificatePem, const std::string& keyPem);

// The SHA-256 fingerprint of the certificate `ctx` serves, as colon-separated upper-case hex pairs
// (the form CORVANE.TRUST holds); empty when it has none.
std::string servedFingerprint(SSL_CTX* ctx);

} // namespace demohost
