#pragma once

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>

namespace kv::test {

// A port to hand to a server started later. It is taken below the kernel's range of ephemeral
// ports: a port the kernel gave out for listening is as likely to be given to the next client
// socket of a test running beside this one, which then keeps the server from binding it.
inline quint16 freePort()
{
    constexpr int First = 20000;
    constexpr int Last = 32000;   // the ephemeral range starts at 32768 by default
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = quint16(QRandomGenerator::global()->bounded(First, Last));
        QTcpServer probe;
        if (probe.listen(QHostAddress::Any, port))
            return port;
    }
    return 0;
}

} // namespace kv::test
