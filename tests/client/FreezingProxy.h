#pragma once
// Stands between one client and a real server and passes everything on, until it is frozen:
// from then on it reads nothing more from the client and passes nothing back, as a server that
// hangs would. When the client gives up and closes, the server's end is closed too, so the
// server rolls back what the client had begun.
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <future>
#include <thread>

namespace kv::test {

class FreezingProxy {
public:
    explicit FreezingProxy(quint16 serverPort)
    {
        std::promise<quint16> listening;
        auto port = listening.get_future();
        m_thread = std::thread([this, serverPort, listening = std::move(listening)]() mutable {
            QTcpServer proxy;
            proxy.listen(QHostAddress::LocalHost, 0);
            listening.set_value(proxy.serverPort());
            if (!proxy.waitForNewConnection(10000))
                return;
            std::unique_ptr<QTcpSocket> client(proxy.nextPendingConnection());
            QTcpSocket server;
            server.connectToHost(QHostAddress::LocalHost, serverPort);
            if (server.waitForConnected(5000))
                relay(*client, server);
            server.disconnectFromHost();
            if (server.state() != QAbstractSocket::UnconnectedState)
                server.waitForDisconnected(2000);
            m_clientGone = true;
        });
        m_port = port.get();
    }

    ~FreezingProxy()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    quint16 port() const { return m_port; }
    void freeze() { m_frozen = true; }
    // The client closed its end while frozen, and the server's end was closed after it.
    bool clientGone() const { return m_clientGone; }

private:
    void relay(QTcpSocket& client, QTcpSocket& server)
    {
        while (!m_stop && server.state() == QAbstractSocket::ConnectedState) {
            if (m_frozen) {
                client.waitForReadyRead(10);   // only to notice the client going away
                if (client.state() != QAbstractSocket::ConnectedState)
                    return;
                QThread::msleep(5);
                continue;
            }
            // Frozen meanwhile: what came after the freeze stays where it is.
            if (client.waitForReadyRead(5) && !m_frozen)
                pass(client, server);
            if (client.state() != QAbstractSocket::ConnectedState)
                return;
            if (server.waitForReadyRead(5) && !m_frozen)
                pass(server, client);
        }
    }

    static void pass(QTcpSocket& from, QTcpSocket& to)
    {
        to.write(from.readAll());
        while (to.bytesToWrite() > 0 && to.waitForBytesWritten(1000)) {
        }
    }

    std::thread m_thread;
    quint16 m_port = 0;
    std::atomic<bool> m_frozen = false;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_clientGone = false;
};

} // namespace kv::test
