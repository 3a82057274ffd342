/*
 * Serves one branch's client against the head office's database, on a PostgreSQL connection that
 * opens on first use. A branch must register or log in first; that binds the session to a branch,
 * and every other request except the server-time query is refused until then. Opens are checked to
 * be a single row-returning query, run read-only as the reader role under the branch's GUID, and
 * streamed back in parts. Executes allow only the withdrawn-bill removal. Applies go either to the
 * transfer-batch path or through a branch-write check and applyDelta. Transaction requests map to
 * BEGIN, COMMIT and ROLLBACK, and the destructor rolls back whatever is left open.
 */
#include "headoffice/HeadOfficeSession.h"

#include "appserver/Session.h"
#include "headoffice/BranchTrust.h"
#include "headoffice/HeadOfficeRoles.h"
#include "headoffice/PgApplyEngine.h"
#include "headoffice/PgPacketReader.h"
#include "headoffice/TransferBatches.h"
#include "pg/Connection.h"
#include "pg/Identifiers.h"
#include "pg/PgError.h"
#include "text/JetDate.h"

#include <QDir>
#include <QRegularExpression>

#include <libpq-fe.h>

#include <optional>

namespace kv::headoffice {

using namespace kv::remote;

namespace {

const QString UpdateErrorLogName = QStringLiteral("UpdateErrorlog.ini");
const QString PictureListSql = QStringLiteral("SELECT aut_id, filename, ftime FROM imglist ORDER BY aut_id");
const QString LinesOfHeadSql = QStringLiteral("SELECT * FROM l_saleoutdetail WHERE o_id = $1 ORDER BY aut_id");
// WHERE false returns no rows but still describes every column, which gives the nested lines their
// fields even when no head has any line.
const QString LinesFieldsSql = QStringLiteral("SELECT * FROM l_saleoutdetail WHERE false");

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// For example, "  SELECT\n now();; " is simplified to "SELECT now();;" and then chopped twice to
// "SELECT now()", which can then be compared with the command names.
QString trimmedQuery(const QString& sql)
{
    QString text = sql.simplified();
    while (text.endsWith(u';'))
        text.chop(1);
    return text.trimmed();
}

// An open reads only, as the reader role for the session's branch, also inside DBTran: there its
// statement runs in a savepoint made read-only and rolled back after, so that nothing it might do
// stays.
class ReadOnlyScope {
public:
    // The order matters: set_config must run before SET LOCAL ROLE, because the reader may not
    // execute set_config. Both changes are local, so the rollback in the destructor undoes them
    // together with anything the query did.
    ReadOnlyScope(pg::Connection& connection, const QString& readerRole, const QString& branchGuid)
        : m_connection(connection)
    {
        m_savepoint = m_connection.inTransaction();
        if (m_savepoint) {
            m_connection.execute(QStringLiteral("SAVEPOINT kv_open"));
            // Rolling back to the savepoint also reverts this SET LOCAL, so the caller's
            // transaction keeps its own read-write state.
            m_connection.execute(QStringLiteral("SET LOCAL transaction_read_only = on"));
        } else {
            m_connection.execute(QStringLiteral("START TRANSACTION READ ONLY"));
        }
        m_connection.query(QStringLiteral("SELECT set_config($1, $2, true)"),
                           {QString::fromLatin1(BranchGuidSetting), branchGuid});
        m_connection.execute(QStringLiteral("SET LOCAL ROLE %1").arg(pg::quoteIdentifier(readerRole)));
    }
    // The savepoint path releases after rolling back, so the caller's transaction goes on as it
    // was. Errors are swallowed because a destructor may be running during an exception.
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

const QStringList ReadingKeywords = {QStringLiteral("select"), QStringLiteral("with"), QStringLiteral("values"),
                                     QStringLiteral("table")};

// A branch's open is one query that returns rows, known before anything of it runs: PostgreSQL
// prepares and describes it (a second statement, a COPY or a command without rows is refused).
void checkReadingQuery(pg::Connection& database, const QString& sql)
{
    // The first word before whitespace or "(" is taken. "(SELECT 1)" splits into "", "SELECT" and
    // "1)", and the empty part is skipped, so it passes as "select".
    const QString first = sql.trimmed().section(QRegularExpression(QStringLiteral("[\\s(]")), 0, 0, QString::SectionSkipEmpty);
    if (!ReadingKeywords.contains(first.toLower()))
        throw pg::PgError(QString(), QStringLiteral("分店只能读取总部的数据：%1").arg(sql));
    const QByteArray text = sql.toUtf8();
    // The unnamed statement is only prepared here, with the parameter types left for the server to
    // infer. A text holding more than one statement fails to prepare.
    PGresult* prepared = PQprepare(database.handle(), "", text.constData(), 0, nullptr);
    const bool parsed = PQresultStatus(prepared) == PGRES_COMMAND_OK;
    const QString error = QString::fromUtf8(PQresultErrorMessage(prepared)).trimmed();
    PQclear(prepared);
    if (!parsed)
        throw pg::PgError(QString(), error);
    PGresult* described = PQdescribePrepared(database.handle(), "");
    // A failed describe counts as zero fields, so it is refused in the same way as a command that
    // returns no rows.
    const int fields = PQresultStatus(described) == PGRES_COMMAND_OK ? PQnfields(described) : 0;
    PQclear(described);
    if (fields == 0)
        throw pg::PgError(QString(), QStringLiteral("Open needs a statement that returns rows: %1").arg(sql));
}

// The rows of a result read whole, a part a step.
class ResultSteps : public server::ReplySteps {
public:
    ResultSteps(pg::Result result, QList<FieldDef> fields, qsizetype partBytes)
        : m_result(std::move(result)), m_reader(m_result, std::move(fields)), m_partBytes(partBytes)
    {
    }

    // The first part goes out as the OpenReply and later parts as RowsReply. The return value
    // tells the caller whether another step follows.
    bool next(const server::ReplySender& send) override
    {
        DataPacket part = m_reader.readPart(m_partBytes);
        const bool more = !m_reader.done();
        if (m_first)
            send(OpenReply{std::move(part), more});
        else
            send(RowsReply{std::move(part), more});
        m_first = false;
        return more;
    }

    qint64 stepBytes() const override { return m_partBytes; }

private:
    // m_result must stay declared before m_reader: members are built in declaration order, and the
    // reader is built over this result.
    pg::Result m_result;
    PgRowReader m_reader;   // reads m_result
    const qsizetype m_partBytes;
    bool m_first = true;
};

} // namespace

struct HeadOfficeSession::Impl {
    server::SessionOptions session;
    HeadOfficeOptions options;
    std::shared_ptr<server::StatementWatch> watch;
    // Stays empty until openDatabase first succeeds.
    std::optional<pg::Connection> connection;
    std::unique_ptr<PgTableCatalog> catalog;
    // Once set, it is never cleared, so a failed connection is not tried again for this session.
    QString databaseError;
    std::optional<BoundBranch> branch;   // the registered branch this session proved to be

    // On first use this connects, builds the catalog over the connection and hands the watch a way
    // to cancel the running statement. Every later call after a failure throws ConnectionFailure
    // with the first failure's message.
    pg::Connection& openDatabase()
    {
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
        // The read-only provider is in providerNames, so it passes checkProvider but may not
        // write.
        if (sameName(provider, server::Session::ReadOnlyProviderName))
            throw pg::PgError(QString(), QStringLiteral("the provider %1 only reads").arg(provider));
    }

    static void checkLength(const QString& sql)
    {
        if (sql.size() > server::MaxClientSqlChars)
            throw pg::PgError(QString(), QStringLiteral("the SQL text of %1 characters is longer than the limit of %2")
                                             .arg(sql.size()).arg(server::MaxClientSqlChars));
    }

    // Registration and login reach the database through identify without this check; every other
    // request needs it.
    const BoundBranch& boundBranch() const
    {
        if (!branch)
            throw pg::PgError(QString(), QStringLiteral("未注册或未登录的分店只能注册或登录"));
        return *branch;
    }

    // The bound branch as the head office holds it now: a branch whose registration was taken
    // back writes nothing more, a renamed one writes under its new name.
    BoundBranch writingBranch()
    {
        // The bound branch is looked up again on each write, so a registration taken back in the
        // meantime stops writes at once.
        const std::optional<BoundBranch> current = currentBranch(openDatabase(), boundBranch());
        if (!current)
            throw pg::PgError(QString(), QStringLiteral("分店 %1 已不是注册的分店").arg(boundBranch().name));
        return *current;
    }

    QString readerRole() const { return rolesOf(options.database.database).reader; }

    // L_ID and L_Name are always present, and the credential field only when a credential is
    // given. With no branch, the packet has the fields and no rows, which is the answer to a
    // failed registration or login.
    static DataPacket branchPacket(const std::optional<BoundBranch>& bound, const QString& credential = {})
    {
        QList<FieldDef> fields;
        for (const QString& name : {QStringLiteral("L_ID"), QStringLiteral("L_Name"), CredentialField}) {
            if (name == CredentialField && credential.isEmpty())
                continue;
            FieldDef field;
            field.name = name;
            field.flags = ReadOnly;
            fields.append(field);
        }
        QList<QVariantList> rows;
        if (bound) {
            QVariantList row{bound->number, bound->name};
            if (!credential.isEmpty())
                row.append(credential);
            rows.append(row);
        }
        return DataPacket(fields, rows);
    }

    // Registration and login: the session is bound to the branch they name, or to none.
    std::optional<DataPacket> identify(const OpenRequest& request)
    {
        const QString command = trimmedQuery(request.sql);
        const auto param = [&request](int index) { return request.params.value(index).toString(); };
        if (sameName(command, RegisterBranchCommand)) {
            // The binding is dropped before registering, so a failed registration leaves the
            // session unbound.
            branch.reset();
            const std::optional<Registration> registered = registerBranch(openDatabase(), param(0), param(1), param(2));
            if (!registered)
                return branchPacket(std::nullopt);
            branch = registered->branch;
            return branchPacket(branch, registered->credential);
        }
        if (sameName(command, BranchLoginCommand)) {
            // A failed login sets branch to nothing, unbinding any earlier branch.
            branch = loginBranch(openDatabase(), param(0), param(1));
            return branchPacket(branch);
        }
        return std::nullopt;
    }

    QDateTime utcNow() const
    {
        // A clock set in the options replaces the system time.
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
        // Heads without an O_ID field cannot be matched to their lines and are refused.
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

    // The query runs whole in its read-only scope; its rows then go a part a step.
    std::unique_ptr<server::ReplySteps> answer(const OpenRequest& request, qsizetype partBytes)
    {
        // The order lets the server-time query, registration and login through before any branch
        // is bound; everything after identify needs one.
        checkProvider(request.provider);
        checkLength(request.sql);
        if (sameName(trimmedQuery(request.sql), ServerTimeQuery))
            return server::oneReply([this] { return OpenReply{serverTime()}; });
        // Registering and logging in take effect now, not when the reply is sent.
        if (std::optional<DataPacket> identified = identify(request))
            return server::oneReply([packet = std::move(*identified)] { return OpenReply{packet}; });
        const QString guid = boundBranch().guid;
        // An empty SQL text on the picture-list provider means the fixed list of pictures.
        const bool pictureList = sameName(request.provider, PictureListProvider) && request.sql.trimmed().isEmpty();
        const QString sql = pictureList ? PictureListSql : request.sql;
        pg::Connection& database = openDatabase();
        std::optional<pg::Result> result;
        std::optional<DataPacket> nested;
        {
            // The whole result is read inside the scope, and the nested lines too, so all reading
            // happens as the reader. After the scope rolls back, only the rows already held in
            // memory remain.
            const ReadOnlyScope scope(database, readerRole(), guid);
            checkReadingQuery(database, sql);
            result.emplace(database.query(sql, request.params));
            // A second guard after the query has run, for a result that still has no columns.
            if (result->columnCount() == 0)
                throw pg::PgError(QString(), QStringLiteral("Open needs a statement that returns rows: %1").arg(request.sql));
            if (sameName(request.provider, LinesProvider))
                nested.emplace(withLines(database, *result));
        }
        if (nested)
            return server::oneReply([packet = std::move(*nested)] { return OpenReply{packet}; });
        QList<FieldDef> fields = fieldsOf(*result, *catalog);
        return std::make_unique<ResultSteps>(std::move(*result), std::move(fields), partBytes);
    }

    Reply answer(const ExecuteRequest& request)
    {
        checkWritingProvider(request.provider);
        checkLength(request.sql);
        // The branch is checked before the statement, so an unbound or unregistered branch is
        // refused first.
        const BoundBranch bound = writingBranch();
        // A branch writes through applies, where every row is checked; its one execute is the
        // head office's own statement.
        if (!sameName(trimmedQuery(request.sql), RemoveWithdrawnBillCommand) || request.params.size() != 1)
            throw pg::PgError(QString(), QStringLiteral("分店不能在总部执行SQL语句：%1").arg(request.sql));
        return ExecuteReply{int(removeWithdrawnBill(openDatabase(), bound, request.params.first().toString()))};
    }

    Reply answer(const ApplyRequest& request)
    {
        checkWritingProvider(request.provider);
        const BoundBranch& bound = boundBranch();
        const QString errorLog = QDir(session.logFolder).filePath(UpdateErrorLogName);
        pg::Connection& database = openDatabase();
        // A transfer batch gets the bound branch as it stands, without the fresh lookup that other
        // deltas go through.
        if (isTransferBatch(request.delta))
            return ApplyReply{applyTransferBatch(database, *catalog, request.delta, {errorLog, utcNow(), bound})};
        const BoundBranch current = writingBranch();
        // The rows the check finds stay locked until the apply is over.
        PgWriteScope scope(database);
        // A refusal writes to the error log through refusedApply and answers without applying or
        // committing anything.
        if (const std::optional<QString> refused = refusedBranchWrite(database, *catalog, current, request.delta))
            return ApplyReply{refusedApply(QStringLiteral("分店 %1 的修改被拒收：%2").arg(current.name, *refused), errorLog)};
        PgApplyOptions applyOptions;
        applyOptions.errorLogPath = errorLog;
        applyOptions.maxErrors = request.maxErrors;
        const remote::ApplyResult result = applyDelta(database, *catalog, request.delta, applyOptions);
        scope.commit();
        return ApplyReply{result};
    }

    Reply answer(const TransactionRequest& request)
    {
        // Called only for its throw on an unbound session.
        boundBranch();
        pg::Connection& database = openDatabase();
        const bool open = database.inTransaction();
        switch (request.op) {
        case TransactionOp::Begin:
            if (open)
                throw pg::PgError(QString(), QStringLiteral("cannot start a transaction within a transaction"));
            database.execute(QStringLiteral("BEGIN"));
            return TransactionReply{};
        case TransactionOp::Commit:
            if (!open)
                throw pg::PgError(QString(), QStringLiteral("cannot commit - no transaction is active"));
            // A transaction already aborted by an error cannot commit. It is rolled back and the
            // branch gets SQLSTATE 25P02 (in_failed_sql_transaction).
            if (PQtransactionStatus(database.handle()) == PQTRANS_INERROR) {
                rollback();
                throw pg::PgError(QStringLiteral("25P02"), QStringLiteral("the transaction was aborted by an earlier error and is rolled back"));
            }
            database.execute(QStringLiteral("COMMIT"));
            return TransactionReply{};
        case TransactionOp::Rollback:
            if (!open)
                throw pg::PgError(QString(), QStringLiteral("cannot rollback - no transaction is active"));
            database.execute(QStringLiteral("ROLLBACK"));
            return TransactionReply{};
        }
        // Reached only for a request.op outside the three listed values.
        throw pg::PgError(QString(), QStringLiteral("unknown transaction operation %1").arg(int(request.op)));
    }

    // Does nothing without a connection or an open transaction. A failure is logged rather than
    // thrown, because the destructor calls this too.
    void rollback()
    {
        if (!connection || !connection->inTransaction())
            return;
        try {
            connection->execute(QStringLiteral("ROLLBACK"));
        } catch (const pg::PgError& error) {
            qWarning("head office: the open transaction could not be rolled back: %s", qUtf8Printable(error.message()));
        }
    }
};

// The base class receives session and watch before the body moves them into the Impl.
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
    // An unfinished branch transaction is rolled back before the connection goes away.
    m_impl->rollback();
    if (m_impl->watch)
        m_impl->watch->detach();
}

std::unique_ptr<server::ReplySteps> HeadOfficeSession::open(const OpenRequest& request, qsizetype partBytes)
{
    return m_impl->answer(request, partBytes);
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
    // A cancelled query reports why the watch stopped it, when a reason is known; anything else
    // uses the base class's description.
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
    return m_impl->connection && m_impl->connection->inTransaction();
}

void HeadOfficeSession::rollbackOpenTransaction()
{
    m_impl->rollback();
}

const QStringList& HeadOfficeSession::providerNames()
{
    // Built once on first call. It includes the read-only provider, which opens accept and writes
    // refuse.
    static const QStringList names = {GeneralProvider,  QStringLiteral("DSPQuery1"), BillsProvider,
                                      LinesProvider,    StockProvider,               PictureListProvider,
                                      PictureProvider,  server::Session::ReadOnlyProviderName};
    return names;
}

server::SessionFactory headOfficeSessionFactory(HeadOfficeOptions options)
{
    // Options are captured by value, so each session gets its own copy.
    return [options](const server::SessionOptions& session, std::shared_ptr<server::StatementWatch> watch) {
        return std::make_unique<HeadOfficeSession>(session, options, std::move(watch));
    };
}

} // namespace kv::headoffice
