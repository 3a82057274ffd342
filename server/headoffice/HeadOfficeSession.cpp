#include "headoffice/HeadOfficeSession.h"

#include "appserver/Session.h"
#include "headoffice/PgApplyEngine.h"
#include "headoffice/PgPacketReader.h"
#include "headoffice/TransferBatches.h"
#include "pg/Connection.h"
#include "pg/PgError.h"
#include "text/JetDate.h"

#include <QDir>

#include <libpq-fe.h>

#include <optional>

namespace kv::headoffice {

using namespace kv::remote;

namespace {

const QString UpdateErrorLogName = QStringLiteral("UpdateErrorlog.ini");
const QString PictureListSql = QStringLiteral("SELECT aut_id, filename, ftime FROM imglist ORDER BY aut_id");
const QString LinesOfHeadSql = QStringLiteral("SELECT * FROM l_saleoutdetail WHERE o_id = $1 ORDER BY aut_id");
const QString LinesFieldsSql = QStringLiteral("SELECT * FROM l_saleoutdetail WHERE false");

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString trimmedQuery(const QString& sql)
{
    QString text = sql.simplified();
    while (text.endsWith(u';'))
        text.chop(1);
    return text.trimmed();
}

// An open reads only, also inside DBTran: there its statement runs in a savepoint made read-only
// and rolled back after, so that nothing it might do stays.
class ReadOnlyScope {
public:
    explicit ReadOnlyScope(pg::Connection& connection) : m_connection(connection)
    {
        m_savepoint = m_connection.inTransaction();
        if (m_savepoint) {
            m_connection.execute(QStringLiteral("SAVEPOINT kv_open"));
            m_connection.execute(QStringLiteral("SET LOCAL transaction_read_only = on"));
        } else {
            m_connection.execute(QStringLiteral("START TRANSACTION READ ONLY"));
        }
    }
    ~ReadOnlyScope()
    {
        try {
            if (m_savepoint) {
                m_connection.execute(QStringLiteral("ROLLBACK TO SAVEPOINT kv_open"));
                m_connection.execute(QStringLiteral("RELEASE SAVEPOINT kv_open"));
            } else {
                m_connection.execute(QStringLiteral("ROLLBACK"));
            }
        } catch (const pg::PgError&) {
            // A connection that is gone has nothing left to undo.
        }
    }
    ReadOnlyScope(const ReadOnlyScope&) = delete;
    ReadOnlyScope& operator=(const ReadOnlyScope&) = delete;

private:
    pg::Connection& m_connection;
    bool m_savepoint = false;
};

} // namespace

struct HeadOfficeSession::Impl {
    server::SessionOptions session;
    HeadOfficeOptions options;
    std::shared_ptr<server::StatementWatch> watch;
    std::optional<pg::Connection> connection;
    std::unique_ptr<PgTableCatalog> catalog;
    QString databaseError;
    bool clientTransaction = false;   // between the client's DBTran and its commit or rollback

    pg::Connection& openDatabase()
    {
        if (connection && connection->isBroken())
            dropBrokenConnection();
        if (!connection && databaseError.isEmpty()) {
            try {
                connection.emplace(pg::Connection::open(options.database));
                catalog = std::make_unique<PgTableCatalog>(*connection);
                if (watch)
                    watch->attach([cancel = connection->cancelHandle()] { cancel.cancel(); });
            } catch (const pg::PgError& error) {
                databaseError = error.message();
            }
        }
        if (!connection)
            throw pg::PgError(QString::fromLatin1(pg::sqlstate::ConnectionFailure), databaseError);
        return *connection;
    }

    // The database's connection broke (the database restarted, the network between): the next
    // request opens it again, except that a transaction of the client's is lost with it, which
    // this request is told.
    void dropBrokenConnection()
    {
        if (watch)
            watch->detach();
        catalog.reset();
        connection.reset();
        if (std::exchange(clientTransaction, false))
            throw pg::PgError(QString::fromLatin1(pg::sqlstate::ConnectionFailure),
                              QStringLiteral("the connection to the head office's database broke; the transaction "
                                             "begun on it is rolled back"));
    }

    static void checkProvider(const QString& provider)
    {
        for (const QString& name : providerNames()) {
            if (sameName(name, provider))
                return;
        }
        throw pg::PgError(QString(), QStringLiteral("there is no provider %1").arg(provider));
    }

    static void checkWritingProvider(const QString& provider)
    {
        checkProvider(provider);
        if (sameName(provider, server::Session::ReadOnlyProviderName))
            throw pg::PgError(QString(), QStringLiteral("the provider %1 only reads").arg(provider));
    }

    static void checkLength(const QString& sql)
    {
        if (sql.size() > server::MaxClientSqlChars)
            throw pg::PgError(QString(), QStringLiteral("the SQL text of %1 characters is longer than the limit of %2")
                                             .arg(sql.size()).arg(server::MaxClientSqlChars));
    }

    QDateTime utcNow() const
    {
        return options.clock ? options.clock().toUTC() : QDateTime::currentDateTimeUtc();
    }

    DataPacket serverTime() const
    {
        FieldDef field;
        field.name = ServerTimeField;
        field.type = FieldType::DateTime;
        field.flags = ReadOnly;
        // The day number of the UTC wall time: the branch reads it back as UTC.
        const QDateTime now = utcNow();
        return DataPacket({field}, {{QDateTime(now.date(), now.time())}});
    }

    // Each head with its lines, nested as the requisitions and acceptances expect them.
    DataPacket withLines(pg::Connection& database, const pg::Result& heads)
    {
        const DataPacket read = readPacket(heads, *catalog);
        const int number = read.fieldIndex(u"O_ID");
        if (number < 0)
            throw pg::PgError(QString(), QStringLiteral("the bill heads have no field O_ID"));
        FieldDef nested;
        nested.name = LinesField;
        nested.type = FieldType::Dataset;
        nested.flags = 0;
        nested.detailFields = fieldsOf(database.query(LinesFieldsSql), *catalog);
        Column lines(FieldType::Dataset);
        for (qsizetype row = 0; row < read.rowCount(); ++row)
            lines.appendPacket(readPacket(database.query(LinesOfHeadSql, {read.value(row, number)}), *catalog));
        QList<FieldDef> fields = read.fields;
        std::vector<Column> columns;
        for (int field = 0; field < fields.size(); ++field)
            columns.push_back(read.column(field));
        fields.append(nested);
        columns.push_back(std::move(lines));
        return DataPacket::fromColumns(std::move(fields), std::move(columns));
    }

    void answer(const OpenRequest& request, const ReplySender& send, qsizetype partBytes)
    {
        checkProvider(request.provider);
        checkLength(request.sql);
        if (sameName(trimmedQuery(request.sql), ServerTimeQuery)) {
            send(OpenReply{serverTime()});
            return;
        }
        const bool pictureList = sameName(request.provider, PictureListProvider) && request.sql.trimmed().isEmpty();
        const QString sql = pictureList ? PictureListSql : request.sql;
        pg::Connection& database = openDatabase();
        std::optional<pg::Result> result;
        std::optional<DataPacket> nested;
        {
            const ReadOnlyScope scope(database);
            result.emplace(database.query(sql, request.params));
            if (result->columnCount() == 0)
                throw pg::PgError(QString(), QStringLiteral("Open needs a statement that returns rows: %1").arg(request.sql));
            if (sameName(request.provider, LinesProvider))
                nested.emplace(withLines(database, *result));
        }
        if (nested) {
            send(OpenReply{std::move(*nested)});
            return;
        }
        PgRowReader reader(*result, fieldsOf(*result, *catalog));
        DataPacket part = reader.readPart(partBytes);
        send(OpenReply{std::move(part), !reader.done()});
        while (!reader.done()) {
            part = reader.readPart(partBytes);
            send(RowsReply{std::move(part), !reader.done()});
        }
    }

    Reply answer(const ExecuteRequest& request)
    {
        checkWritingProvider(request.provider);
        checkLength(request.sql);
        pg::Connection& database = openDatabase();
        PgWriteScope scope(database);
        const pg::Result result = database.query(request.sql, request.params);
        const QByteArray status = PQcmdStatus(result.handle());
        if (!status.startsWith("INSERT") && !status.startsWith("UPDATE") && !status.startsWith("DELETE"))
            throw pg::PgError(QString(), QStringLiteral("Execute takes one INSERT, UPDATE or DELETE statement: %1").arg(request.sql));
        scope.commit();
        return ExecuteReply{int(result.affectedRows())};
    }

    Reply answer(const ApplyRequest& request)
    {
        checkWritingProvider(request.provider);
        const QString errorLog = QDir(session.logFolder).filePath(UpdateErrorLogName);
        pg::Connection& database = openDatabase();
        if (isTransferBatch(request.delta))
            return ApplyReply{applyTransferBatch(database, *catalog, request.delta, {errorLog, utcNow()})};
        PgApplyOptions applyOptions;
        applyOptions.errorLogPath = errorLog;
        applyOptions.maxErrors = request.maxErrors;
        return ApplyReply{applyDelta(database, *catalog, request.delta, applyOptions)};
    }

    Reply answer(const TransactionRequest& request)
    {
        pg::Connection& database = openDatabase();
        const bool open = database.inTransaction();
        switch (request.op) {
        case TransactionOp::Begin:
            if (open)
                throw pg::PgError(QString(), QStringLiteral("cannot start a transaction within a transaction"));
            database.execute(QStringLiteral("BEGIN"));
            clientTransaction = true;
            return TransactionReply{};
        case TransactionOp::Commit:
            clientTransaction = false;
            if (!open)
                throw pg::PgError(QString(), QStringLiteral("cannot commit - no transaction is active"));
            if (PQtransactionStatus(database.handle()) == PQTRANS_INERROR) {
                rollback();
                throw pg::PgError(QStringLiteral("25P02"), QStringLiteral("the transaction was aborted by an earlier error and is rolled back"));
            }
            database.execute(QStringLiteral("COMMIT"));
            return TransactionReply{};
        case TransactionOp::Rollback:
            clientTransaction = false;
            if (!open)
                throw pg::PgError(QString(), QStringLiteral("cannot rollback - no transaction is active"));
            database.execute(QStringLiteral("ROLLBACK"));
            return TransactionReply{};
        }
        throw pg::PgError(QString(), QStringLiteral("unknown transaction operation %1").arg(int(request.op)));
    }

    void rollback()
    {
        clientTransaction = false;
        if (!connection || connection->isBroken() || !connection->inTransaction())
            return;
        try {
            connection->execute(QStringLiteral("ROLLBACK"));
        } catch (const pg::PgError& error) {
            qWarning("head office: the open transaction could not be rolled back: %s", qUtf8Printable(error.message()));
        }
    }
};

HeadOfficeSession::HeadOfficeSession(server::SessionOptions session, HeadOfficeOptions options,
                                     std::shared_ptr<server::StatementWatch> watch)
    : ClientSession(session, watch), m_impl(std::make_unique<Impl>())
{
    m_impl->session = std::move(session);
    m_impl->options = std::move(options);
    m_impl->watch = std::move(watch);
}

HeadOfficeSession::~HeadOfficeSession()
{
    m_impl->rollback();
    if (m_impl->watch)
        m_impl->watch->detach();
}

// A read that met a connection broken since the last request is read again on a new one, unless a
// transaction of the client's was lost with it: nothing has been sent by then.
void HeadOfficeSession::open(const OpenRequest& request, const ReplySender& send, qsizetype partBytes)
{
    try {
        m_impl->answer(request, send, partBytes);
    } catch (const pg::PgError&) {
        if (!m_impl->connection || !m_impl->connection->isBroken() || m_impl->clientTransaction)
            throw;
        m_impl->answer(request, send, partBytes);
    }
}

Reply HeadOfficeSession::execute(const ExecuteRequest& request)
{
    return m_impl->answer(request);
}

Reply HeadOfficeSession::apply(const ApplyRequest& request)
{
    return m_impl->answer(request);
}

Reply HeadOfficeSession::transaction(const TransactionRequest& request)
{
    return m_impl->answer(request);
}

QString HeadOfficeSession::describeFailure(const std::exception& error) const
{
    const auto* database = dynamic_cast<const pg::PgError*>(&error);
    if (database && database->sqlState() == QLatin1String(pg::sqlstate::QueryCanceled)) {
        if (const QString stopped = stoppedBecause(); !stopped.isEmpty())
            return stopped;
    }
    return ClientSession::describeFailure(error);
}

bool HeadOfficeSession::databaseFailed() const
{
    return !m_impl->databaseError.isEmpty();
}

bool HeadOfficeSession::inTransaction() const
{
    return m_impl->connection && !m_impl->connection->isBroken() && m_impl->connection->inTransaction();
}

void HeadOfficeSession::rollbackOpenTransaction()
{
    m_impl->rollback();
}

const QStringList& HeadOfficeSession::providerNames()
{
    static const QStringList names = {GeneralProvider,  QStringLiteral("DSPQuery1"), BillsProvider,
                                      LinesProvider,    StockProvider,               PictureListProvider,
                                      PictureProvider,  server::Session::ReadOnlyProviderName};
    return names;
}

server::SessionFactory headOfficeSessionFactory(HeadOfficeOptions options)
{
    return [options](const server::SessionOptions& session, std::shared_ptr<server::StatementWatch> watch) {
        return std::make_unique<HeadOfficeSession>(session, options, std::move(watch));
    };
}

} // namespace kv::headoffice
