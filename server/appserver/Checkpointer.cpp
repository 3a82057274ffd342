#include "appserver/Checkpointer.h"

#include "appserver/ServiceLog.h"

#include <QFile>

#include <sqlite3.h>

namespace kv::server {

Checkpointer::Checkpointer(QString databasePath, WriterQueue& writers, CheckpointLimits limits)
    : m_path(std::move(databasePath)), m_writers(writers), m_limits(limits), m_thread([this] { run(); })
{
}

Checkpointer::~Checkpointer()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void Checkpointer::adopt(sqlite3* db)
{
    sqlite3_wal_hook(db, &Checkpointer::logGrew, this);
    const QByteArray limit = QByteArray("PRAGMA journal_size_limit = ") + QByteArray::number(m_limits.keptLogBytes);
    sqlite3_exec(db, limit.constData(), nullptr, nullptr, nullptr);
}

// Called by SQLite after every commit of an adopted connection, on its thread.
int Checkpointer::logGrew(void* self, sqlite3*, const char*, int pages)
{
    auto* checkpointer = static_cast<Checkpointer*>(self);
    if (pages < checkpointer->m_limits.pagesBeforeCheckpoint)
        return SQLITE_OK;
    {
        const std::lock_guard lock(checkpointer->m_mutex);
        checkpointer->m_pages = pages;
        if (checkpointer->m_wanted)
            return SQLITE_OK;
        checkpointer->m_wanted = true;
        ++checkpointer->m_asked;
    }
    checkpointer->m_wake.notify_one();
    return SQLITE_OK;
}

void Checkpointer::run()
{
    sqlite3* db = nullptr;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_wanted || m_stopping; });
        if (m_stopping)
            break;
        m_wanted = false;
        const int pages = m_pages;
        lock.unlock();
        if (!db) {
            const int rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
            // A connection finds the log only once it has read the file.
            if (rc == SQLITE_OK)
                sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) {
                ServiceLog::write(QStringLiteral("%1: the checkpointer cannot open the database: %2")
                                      .arg(m_path, QString::fromUtf8(sqlite3_errstr(rc))));
                sqlite3_close(std::exchange(db, nullptr));
            }
        }
        if (db)
            checkpoint(db, pages);
        lock.lock();
    }
    sqlite3_close(db);
}

// Copies back what no reader still needs. The log starts again from its beginning only when a
// writer finds all of it copied back and unused, which a steady stream of writes or a long
// reader may keep from happening; past its limit the checkpointer takes its turn among the
// writers and waits for the readers to finish, so that the next writer starts the log again.
void Checkpointer::checkpoint(sqlite3* db, int pages)
{
    int logPages = 0;
    int copiedPages = 0;
    sqlite3_busy_timeout(db, 0);
    int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages, &copiedPages);
    if (rc == SQLITE_OK && qMax(logPages, pages) >= m_limits.pagesBeforeRestart
        && m_writers.acquire(m_limits.restartWaitMs) == WriterQueue::Outcome::Granted) {
        const WriterTurn turn(m_writers);
        sqlite3_busy_timeout(db, m_limits.restartWaitMs);
        rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_RESTART, &logPages, &copiedPages);
    }
    ++m_runs;
    if (rc != SQLITE_OK && rc != SQLITE_BUSY)
        ServiceLog::write(QStringLiteral("%1: a checkpoint failed: %2").arg(m_path, QString::fromUtf8(sqlite3_errmsg(db))));
}

} // namespace kv::server
