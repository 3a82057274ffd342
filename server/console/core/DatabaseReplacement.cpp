#include "DatabaseReplacement.h"

#include "db/Database.h"

#include <QThread>

#include <sqlite3.h>

namespace kv::server {

namespace {

constexpr int LockWaitLimitMs = 10000;
constexpr int LockRetryMs = 50;
constexpr int ProblemsShown = 5;

QString checkStatement(IntegrityCheck depth)
{
    return QStringLiteral("PRAGMA %1(%2)")
        .arg(depth == IntegrityCheck::Quick ? QStringLiteral("quick_check") : QStringLiteral("integrity_check"))
        .arg(ProblemsShown);
}

qint64 pragmaNumber(db::Database& database, QStringView pragma)
{
    db::Statement statement = database.prepare(pragma);
    return statement.step() ? statement.value(0).toLongLong() : 0;
}

// Copies every page in one step, so the source is read in one read transaction and the target
// written in one write transaction. The target's busy time-out covers its lock; a source lock
// is retried here.
int copyPages(sqlite3* from, sqlite3* to)
{
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        return sqlite3_errcode(to);
    int rc = SQLITE_OK;
    for (int waitedMs = 0;; waitedMs += LockRetryMs) {
        rc = sqlite3_backup_step(backup, -1);
        if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || waitedMs >= LockWaitLimitMs)
            break;
        QThread::msleep(LockRetryMs);
    }
    const int finished = sqlite3_backup_finish(backup);
    return rc == SQLITE_DONE ? finished : rc;
}

// A database in write-ahead-log mode cannot take pages of another size; outside that mode it can.
void copyKeepingJournalMode(db::Database& from, db::Database& to)
{
    const bool sizesDiffer = pragmaNumber(from, u"PRAGMA page_size") != pragmaNumber(to, u"PRAGMA page_size");
    if (sizesDiffer)
        to.exec(u"PRAGMA journal_mode = DELETE");
    const int rc = copyPages(from.handle(), to.handle());
    if (sizesDiffer)
        to.exec(u"PRAGMA journal_mode = WAL");
    if (rc != SQLITE_OK)
        throw db::DbError(rc, QString::fromUtf8(sqlite3_errstr(rc)));
}

} // namespace

QString integrityProblem(const QString& path, IntegrityCheck depth)
{
    try {
        db::Database database = db::Database::open(path, db::OpenMode::ReadOnly);
        db::Statement check = database.prepare(checkStatement(depth));
        QStringList answers;
        while (check.step())
            answers.append(check.value(0).toString());
        return answers == QStringList{QStringLiteral("ok")} ? QString() : answers.join(QStringLiteral("; "));
    } catch (const db::DbError& error) {
        return error.message();
    }
}

bool replaceDatabaseContents(const QString& source, const QString& target, QString* error)
{
    try {
        db::Database from = db::Database::open(source, db::OpenMode::ReadOnly);
        db::Database to = db::Database::open(target, db::OpenMode::ReadWrite);
        copyKeepingJournalMode(from, to);
        return true;
    } catch (const db::DbError& failure) {
        if (error)
            *error = failure.message();
        return false;
    }
}

} // namespace kv::server
