#include "remote/Connection.h"

#include "remote/Codec.h"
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
// How often a connection without a handler asks about a lost save that is still undecided.
constexpr int QuietAsks = 3;

QString requestName(const Request& request)
{
    if (std::holds_alternative<ApplyRequest>(request))
        return QStringLiteral("apply");
    if (std::holds_alternative<ExecuteRequest>(request))
        return QStringLiteral("execute");
    return QStringLiteral("commit");
}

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
    const ServerIdentity identity = m_serverIdentity;
    adopt(std::move(transport));
    m_peer = QStringLiteral("%1:%2").arg(host).arg(port);
    m_reconnect = [this, host, port, accessKey, timeoutMs, identity] {
        setServerIdentity(identity);
        connectTo(host, port, accessKey, timeoutMs);
    };
}

void Connection::connectTo(std::unique_ptr<Transport> transport, const QString& accessKey,
                           std::function<std::unique_ptr<Transport>()> remake)
{
    if (!transport || !transport->isOpen())
        throw RemoteError(ErrorKind::CannotConnect, QStringLiteral("the carrier is not open"));
    transport->setCallWatcher(m_watcher);
    sayHello(*transport, accessKey);
    adopt(std::move(transport));
    m_peer.clear();
    if (remake)
        m_reconnect = [this, remake, accessKey] { connectTo(remake(), accessKey, remake); };
}

bool Connection::reconnect()
{
    if (!m_reconnect)
        return false;
    const std::function<void()> again = m_reconnect;   // connecting replaces it
    try {
        again();
    } catch (const RemoteError&) {
        return false;
    }
    return isConnected();
}

// The connection open until now ends only here, once the new one has said hello.
void Connection::adopt(std::unique_ptr<Transport> transport)
{
    close();
    transport->setCallTimeout(m_callTimeoutSeconds);
    transport->setCallWatcher(m_watcher);
    m_transport = std::move(transport);
    m_reconnect = {};
    m_transactionOpen = false;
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

Reply Connection::callOnce(const Request& request)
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

Reply Connection::roundTrip(const Request& request, const std::optional<SaveTag>& save)
{
    if (!save)
        return callOnce(request);
    try {
        return callOnce(request);
    } catch (const RemoteError& error) {
        if (error.kind() != ErrorKind::ConnectionLostDuringCall)
            throw;
    }
    return settleUnanswered(request, *save);
}

std::optional<SaveTag> Connection::newSaveTag() const
{
    if (!m_saveOrigin)
        return std::nullopt;
    const SaveOrigin origin = m_saveOrigin();
    return SaveTag{makeSaveKey(), origin.station, origin.operatorCode};
}

// The server is asked, on a connection of its own, what became of the save; its first answer
// stands for the one that was lost.
Reply Connection::settleUnanswered(const Request& request, const SaveTag& save)
{
    m_transactionOpen = false;
    const UnansweredSave unanswered{save, requestName(request)};
    const SaveStateReply state = m_lostSaves ? m_lostSaves->settle(*this, unanswered) : settleQuietly(unanswered);
    switch (state.state) {
    case SaveState::Kept:
        if (state.answer.isEmpty())
            return TransactionReply{};
        try {
            return decodeReply(state.answer);
        } catch (const ProtocolError& error) {
            throw RemoteError(ErrorKind::ProtocolMismatch,
                              QStringLiteral("the first answer of a kept save cannot be read: %1").arg(QString::fromUtf8(error.what())));
        }
    case SaveState::NotKept:
        throw RemoteError(ErrorKind::SaveNotKept,
                          QStringLiteral("the answer of the %1 was lost, and the server did not keep it").arg(unanswered.request));
    case SaveState::Undecided:
        break;
    }
    throw RemoteError(ErrorKind::SaveOutcomeUnknown,
                      QStringLiteral("the answer of the %1 was lost, and what the server kept could not be asked (save key %2)")
                          .arg(unanswered.request, save.key));
}

SaveStateReply Connection::settleQuietly(const UnansweredSave& save)
{
    if (!reconnect())
        return {};
    try {
        for (int asked = 0; asked < QuietAsks; ++asked) {
            const SaveStateReply state = askSave(save.tag.key);
            if (state.state != SaveState::Undecided)
                return state;
        }
    } catch (const RemoteError&) {
    }
    return {};
}

SaveStateReply Connection::askSave(const QString& key)
{
    return expect<SaveStateReply>(SaveStateRequest{key});
}

// The reply a request expects; a server error becomes RemoteError, and any other reply means the
// two ends no longer understand each other, which ends the connection.
template <typename Wanted>
Wanted Connection::expect(const Request& request, const std::optional<SaveTag>& save)
{
    Reply reply = roundTrip(request, save);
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

// Outside a transaction an execute or apply is a save of its own and carries its key; inside one,
// the commit carries it.
int Connection::execute(const QString& provider, const QString& sql, const QVariantList& params)
{
    const std::optional<SaveTag> save = m_transactionOpen ? std::nullopt : newSaveTag();
    return expect<ExecuteReply>(ExecuteRequest{provider, sql, params, save}, save).rowsAffected;
}

ApplyResult Connection::apply(const QString& provider, const Delta& delta, int maxErrors)
{
    const std::optional<SaveTag> save = m_transactionOpen ? std::nullopt : newSaveTag();
    return expect<ApplyReply>(ApplyRequest{provider, delta, maxErrors, save}, save).result;
}

void Connection::dbTran()
{
    expect<TransactionReply>(TransactionRequest{TransactionOp::Begin});
    m_transactionOpen = true;
}

void Connection::dbComit()
{
    const std::optional<SaveTag> save = newSaveTag();
    m_transactionOpen = false;
    expect<TransactionReply>(TransactionRequest{TransactionOp::Commit, save}, save);
}

void Connection::dbRoll()
{
    m_transactionOpen = false;
    expect<TransactionReply>(TransactionRequest{TransactionOp::Rollback});
}

} // namespace kv::remote
