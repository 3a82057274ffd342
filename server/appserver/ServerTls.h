#pragma once
// TLS of a listener: its certificate and private key from PEM files, and what tells a TLS client
// from one that speaks the plain protocol to it.
#include <QSslConfiguration>
#include <QString>

#include <optional>

namespace kv::server {

// The first byte a TLS client sends: the record type of its handshake. A plain client's first
// byte is the top byte of a frame length, which is 0 for every frame the server accepts.
inline constexpr char TlsHandshakeRecord = 0x16;

// The configuration a listener's sockets encrypt with; nullopt with the reason in error when
// a file cannot be read, holds no certificate or key, or this machine has no TLS library.
std::optional<QSslConfiguration> loadServerTls(const QString& certificateFile, const QString& keyFile,
                                               QString* error);

} // namespace kv::server
