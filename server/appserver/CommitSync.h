#pragma once
// Commits made durable together. The sessions of a file commit to its write-ahead log without
// waiting for the disk each (synchronous=NORMAL) and end their writer's turn at once; before a
// session answers that something was kept, it waits until a sync of the log that began after its
// commit has ended. Whoever finds no sync running starts one for every commit made so far, so
// writers that commit while a sync runs share the next one: one sync for many saves, and the
// writer's turn no longer includes waiting for the disk. An answered save is on disk as it was
// when every commit synced the log itself.
#include <condition_variable>
#include <functional>
#include <mutex>

namespace kv::server {

class CommitSync {
public:
    // Returns once a sync (sync, run by this caller or another) that began after this call has
    // ended. Throws what sync threw when the sync this caller waited for failed.
    void makeDurable(const std::function<void()>& sync);

    quint64 syncs() const;   // the syncs run so far

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_synced;
    quint64 m_tickets = 0;      // callers so far
    quint64 m_syncedUpTo = 0;   // every caller up to this ticket is covered by a finished sync
    quint64 m_failedUpTo = 0;   // the callers up to this ticket waited for a sync that failed
    bool m_syncing = false;
    quint64 m_syncs = 0;
};

} // namespace kv::server
