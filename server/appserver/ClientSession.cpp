#include "appserver/ClientSession.h"

#include "appserver/ConnectionClock.h"
#include "appserver/Session.h"

#include <QCryptographicHash>
#include <QScopeGuard>

#include <limits>
#include <optional>

namespace kv::server {

using namespace kv::remote;

namespace {

// Hashing first makes the comparison take the same time whatever the keys' lengths and contents.
bool sameKey(const QString& given, const QString& expected)
{
    const QByteArray a = QCryptographicHash::hash(given.toUtf8(), QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(expected.toUtf8(), QCryptographicHash::Sha256);
    char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= char(a[i] ^ b[i]);
    return difference == 0;
}

bool carriesSaveTag(const Request& request)
{
    if (const auto* call = std::get_if<ExecuteRequest>(&request))
        return call->save.has_value();
    if (const auto* call = std::get_if<ApplyRequest>(&request))
        return call->save.has_value();
    if (const auto* call = std::get_if<TransactionRequest>(&request))
        return call->save.has_value();
    return std::holds_alternative<SaveStateRequest>(request);
}

bool isOurClass(QString service)
{
    service = service.trimmed();
    if (service.compare(ServiceName, Qt::CaseInsensitive) == 0)
        return true;
    const auto bare = [](QString id) { return id.remove(u'{').remove(u'}'); };
    return bare(service).compare(bare(ServiceClassId), Qt::CaseInsensitive) == 0;
}

} // namespace

ClientSession::ClientSession(SessionOptions options, std::shared_ptr<StatementWatch> watch)
    : m_options(std::move(options)), m_watch(std::move(watch))
{
}

ClientSession::~ClientSession() = default;

void ClientSession::handle(const Request& request, const ReplySender& send, qsizetype partBytes)
{
    const auto failed = [&send](const QString& message) { send(ErrorReply{ErrorKind::ServerError, message}); };
    StatementWatch* const watch = m_watch.get();
    if (watch)
        watch->requestStarted(ConnectionClock::nowMs());
    const auto finished = qScopeGuard([this, watch] {
        if (watch)
            watch->requestFinished(inTransaction());
    });
    try {
        serve(request, send, partBytes);
    } catch (const std::exception& error) {
        failed(describeFailure(error));
    } catch (...) {
        failed(QStringLiteral("the request failed for a reason the server cannot name"));
    }
}

void ClientSession::serve(const Request& request, const ReplySender& send, qsizetype partBytes)
{
    if (const auto* hello = std::get_if<HelloRequest>(&request)) {
        HelloOutcome outcome = answerHello(m_options, *hello);
        m_greeted = outcome.greeted;
        m_keyRefused = outcome.keyRefused;
        send(std::move(outcome.reply));
        return;
    }
    if (!m_greeted) {
        send(ErrorReply{ErrorKind::Refused, QStringLiteral("the client has not said hello")});
        return;
    }
    if (carriesSaveTag(request) && !keepsSaveKeys())
        throw std::runtime_error("this server keeps no save keys");
    if (const auto* call = std::get_if<OpenRequest>(&request))
        open(*call, send, partBytes);
    else if (const auto* call = std::get_if<ExecuteRequest>(&request))
        send(execute(*call));
    else if (const auto* call = std::get_if<ApplyRequest>(&request))
        send(apply(*call));
    else if (const auto* call = std::get_if<TransactionRequest>(&request))
        send(transaction(*call));
    else if (const auto* call = std::get_if<BatchRequest>(&request))
        send(batch(*call));
    else if (const auto* call = std::get_if<SaveStateRequest>(&request))
        send(saveState(*call));
}

Reply ClientSession::saveState(const SaveStateRequest&)
{
    throw std::runtime_error("this server keeps no save keys");
}

// Each open of the batch is read whole, and all results travel in one frame: one that would not
// fit fails the batch, and the client opens it alone. A failed open fails the batch as it would
// fail alone. The opens read the same state of the data where the session allows it.
Reply ClientSession::batch(const BatchRequest& request)
{
    if (request.opens.size() > MaxBatchOpens)
        throw std::runtime_error(QStringLiteral("a batch of %1 opens, more than %2").arg(request.opens.size()).arg(MaxBatchOpens).toStdString());
    BatchReply reply;
    qsizetype room = MaxBatchReplyBytes;
    readTogether([&] {
        for (const OpenRequest& call : request.opens) {
            std::optional<DataPacket> result;
            open(call, [&](Reply&& part) {
                auto* whole = std::get_if<OpenReply>(&part);
                if (!whole || whole->more || result) {
                    throw std::runtime_error(QStringLiteral("the results of a batch must fit in one reply of %1 bytes; "
                                                            "this one is larger, so it must be opened alone: %2")
                                                 .arg(MaxBatchReplyBytes)
                                                 .arg(call.sql.left(200))
                                                 .toStdString());
                }
                result = std::move(whole->packet);
            }, room);
            if (!result)
                throw std::logic_error("an open of a batch gave no result");
            for (int field = 0; field < result->fields.size(); ++field)
                room -= result->column(field).byteSize();
            reply.results.append(std::move(*result));
        }
    });
    return reply;
}

QString ClientSession::describeFailure(const std::exception& error) const
{
    return QString::fromUtf8(error.what());
}

QString ClientSession::stoppedBecause() const
{
    const StopReason reason = m_watch ? m_watch->stopReason() : StopReason::None;
    return reason == StopReason::None ? QString() : stopMessage(reason);
}

Reply ClientSession::handle(const Request& request)
{
    std::optional<Reply> reply;
    handle(request, [&reply](Reply&& answer) { reply = std::move(answer); }, std::numeric_limits<qsizetype>::max());
    return std::move(*reply);
}

HelloOutcome answerHello(const SessionOptions& options, const HelloRequest& request)
{
    if (request.protocolVersion != ProtocolVersion)
        return {ErrorReply{ErrorKind::ProtocolMismatch,
                           QStringLiteral("protocol version %1 is not spoken here (this server speaks %2)")
                               .arg(request.protocolVersion).arg(ProtocolVersion)}};
    if (options.registeredOnly && !isOurClass(request.service))
        return {ErrorReply{ErrorKind::Refused, QStringLiteral("class not registered: %1").arg(request.service)}};
    if (!options.accessKey.isEmpty() && !sameKey(request.accessKey, options.accessKey)) {
        return {ErrorReply{ErrorKind::Refused, request.accessKey.isEmpty()
                                                   ? QStringLiteral("the client gave no access key")
                                                   : QStringLiteral("the access key was not accepted")},
                false, true};
    }
    return {HelloReply{}, true, false};
}

std::unique_ptr<ClientSession> createSession(const SessionOptions& options, std::shared_ptr<StatementWatch> watch)
{
    if (options.factory)
        return options.factory(options, std::move(watch));
    return std::make_unique<Session>(options, std::move(watch));
}

} // namespace kv::server
