#include "appserver/ServerTls.h"

#include <QFile>
#include <QStringList>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <optional>

namespace kv::server {

namespace {

std::optional<QByteArray> readFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioDeleter>;

Bio memoryBio(const QByteArray& bytes)
{
    return Bio(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
}

// A key that asks for a password is refused: the service has nobody to type it.
int noPassword(char*, int, int, void*)
{
    return -1;
}

} // namespace

QString takeTlsErrors()
{
    QStringList errors;
    while (const unsigned long code = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        errors.append(QString::fromLatin1(text));
    }
    return errors.isEmpty() ? QStringLiteral("no reason given") : errors.join(QStringLiteral("; "));
}

std::shared_ptr<const ServerTls> ServerTls::load(const QString& certificateFile, const QString& keyFile, QString* error)
{
    QString reason;
    if (!error)
        error = &reason;
    if (certificateFile.isEmpty() || keyFile.isEmpty()) {
        *error = QStringLiteral("TLS needs both a certificate file and a private key file");
        return nullptr;
    }
    const std::optional<QByteArray> certificatePem = readFile(certificateFile, error);
    const std::optional<QByteArray> keyPem = certificatePem ? readFile(keyFile, error) : std::nullopt;
    if (!keyPem)
        return nullptr;
    ERR_clear_error();
    std::shared_ptr<ServerTls> tls(new ServerTls(SSL_CTX_new(TLS_server_method())));
    SSL_CTX* const context = tls->m_context;
    if (!context) {
        *error = QStringLiteral("OpenSSL cannot make a TLS context: %1").arg(takeTlsErrors());
        return nullptr;
    }
    const Bio certificates = memoryBio(*certificatePem);
    X509* certificate = PEM_read_bio_X509(certificates.get(), nullptr, noPassword, nullptr);
    if (!certificate || SSL_CTX_use_certificate(context, certificate) != 1) {
        X509_free(certificate);
        takeTlsErrors();
        *error = QStringLiteral("%1 holds no certificate in PEM form").arg(certificateFile);
        return nullptr;
    }
    X509_free(certificate);
    // The rest of the file is the chain up to whoever signed it.
    while (X509* link = PEM_read_bio_X509(certificates.get(), nullptr, noPassword, nullptr)) {
        if (SSL_CTX_add0_chain_cert(context, link) != 1)
            X509_free(link);
    }
    ERR_clear_error();
    EVP_PKEY* key = PEM_read_bio_PrivateKey(memoryBio(*keyPem).get(), nullptr, noPassword, nullptr);
    const bool keyUsed = key && SSL_CTX_use_PrivateKey(context, key) == 1;
    EVP_PKEY_free(key);
    if (!keyUsed) {
        takeTlsErrors();
        *error = QStringLiteral("%1 holds no unencrypted EC or RSA private key in PEM form").arg(keyFile);
        return nullptr;
    }
    if (SSL_CTX_check_private_key(context) != 1) {
        *error = QStringLiteral("the key in %1 does not belong to the certificate in %2: %3")
                     .arg(keyFile, certificateFile, takeTlsErrors());
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // Clients prove themselves by the access key; no client certificates.
    SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    // A part of a reply is handed over again from where it lies when the socket took only some.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER
                                  | SSL_MODE_RELEASE_BUFFERS);
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
    // A workstation that goes away without saying so ends its connection as over plain TCP.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    return tls;
}

ServerTls::~ServerTls()
{
    SSL_CTX_free(m_context);
}

ssl_st* ServerTls::newSession(int descriptor) const
{
    SSL* session = SSL_new(m_context);
    if (session && SSL_set_fd(session, descriptor) != 1) {
        SSL_free(session);
        return nullptr;
    }
    if (session)
        SSL_set_accept_state(session);
    return session;
}

} // namespace kv::server
