#pragma once
// The listening socket of an AppServer. It hands over the bare descriptor instead of a socket
// object, so that the socket can be created inside the connection's own thread. At the limit of
// open files it neither spins nor stops for good: it turns the waiting clients away through a
// descriptor kept in reserve for that, logs it, and accepts again a moment later.
#include <QTcpServer>

#include <functional>

namespace kv::server {

class Listener : public QTcpServer {
    Q_OBJECT
public:
    Listener(std::function<void(qintptr)> onAccepted, QObject* parent);
    ~Listener() override;

    static constexpr int ResumeAfterMs = 1000;
    // Connections the kernel queues until the server's thread accepts them (up to the system's
    // somaxconn): the workstations of a venue connect at once at the start of a shift.
    static constexpr int AcceptQueue = 1024;

protected:
    void incomingConnection(qintptr descriptor) override { m_onAccepted(descriptor); }

private:
    void onAcceptError(QAbstractSocket::SocketError error);
    int refuseWaitingClients();
    void reserveDescriptor();

    std::function<void(qintptr)> m_onAccepted;
    int m_reserve = -1;
};

} // namespace kv::server
