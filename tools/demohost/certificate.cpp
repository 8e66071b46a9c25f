/*
 * Creates a P-256 key with an X.509 certificate for it, self-signed or signed by a given issuer,
 * and returns both as PEM text. That text can come back in as the issuer of a later certificate,
 * or go into an SSL_CTX as the pair a server presents. A last function reads the certificate back
 * out of such a context and formats its SHA-256 digest. OpenSSL objects stay inside each call,
 * owned by the smart pointers below, so callers handle strings only.
 */
#include "tools/demohost/certificate.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace demohost {

namespace {

template <typename T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// Takes the oldest entry off OpenSSL's error queue, so a second call reports the next one. The
// default text stands when the queue is empty.
std::string libraryError() {
    char line[256] = "unknown error";
    if (const unsigned long e = ERR_get_error())
        ERR_error_string_n(e, line, sizeof line);
    return line;
}

// The BIO keeps ownership of the bytes, so they are copied out before it is freed.
std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

// The context gives OpenSSL both certificates: "hash" is computed from the subject's public key,
// "keyid" is read from the issuer. X509_add_ext stores a copy, so ext is freed whether or not
// adding worked.
bool addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

} // namespace

std::optional<KeyAndCertificate> makeCertificate(const CertificateRequest& request, std::string* error) {
    auto fail = [error](const std::string& what) -> std::optional<KeyAndCertificate> {
        if (error)
            *error = what + ": " + libraryError();
        return std::nullopt;
    };
    Key key(EVP_EC_gen("P-256"));
    if (!key)
        return fail("key");

    // Both stay null without an issuer, which later selects self-signing.
    Key issuerKey;
    Cert issuerCert;
    if (request.issuer) {
        Bio kb(
            BIO_new_mem_buf(request.issuer->keyPem.data(), static_cast<int>(request.issuer->keyPem.size())));
        issuerKey.reset(PEM_read_bio_PrivateKey(kb.get(), nullptr, nullptr, nullptr));
        Bio cb(BIO_new_mem_buf(request.issuer->certificatePem.data(),
                               static_cast<int>(request.issuer->certificatePem.size())));
        issuerCert.reset(PEM_read_bio_X509(cb.get(), nullptr, nullptr, nullptr));
        if (!issuerKey || !issuerCert)
            return fail("issuer");
    }

    Cert cert(X509_new());
    // Versions count from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the serial positive within 16 bytes; a first byte of 0xE3 becomes
    // 0x63.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Both limits are offsets in seconds from now, so -3600 starts validity an hour ago.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), request.validFrom);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), request.validUntil);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Corvane demo"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(request.commonName.c_str()), -1, -1, 0);
    // When self-signed, the certificate is its own signer, so its subject must be filled in before
    // being copied as issuer name.
    X509* signer = issuerCert ? issuerCert.get() : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));

    std::string san;
    // Names "a" and "b" give "DNS:a,DNS:b"; the comma goes in only once san has content.
    for (const std::string& dns : request.dnsNames)
        san += (san.empty() ? "" : ",") + std::string("DNS:") + dns;
    for (const std::string& ip : request.ipAddresses)
        san += (san.empty() ? "" : ",") + std::string("IP:") + ip;
    if (request.authority) {
        if (!addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") ||
            !addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign"))
            return fail("extensions");
    } else {
        if (!addExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE") ||
            !addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth"))
            return fail("extensions");
    }
    // Needs the public key set above. Authorities get this identifier too, because "keyid:always"
    // below fails if the issuer's certificate lacks one.
    if (!addExtension(cert.get(), signer, NID_subject_key_identifier, "hash"))
        return fail("extensions");
    if (issuerCert && !addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always"))
        return fail("extensions");
    if (!san.empty() && !addExtension(cert.get(), signer, NID_subject_alt_name, san))
        return fail("subject alternative names");
    // Signing comes last because the signature covers every field and extension.
    if (X509_sign(cert.get(), issuerKey ? issuerKey.get() : key.get(), EVP_sha256()) == 0)
        return fail("signature");

    KeyAndCertificate out;
    Bio kb(BIO_new(BIO_s_mem()));
    // No cipher is passed, so the key is written unencrypted and reads back without a passphrase.
    PEM_write_bio_PrivateKey(kb.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    out.keyPem = bioText(kb.get());
    Bio cb(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(cb.get(), cert.get());
    out.certificatePem = bioText(cb.get());
    return out;
}

} // namespace demohost

namespace demohost {

// The certificate goes in before the key, since OpenSSL rejects a key that doesn't match the
// certificate already set. The context holds its own references, so the local owners can free
// theirs. Only the first certificate in the PEM text is read.
bool useCertificate(SSL_CTX* ctx, const std::string& certificatePem, const std::string& keyPem) {
    const Bio cb(BIO_new_mem_buf(certificatePem.data(), static_cast<int>(certificatePem.size())));
    const Cert cert(cb ? PEM_read_bio_X509(cb.get(), nullptr, nullptr, nullptr) : nullptr);
    const Bio kb(BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size())));
    const Key key(kb ? PEM_read_bio_PrivateKey(kb.get(), nullptr, nullptr, nullptr) : nullptr);
    return ctx && cert && key && SSL_CTX_use_certificate(ctx, cert.get()) == 1 &&
           SSL_CTX_use_PrivateKey(ctx, key.get()) == 1 && SSL_CTX_check_private_key(ctx) == 1;
}

std::string servedFingerprint(SSL_CTX* ctx) {
    std::string fingerprint;
    // Borrowed from the context, so it must not be freed here.
    X509* served = ctx ? SSL_CTX_get0_certificate(ctx) : nullptr;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!served || X509_digest(served, EVP_sha256(), digest, &length) != 1)
        return fingerprint;
    for (unsigned int i = 0; i < length; ++i) {
        // Room for a colon, two hex digits and the terminator; bytes 0x0A, 0xFF give "0A:FF".
        char pair[4];
        std::snprintf(pair, sizeof pair, i ? ":%02X" : "%02X", digest[i]);
        fingerprint += pair;
    }
    return fingerprint;
}

} // namespace demohost
