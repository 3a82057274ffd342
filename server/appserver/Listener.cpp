#include "appserver/Listener.h"

#include "appserver/ServiceLog.h"

#include <QTimer>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kv::server {

Listener::Listener(std::function<void(qintptr)> onAccepted, QObject* parent)
    : QTcpServer(parent), m_onAccepted(std::move(onAccepted))
{
    reserveDescriptor();
    setListenBacklogSize(AcceptQueue);
    connect(this, &QTcpServer::acceptError, this, &Listener::onAcceptError);
}

Listener::~Listener()
{
    if (m_reserve >= 0)
        ::close(m_reserve);
}

void Listener::reserveDescriptor()
{
    if (m_reserve < 0)
        m_reserve = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

// QTcpServer has paused accepting when it reports an error.
void Listener::onAcceptError(QAbstractSocket::SocketError error)
{
    const int refused = error == QAbstractSocket::SocketResourceError ? refuseWaitingClients() : 0;
    ServiceLog::write(QStringLiteral("listener port %1: cannot accept a connection (%2); %3 waiting clients refused, "
                                     "accepting again in %4 ms")
                          .arg(serverPort())
                          .arg(errorString())
                          .arg(refused)
                          .arg(ResumeAfterMs));
    QTimer::singleShot(ResumeAfterMs, this, [this] {
        if (isListening())
            resumeAccepting();
    });
}

int Listener::refuseWaitingClients()
{
    if (m_reserve < 0 || !isListening())
        return 0;
    ::close(m_reserve);
    m_reserve = -1;
    int refused = 0;
    // Bounded, so that a flood cannot keep the server's thread here.
    for (int i = 0; i < 10000; ++i) {
        const int client = ::accept4(int(socketDescriptor()), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0)
            break;
        ::close(client);
        ++refused;
    }
    reserveDescriptor();
    return refused;
}

} // namespace kv::server
