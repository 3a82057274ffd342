#include "appserver/SaveLogTrimmer.h"

#include "appserver/SaveLog.h"
#include "appserver/ServiceLog.h"

namespace kv::server {

namespace {

constexpr int RowsAtATime = 500;

} // namespace

SaveLogTrimmer::SaveLogTrimmer(QString databasePath, db::Journal journal, WriterQueue& writers)
    : m_path(std::move(databasePath)), m_journal(journal), m_writers(writers), m_thread([this] { run(); })
{
}

SaveLogTrimmer::~SaveLogTrimmer()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SaveLogTrimmer::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_wake.wait_for(lock, Interval, [this] { return m_stopping; }))
            return;
        lock.unlock();
        trimNow();
        lock.lock();
    }
}

int SaveLogTrimmer::trimNow()
{
    const QDateTime before = QDateTime::currentDateTime().addDays(-SaveKeyDays);
    int trimmed = 0;
    try {
        db::Database database = db::Database::open(m_path, db::OpenMode::ReadWrite, 0, m_journal);
        for (;;) {
            // Idle means nobody writes or waits to: the turn is taken only when it is free at once.
            if (m_writers.waiting() > 0 || m_writers.acquire(0) != WriterQueue::Outcome::Granted)
                return trimmed > 0 ? trimmed : -1;
            const WriterTurn turn(m_writers);
            const int rows = trimSaveLog(database, before, RowsAtATime);
            trimmed += rows;
            if (rows < RowsAtATime)
                return trimmed;
        }
    } catch (const db::DbError& error) {
        ServiceLog::write(QStringLiteral("%1: old save keys could not be trimmed: %2").arg(m_path, error.message()));
    }
    return trimmed;
}

} // namespace kv::server
