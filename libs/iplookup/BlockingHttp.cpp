#include "iplookup/BlockingHttp.h"

#include <cerrno>
#include <chrono>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kv {
namespace {

using Clock = std::chrono::steady_clock;

// A reply page is a few hundred bytes; the limit keeps a misbehaving host from filling memory.
constexpr qsizetype kMaxReplyBytes = 1024 * 1024;

// Owns one socket descriptor and closes it.
class SocketHandle {
public:
    SocketHandle() = default;
    explicit SocketHandle(int fd) : m_fd(fd) {}
    SocketHandle(SocketHandle&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    SocketHandle& operator=(SocketHandle&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~SocketHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isValid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// The resolved addresses of a host; empty when the name does not resolve.
class AddressList {
public:
    AddressList(const QByteArray& host, quint16 port)
    {
        if (host.isEmpty())
            return;
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        if (::getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &m_list) != 0)
            m_list = nullptr;
    }
    ~AddressList()
    {
        if (m_list)
            ::freeaddrinfo(m_list);
    }
    AddressList(const AddressList&) = delete;
    AddressList& operator=(const AddressList&) = delete;

    const addrinfo* first() const { return m_list; }

private:
    addrinfo* m_list = nullptr;
};

int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Waits until fd is ready for events; false when the deadline passed first.
bool waitUntilReady(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const int rc = ::poll(&entry, 1, millisecondsLeft(deadline));
        if (rc > 0)
            return true;   // errors and hang-ups are reported by the call that follows
        if (rc == 0 || errno != EINTR)
            return false;
    }
}

SocketHandle connectTo(const addrinfo& address, Clock::time_point deadline)
{
    SocketHandle socket(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                 address.ai_protocol));
    if (!socket.isValid())
        return {};
    if (::connect(socket.fd(), address.ai_addr, address.ai_addrlen) == 0)
        return socket;
    if (errno != EINPROGRESS || !waitUntilReady(socket.fd(), POLLOUT, deadline))
        return {};
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return {};
    return socket;
}

SocketHandle connectToFirstReachable(const AddressList& addresses, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (const addrinfo* address = addresses.first(); address; address = address->ai_next) {
        SocketHandle socket = connectTo(*address, deadline);
        if (socket.isValid() || millisecondsLeft(deadline) == 0)
            return socket;
    }
    return {};
}

bool sendAll(int fd, QByteArrayView data, Clock::time_point deadline)
{
    while (!data.isEmpty()) {
        const ssize_t sent = ::send(fd, data.data(), size_t(data.size()), MSG_NOSIGNAL);
        if (sent > 0) {
            data = data.sliced(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitUntilReady(fd, POLLOUT, deadline)) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

QByteArray receiveAll(int fd, Clock::time_point deadline)
{
    QByteArray reply;
    char piece[1024];
    while (reply.size() < kMaxReplyBytes) {
        const ssize_t received = ::recv(fd, piece, sizeof piece, 0);
        if (received > 0) {
            reply.append(piece, received);
        } else if (received == 0) {
            break;
        } else if (errno == EINTR) {
            continue;
        } else if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitUntilReady(fd, POLLIN, deadline)) {
            continue;
        } else {
            break;
        }
    }
    return reply;
}

} // namespace

QByteArray exchangeHttp(const QByteArray& host, quint16 port, const QByteArray& request, const HttpTimeouts& timeouts)
{
    const AddressList addresses(host, port);
    if (!addresses.first())
        return {};
    const SocketHandle socket = connectToFirstReachable(addresses, timeouts.connectMs);
    if (!socket.isValid())
        return {};
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeouts.readMs);
    if (!sendAll(socket.fd(), request, deadline))
        return {};
    return receiveAll(socket.fd(), deadline);
}

} // namespace kv
