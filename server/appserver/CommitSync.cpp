/*
 * Groups log syncs: each caller takes a ticket, one caller at a time runs sync for every ticket
 * issued when it began, and the others wait on the condition variable, then recheck whether a
 * finished sync covers them. Callers whose tickets a failed sync covered throw.
 */
#include "appserver/CommitSync.h"

#include "db/Database.h"

#include <algorithm>

namespace kv::server {

void CommitSync::makeDurable(const std::function<void()>& sync)
{
    std::unique_lock lock(m_mutex);
    const quint64 ticket = ++m_tickets;
    while (m_syncedUpTo < ticket) {
        if (m_syncing) {
            m_synced.wait(lock);
            continue;
        }
        m_syncing = true;
        // Tickets 5 and 6, taken while a sync covering 4 runs, are both covered by the next sync.
        const quint64 covers = m_tickets;
        lock.unlock();
        bool failed = false;
        try {
            sync();
        } catch (...) {
            failed = true;
        }
        lock.lock();
        m_syncing = false;
        ++m_syncs;
        m_syncedUpTo = std::max(m_syncedUpTo, covers);
        if (failed)
            m_failedUpTo = std::max(m_failedUpTo, covers);
        m_synced.notify_all();
    }
    if (m_failedUpTo >= ticket)
        throw db::DbError(0, QStringLiteral("the write-ahead log could not be synced to disk; what was saved may be "
                                            "lost if the machine stops now"));
}

quint64 CommitSync::syncs() const
{
    const std::lock_guard lock(m_mutex);
    return m_syncs;
}

} // namespace kv::server
