#pragma once
// What the sessions of one database file share in a process: the queue of its writers and its
// checkpointer. It lives as long as some session holds it.
#include "appserver/Checkpointer.h"
#include "appserver/CommitSync.h"
#include "appserver/SaveLogTrimmer.h"
#include "appserver/WriterQueue.h"

#include <QString>

#include <memory>
#include <mutex>
#include <utility>

namespace kv::server {

// Room for the pages of large reads, shared by the sessions of one file: a session whose open
// comes in parts widens its page cache by a grant from here, so that reading those rows again
// finds their pages in memory instead of fetching each by a system call. The grants of all
// sessions together stay within the budget, so the memory they hold stays bounded however many
// sessions read large results.
class LargeReadCache : public std::enable_shared_from_this<LargeReadCache> {
public:
    static constexpr qint64 BudgetKiB = 256 * 1024;

    // Room taken from the budget until it goes.
    class Grant {
    public:
        Grant() = default;
        Grant(std::shared_ptr<LargeReadCache> cache, qint64 kib) : m_cache(std::move(cache)), m_kib(kib) {}
        Grant(Grant&& other) noexcept : m_cache(std::move(other.m_cache)), m_kib(std::exchange(other.m_kib, 0)) {}
        Grant& operator=(Grant&& other) noexcept
        {
            std::swap(m_cache, other.m_cache);
            std::swap(m_kib, other.m_kib);
            return *this;
        }
        ~Grant()
        {
            if (m_cache)
                m_cache->giveBack(m_kib);
        }
        qint64 kib() const { return m_kib; }

    private:
        std::shared_ptr<LargeReadCache> m_cache;
        qint64 m_kib = 0;
    };

    // What is left of the budget, at most wantedKiB; an empty grant when nothing is.
    Grant grant(qint64 wantedKiB);
    qint64 grantedKiB() const;

private:
    void giveBack(qint64 kib);

    mutable std::mutex m_mutex;
    qint64 m_grantedKiB = 0;   // under m_mutex
};

class ServedDatabase {
public:
    // The one for the file at path (the same file by any name), made when none lives.
    static std::shared_ptr<ServedDatabase> of(const QString& path);

    explicit ServedDatabase(const QString& path) : checkpointer(path, writers), m_path(path) {}

    // The first save with a key: the file gets S_SaveLog when it was made before it existed, and
    // a trimmer of old keys. Local files whose clients send no keys never get either. Called by a
    // writer in its turn, inside its transaction or not.
    void keepSaveKeys(db::Database& connection, db::Journal journal);

    WriterQueue writers;
    Checkpointer checkpointer;
    CommitSync commitSync;
    const std::shared_ptr<LargeReadCache> largeReads = std::make_shared<LargeReadCache>();

private:
    QString m_path;
    std::mutex m_saveKeysMutex;
    bool m_saveLogCommitted = false;   // under m_saveKeysMutex
    std::unique_ptr<SaveLogTrimmer> m_trimmer;   // under m_saveKeysMutex
};

} // namespace kv::server
