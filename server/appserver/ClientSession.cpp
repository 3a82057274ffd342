/*
 * The session's side of a connection: each request becomes a set of ReplySteps, and a
 * ServedRequest runs them one step per call, passing every reply it makes to a ReplySender. A
 * hello is answered first and decides whether the session is greeted; until then any other request
 * is refused. Opens and batches are read in parts of partBytes, and the other requests give one
 * reply each. ServedRequest tells the StatementWatch when a request starts and finishes, and turns
 * any exception into a ServerError reply.
 */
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
    // Both digests have the same length, so indexing b with a's indices stays in range, and the
    // loop ORs the difference of every byte instead of stopping at the first, so its time does not
    // depend on where the keys differ.
    const QByteArray a = QCryptographicHash::hash(given.toUtf8(), QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(expected.toUtf8(), QCryptographicHash::Sha256);
    char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= char(a[i] ^ b[i]);
    return difference == 0;
}

// The service matches either by name or by class id, case ignored; braces are removed from both
// ids first, so an id given with or without braces matches.
bool isOurClass(QString service)
{
    service = service.trimmed();
    if (service.compare(ServiceName, Qt::CaseInsensitive) == 0)
        return true;
    // The id is taken by value, so remove() changes a copy and neither ServiceClassId nor the
    // trimmed service is touched.
    const auto bare = [](QString id) { return id.remove(u'{').remove(u'}'); };
    return bare(service).compare(bare(ServiceClassId), Qt::CaseInsensitive) == 0;
}

} // namespace

ReplySteps::~ReplySteps() = default;

namespace {

class OneReply : public ReplySteps {
public:
    explicit OneReply(std::function<Reply()> make) : m_make(std::move(make)) {}
    // The reply is made only when the step runs, not when the steps are made, and returning false
    // ends the request after this one reply.
    bool next(const ReplySender& send) override
    {
        send(m_make());
        return false;
    }

private:
    std::function<Reply()> m_make;
};

} // namespace

std::unique_ptr<ReplySteps> oneReply(std::function<Reply()> make)
{
    return std::make_unique<OneReply>(std::move(make));
}

// Each open of the batch is read whole, a part per step, and all results travel in one frame: one
// that would not fit fails the batch, and the client opens it alone. A failed open fails the
// batch as it would fail alone. The opens read the same state of the data where the session
// allows it.
class BatchSteps : public ReplySteps {
public:
    BatchSteps(ClientSession& session, const BatchRequest& request, qsizetype partBytes)
        : m_session(session), m_request(request), m_partBytes(partBytes)
    {
        // Thrown from stepsFor(), inside ServedRequest::step()'s try, so an oversized batch is
        // answered with a ServerError reply before any open is read.
        if (m_request.opens.size() > MaxBatchOpens)
            throw std::runtime_error(QStringLiteral("a batch of %1 opens, more than %2")
                                         .arg(m_request.opens.size())
                                         .arg(MaxBatchOpens)
                                         .toStdString());
        // May be null; the opens then read on their own and there is no shared read to finish.
        m_read = m_session.readTogether();
    }

    bool next(const ReplySender& send) override
    {
        // Each step reads one part of the current open; only once every open is in does the last
        // step send the whole BatchReply.
        if (m_next < m_request.opens.size()) {
            readPart();
            return true;
        }
        if (m_read)
            m_read->finish();
        m_held = 0;
        send(std::move(m_reply));
        return false;
    }

    // The results' arrays grow by doubling, and so does the frame they are written into at the
    // last step: both are reckoned at twice the values.
    qint64 heldBytes() const override { return 2 * m_held; }
    // While opens remain a step adds at most one part; the last step writes everything held into
    // the frame. With 1,000,000 bytes held, both functions report 2,000,000.
    qint64 stepBytes() const override { return m_next < m_request.opens.size() ? 2 * m_partBytes : 2 * m_held; }

private:
    void readPart()
    {
        const OpenRequest& call = m_request.opens[m_next];
        // The open's steps are made at its first part and kept across steps until they report that
        // the open is complete.
        if (!m_open)
            m_open = m_session.open(call, m_partBytes);
        // True means this open has more parts; the batch goes on with it at the next step.
        if (m_open->next([&](Reply&& part) { take(call, std::move(part)); }))
            return;
        m_open.reset();
        // An open that completes without an OpenReply leaves nothing to append, which is treated
        // as a fault of the server.
        if (!m_result)
            throw std::logic_error("an open of a batch gave no result");
        m_reply.results.append(std::move(*m_result));
        m_result.reset();
        ++m_next;
    }

    void take(const OpenRequest& call, Reply&& part)
    {
        const DataPacket* packet = nullptr;
        // The first part of an open must be an OpenReply, which starts the result; every later
        // part must be a RowsReply, whose rows are appended to it. Any other reply, or an
        // OpenReply after the first, throws.
        if (auto* first = std::get_if<OpenReply>(&part); first && !m_result) {
            m_result = std::move(first->packet);
            packet = &*m_result;
        } else if (auto* rows = std::get_if<RowsReply>(&part); rows && m_result) {
            m_result->appendRows(rows->part);
            packet = &rows->part;
        } else {
            throw std::logic_error("an open of a batch answered out of turn");
        }
        // For a RowsReply only the new rows are counted, so m_held grows by exactly what this part
        // added to the results.
        for (int field = 0; field < packet->fields.size(); ++field)
            m_held += packet->column(field).byteSize();
        // Checked after every part, so the batch fails as soon as the total passes the limit,
        // without reading the remaining opens.
        if (m_held > ClientSession::MaxBatchReplyBytes) {
            throw std::runtime_error(QStringLiteral("the results of a batch must fit in one reply of %1 bytes; "
                                                    "this one is larger, so it must be opened alone: %2")
                                         .arg(ClientSession::MaxBatchReplyBytes)
                                         .arg(call.sql.left(200))
                                         .toStdString());
        }
    }

    ClientSession& m_session;
    const BatchRequest& m_request;
    const qsizetype m_partBytes;
    std::unique_ptr<SharedRead> m_read;   // outlives the open being read
    std::unique_ptr<ReplySteps> m_open;
    std::optional<DataPacket> m_result;   // of the open being read, so far
    BatchReply m_reply;
    qsizetype m_next = 0;                 // the open being read
    // Bytes of column data taken into the results so far, over all opens; zero once the reply has
    // been sent.
    qint64 m_held = 0;
};

ClientSession::ClientSession(SessionOptions options, std::shared_ptr<StatementWatch> watch)
    : m_options(std::move(options)), m_watch(std::move(watch))
{
}

ClientSession::~ClientSession() = default;

std::unique_ptr<ServedRequest> ClientSession::start(Request request, qsizetype partBytes)
{
    return std::unique_ptr<ServedRequest>(new ServedRequest(*this, std::move(request), partBytes));
}

void ClientSession::handle(const Request& request, const ReplySender& send, qsizetype partBytes)
{
    const std::unique_ptr<ServedRequest> served = start(request, partBytes);
    // Runs every step at once; each reply goes to send as soon as it is made.
    while (served->step(send)) {
    }
}

std::unique_ptr<ReplySteps> ClientSession::stepsFor(const Request& request, qsizetype partBytes)
{
    // The lambdas keep pointers into the request, which the ServedRequest holds as long as its
    // steps. A hello is answered even on a greeted session, and m_greeted and m_keyRefused take
    // whatever its outcome holds.
    if (const auto* hello = std::get_if<HelloRequest>(&request)) {
        return oneReply([this, hello] {
            HelloOutcome outcome = answerHello(m_options, *hello);
            m_greeted = outcome.greeted;
            m_keyRefused = outcome.keyRefused;
            return std::move(outcome.reply);
        });
    }
    if (!m_greeted)
        return oneReply([] { return ErrorReply{ErrorKind::Refused, QStringLiteral("the client has not said hello")}; });
    if (const auto* call = std::get_if<OpenRequest>(&request))
        return open(*call, partBytes);
    if (const auto* call = std::get_if<ExecuteRequest>(&request))
        return oneReply([this, call] { return execute(*call); });
    if (const auto* call = std::get_if<ApplyRequest>(&request))
        return oneReply([this, call] { return apply(*call); });
    if (const auto* call = std::get_if<TransactionRequest>(&request))
        return oneReply([this, call] { return transaction(*call); });
    if (const auto* call = std::get_if<BatchRequest>(&request))
        return std::make_unique<BatchSteps>(*this, *call, partBytes);
    // An unknown kind of request has no steps: step() then finishes it without sending a reply.
    return nullptr;
}

ServedRequest::ServedRequest(ClientSession& session, Request request, qsizetype partBytes)
    : m_session(session), m_request(std::move(request)), m_partBytes(partBytes)
{
    // A session without a watch reports nothing.
    if (StatementWatch* watch = m_session.watch())
        watch->requestStarted(ConnectionClock::nowMs());
}

ServedRequest::~ServedRequest()
{
    finish();
}

bool ServedRequest::step(const ReplySender& send)
{
    if (m_done)
        return false;
    const auto failed = [&send](const QString& message) { send(ErrorReply{ErrorKind::ServerError, message}); };
    try {
        if (!m_steps)
            m_steps = m_session.stepsFor(m_request, m_partBytes);
        // Marks that a reply reached the sender, which keeps startOver() from running the request
        // again.
        const auto sent = [this, &send](Reply&& reply) {
            m_sent = true;
            send(std::move(reply));
        };
        if (!m_steps || !m_steps->next(sent))
            finish();
    } catch (const std::exception& error) {
        failed(m_session.describeFailure(error));
        finish();
    } catch (...) {
        failed(QStringLiteral("the request failed for a reason the server cannot name"));
        finish();
    }
    // True while more steps remain, so the caller calls step() again.
    return !m_done;
}

qint64 ServedRequest::stepBytes() const
{
    // The first step of an open or a batch reads a part.
    if (!m_steps)
        return std::holds_alternative<OpenRequest>(m_request) || std::holds_alternative<BatchRequest>(m_request)
            ? m_partBytes : 0;
    return m_steps->stepBytes();
}

bool ServedRequest::startOver()
{
    // Only a request that has sent nothing yet and still holds data can start over; dropping the
    // steps makes the next step() build them afresh and read from the beginning.
    if (m_done || m_sent || heldBytes() == 0)
        return false;
    m_steps.reset();
    return true;
}

// The steps go first: an open's statement is reset and a batch's read ended before the watch
// hears that the request is over.
void ServedRequest::finish()
{
    // Runs once; the destructor calls it too, so a request dropped before its last step still
    // tells the watch that it is over.
    if (m_done)
        return;
    m_done = true;
    m_steps.reset();
    if (StatementWatch* watch = m_session.watch())
        watch->requestFinished(m_session.inTransaction());
}

QString ClientSession::describeFailure(const std::exception& error) const
{
    return QString::fromUtf8(error.what());
}

QString ClientSession::stoppedBecause() const
{
    // Without a watch there is no reason, and the message is empty.
    const StopReason reason = m_watch ? m_watch->stopReason() : StopReason::None;
    return reason == StopReason::None ? QString() : stopMessage(reason);
}

Reply ClientSession::handle(const Request& request)
{
    std::optional<Reply> reply;
    // With no part limit each open is read in one part, and reply keeps only the last reply sent.
    handle(request, [&reply](Reply&& answer) { reply = std::move(answer); }, std::numeric_limits<qsizetype>::max());
    return std::move(*reply);
}

HelloOutcome answerHello(const SessionOptions& options, const HelloRequest& request)
{
    // Checked in order: the protocol version, then the class when only registered classes are
    // served, then the access key when the server has one; only a refused key sets the outcome's
    // last field.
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
    // A factory in the options makes the session in place of a Session.
    if (options.factory)
        return options.factory(options, std::move(watch));
    return std::make_unique<Session>(options, std::move(watch));
}

} // namespace kv::server
