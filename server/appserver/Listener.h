#pragma once
// The listening socket of an AppServer. It hands over the bare descriptor instead of a socket
// object, so that the socket can be created inside the connection's own thread.
#include <QTcpServer>

#include <functional>

namespace kv::server {

class Listener : public QTcpServer {
    Q_OBJECT
public:
    Listener(std::function<void(qintptr)> onAccepted, QObject* parent)
        : QTcpServer(parent), m_onAccepted(std::move(onAccepted)) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_onAccepted(descriptor); }

private:
    std::function<void(qintptr)> m_onAccepted;
};

} // namespace kv::server
