#pragma once
// The bytes of one client's socket, plain or through TLS, read and written without ever waiting:
// what cannot go now says which readiness of the socket it waits for.
#include <QString>

#include <memory>

struct ssl_st;

namespace kv::server {

class ServerTls;

class ByteStream {
public:
    enum class Status {
        Done,        // bytes moved (at least one)
        WouldBlock,  // nothing now; wait for waitEvents()
        Closed,      // the peer closed its side
        Failed,      // the connection broke; error() says why
    };
    struct Result {
        Status status = Status::Done;
        qsizetype bytes = 0;
    };

    virtual ~ByteStream() = default;
    virtual Result read(char* into, qsizetype room) = 0;
    virtual Result write(const char* from, qsizetype size) = 0;
    // The poll events (POLLIN, POLLOUT) the last WouldBlock waits for.
    virtual short waitEvents() const = 0;
    // Bytes already taken from the socket that read() hands out without the socket being ready.
    virtual bool hasBuffered() const { return false; }
    // No more bytes from this side, after those written so far.
    virtual void shutdownWrite() = 0;
    virtual QString error() const { return m_error; }
    virtual bool isEncrypted() const { return false; }

protected:
    QString m_error;
};

std::unique_ptr<ByteStream> plainStream(int descriptor);
// A TLS server session over the socket; its handshake runs within the first reads and writes.
// Null when OpenSSL cannot make the session.
std::unique_ptr<ByteStream> tlsStream(const ServerTls& tls, int descriptor);

} // namespace kv::server
