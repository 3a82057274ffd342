/*
 * Wraps libpq for Connection, CopyIn, Transaction and CancelHandle. Each statement ends in finish,
 * which hands a successful PGresult to Result, or frees any other one and throws a PgError.
 * Parameters pass through parameterOf into parallel arrays for PQexecParams. COPY in both
 * directions drains the connection's remaining results, so the connection is ready for the next
 * command.
 */
#include "pg/Connection.h"

#include "pg/PgError.h"
#include "pg/TypeOids.h"

#include <libpq-fe.h>

#include <QDateTime>

#include <vector>

namespace kv::pg {

namespace {

QString errorText(const PGconn* connection)
{
    return QString::fromUtf8(PQerrorMessage(connection)).trimmed();
}

PgError errorOf(const PGresult* result, const PGconn* connection)
{
    // With no result, or one without a message, the SQLSTATE is empty and the text comes from the
    // connection.
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QString message = result ? QString::fromUtf8(PQresultErrorMessage(result)).trimmed() : errorText(connection);
    return PgError(QString::fromLatin1(state ? state : ""), message.isEmpty() ? errorText(connection) : message);
}

// One bound value in libpq's text format (bytes go as binary bytea).
struct Parameter {
    QByteArray data;
    bool isNull = false;
    bool binary = false;
};

Parameter parameterOf(const QVariant& value)
{
    // Money is checked before the switch, because its type is not one of the built-in ids that the
    // switch lists.
    if (!value.isValid())
        return {{}, true, false};
    if (value.metaType() == QMetaType::fromType<Money>())
        return {value.value<Money>().toString().toLatin1()};
    switch (value.typeId()) {
    case QMetaType::QString:
        return {value.toString().toUtf8()};
    case QMetaType::Bool:
        return {value.toBool() ? "1" : "0"};
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return {value.toString().toLatin1()};
    case QMetaType::Double:
    case QMetaType::Float:
        // Shortest round-trip form: 0.1 is sent as "0.1", not as a 17-digit expansion.
        return {QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest)};
    case QMetaType::QDateTime:
        // An invalid date, time or timestamp binds as NULL rather than as empty text.
        if (!value.toDateTime().isValid())
            return {{}, true, false};
        return {value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1()};
    case QMetaType::QDate:
        if (!value.toDate().isValid())
            return {{}, true, false};
        return {value.toDate().toString(Qt::ISODate).toLatin1()};
    case QMetaType::QTime:
        if (!value.toTime().isValid())
            return {{}, true, false};
        return {value.toTime().toString(QStringLiteral("HH:mm:ss")).toLatin1()};
    case QMetaType::QByteArray:
        return {value.toByteArray(), false, true};
    default:
        // Any other type, such as a QVariantList, throws before anything is sent.
        throw PgError(QString(), QStringLiteral("a value of type %1 cannot be bound").arg(QLatin1String(value.typeName())));
    }
}

// Keywords and values as libpq takes them, empty values left out (libpq's defaults apply).
class Keywords {
public:
    explicit Keywords(const ConnectionValues& values)
    {
        add("host", values.host);
        add("port", values.port);
        add("user", values.user);
        add("password", values.password);
        add("dbname", values.database);
        add("client_encoding", QStringLiteral("UTF8"));
        add("application_name", QStringLiteral("kv"));
        add("connect_timeout", QStringLiteral("10"));
        // Dates come back as the results read them, whatever the server's default. Notices of
        // statements meant to be run again ("already exists, skipping") would reach stderr and
        // read like errors; warnings and errors still do.
        add("options", QStringLiteral("-c DateStyle=ISO,YMD -c client_min_messages=warning"));
        // The value pointers point into the QByteArrays of m_texts, so m_texts must not change
        // after this loop; every add comes before it.
        for (const auto& [keyword, value] : m_texts) {
            m_keywords.push_back(keyword);
            m_values.push_back(value.constData());
        }
        // libpq reads both arrays up to the first null keyword.
        m_keywords.push_back(nullptr);
        m_values.push_back(nullptr);
    }
    const char* const* keywords() const { return m_keywords.data(); }
    const char* const* values() const { return m_values.data(); }

private:
    void add(const char* keyword, const QString& value)
    {
        if (!value.isEmpty())
            m_texts.emplace_back(keyword, value.toUtf8());
    }
    std::vector<std::pair<const char*, QByteArray>> m_texts;
    std::vector<const char*> m_keywords;
    std::vector<const char*> m_values;
};

} // namespace

// ---- CancelHandle ----

CancelHandle::CancelHandle(PGconn* connection) : m_cancel(PQgetCancel(connection), &PQfreeCancel) {}

bool CancelHandle::cancel(QString* error) const
{
    char buffer[256] = {};
    // PQcancel returns nonzero when the request was sent, and on failure leaves its reason in
    // buffer. A handle without a cancel object fails with an empty reason.
    if (m_cancel && PQcancel(m_cancel.get(), buffer, int(sizeof buffer)))
        return true;
    if (error)
        *error = QString::fromUtf8(buffer);
    return false;
}

// ---- Connection ----

Connection Connection::open(const ConnectionValues& values)
{
    const Keywords keywords(values);
    // expand_dbname 0: the database name is a name, never read as a connection string.
    PGconn* connection = PQconnectdbParams(keywords.keywords(), keywords.values(), 0);
    // PQconnectdbParams returns null only when it cannot allocate; a failed connection still comes
    // back as an object that must be finished.
    if (!connection)
        throw PgError(QString::fromLatin1(sqlstate::ConnectionFailure), QStringLiteral("out of memory"));
    if (PQstatus(connection) != CONNECTION_OK) {
        const QString reason = errorText(connection);
        PQfinish(connection);
        throw PgError(QString::fromLatin1(sqlstate::ConnectionFailure), reason);
    }
    return Connection(connection, values);
}

Connection::Connection(PGconn* connection, ConnectionValues values)
    : m_connection(connection), m_values(std::move(values))
{
}

Connection::Connection(Connection&& other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr)), m_values(std::move(other.m_values))
{
}

Connection& Connection::operator=(Connection&& other) noexcept
{
    if (this != &other) {
        // The connection this object held is closed before it takes over the other's, and the
        // other is left null.
        if (m_connection)
            PQfinish(m_connection);
        m_connection = std::exchange(other.m_connection, nullptr);
        m_values = std::move(other.m_values);
    }
    return *this;
}

Connection::~Connection()
{
    if (m_connection)
        PQfinish(m_connection);
}

int Connection::backendPid() const
{
    return PQbackendPID(m_connection);
}

bool Connection::inTransaction() const
{
    // Active, in-error and unknown states all count as inside a transaction; only idle does not.
    return PQtransactionStatus(m_connection) != PQTRANS_IDLE;
}

bool Connection::isBroken() const
{
    // A moved-from Connection has no handle, so it counts as broken.
    return !m_connection || PQstatus(m_connection) == CONNECTION_BAD;
}

Result Connection::finish(PGresult* result)
{
    // A null result, which libpq gives when it runs out of memory, is treated as fatal and
    // reported from the connection.
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    // Only these statuses succeed; a COPY status is a failure here, so COPY goes through copyIn
    // and copyOut.
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY)
        return Result(result);
    const PgError error = errorOf(result, m_connection);
    if (result)
        PQclear(result);
    throw error;
}

Result Connection::query(const QString& sql, const QVariantList& parameters)
{
    std::vector<Parameter> bound;
    bound.reserve(size_t(parameters.size()));
    for (const QVariant& value : parameters)
        bound.push_back(parameterOf(value));
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    std::vector<Oid> types;
    // The four arrays run parallel to bound, and values point into its QByteArrays, so bound must
    // outlive PQexecParams. Type 0 lets the server infer a text parameter's type; only bytea is
    // named.
    for (const Parameter& parameter : bound) {
        values.push_back(parameter.isNull ? nullptr : parameter.data.constData());
        lengths.push_back(int(parameter.data.size()));
        formats.push_back(parameter.binary ? 1 : 0);
        types.push_back(parameter.binary ? oid::Bytea : 0);
    }
    const QByteArray text = sql.toUtf8();
    PGresult* result = PQexecParams(m_connection, text.constData(), int(bound.size()), types.data(), values.data(),
                                    lengths.data(), formats.data(), 0);
    return finish(result);
}

void Connection::executeScript(const QString& sql)
{
    finish(PQexec(m_connection, sql.toUtf8().constData()));
}

CopyIn Connection::copyIn(const QString& copySql)
{
    PGresult* started = PQexec(m_connection, copySql.toUtf8().constData());
    if (PQresultStatus(started) != PGRES_COPY_IN) {
        // A failing statement throws here; one that succeeds without starting COPY comes back, and
        // the next line throws instead.
        finish(started);   // throws the reason
        throw PgError(QString(), QStringLiteral("not a COPY ... FROM STDIN: %1").arg(copySql));
    }
    PQclear(started);
    return CopyIn(*this);
}

qint64 Connection::copyOut(const QString& copySql, const std::function<void(QByteArrayView row)>& sink)
{
    PGresult* started = PQexec(m_connection, copySql.toUtf8().constData());
    if (PQresultStatus(started) != PGRES_COPY_OUT) {
        finish(started);   // throws the reason
        throw PgError(QString(), QStringLiteral("not a COPY ... TO STDOUT: %1").arg(copySql));
    }
    PQclear(started);
    qint64 rows = 0;
    std::exception_ptr failure;
    while (true) {
        char* buffer = nullptr;
        // The blocking call returns -1 at the end of the data and -2 on an error; either ends the
        // loop, and the result read below reports an error.
        const int length = PQgetCopyData(m_connection, &buffer, 0);
        if (length < 0)
            break;
        // Every row is read even when the sink failed, so the connection stays usable.
        if (!failure) {
            try {
                sink(QByteArrayView(buffer, length));
            } catch (...) {
                failure = std::current_exception();
            }
        }
        PQfreemem(buffer);
        // Rows are counted as they arrive, including those after the sink failed.
        ++rows;
    }
    // The COPY's own result, then the end of the command.
    finish(PQgetResult(m_connection));
    // The remaining results are drained, so the connection is idle before the sink's exception is
    // rethrown.
    while (PGresult* rest = PQgetResult(m_connection))
        PQclear(rest);
    if (failure)
        std::rethrow_exception(failure);
    return rows;
}

// ---- CopyIn ----

CopyIn::CopyIn(CopyIn&& other) noexcept : m_connection(std::exchange(other.m_connection, nullptr)) {}

CopyIn::~CopyIn()
{
    if (m_connection)
        end("the rows were not all written");
}

void CopyIn::put(QByteArrayView data)
{
    if (PQputCopyData(m_connection->handle(), data.data(), int(data.size())) != 1)
        throw PgError(QString(), errorText(m_connection->handle()));
}

qint64 CopyIn::finish()
{
    PGconn* connection = m_connection->handle();
    // The writer is marked ended before anything can throw, so the destructor never ends the COPY
    // a second time.
    m_connection = nullptr;
    if (PQputCopyEnd(connection, nullptr) != 1)
        throw PgError(QString(), errorText(connection));
    PGresult* result = PQgetResult(connection);
    const ExecStatusType status = PQresultStatus(result);
    // The error is read before PQclear frees the result; PQcmdTuples gives empty text on failure,
    // which converts to 0.
    const PgError error = errorOf(result, connection);
    const qint64 rows = QByteArrayView(PQcmdTuples(result)).toLongLong();
    PQclear(result);
    while (PGresult* rest = PQgetResult(connection))
        PQclear(rest);
    if (status != PGRES_COMMAND_OK)
        throw error;
    return rows;
}

void CopyIn::end(const char* error)
{
    PGconn* connection = m_connection->handle();
    m_connection = nullptr;
    // Return values are ignored because this runs from the destructor, where nothing may throw.
    PQputCopyEnd(connection, error);
    while (PGresult* rest = PQgetResult(connection))
        PQclear(rest);
}

// ---- Transaction ----

Transaction::Transaction(Connection& connection) : m_connection(connection)
{
    // If BEGIN throws, the constructor fails, no destructor runs and no ROLLBACK is sent.
    m_connection.execute(QStringLiteral("BEGIN"));
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    try {
        // No exception may leave the destructor; only PgError is caught, since every failure of
        // execute throws one.
        m_connection.execute(QStringLiteral("ROLLBACK"));
    } catch (const PgError&) {
        // A connection that is gone has rolled back by itself.
    }
}

void Transaction::commit()
{
    // COMMIT of a transaction a failed statement aborted only rolls it back: that is no success.
    if (PQtransactionStatus(m_connection.handle()) == PQTRANS_INERROR)
        throw PgError(QStringLiteral("25P02"), QStringLiteral("the transaction was aborted by an earlier error"));
    // m_open is cleared before COMMIT, so a COMMIT that throws does not also make the destructor
    // send ROLLBACK.
    m_open = false;
    m_connection.execute(QStringLiteral("COMMIT"));
}

} // namespace kv::pg
