#pragma once
// A stand-in server for connection tests: listens on 127.0.0.1 and runs a script against the
// first client it accepts, on a thread of its own so that the client's blocking calls can wait.
#include "remote/Codec.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <future>
#include <thread>

namespace kv::remote::test {

// The server end of one accepted connection, used from the peer's thread only.
class PeerSocket {
public:
    explicit PeerSocket(QTcpSocket& socket) : m_socket(socket) {}

    // The next request, or nullopt when the client closed first or none came within the wait.
    std::optional<Request> read(int waitMs = 5000)
    {
        for (;;) {
            if (auto message = takeFrame(m_buffer))
                return decodeRequest(*message);
            if (!m_socket.waitForReadyRead(waitMs))
                return std::nullopt;
            m_buffer.append(m_socket.readAll());
        }
    }

    void send(const Reply& reply) { sendRaw(frame(encodeReply(reply))); }

    void sendRaw(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        while (m_socket.bytesToWrite() > 0 && m_socket.waitForBytesWritten(5000)) {
        }
    }

    // Reads the hello and accepts it.
    void welcome()
    {
        read();
        send(HelloReply{});
    }

    // Waits until the client goes away, for scripts that must not close first.
    void waitForClientToClose()
    {
        while (m_socket.state() == QAbstractSocket::ConnectedState && m_socket.waitForReadyRead(10000))
            m_socket.readAll();
    }

private:
    QTcpSocket& m_socket;
    QByteArray m_buffer;
};

class ScriptedPeer {
public:
    using Script = std::function<void(PeerSocket&)>;

    explicit ScriptedPeer(Script script)
    {
        std::promise<quint16> listening;
        auto port = listening.get_future();
        m_thread = std::thread([script = std::move(script), listening = std::move(listening)]() mutable {
            QTcpServer server;
            server.listen(QHostAddress::LocalHost, 0);
            listening.set_value(server.serverPort());
            if (!server.waitForNewConnection(10000))
                return;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            PeerSocket peer(*socket);
            script(peer);
            socket->close();   // after the script: the client sees the server end the connection
        });
        m_port = port.get();
    }
    ~ScriptedPeer() { finish(); }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    quint16 port() const { return m_port; }

    // Waits for the script to end, after which what it recorded may be read.
    void finish()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
    quint16 m_port = 0;
};

} // namespace kv::remote::test
