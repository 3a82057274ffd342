#include "ipregistry/RegistryStandIn.h"

#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <map>
#include <tuple>

namespace kv {
namespace {

using RegistrationKey = std::tuple<QByteArray, QByteArray, QByteArray>;

const QByteArray kHeaderEnd = QByteArrayLiteral("\r\n\r\n");

QString peerText(const QTcpSocket& socket)
{
    const QHostAddress peer = socket.peerAddress();
    bool isIpv4 = false;
    const quint32 ipv4 = peer.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4).toString() : peer.toString();
}

void sendAndClose(QTcpSocket* socket, const QByteArray& reply)
{
    socket->write(reply);
    socket->disconnectFromHost();
}

void sendPieces(QTcpSocket* socket, const QList<QByteArray>& pieces, qsizetype index, int delayMs)
{
    if (index >= pieces.size()) {
        socket->disconnectFromHost();
        return;
    }
    socket->write(pieces[index]);
    socket->flush();
    QTimer::singleShot(delayMs, socket, [socket, pieces, index, delayMs] {
        sendPieces(socket, pieces, index + 1, delayMs);
    });
}

} // namespace

QByteArray registryPage(const QByteArray& body)
{
    const QByteArray html = "<html><head><title>regip</title></head><body>" + body + "</body></html>";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=GB2312\r\nContent-Length: "
        + QByteArray::number(html.size()) + "\r\nConnection: close\r\n\r\n" + html;
}

RegistryQuery RegistryQuery::parse(const QByteArray& request)
{
    RegistryQuery query;
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    if (requestLine.size() < 2)
        return query;
    const QByteArray& target = requestLine[1];
    const qsizetype queryStart = target.indexOf('?');
    if (queryStart < 0)
        return query;
    for (const QByteArray& pair : target.mid(queryStart + 1).split('&')) {
        const qsizetype equals = pair.indexOf('=');
        const QByteArray name = pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : QByteArray::fromPercentEncoding(pair.mid(equals + 1));
        if (name == "action")
            query.action = value;
        else if (name == "Company")
            query.company = value;
        else if (name == "UserName")
            query.account = value;
        else if (name == "UserPWD")
            query.password = value;
    }
    return query;
}

// Shared between the caller's thread and the stand-in's thread; every field is guarded by mutex.
struct RegistryStandIn::State {
    mutable QMutex mutex;
    StandInReply reply;
    QByteArray fallbackAddress;
    QList<QByteArray> requests;
    std::map<RegistrationKey, QByteArray> registrations;
    std::function<void(const StandInExchange&)> observer;
};

// Lives on the stand-in's thread; every accepted connection is answered there.
class RegistryStandIn::Server : public QTcpServer {
public:
    explicit Server(std::shared_ptr<State> state) : m_state(std::move(state))
    {
        connect(this, &QTcpServer::newConnection, this, &Server::acceptPending);
    }

private:
    void acceptPending()
    {
        while (QTcpSocket* socket = nextPendingConnection())
            serve(socket);
    }

    StandInReply currentReply() const
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->reply;
    }

    void serve(QTcpSocket* socket)
    {
        const StandInReply reply = currentReply();
        if (reply.kind == StandInReply::Kind::CloseAtOnce) {
            socket->close();
            socket->deleteLater();
            return;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        auto received = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        connect(socket, &QIODevice::readyRead, socket, [this, socket, received, answered, reply] {
            received->append(socket->readAll());
            const qsizetype end = received->indexOf(kHeaderEnd);
            if (*answered || end < 0)
                return;
            *answered = true;
            answer(socket, received->left(end + kHeaderEnd.size()), reply);
        });
    }

    void answer(QTcpSocket* socket, const QByteArray& request, const StandInReply& reply)
    {
        StandInExchange exchange{request, peerText(*socket), {}};
        record(request);
        switch (reply.kind) {
        case StandInReply::Kind::Registry:
            exchange.answer = answerAsRegistry(request, exchange.peer);
            sendAndClose(socket, registryPage(exchange.answer));
            break;
        case StandInReply::Kind::Page:
            exchange.answer = reply.body;
            sendAndClose(socket, registryPage(reply.body));
            break;
        case StandInReply::Kind::Pieces:
            sendPieces(socket, reply.pieces, 0, reply.pieceDelayMs);
            break;
        case StandInReply::Kind::Silent:
        case StandInReply::Kind::CloseAtOnce:
            break;
        }
        notify(exchange);
    }

    void record(const QByteArray& request)
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->requests.append(request);
    }

    void notify(const StandInExchange& exchange)
    {
        std::function<void(const StandInExchange&)> observer;
        {
            QMutexLocker lock(&m_state->mutex);
            observer = m_state->observer;
        }
        if (observer)
            observer(exchange);
    }

    // A registration files the caller's address; a lookup answers it, the fallback or "Error".
    QByteArray answerAsRegistry(const QByteArray& request, const QString& peer)
    {
        const RegistryQuery query = RegistryQuery::parse(request);
        const RegistrationKey key{query.company, query.account, query.password};
        QMutexLocker lock(&m_state->mutex);
        if (query.action == "regupdate") {
            m_state->registrations[key] = peer.toLatin1();
            return peer.toLatin1();
        }
        if (query.action == "query") {
            const auto found = m_state->registrations.find(key);
            if (found != m_state->registrations.end())
                return found->second;
            if (!m_state->fallbackAddress.isEmpty())
                return m_state->fallbackAddress;
        }
        return QByteArrayLiteral("Error");
    }

    std::shared_ptr<State> m_state;
};

RegistryStandIn::RegistryStandIn(const QHostAddress& address, quint16 port)
    : m_state(std::make_shared<State>()), m_thread(std::make_unique<QThread>())
{
    m_server = new Server(m_state);
    m_server->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_server, &QObject::deleteLater);
    m_thread->start();
    QMetaObject::invokeMethod(
        m_server,
        [&] {
            m_listening = m_server->listen(address, port);
            m_port = m_server->serverPort();
            m_errorString = m_server->errorString();
        },
        Qt::BlockingQueuedConnection);
}

RegistryStandIn::~RegistryStandIn()
{
    m_thread->quit();
    m_thread->wait();
}

void RegistryStandIn::setReply(const StandInReply& reply)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->reply = reply;
}

void RegistryStandIn::setFallbackAddress(const QByteArray& address)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->fallbackAddress = address;
}

void RegistryStandIn::setObserver(std::function<void(const StandInExchange&)> observer)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->observer = std::move(observer);
}

QList<QByteArray> RegistryStandIn::requests() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->requests;
}

} // namespace kv
