#pragma once
// TLS of a listener: its certificate and private key from PEM files, the OpenSSL context its
// connections encrypt with, and what tells a TLS client from one that speaks the plain protocol.
#include <QString>

#include <memory>

struct ssl_ctx_st;
struct ssl_st;

namespace kv::server {

// The first byte a TLS client sends: the record type of its handshake. A plain client's first
// byte is the top byte of a frame length, which is 0 for every frame the server accepts.
inline constexpr char TlsHandshakeRecord = 0x16;

class ServerTls {
public:
    // TLS 1.2 or later with the certificate (and the chain after it) and the key of the files;
    // null with the reason in error when a file cannot be read, holds no certificate or key, or
    // the key does not belong to the certificate.
    static std::shared_ptr<const ServerTls> load(const QString& certificateFile, const QString& keyFile, QString* error);

    ~ServerTls();
    ServerTls(const ServerTls&) = delete;
    ServerTls& operator=(const ServerTls&) = delete;

    // A server session of the context over the socket; null when OpenSSL has no memory for it.
    ssl_st* newSession(int descriptor) const;

private:
    explicit ServerTls(ssl_ctx_st* context) : m_context(context) {}
    ssl_ctx_st* m_context = nullptr;
};

// OpenSSL's queued errors of this thread as one text, the queue emptied.
QString takeTlsErrors();

} // namespace kv::server
