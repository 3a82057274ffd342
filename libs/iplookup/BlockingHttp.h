#pragma once
// One blocking HTTP exchange over POSIX sockets. It needs no event loop, so it serves the console's
// worker threads and the clients' start-up alike, and its time-outs keep a silent host from
// holding the caller.
#include <QByteArray>

namespace kv {

// How long one exchange may wait to connect, and then to send and receive.
struct HttpTimeouts {
    int connectMs = 5000;
    int readMs = 10000;
};

// Sends request in one piece to host:port and returns everything received until the peer closed,
// the connection failed or the read time-out ran out. The host's addresses are tried in turn.
// An unresolvable host is sent nothing; it and an unreachable host give an empty reply.
QByteArray exchangeHttp(const QByteArray& host, quint16 port, const QByteArray& request, const HttpTimeouts& timeouts);

} // namespace kv
