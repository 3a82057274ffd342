#include "remote/Connection.h"

#include "remote/SocketTransport.h"

#include "text/ProcessTuning.h"

#include <QHostInfo>
#include <QScopedValueRollback>
#include <QTimer>

#include <stdexcept>

namespace kv::remote {

namespace {

constexpr qsizetype LargeResultBytes = 4 * 1024 * 1024;
constexpr int FreedMemoryDelayMs = 2000;

[[noreturn]] void throwServerError(const ErrorReply& error)
{
    throw RemoteError(error.kind, error.message);
}

// A hello the server turns down for any reason but the two it names counts as a failed connect,
// which lets the user check the server's address.
ErrorKind helloFailureKind(ErrorKind serverKind)
{
    switch (serverKind) {
    case ErrorKind::Refused:
    case ErrorKind::ProtocolMismatch:
        return serverKind;
    default:
        return ErrorKind::CannotConnect;
    }
}

void checkHelloReply(const Reply& reply)
{
    if (const auto* error = std::get_if<ErrorReply>(&reply))
        throw RemoteError(helloFailureKind(error->kind), error->message);
    const auto* hello = std::get_if<HelloReply>(&reply);
    if (!hello)
        throw RemoteError(ErrorKind::ProtocolMismatch, QStringLiteral("the server answered the hello with another message"));
    if (hello->protocolVersion != ProtocolVersion) {
        throw RemoteError(ErrorKind::ProtocolMismatch,
                          QStringLiteral("the server speaks protocol version %1, this program %2")
                              .arg(hello->protocolVersion)
                              .arg(ProtocolVersion));
    }
}

// A peer that is not our server either answers with something else or closes at once; one that
// stays silent may just be slow or overloaded, so it counts as a failed connect.
void sayHello(Transport& transport, const QString& accessKey)
{
    HelloRequest hello;
    hello.accessKey = accessKey;
    hello.workstation = QHostInfo::localHostName();
    try {
        checkHelloReply(transport.call(hello));
    } catch (const CallTimedOut&) {
        transport.close();
        throw RemoteError(ErrorKind::CannotConnect, QStringLiteral("the server did not answer the hello"));
    } catch (const CallAbandoned&) {
        transport.close();
        throw RemoteError(ErrorKind::CannotConnect, QStringLiteral("waiting for the server's hello was given up"));
    } catch (const RemoteError& error) {
        transport.close();
        if (error.kind() == ErrorKind::ConnectionLostDuringCall || error.kind() == ErrorKind::ConnectionLost)
            throw RemoteError(ErrorKind::ProtocolMismatch, QStringLiteral("the peer closed the connection during the hello"));
        throw;
    }
}

} // namespace

Connection::Connection(QObject* parent)
    : QObject(parent)
{
}

Connection::~Connection() = default;

void Connection::connectTo(const QString& host, quint16 port, const QString& accessKey, int timeoutMs)
{
    auto transport = std::make_unique<SocketTransport>();
    transport->setServerIdentity(m_serverIdentity);
    transport->connectToHost(host, port, timeoutMs);
    transport->setReplyTimeout(std::chrono::milliseconds(timeoutMs));
    transport->setCallWatcher(m_watcher);
    sayHello(*transport, accessKey);
    transport->setPeerClosedHandler([this] { notifyClosed(); });
    adopt(std::move(transport));
}

void Connection::connectTo(std::unique_ptr<Transport> transport, const QString& accessKey)
{
    if (!transport || !transport->isOpen())
        throw RemoteError(ErrorKind::CannotConnect, QStringLiteral("the carrier is not open"));
    transport->setCallWatcher(m_watcher);
    sayHello(*transport, accessKey);
    adopt(std::move(transport));
}

// The connection open until now ends only here, once the new one has said hello.
void Connection::adopt(std::unique_ptr<Transport> transport)
{
    close();
    transport->setCallTimeout(m_callTimeoutSeconds);
    transport->setCallWatcher(m_watcher);
    m_transport = std::move(transport);
    m_open = true;
    emit connected();
}

void Connection::close()
{
    if (m_transport)
        m_transport->close();
    m_transport.reset();
    notifyClosed();
}

void Connection::notifyClosed()
{
    if (!m_open)
        return;
    m_open = false;
    emit disconnected();
}

bool Connection::isConnected() const
{
    return m_open && m_transport && m_transport->isOpen();
}

void Connection::setCallTimeout(int seconds)
{
    m_callTimeoutSeconds = seconds;
    if (m_transport)
        m_transport->setCallTimeout(seconds);
}

void Connection::setCallWatcher(CallWatcher* watcher)
{
    m_watcher = watcher;
    if (m_transport)
        m_transport->setCallWatcher(watcher);
}

Reply Connection::roundTrip(const Request& request)
{
    // A watcher lets some events through while a call waits; none of them may start another call
    // on this connection, in the middle of the one that waits.
    if (m_calling)
        throw std::logic_error("a call to the server was made while another one waited for its reply");
    const QScopedValueRollback calling(m_calling, true);
    if (!m_open || !m_transport || !m_transport->isOpen()) {
        m_transport.reset();
        notifyClosed();
        throw RemoteError(ErrorKind::ConnectionLost, QStringLiteral("the connection to the server is closed"));
    }
    try {
        return m_transport->call(request);
    } catch (const RemoteError&) {
        m_transport->close();
        notifyClosed();
        throw;
    }
}

// The reply a request expects; a server error becomes RemoteError, and any other reply means the
// two ends no longer understand each other, which ends the connection.
template <typename Wanted>
Wanted Connection::expect(const Request& request)
{
    Reply reply = roundTrip(request);
    if (auto* wanted = std::get_if<Wanted>(&reply))
        return std::move(*wanted);
    if (const auto* error = std::get_if<ErrorReply>(&reply)) {
        if (error->kind != ErrorKind::ProtocolMismatch)
            throwServerError(*error);
        const ErrorReply copy = *error;
        close();
        throwServerError(copy);
    }
    close();
    throw RemoteError(ErrorKind::ProtocolMismatch, QStringLiteral("the server answered with another kind of reply"));
}

DataPacket Connection::open(const QString& provider, const QString& sql, const QVariantList& params)
{
    DataPacket packet = expect<OpenReply>(OpenRequest{provider, sql, params}).packet;
    qsizetype bytes = 0;
    for (int field = 0; field < packet.fields.size(); ++field)
        bytes += packet.column(field).byteSize();
    // The packet it replaces is freed about now; once the program is idle again, what is free
    // beyond the kept amount goes back to the system.
    if (bytes >= LargeResultBytes)
        QTimer::singleShot(FreedMemoryDelayMs, [] { kv::returnExcessFreedMemory(); });
    return packet;
}

QList<DataPacket> Connection::openAll(const QList<OpenRequest>& opens)
{
    if (opens.isEmpty())
        return {};
    QList<DataPacket> results = expect<BatchReply>(BatchRequest{opens}).results;
    if (results.size() != opens.size()) {
        close();
        throw RemoteError(ErrorKind::ProtocolMismatch,
                          QStringLiteral("the server answered %1 opens with %2 results").arg(opens.size()).arg(results.size()));
    }
    return results;
}

int Connection::execute(const QString& provider, const QString& sql, const QVariantList& params)
{
    return expect<ExecuteReply>(ExecuteRequest{provider, sql, params}).rowsAffected;
}

ApplyResult Connection::apply(const QString& provider, const Delta& delta, int maxErrors)
{
    return expect<ApplyReply>(ApplyRequest{provider, delta, maxErrors}).result;
}

void Connection::dbTran()
{
    expect<TransactionReply>(TransactionRequest{TransactionOp::Begin});
}

void Connection::dbComit()
{
    expect<TransactionReply>(TransactionRequest{TransactionOp::Commit});
}

void Connection::dbRoll()
{
    expect<TransactionReply>(TransactionRequest{TransactionOp::Rollback});
}

} // namespace kv::remote
