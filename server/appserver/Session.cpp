#include "appserver/Session.h"

#include "appserver/ApplyEngine.h"
#include "appserver/BillProvider.h"
#include "appserver/ClientStatements.h"
#include "appserver/PacketReader.h"
#include "appserver/SaveLog.h"
#include "appserver/ServedDatabase.h"
#include "db/Database.h"
#include "db/JetTranslator.h"
#include "remote/Codec.h"
#include "schema/SaveLogSchema.h"

#include <QDir>

#include <sqlite3.h>

#include <optional>

namespace kv::server {

using namespace kv::remote;

namespace {

const QString UpdateErrorLogName = QStringLiteral("UpdateErrorlog.ini");
// What a frame holds besides the values of a part: field descriptions, lengths, NULL bitmaps.
constexpr qsizetype FrameReserveBytes = 1024 * 1024;
// How long the question what became of a save waits for the writers before it: a transaction
// that may still carry the save out holds its turn until it ends.
constexpr int SaveStateWaitMs = 30 * 1000;

void checkLength(const QString& sql)
{
    if (sql.size() > MaxClientSqlChars)
        throw db::DbError(0, QStringLiteral("the SQL text of %1 characters is longer than the limit of %2")
                                 .arg(sql.size()).arg(MaxClientSqlChars));
}

QString describe(const db::DbError& error)
{
    if (error.isBusy())
        return QStringLiteral("the database is locked by another connection's transaction and stayed locked for the "
                              "whole wait: %1").arg(error.message());
    return error.message();
}

} // namespace

// The state of one client: its hello, its database connection and the transaction on it.
struct Session::Impl {
    SessionOptions options;
    std::shared_ptr<StatementWatch> watch;
    std::shared_ptr<ServedDatabase> served;   // of the file; outlives the connection
    std::optional<db::Database> connection;
    QString databaseError;   // why the database could not be opened; later requests repeat it
    ClientStatements statements;   // of this connection; destroyed before it
    ApplyStatements applyStatements;   // of this connection; destroyed before it
    std::optional<SaveLog> saveLog;   // of this connection; destroyed before it
    WriterTurn writerTurn;   // held from the first write of a transaction until it ends

    // Opened at the first request after the hello; a failure is answered to this request and to
    // every later one, and the session lives on.
    db::Database& openDatabase()
    {
        if (!connection && databaseError.isEmpty()) {
            try {
                connection.emplace(db::Database::open(options.databasePath, db::OpenMode::ReadWrite, options.busyTimeoutMs,
                                                     options.rollbackJournal ? db::Journal::Rollback
                                                                             : db::Journal::WriteAheadLog));
                // No value longer than a frame can be sent, and client SQL such as Space(n) would
                // otherwise build texts of up to SQLite's own limit of a billion bytes in memory.
                sqlite3_limit(connection->handle(), SQLITE_LIMIT_LENGTH, int(MaxFrameSize));
                // A cache of pages of its own and no mapping of the file: a mapping is dropped and
                // faulted in again after every commit of any connection, which slowed every reader
                // while others saved, and an I/O error under it ends the process with SIGBUS.
                connection->exec(QStringLiteral("PRAGMA cache_size = -%1").arg(qMax(options.pageCacheKiB, 64)));
                served = ServedDatabase::of(options.databasePath);
                served->checkpointer.adopt(connection->handle());

                if (watch)
                    watch->attach([handle = connection->handle()] { sqlite3_interrupt(handle); });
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

    // PQuery reads for programs outside the desk (the SMS program's member import): it opens
    // queries and never writes.
    static void checkWritingProvider(const QString& provider)
    {
        checkProvider(provider);
        if (provider.compare(ReadOnlyProviderName, Qt::CaseInsensitive) == 0)
            throw db::DbError(0, QStringLiteral("the provider %1 only reads").arg(provider));
    }

    static bool isBillProvider(const QString& provider)
    {
        return provider.compare(BillProviderName, Qt::CaseInsensitive) == 0;
    }

    void answer(const OpenRequest& request, const ReplySender& send, qsizetype partBytes)
    {
        checkProvider(request.provider);
        checkLength(request.sql);
        db::Database& database = openDatabase();
        // A statement SQLite compiled again for a new schema is read again, translated for it;
        // nothing has been sent by then.
        for (bool retried = false;; retried = true) {
            ClientStatement& entry = statements.prepare(database, request.sql, request.params);
            if (!entry.statement.returnsRows() || !entry.readOnly || entry.madeTable)
                throw db::DbError(0, QStringLiteral("Open needs a statement that returns rows: %1").arg(request.sql));
            const StatementUse use(entry.statement);
            use->bindAll(request.params);
            if (isBillProvider(request.provider)) {
                remote::DataPacket bills = readBills(database, *use);
                if (statements.schemaChanged(database, entry) && !retried)
                    continue;
                send(OpenReply{std::move(bills)});
                return;
            }
            RowReader reader(*use, entry.columns);
            // Parts travel as frames; a whole reply in one packet is no frame.
            const qsizetype maxPartBytes = partBytes == std::numeric_limits<qsizetype>::max()
                ? partBytes : MaxFrameSize - FrameReserveBytes;
            remote::DataPacket part = reader.readPart(partBytes, maxPartBytes);
            if (statements.schemaChanged(database, entry) && !retried)
                continue;
            send(OpenReply{std::move(part), !reader.done()});
            while (!reader.done()) {
                part = reader.readPart(partBytes, maxPartBytes);
                send(RowsReply{std::move(part), !reader.done()});
            }
            return;
        }
    }

    // A write outside DBTran and the BEGIN of DBTran wait for their turn among the writers of the
    // file; the turn is given back once no transaction is open (settleWriterTurn).
    void takeWriterTurn(db::Database& database)
    {
        if (!tryWriterTurn(database, options.busyTimeoutMs))
            throw db::DbError(SQLITE_BUSY, QStringLiteral("the writers before this one did not finish within %1 ms")
                                               .arg(options.busyTimeoutMs));
    }

    // False when the writers before did not finish within waitMs.
    bool tryWriterTurn(db::Database& database, int waitMs)
    {
        if (writerTurn.isHeld() || database.inTransaction() || !served)
            return true;
        const auto stopped = [this] { return watch && watch->stopReason() != StopReason::None; };
        switch (served->writers.acquire(waitMs, stopped)) {
        case WriterQueue::Outcome::Granted:
            writerTurn = WriterTurn(served->writers);
            return true;
        case WriterQueue::Outcome::Stopped:
            throw db::DbError(SQLITE_INTERRUPT, QStringLiteral("interrupted while waiting to write"));
        case WriterQueue::Outcome::TimedOut:
            break;
        }
        return false;
    }

    // The record of keys, in the writer's turn.
    SaveLog& keptSaves(db::Database& database)
    {
        if (served)
            served->keepSaveKeys(database, options.rollbackJournal ? db::Journal::Rollback : db::Journal::WriteAheadLog);
        if (!saveLog)
            saveLog.emplace(database);
        return *saveLog;
    }

    // A save outside DBTran: its key is recorded in the transaction that carries it out, and a key
    // seen before is answered with the first answer, without doing the work again.
    Reply keptOnce(db::Database& database, const std::optional<SaveTag>& save, const std::function<Reply()>& work)
    {
        if (!save)
            return work();
        SaveLog& kept = keptSaves(database);
        if (database.inTransaction())
            throw db::DbError(0, QStringLiteral("a save inside DBTran carries its key with the commit"));
        db::Transaction transaction(database);
        if (const std::optional<KeptSave> first = kept.find(save->key))
            return answerAgain(*first);
        Reply reply = work();
        kept.record(*save, SaveState::Kept, encodeReply(reply));
        transaction.commit();
        return reply;
    }

    static Reply answerAgain(const KeptSave& first)
    {
        if (first.state != SaveState::Kept)
            throw db::DbError(0, QStringLiteral("this save was reported as not kept and is not carried out"));
        if (first.answer.isEmpty())
            return TransactionReply{};
        return decodeReply(first.answer);
    }

    void settleWriterTurn()
    {
        if (writerTurn.isHeld() && !(connection && connection->inTransaction()))
            writerTurn.release();
    }

    Reply answer(const ExecuteRequest& request)
    {
        checkWritingProvider(request.provider);
        checkLength(request.sql);
        db::Database& database = openDatabase();
        ClientStatement& entry = statements.prepare(database, request.sql, request.params);
        if (entry.madeTable || entry.changesData || request.save)
            takeWriterTurn(database);
        return keptOnce(database, request.save, [&] { return execute(database, entry, request); });
    }

    Reply execute(db::Database& database, ClientStatement& entry, const ExecuteRequest& request)
    {
        if (entry.madeTable) {
            WriteScope scope(database);
            const int rows = statements.makeTable(database, entry, request.params);
            scope.commit();
            return ExecuteReply{rows};
        }
        if (entry.statement.returnsRows() || !entry.changesData)
            throw db::DbError(0, QStringLiteral("Execute takes one INSERT, UPDATE, DELETE or SELECT ... INTO statement: %1").arg(request.sql));
        int rows = 0;
        {
            const StatementUse use(entry.statement);
            use->bindAll(request.params);
            WriteScope scope(database);
            rows = use->execute();
            scope.commit();
        }
        statements.schemaChanged(database, entry);
        return ExecuteReply{rows};
    }

    Reply answer(const ApplyRequest& request)
    {
        checkWritingProvider(request.provider);
        ApplyOptions applyOptions;
        applyOptions.location = isBillProvider(request.provider) ? RowLocation::Key : RowLocation::KeyAndWrittenColumns;
        applyOptions.errorLogPath = QDir(options.logFolder).filePath(UpdateErrorLogName);
        applyOptions.maxErrors = request.maxErrors;
        applyOptions.statements = &applyStatements;
        if (writesSaveLog(request.delta))
            throw db::DbError(0, QStringLiteral("%1 is the server's own table").arg(schema::SaveLogTableName));
        db::Database& database = openDatabase();
        takeWriterTurn(database);
        return keptOnce(database, request.save,
                        [&] { return Reply(ApplyReply{applyDelta(database, request.delta, applyOptions)}); });
    }

    // The key goes into the transaction just before it commits: a transaction that never commits
    // (rolled back, ended by the idle limit or the connection's end) leaves no key.
    void commit(db::Database& database, const std::optional<SaveTag>& save)
    {
        if (save && database.inTransaction()) {
            SaveLog& kept = keptSaves(database);
            if (const std::optional<KeptSave> first = kept.find(save->key)) {
                database.exec(u"ROLLBACK");
                answerAgain(*first);
                return;
            }
            kept.record(*save, SaveState::Kept);
        }
        database.exec(u"COMMIT");
    }

    Reply answer(const SaveStateRequest& request)
    {
        db::Database& database = openDatabase();
        if (database.inTransaction())
            throw db::DbError(0, QStringLiteral("what became of a save is asked outside DBTran"));
        if (!tryWriterTurn(database, qMax(options.busyTimeoutMs, SaveStateWaitMs)))
            return SaveStateReply{};
        const KeptSave kept = keptSaves(database).settle(request.key);
        return SaveStateReply{kept.state, kept.answer};
    }

    Reply answer(const TransactionRequest& request)
    {
        switch (request.op) {
        case TransactionOp::Begin: {
            db::Database& database = openDatabase();
            takeWriterTurn(database);
            database.exec(u"BEGIN IMMEDIATE");
            return TransactionReply{};
        }
        case TransactionOp::Commit:
            commit(openDatabase(), request.save);
            return TransactionReply{};
        case TransactionOp::Rollback:
            openDatabase().exec(u"ROLLBACK");
            return TransactionReply{};
        }
        throw db::DbError(0, QStringLiteral("unknown transaction operation %1").arg(int(request.op)));
    }

    void rollback()
    {
        const auto settled = qScopeGuard([this] { settleWriterTurn(); });
        if (!connection || !connection->inTransaction())
            return;
        try {
            connection->exec(u"ROLLBACK");
        } catch (const db::DbError& error) {
            qWarning("session: the open transaction could not be rolled back: %s", qUtf8Printable(error.message()));
        }
    }
};

Session::Session(SessionOptions options, std::shared_ptr<StatementWatch> watch)
    : ClientSession(options, watch), m_impl(std::make_unique<Impl>())
{
    m_impl->options = std::move(options);
    m_impl->watch = std::move(watch);
}

Session::~Session()
{
    m_impl->rollback();
    // Nobody may interrupt a handle that is about to be closed.
    if (m_impl->watch)
        m_impl->watch->detach();
}

void Session::open(const OpenRequest& request, const ReplySender& send, qsizetype partBytes)
{
    m_impl->answer(request, send, partBytes);
}

Reply Session::execute(const ExecuteRequest& request)
{
    const auto settled = qScopeGuard([this] { m_impl->settleWriterTurn(); });
    return m_impl->answer(request);
}

Reply Session::apply(const ApplyRequest& request)
{
    const auto settled = qScopeGuard([this] { m_impl->settleWriterTurn(); });
    return m_impl->answer(request);
}

Reply Session::transaction(const TransactionRequest& request)
{
    const auto settled = qScopeGuard([this] { m_impl->settleWriterTurn(); });
    return m_impl->answer(request);
}

Reply Session::saveState(const SaveStateRequest& request)
{
    const auto settled = qScopeGuard([this] { m_impl->settleWriterTurn(); });
    return m_impl->answer(request);
}

// One read transaction around the opens, unless the client's own transaction holds them already:
// each statement alone would see the commits made between them.
void Session::readTogether(const std::function<void()>& reads)
{
    db::Database& database = m_impl->openDatabase();
    if (database.inTransaction()) {
        reads();
        return;
    }
    database.exec(u"BEGIN");
    try {
        reads();
    } catch (...) {
        m_impl->rollback();
        throw;
    }
    database.exec(u"COMMIT");
}

QString Session::describeFailure(const std::exception& error) const
{
    const auto* database = dynamic_cast<const db::DbError*>(&error);
    if (!database)
        return ClientSession::describeFailure(error);
    if (const QString stopped = stoppedBecause(); !stopped.isEmpty() && database->code() == SQLITE_INTERRUPT)
        return stopped;
    return describe(*database);
}

bool Session::databaseFailed() const
{
    return !m_impl->databaseError.isEmpty();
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
                                      "TPSQL1", "PBBL",  "PBBL1",  "PBBL2",  "DSPXF",
                                      Session::ReadOnlyProviderName};
    return names;
}

} // namespace kv::server
