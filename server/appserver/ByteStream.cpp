#include "appserver/ByteStream.h"

#include "appserver/ServerTls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>

namespace kv::server {

namespace {

class PlainStream : public ByteStream {
public:
    explicit PlainStream(int descriptor) : m_descriptor(descriptor) {}

    Result read(char* into, qsizetype room) override
    {
        for (;;) {
            const ssize_t got = ::recv(m_descriptor, into, size_t(room), MSG_DONTWAIT);
            if (got > 0)
                return {Status::Done, qsizetype(got)};
            if (got == 0)
                return {Status::Closed, 0};
            if (errno != EINTR)
                return failure(POLLIN);
        }
    }

    Result write(const char* from, qsizetype size) override
    {
        for (;;) {
            const ssize_t sent = ::send(m_descriptor, from, size_t(size), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent >= 0)
                return {Status::Done, qsizetype(sent)};
            if (errno != EINTR)
                return failure(POLLOUT);
        }
    }

    short waitEvents() const override { return m_waitEvents; }
    void shutdownWrite() override { ::shutdown(m_descriptor, SHUT_WR); }

private:
    Result failure(short events)
    {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            m_waitEvents = events;
            return {Status::WouldBlock, 0};
        }
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return {Status::Failed, 0};
    }

    int m_descriptor = -1;
    short m_waitEvents = POLLIN;
};

// OpenSSL over the non-blocking socket itself: a read may need the socket to be writable (and a
// write readable) while the handshake or a key update goes on, which waitEvents() tells.
class TlsStream : public ByteStream {
public:
    explicit TlsStream(SSL* session) : m_session(session) {}
    ~TlsStream() override { SSL_free(m_session); }

    Result read(char* into, qsizetype room) override
    {
        size_t got = 0;
        ERR_clear_error();
        errno = 0;
        const int rc = SSL_read_ex(m_session, into, size_t(room), &got);
        if (rc == 1)
            return {Status::Done, qsizetype(got)};
        return failure(rc);
    }

    Result write(const char* from, qsizetype size) override
    {
        size_t sent = 0;
        ERR_clear_error();
        errno = 0;
        const int rc = SSL_write_ex(m_session, from, size_t(size), &sent);
        if (rc == 1)
            return {Status::Done, qsizetype(sent)};
        return failure(rc);
    }

    short waitEvents() const override { return m_waitEvents; }
    bool hasBuffered() const override { return SSL_pending(m_session) > 0; }
    bool isEncrypted() const override { return SSL_is_init_finished(m_session) == 1; }

    void shutdownWrite() override
    {
        if (m_broken || !SSL_is_init_finished(m_session))
            return;
        ERR_clear_error();
        SSL_shutdown(m_session);
        ::shutdown(SSL_get_fd(m_session), SHUT_WR);
    }

private:
    Result failure(int rc)
    {
        switch (SSL_get_error(m_session, rc)) {
        case SSL_ERROR_WANT_READ:
            m_waitEvents = POLLIN;
            return {Status::WouldBlock, 0};
        case SSL_ERROR_WANT_WRITE:
            m_waitEvents = POLLOUT;
            return {Status::WouldBlock, 0};
        case SSL_ERROR_ZERO_RETURN:
            return {Status::Closed, 0};
        case SSL_ERROR_SYSCALL:
            m_broken = true;
            if (errno == 0 || ERR_peek_error() == 0) {
                m_error = errno == 0 ? QStringLiteral("the peer closed the connection")
                                     : QString::fromLocal8Bit(std::strerror(errno));
                return {errno == 0 ? Status::Closed : Status::Failed, 0};
            }
            break;
        default:
            m_broken = true;
            break;
        }
        m_error = SSL_is_init_finished(m_session) ? takeTlsErrors()
                                                  : QStringLiteral("the TLS handshake failed: %1").arg(takeTlsErrors());
        return {Status::Failed, 0};
    }

    SSL* m_session = nullptr;
    short m_waitEvents = POLLIN;
    bool m_broken = false;   // no close_notify may follow
};

} // namespace

std::unique_ptr<ByteStream> plainStream(int descriptor)
{
    return std::make_unique<PlainStream>(descriptor);
}

std::unique_ptr<ByteStream> tlsStream(const ServerTls& tls, int descriptor)
{
    SSL* session = tls.newSession(descriptor);
    if (!session)
        return nullptr;
    return std::make_unique<TlsStream>(session);
}

} // namespace kv::server
