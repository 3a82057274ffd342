#include "appserver/Session.h"

#include "appserver/ApplyEngine.h"
#include "appserver/BillProvider.h"
#include "appserver/ClientSqlGuard.h"
#include "appserver/PacketReader.h"
#include "db/Database.h"
#include "db/JetTranslator.h"
#include "remote/Codec.h"

#include <QCryptographicHash>
#include <QDir>

#include <sqlite3.h>

#include <optional>

namespace kv::server {

using namespace kv::remote;

namespace {

const QString UpdateErrorLogName = QStringLiteral("UpdateErrorlog.ini");

ErrorReply serverError(const QString& message)
{
    return ErrorReply{ErrorKind::ServerError, message};
}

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

bool isOurClass(QString service)
{
    service = service.trimmed();
    if (service.compare(ServiceName, Qt::CaseInsensitive) == 0)
        return true;
    const auto bare = [](QString id) { return id.remove(u'{').remove(u'}'); };
    return bare(service).compare(bare(ServiceClassId), Qt::CaseInsensitive) == 0;
}

QString describe(const db::DbError& error)
{
    if (error.isBusy())
        return QStringLiteral("the database is locked by another connection's transaction and stayed locked for the "
                              "whole wait: %1").arg(error.message());
    return error.message();
}

bool startsWithWord(const QString& sql, QStringView word)
{
    const QString text = sql.trimmed();
    return text.startsWith(word, Qt::CaseInsensitive)
        && (text.size() == word.size() || !text.at(word.size()).isLetterOrNumber());
}

bool isDataChange(const QString& sql)
{
    return startsWithWord(sql, u"INSERT") || startsWithWord(sql, u"UPDATE") || startsWithWord(sql, u"DELETE");
}

} // namespace

// The state of one client: its hello, its database connection and the transaction on it.
struct Session::Impl {
    SessionOptions options;
    bool greeted = false;
    std::optional<db::Database> connection;
    QString databaseError;   // why the database could not be opened; later requests repeat it

    Reply answer(const HelloRequest& request)
    {
        greeted = false;
        if (request.protocolVersion != ProtocolVersion)
            return ErrorReply{ErrorKind::ProtocolMismatch,
                              QStringLiteral("protocol version %1 is not spoken here (this server speaks %2)")
                                  .arg(request.protocolVersion).arg(ProtocolVersion)};
        if (options.registeredOnly && !isOurClass(request.service))
            return ErrorReply{ErrorKind::Refused, QStringLiteral("class not registered: %1").arg(request.service)};
        if (!options.accessKey.isEmpty() && !sameKey(request.accessKey, options.accessKey))
            return ErrorReply{ErrorKind::Refused, QStringLiteral("the access key was not accepted")};
        greeted = true;
        return HelloReply{};
    }

    // Opened at the first request after the hello; a failure is answered to this request and to
    // every later one, and the session lives on.
    db::Database& openDatabase()
    {
        if (!connection && databaseError.isEmpty()) {
            try {
                connection.emplace(db::Database::open(options.databasePath, db::OpenMode::ReadWrite, options.busyTimeoutMs));
                // No value longer than a frame can be sent, and client SQL such as Space(n) would
                // otherwise build texts of up to SQLite's own limit of a billion bytes in memory.
                sqlite3_limit(connection->handle(), SQLITE_LIMIT_LENGTH, int(MaxFrameSize));
            } catch (const db::DbError& error) {
                databaseError = error.message();
            }
        }
        if (!connection)
            throw db::DbError(0, databaseError);
        return *connection;
    }

    static void checkProvider(const QString& provider)
    {
        for (const QString& name : providerNames()) {
            if (name.compare(provider, Qt::CaseInsensitive) == 0)
                return;
        }
        throw db::DbError(0, QStringLiteral("there is no provider %1").arg(provider));
    }

    static bool isBillProvider(const QString& provider)
    {
        return provider.compare(BillProviderName, Qt::CaseInsensitive) == 0;
    }

    // Client SQL is translated by our own code (which reads the catalog through PRAGMAs), then
    // compiled under the guard, so nothing it may not do is ever compiled, let alone run.
    static db::Statement prepareClientSql(db::Database& database, const QString& jetSql, const QVariantList& params)
    {
        const db::TranslatedStatement translated = database.translateJetStatement(jetSql);
        ClientSqlGuard guard(database.handle());
        try {
            db::Statement statement = database.prepare(translated);
            statement.bindAll(params);
            return statement;
        } catch (const db::DbError& error) {
            if (!guard.refusal().isEmpty())
                throw db::DbError(error.code(), guard.refusal());
            throw;
        }
    }

    Reply answer(const OpenRequest& request)
    {
        checkProvider(request.provider);
        db::Database& database = openDatabase();
        db::Statement statement = prepareClientSql(database, request.sql, request.params);
        if (!statement.returnsRows() || !sqlite3_stmt_readonly(statement.handle()))
            throw db::DbError(0, QStringLiteral("Open needs a statement that returns rows: %1").arg(request.sql));
        if (isBillProvider(request.provider))
            return OpenReply{readBills(database, statement)};
        return OpenReply{readPacket(statement)};
    }

    Reply answer(const ExecuteRequest& request)
    {
        checkProvider(request.provider);
        db::Database& database = openDatabase();
        db::Statement statement = prepareClientSql(database, request.sql, request.params);
        if (statement.returnsRows() || !isDataChange(statement.sql()))
            throw db::DbError(0, QStringLiteral("Execute takes one INSERT, UPDATE or DELETE statement: %1").arg(request.sql));
        WriteScope scope(database);
        const int rows = statement.execute();
        scope.commit();
        return ExecuteReply{rows};
    }

    Reply answer(const ApplyRequest& request)
    {
        checkProvider(request.provider);
        ApplyOptions applyOptions;
        applyOptions.location = isBillProvider(request.provider) ? RowLocation::Key : RowLocation::AllValues;
        applyOptions.errorLogPath = QDir(options.logFolder).filePath(UpdateErrorLogName);
        applyOptions.maxErrors = request.maxErrors;
        return ApplyReply{applyDelta(openDatabase(), request.delta, applyOptions)};
    }

    Reply answer(const TransactionRequest& request)
    {
        switch (request.op) {
        case TransactionOp::Begin:
            openDatabase().exec(u"BEGIN IMMEDIATE");
            return TransactionReply{};
        case TransactionOp::Commit:
            openDatabase().exec(u"COMMIT");
            return TransactionReply{};
        case TransactionOp::Rollback:
            openDatabase().exec(u"ROLLBACK");
            return TransactionReply{};
        }
        throw db::DbError(0, QStringLiteral("unknown transaction operation %1").arg(int(request.op)));
    }

    Reply dispatch(const Request& request)
    {
        if (!greeted && !std::holds_alternative<HelloRequest>(request))
            return ErrorReply{ErrorKind::Refused, QStringLiteral("the client has not said hello")};
        return std::visit([this](const auto& call) { return answer(call); }, request);
    }

    void rollback()
    {
        if (!connection || !connection->inTransaction())
            return;
        try {
            connection->exec(u"ROLLBACK");
        } catch (const db::DbError& error) {
            qWarning("session: the open transaction could not be rolled back: %s", qUtf8Printable(error.message()));
        }
    }
};

Session::Session(SessionOptions options) : m_impl(std::make_unique<Impl>())
{
    m_impl->options = std::move(options);
}

Session::~Session()
{
    m_impl->rollback();
}

Reply Session::handle(const Request& request)
{
    try {
        return m_impl->dispatch(request);
    } catch (const db::DbError& error) {
        return serverError(describe(error));
    } catch (const std::exception& error) {
        return serverError(QString::fromUtf8(error.what()));
    } catch (...) {
        return serverError(QStringLiteral("the request failed for a reason the server cannot name"));
    }
}

bool Session::isGreeted() const
{
    return m_impl->greeted;
}

bool Session::inTransaction() const
{
    return m_impl->connection && m_impl->connection->inTransaction();
}

void Session::rollbackOpenTransaction()
{
    m_impl->rollback();
}

const QStringList& Session::providerNames()
{
    static const QStringList names = {"DPSQL", "DPSQL1", "DPSQL2", "DPSQL3", "DPSQL4", "DPSQL5", "TPSQL",
                                      "TPSQL1", "PBBL",  "PBBL1",  "PBBL2",  "DSPXF"};
    return names;
}

} // namespace kv::server
