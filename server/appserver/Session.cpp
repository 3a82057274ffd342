#include "appserver/Session.h"

#include "appserver/ApplyEngine.h"
#include "appserver/BillProvider.h"
#include "appserver/RowOwners.h"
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
    LargeReadCache::Grant largeRead;   // the page cache widened beyond options.pageCacheKiB
    bool committedSinceSync = false;   // a commit of this connection may not be on disk yet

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
                setPageCache(0);
                // In write-ahead logging, commits do not wait for the disk each; the answers do,
                // several sharing one sync (CommitSync). A rollback journal syncs every commit.
                if (!options.rollbackJournal) {
                    connection->exec(u"PRAGMA synchronous = NORMAL");
                    sqlite3_commit_hook(connection->handle(), &Impl::noteCommit, this);
                }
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

    static int noteCommit(void* session)
    {
        static_cast<Impl*>(session)->committedSinceSync = true;
        return 0;
    }

    int basePageCacheKiB() const { return qMax(options.pageCacheKiB, 64); }

    void setPageCache(qint64 extraKiB)
    {
        connection->exec(QStringLiteral("PRAGMA cache_size = -%1").arg(basePageCacheKiB() + extraKiB));
    }

    // An open that comes in parts widens the page cache by what the file's budget for large reads
    // grants, so that the same rows read again find their pages in memory; an open that fits in
    // one part gives the room back, and the pages beyond the base cache go with it.
    void widenPageCache()
    {
        if (largeRead.kib() > 0 || !served)
            return;
        LargeReadCache::Grant grant = served->largeReads->grant(LargeReadCache::BudgetKiB);
        if (grant.kib() == 0)
            return;
        setPageCache(grant.kib());
        largeRead = std::move(grant);
    }

    void narrowPageCache()
    {
        if (largeRead.kib() == 0)
            return;
        setPageCache(0);
        largeRead = {};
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

    // The writer's turn ends as soon as the work is done; the answer waits until the commits
    // made are on disk (CommitSync), also when the work failed after committing.
    template <typename Work>
    Reply answerDurably(Work work, bool afterOthersCommits = false)
    {
        Reply reply;
        try {
            reply = work();
        } catch (...) {
            settleWriterTurn();
            try {
                makeCommitsDurable(afterOthersCommits);
            } catch (const db::DbError& error) {
                qWarning("session: %s", qUtf8Printable(error.message()));
            }
            throw;
        }
        settleWriterTurn();
        makeCommitsDurable(afterOthersCommits);
        return reply;
    }

    void makeCommitsDurable(bool afterOthersCommits)
    {
        if (!served || !connection || options.rollbackJournal || !(committedSinceSync || afterOthersCommits))
            return;
        committedSinceSync = false;
        served->commitSync.makeDurable([this] { syncLog(); });
    }

    // The log's file as this connection has it open: a sync of it covers every connection's writes.
    void syncLog()
    {
        sqlite3_file* log = nullptr;
        if (sqlite3_file_control(connection->handle(), "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log
            || !log->pMethods)
            throw db::DbError(0, QStringLiteral("the write-ahead log is not open"));
        const int result = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
        if (result != SQLITE_OK)
            throw db::DbError(result, QStringLiteral("the write-ahead log could not be synced to disk"));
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
        applyOptions.owners = rowOwners();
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

namespace {

// An open's rows, a part a step. The first step waits until the first part is read: a statement
// SQLite compiled again for a new schema is read again, translated for it, before anything is
// sent. The statement stays on its row between steps.
class OpenSteps : public ReplySteps {
public:
    OpenSteps(Session::Impl& session, const OpenRequest& request, qsizetype partBytes)
        : m_session(session), m_request(request), m_partBytes(partBytes),
          // Parts travel as frames; a whole reply in one packet is no frame.
          m_maxPartBytes(partBytes == std::numeric_limits<qsizetype>::max() ? partBytes
                                                                            : MaxFrameSize - FrameReserveBytes)
    {
    }

    bool next(const ReplySender& send) override
    {
        if (!m_reader)
            return first(send);
        DataPacket part = m_reader->readPart(m_partBytes, m_maxPartBytes);
        const bool more = !m_reader->done();
        send(RowsReply{std::move(part), more});
        return more;
    }

    qint64 stepBytes() const override { return m_partBytes; }

private:
    bool first(const ReplySender& send);

    Session::Impl& m_session;
    const OpenRequest& m_request;
    const qsizetype m_partBytes;
    const qsizetype m_maxPartBytes;
    std::optional<StatementUse> m_use;
    std::optional<RowReader> m_reader;   // reads through m_use
};

// The opens of a batch in one read transaction, unless the client's own transaction holds them
// already: each statement alone would see the commits made between them.
class ReadTransaction : public SharedRead {
public:
    explicit ReadTransaction(Session::Impl& session);
    ~ReadTransaction() override;
    void finish() override;

private:
    Session::Impl& m_session;
    bool m_began = false;
};

} // namespace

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

std::unique_ptr<ReplySteps> Session::open(const OpenRequest& request, qsizetype partBytes)
{
    Impl::checkProvider(request.provider);
    checkLength(request.sql);
    return std::make_unique<OpenSteps>(*m_impl, request, partBytes);
}

Reply Session::execute(const ExecuteRequest& request)
{
    return m_impl->answerDurably([&] { return m_impl->answer(request); });
}

Reply Session::apply(const ApplyRequest& request)
{
    return m_impl->answerDurably([&] { return m_impl->answer(request); });
}

Reply Session::transaction(const TransactionRequest& request)
{
    return m_impl->answerDurably([&] { return m_impl->answer(request); });
}

// A save found kept may have been committed by another session whose sync has not ended yet.
Reply Session::saveState(const SaveStateRequest& request)
{
    return m_impl->answerDurably([&] { return m_impl->answer(request); }, true);
}

// One read transaction around the opens, unless the client's own transaction holds them already:
// each statement alone would see the commits made between them.
std::unique_ptr<SharedRead> Session::readTogether()
{
    return std::make_unique<ReadTransaction>(*m_impl);
}

bool OpenSteps::first(const ReplySender& send)
{
    db::Database& database = m_session.openDatabase();
    for (bool retried = false;; retried = true) {
        m_reader.reset();
        m_use.reset();
        ClientStatement& entry = m_session.statements.prepare(database, m_request.sql, m_request.params);
        if (!entry.statement.returnsRows() || !entry.readOnly || entry.madeTable)
            throw db::DbError(0, QStringLiteral("Open needs a statement that returns rows: %1").arg(m_request.sql));
        m_use.emplace(entry.statement);
        (*m_use)->bindAll(m_request.params);
        if (Session::Impl::isBillProvider(m_request.provider)) {
            DataPacket bills = readBills(database, **m_use);
            if (m_session.statements.schemaChanged(database, entry) && !retried)
                continue;
            m_use.reset();
            send(OpenReply{std::move(bills)});
            return false;
        }
        m_reader.emplace(**m_use, entry.layout);
        DataPacket part = m_reader->readPart(m_partBytes, m_maxPartBytes);
        if (m_session.statements.schemaChanged(database, entry) && !retried)
            continue;
        const bool more = !m_reader->done();
        if (more)
            m_session.widenPageCache();
        else
            m_session.narrowPageCache();
        send(OpenReply{std::move(part), more});
        return more;
    }
}

ReadTransaction::ReadTransaction(Session::Impl& session) : m_session(session)
{
    db::Database& database = m_session.openDatabase();
    if (database.inTransaction())
        return;
    database.exec(u"BEGIN");
    m_began = true;
}

ReadTransaction::~ReadTransaction()
{
    if (m_began)
        m_session.rollback();
}

void ReadTransaction::finish()
{
    if (!m_began)
        return;
    m_session.openDatabase().exec(u"COMMIT");
    m_began = false;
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
