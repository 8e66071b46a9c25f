// OpenSSL on demand. A plain session never touches TLS, yet a program linked against libssl and
// libcrypto maps and relocates both at start-up: over a megabyte and a half of resident memory
// for nothing. So the session library is not linked against them. Every OpenSSL function it
// calls is defined here with OpenSSL's own prototype (the headers make a mismatch an error), and
// the first call of any of them loads libssl (which brings libcrypto) and looks the real function
// up. A plain session loads neither.
//
// A program that links OpenSSL itself as well (the test hosts) still works: these definitions
// then stand in front of the libraries' own ones for the whole program, and each one goes on to
// the real function of the loaded library.
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Without its TLS library the system cannot run a secure session at all; say so plainly.
[[noreturn]] void missing(const char* what) {
    std::fprintf(stderr, "corvane: TLS needs %s: %s\n", what, dlerror());
    std::abort();
}

void* library() {
    static void* const handle = [] {
        void* h = dlopen("libssl.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!h)
            missing("libssl.so.3");
        return h;
    }();
    return handle;
}

// The library's own function: the search starts at libssl and goes on to libcrypto, never to the
// definitions below.
template <typename Function> Function* real(const char* name) {
    void* f = dlsym(library(), name);
    if (!f)
        missing(name);
    return reinterpret_cast<Function*>(f);
}

} // namespace

#define CORVANE_OPENSSL(result, name, parameters, arguments)                                                 \
    extern "C" result name parameters {                                                                      \
        static decltype(name)* const function = real<decltype(name)>(#name);                                 \
        return function arguments;                                                                           \
    }

CORVANE_OPENSSL(int, ASN1_TIME_print, (BIO * a0, const ASN1_TIME* a1), (a0, a1))
CORVANE_OPENSSL(long, BIO_ctrl, (BIO * a0, int a1, long a2, void* a3), (a0, a1, a2, a3))
CORVANE_OPENSSL(int, BIO_free, (BIO * a0), (a0))
CORVANE_OPENSSL(BIO*, BIO_new, (const BIO_METHOD* a0), (a0))
CORVANE_OPENSSL(const BIO_METHOD*, BIO_s_mem, (), ())
CORVANE_OPENSSL(int, CRYPTO_get_ex_new_index,
                (int a0, long a1, void* a2, CRYPTO_EX_new* a3, CRYPTO_EX_dup* a4, CRYPTO_EX_free* a5),
                (a0, a1, a2, a3, a4, a5))
CORVANE_OPENSSL(void, ERR_clear_error, (), ())
CORVANE_OPENSSL(void, ERR_error_string_n, (unsigned long a0, char* a1, size_t a2), (a0, a1, a2))
CORVANE_OPENSSL(unsigned long, ERR_get_error, (), ())
CORVANE_OPENSSL(const EVP_MD*, EVP_sha256, (), ())
CORVANE_OPENSSL(long, SSL_CTX_ctrl, (SSL_CTX * a0, int a1, long a2, void* a3), (a0, a1, a2, a3))
CORVANE_OPENSSL(void, SSL_CTX_free, (SSL_CTX * a0), (a0))
CORVANE_OPENSSL(int, SSL_CTX_load_verify_locations, (SSL_CTX * a0, const char* a1, const char* a2),
                (a0, a1, a2))
CORVANE_OPENSSL(SSL_CTX*, SSL_CTX_new, (const SSL_METHOD* a0), (a0))
CORVANE_OPENSSL(int, SSL_CTX_set_default_verify_paths, (SSL_CTX * a0), (a0))
CORVANE_OPENSSL(uint64_t, SSL_CTX_set_options, (SSL_CTX * a0, uint64_t a1), (a0, a1))
CORVANE_OPENSSL(void, SSL_CTX_set_verify, (SSL_CTX * a0, int a1, SSL_verify_cb a2), (a0, a1, a2))
CORVANE_OPENSSL(int, SSL_connect, (SSL * a0), (a0))
CORVANE_OPENSSL(long, SSL_ctrl, (SSL * a0, int a1, long a2, void* a3), (a0, a1, a2, a3))
CORVANE_OPENSSL(void, SSL_free, (SSL * a0), (a0))
CORVANE_OPENSSL(X509_VERIFY_PARAM*, SSL_get0_param, (SSL * a0), (a0))
CORVANE_OPENSSL(X509*, SSL_get1_peer_certificate, (const SSL* a0), (a0))
CORVANE_OPENSSL(int, SSL_get_error, (const SSL* a0, int a1), (a0, a1))
CORVANE_OPENSSL(void*, SSL_get_ex_data, (const SSL* a0, int a1), (a0, a1))
CORVANE_OPENSSL(int, SSL_get_ex_data_X509_STORE_CTX_idx, (), ())
CORVANE_OPENSSL(long, SSL_get_verify_result, (const SSL* a0), (a0))
CORVANE_OPENSSL(int, SSL_is_init_finished, (const SSL* a0), (a0))
CORVANE_OPENSSL(SSL*, SSL_new, (SSL_CTX * a0), (a0))
CORVANE_OPENSSL(int, SSL_pending, (const SSL* a0), (a0))
CORVANE_OPENSSL(int, SSL_read, (SSL * a0, void* a1, int a2), (a0, a1, a2))
CORVANE_OPENSSL(int, SSL_set1_host, (SSL * a0, const char* a1), (a0, a1))
CORVANE_OPENSSL(int, SSL_set_ex_data, (SSL * a0, int a1, void* a2), (a0, a1, a2))
CORVANE_OPENSSL(int, SSL_set_fd, (SSL * a0, int a1), (a0, a1))
CORVANE_OPENSSL(int, SSL_shutdown, (SSL * a0), (a0))
CORVANE_OPENSSL(int, SSL_write, (SSL * a0, const void* a1, int a2), (a0, a1, a2))
CORVANE_OPENSSL(int, X509_NAME_print_ex, (BIO * a0, const X509_NAME* a1, int a2, unsigned long a3),
                (a0, a1, a2, a3))
CORVANE_OPENSSL(int, X509_STORE_CTX_get_error, (const X509_STORE_CTX* a0), (a0))
CORVANE_OPENSSL(void*, X509_STORE_CTX_get_ex_data, (const X509_STORE_CTX* a0, int a1), (a0, a1))
CORVANE_OPENSSL(int, X509_VERIFY_PARAM_set1_ip_asc, (X509_VERIFY_PARAM * a0, const char* a1), (a0, a1))
CORVANE_OPENSSL(void, X509_VERIFY_PARAM_set_hostflags, (X509_VERIFY_PARAM * a0, unsigned int a1), (a0, a1))
CORVANE_OPENSSL(int, X509_digest, (const X509* a0, const EVP_MD* a1, unsigned char* a2, unsigned int* a3),
                (a0, a1, a2, a3))
CORVANE_OPENSSL(void, X509_free, (X509 * a0), (a0))
CORVANE_OPENSSL(const ASN1_TIME*, X509_get0_notAfter, (const X509* a0), (a0))
CORVANE_OPENSSL(const ASN1_TIME*, X509_get0_notBefore, (const X509* a0), (a0))
CORVANE_OPENSSL(X509_NAME*, X509_get_issuer_name, (const X509* a0), (a0))
CORVANE_OPENSSL(X509_NAME*, X509_get_subject_name, (const X509* a0), (a0))
CORVANE_OPENSSL(const char*, X509_verify_cert_error_string, (long a0), (a0))
CORVANE_OPENSSL(const SSL_METHOD*, TLS_client_method, (), ())
