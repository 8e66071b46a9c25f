#include "transport/tls_module.h"
#include "transport/tls_transport.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace {

// Keeps what the socket holds from piling up in memory when the host sends faster than the screen
// takes it: the rest waits in the socket, and the reader hands over again.
constexpr int FillLimit = 64 * 1024;

int transportIndex() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

QString reasonFor(int error) {
    switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return QStringLiteral("expired");
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return QStringLiteral("not yet valid");
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        return QStringLiteral("self-signed");
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        // The host's own certificate is signed by an authority, and the chain ends in that
        // authority's root, which this machine does not trust: not the host's certificate signing
        // itself.
        return QStringLiteral("authority not trusted");
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return QStringLiteral("wrong host name");
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return QStringLiteral("unknown authority");
    default:
        return QString::fromUtf8(X509_verify_cert_error_string(error));
    }
}

QString bioText(BIO* bio) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return n > 0 ? QString::fromUtf8(data, static_cast<int>(n)) : QString();
}

QString nameText(const X509_NAME* name) {
    BIO* bio = BIO_new(BIO_s_mem());
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
    const QString text = bioText(bio);
    BIO_free(bio);
    return text;
}

QString timeText(const ASN1_TIME* time) {
    BIO* bio = BIO_new(BIO_s_mem());
    ASN1_TIME_print(bio, time);
    const QString text = bioText(bio);
    BIO_free(bio);
    return text;
}

// The first error of the library's queue (the one that started the failure), with its reason in
// the library's words; the queue is emptied.
struct LibraryError {
    int reason = 0;
    QString text;
};

LibraryError takeLibraryError() {
    LibraryError first;
    bool seen = false;
    while (const unsigned long e = ERR_get_error()) {
        if (seen)
            continue;
        seen = true;
        first.reason = ERR_GET_REASON(e);
        if (const char* words = ERR_reason_error_string(e)) {
            first.text = QString::fromUtf8(words);
        } else {
            char line[256];
            ERR_error_string_n(e, line, sizeof line);
            first.text = QString::fromUtf8(line);
        }
    }
    return first;
}

// The alerts a host sends when it refuses a client without a certificate: TLS 1.3 has one of its
// own, TLS 1.2 hosts use the general ones, and gnutls's server answers the empty certificate
// message with decode_error.
bool refusesMissingCertificate(int reason) {
    switch (reason) {
    case SSL_R_TLSV13_ALERT_CERTIFICATE_REQUIRED:
    case SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE:
    case SSL_R_SSLV3_ALERT_BAD_CERTIFICATE:
    case SSL_R_TLSV1_ALERT_ACCESS_DENIED:
    case SSL_R_TLSV1_ALERT_UNKNOWN_CA:
    case SSL_R_TLSV1_ALERT_DECODE_ERROR:
        return true;
    default:
        return false;
    }
}

} // namespace

// The transport over OpenSSL. This file is all of the program that uses the library; it is built
// into the module corvane-tls.so (and straight into the tests, which need no module to load).
class OpensslTransport final : public TlsTransport {
public:
    OpensslTransport(int fd, const Options& options);
    ~OpensslTransport() override;

    Handshake handshake(EventPump& pump, const Clock& clock, int64_t deadlineMs) override;
    void cancel() override { cancelled_ = true; }
    const ConnectFailure& failure() const override { return failure_; }
    bool certificateRequested() const override;
    const ConnectFailure& endFailure() const override { return endFailure_; }
    CertificateInfo certificate() const override;
    QByteArray version() const override;
    int write(const char* data, int length, bool* wantRead) override;
    int bytesAvailable() override;
    int receive(char* buffer, int max) override;
    int buffered() const override { return static_cast<int>(plain_.size() - plainStart_); }
    bool hasPending() const override;
    void shutdown() override;
    bool endedByHost() const override { return endedByHost_; }

private:
    struct Openssl;
    void fill();
    // The first bytes the library took from the host look like a TLS record: a host that is not
    // speaking TLS is told at once, not after the handshake's time limit.
    bool hostSpeaksTls() const;
    Handshake fail(ConnectFailure::Cause cause, const QString& detail = {});
    // Why the stream ended, from SSL_read's error, the system's error and the library's.
    ConnectFailure endReason(int sslError, int systemError, const LibraryError& error) const;

    int fd_;
    std::unique_ptr<Openssl> ssl_;
    QByteArray plain_;
    qsizetype plainStart_ = 0;
    bool cancelled_ = false;
    bool ended_ = false;
    bool endedByHost_ = false;
    bool ready_ = false;
    ConnectFailure failure_;
    ConnectFailure endFailure_;
};

struct OpensslTransport::Openssl {
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    // Every verification error met, in the order met: the callback lets the handshake go on so
    // that the user can be asked, and a certificate is never taken on these grounds silently.
    std::vector<int> errors;

    ~Openssl() {
        SSL_free(ssl);
        SSL_CTX_free(ctx);
    }

    // The host asked for a client certificate: none is sent (the handshake goes on without one),
    // and the fact is kept to explain a refusal.
    static int clientCertificate(SSL* ssl, X509**, EVP_PKEY**) {
        if (auto* self = static_cast<Openssl*>(SSL_get_ex_data(ssl, transportIndex())))
            self->certificateRequested = true;
        return 0;
    }
    bool certificateRequested = false;
    // The host asked for a renegotiation after the handshake, which the library refused
    // (SSL_OP_NO_RENEGOTIATION): a host that ends the session then ends it for that.
    bool renegotiationRefused = false;
    static void watchMessage(int written, int, int contentType, const void* buffer, size_t length, SSL* ssl,
                             void*) {
        auto* self = static_cast<Openssl*>(SSL_get_ex_data(ssl, transportIndex()));
        if (!self || !buffer || length < 1)
            return;
        const auto* bytes = static_cast<const unsigned char*>(buffer);
        const bool helloRequest =
            !written && contentType == SSL3_RT_HANDSHAKE && bytes[0] == SSL3_MT_HELLO_REQUEST;
        const bool refusal =
            written && contentType == SSL3_RT_ALERT && length >= 2 && bytes[1] == SSL_AD_NO_RENEGOTIATION;
        if ((helloRequest && SSL_is_init_finished(ssl)) || refusal)
            self->renegotiationRefused = true;
    }
    // The first two bytes the library read from the host.
    QByteArray head;

    // Sees every read of the library from the socket, before it makes sense of the bytes.
    static long watchRead(BIO* bio, int operation, const char* buffer, size_t, int, long, int ret,
                          size_t* processed) {
        if (operation != (BIO_CB_READ | BIO_CB_RETURN) || ret <= 0 || !processed || !buffer)
            return ret;
        auto* self = reinterpret_cast<Openssl*>(BIO_get_callback_arg(bio));
        if (self && self->head.size() < 2)
            self->head.append(buffer,
                              static_cast<qsizetype>(std::min<size_t>(*processed, 2 - self->head.size())));
        return ret;
    }

    static int verify(int ok, X509_STORE_CTX* store) {
        if (!ok) {
            auto* ssl =
                static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
            auto* self = ssl ? static_cast<Openssl*>(SSL_get_ex_data(ssl, transportIndex())) : nullptr;
            if (self)
                self->errors.push_back(X509_STORE_CTX_get_error(store));
        }
        return 1;
    }
};

OpensslTransport::OpensslTransport(int fd, const Options& options)
    : fd_(fd), ssl_(std::make_unique<Openssl>()) {
    // The library writes to the socket without MSG_NOSIGNAL: a host that has gone must give a
    // failed send, not end the program.
    static const bool pipeIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)pipeIgnored;
    ERR_clear_error();
    ssl_->ctx = SSL_CTX_new(TLS_client_method());
    if (!ssl_->ctx) {
        fail(ConnectFailure::Cause::TlsFailed, takeLibraryError().text);
        return;
    }
    SSL_CTX_set_min_proto_version(ssl_->ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ssl_->ctx, SSL_OP_NO_RENEGOTIATION);
    // A record that waits for the socket is offered again from the send queue, whose bytes may
    // have moved in memory meanwhile.
    SSL_CTX_set_mode(ssl_->ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (options.systemCertificates)
        SSL_CTX_set_default_verify_paths(ssl_->ctx);
    if (!options.extraCertificates.isEmpty() && QFile::exists(options.extraCertificates)) {
        const QByteArray path = QFile::encodeName(options.extraCertificates);
        // A file that cannot be read adds nothing, like every other file of the system.
        SSL_CTX_load_verify_locations(ssl_->ctx, path.constData(), nullptr);
    }
    ERR_clear_error();
    SSL_CTX_set_verify(ssl_->ctx, SSL_VERIFY_PEER, &Openssl::verify);
    SSL_CTX_set_client_cert_cb(ssl_->ctx, &Openssl::clientCertificate);

    ssl_->ssl = SSL_new(ssl_->ctx);
    if (!ssl_->ssl || SSL_set_fd(ssl_->ssl, fd) != 1) {
        fail(ConnectFailure::Cause::TlsFailed, takeLibraryError().text);
        return;
    }
    SSL_set_ex_data(ssl_->ssl, transportIndex(), ssl_.get());
    SSL_set_msg_callback(ssl_->ssl, &Openssl::watchMessage);
    if (BIO* socket = SSL_get_rbio(ssl_->ssl)) {
        BIO_set_callback_arg(socket, reinterpret_cast<char*>(ssl_.get()));
        BIO_set_callback_ex(socket, &Openssl::watchRead);
    }
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl_->ssl);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    bool checkSet = false;
    if (options.isAddress) {
        // A zone belongs to the route, not to the address the certificate names.
        const qsizetype zone = options.host.indexOf('%');
        const QByteArray address = zone < 0 ? options.host : options.host.left(zone);
        checkSet = X509_VERIFY_PARAM_set1_ip_asc(param, address.constData()) == 1;
    } else {
        checkSet = SSL_set1_host(ssl_->ssl, options.host.constData()) == 1;
        SSL_set_tlsext_host_name(ssl_->ssl, options.host.constData());
    }
    if (!checkSet) {
        fail(ConnectFailure::Cause::TlsFailed,
             QStringLiteral("the host text cannot be checked against a certificate"));
        return;
    }
    ready_ = true;
}

OpensslTransport::~OpensslTransport() = default;

OpensslTransport::Handshake OpensslTransport::handshake(EventPump& pump, const Clock& clock,
                                                        int64_t deadlineMs) {
    if (!ready_)
        return Handshake::Failed;
    const int64_t startMs = clock.nowMs();
    for (;;) {
        if (cancelled_ || pump.quitting())
            return Handshake::Cancelled;
        ERR_clear_error();
        errno = 0;
        const int r = SSL_connect(ssl_->ssl);
        if (r == 1)
            return Handshake::Done;
        const int e = SSL_get_error(ssl_->ssl, r);
        if (!hostSpeaksTls())
            return fail(ConnectFailure::Cause::TlsNotTls);
        if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) {
            const int systemError = errno;
            const LibraryError error = takeLibraryError();
            if (error.reason == SSL_R_TLSV1_ALERT_PROTOCOL_VERSION ||
                error.reason == SSL_R_UNSUPPORTED_PROTOCOL)
                return fail(ConnectFailure::Cause::TlsTooOld, error.text);
            if (ssl_->certificateRequested && refusesMissingCertificate(error.reason))
                return fail(ConnectFailure::Cause::TlsClientCertificate, error.text);
            if (error.reason == SSL_R_WRONG_VERSION_NUMBER || error.reason == SSL_R_PACKET_LENGTH_TOO_LONG)
                return fail(ConnectFailure::Cause::TlsNotTls, error.text);
            if (e == SSL_ERROR_SYSCALL || e == SSL_ERROR_ZERO_RETURN ||
                error.reason == SSL_R_UNEXPECTED_EOF_WHILE_READING)
                return fail(ConnectFailure::Cause::TlsClosed,
                            systemError ? QString::fromLocal8Bit(std::strerror(systemError)) : QString());
            return fail(ConnectFailure::Cause::TlsFailed,
                        error.text.isEmpty() ? QStringLiteral("the handshake failed") : error.text);
        }
        if (clock.nowMs() >= deadlineMs) {
            fail(ConnectFailure::Cause::TlsTimedOut);
            failure_.limitMs = static_cast<int>(deadlineMs - startMs);
            return Handshake::TimedOut;
        }
        // The notifier's event ends the wait as soon as the socket is ready; everything else the
        // window does keeps running meanwhile.
        std::unique_ptr<QSocketNotifier> notifier;
        if (QCoreApplication::instance())
            notifier = std::make_unique<QSocketNotifier>(
                fd_, e == SSL_ERROR_WANT_READ ? QSocketNotifier::Read : QSocketNotifier::Write);
        pump.waitForEvents(deadlineMs);
    }
}

QByteArray OpensslTransport::version() const {
    return ssl_ && ssl_->ssl ? QByteArray(SSL_get_version(ssl_->ssl)) : QByteArray();
}

OpensslTransport::Handshake OpensslTransport::fail(ConnectFailure::Cause cause, const QString& detail) {
    failure_.cause = cause;
    failure_.detail = detail;
    return Handshake::Failed;
}

bool OpensslTransport::hostSpeaksTls() const {
    const QByteArray& head = ssl_->head;
    if (head.isEmpty())
        return true; // nothing from the host yet
    // A host's first record is a handshake (16) or an alert (15), of major version 3. A telnet
    // server's IAC DO, a sign-on text or a CAN are none of these, and a plain host that sent fewer
    // bytes than a record header would otherwise leave the library waiting for the rest.
    const auto type = static_cast<uint8_t>(head[0]);
    return (type == 0x16 || type == 0x15) && (head.size() < 2 || head[1] == 0x03);
}

CertificateInfo OpensslTransport::certificate() const {
    CertificateInfo info;
    X509* cert = ssl_->ssl ? SSL_get1_peer_certificate(ssl_->ssl) : nullptr;
    if (!cert) {
        info.reasons << QStringLiteral("no certificate");
        return info;
    }
    info.subject = nameText(X509_get_subject_name(cert));
    info.issuer = nameText(X509_get_issuer_name(cert));
    info.notBefore = timeText(X509_get0_notBefore(cert));
    info.notAfter = timeText(X509_get0_notAfter(cert));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(cert, EVP_sha256(), digest, &length) == 1) {
        info.fingerprint = QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length))
                               .toHex(':')
                               .toUpper();
    }
    X509_free(cert);
    for (const int e : ssl_->errors) {
        const QString reason = reasonFor(e);
        if (!info.reasons.contains(reason))
            info.reasons << reason;
    }
    // The callback saw every error; this catches a result it could not have seen.
    const long result = SSL_get_verify_result(ssl_->ssl);
    if (result != X509_V_OK && !info.reasons.contains(reasonFor(static_cast<int>(result))))
        info.reasons << reasonFor(static_cast<int>(result));
    return info;
}

int OpensslTransport::write(const char* data, int length, bool* wantRead) {
    *wantRead = false;
    if (!ready_ || ended_)
        return -1;
    ERR_clear_error();
    const int r = SSL_write(ssl_->ssl, data, length);
    if (r > 0)
        return r;
    const int e = SSL_get_error(ssl_->ssl, r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
        *wantRead = e == SSL_ERROR_WANT_READ;
        return 0;
    }
    return -1;
}

void OpensslTransport::fill() {
    if (!ready_ || ended_)
        return;
    char chunk[16 * 1024];
    while (plain_.size() - plainStart_ < FillLimit) {
        ERR_clear_error();
        errno = 0;
        const int r = SSL_read(ssl_->ssl, chunk, sizeof chunk);
        const int systemError = errno;
        if (r > 0) {
            plain_.append(chunk, r);
            continue;
        }
        const int e = SSL_get_error(ssl_->ssl, r);
        if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) {
            // close_notify or a broken stream. The TCP connection may stay open, so the socket
            // would never tell: the connection asks endedByHost() after each hand-over.
            ended_ = true;
            endedByHost_ = true;
            endFailure_ = endReason(e, systemError, takeLibraryError());
        }
        return;
    }
}

ConnectFailure OpensslTransport::endReason(int sslError, int systemError, const LibraryError& error) const {
    ConnectFailure why;
    // An alert's reason is the alert's number past this offset.
    const bool alert = error.reason > SSL_AD_REASON_OFFSET && error.reason <= SSL_AD_REASON_OFFSET + 255;
    if (ssl_->certificateRequested && refusesMissingCertificate(error.reason)) {
        why.cause = ConnectFailure::Cause::TlsClientCertificate;
        why.detail = error.text;
    } else if (ssl_->renegotiationRefused) {
        why.cause = ConnectFailure::Cause::RenegotiationRefused;
        why.detail = error.text;
    } else if (sslError == SSL_ERROR_ZERO_RETURN) {
        why.cause = ConnectFailure::Cause::HostClosed; // its close_notify
    } else if (alert) {
        why.cause = ConnectFailure::Cause::TlsAlert;
        why.detail = error.text;
    } else if (sslError == SSL_ERROR_SYSCALL || error.reason == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
        // The socket's own end: a reset, a time-out, or a close without TLS's goodbye.
        why = ConnectFailure::lostWith(systemError);
    } else {
        why.cause = ConnectFailure::Cause::LostError;
        why.detail = error.text.isEmpty() ? QStringLiteral("the secure stream broke") : error.text;
    }
    return why;
}

bool OpensslTransport::hasPending() const {
    return buffered() > 0 || (ready_ && !ended_ && SSL_pending(ssl_->ssl) > 0);
}

int OpensslTransport::bytesAvailable() {
    if (!ready_)
        return -1;
    if (buffered() == 0)
        fill();
    return buffered();
}

int OpensslTransport::receive(char* buffer, int max) {
    const int n = std::min(buffered(), max);
    if (n < 1)
        return -1;
    std::copy_n(plain_.constData() + plainStart_, n, buffer);
    plainStart_ += n;
    if (plainStart_ == plain_.size()) {
        plain_.clear();
        plainStart_ = 0;
    } else if (plainStart_ > FillLimit) {
        plain_.remove(0, plainStart_);
        plainStart_ = 0;
    }
    return n;
}

void OpensslTransport::shutdown() {
    if (ready_ && !ended_ && !cancelled_ && SSL_is_init_finished(ssl_->ssl))
        SSL_shutdown(ssl_->ssl);
    ended_ = true;
}

bool OpensslTransport::certificateRequested() const {
    return ssl_->certificateRequested;
}

// The module's one entry point, looked up by name when the module is loaded, or bound at link time
// in a program that has this file built in.
extern "C" __attribute__((visibility("default"))) void
corvane_tls_create_1(int fd, const TlsTransport::Options& options, std::unique_ptr<TlsTransport>* transport) {
    *transport = std::make_unique<OpensslTransport>(fd, options);
}
// The loader calls it through this type: a change of the signature must not build.
static_assert(std::is_same_v<decltype(&corvane_tls_create_1), TlsFactory>);
