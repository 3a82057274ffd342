#pragma once
// Trims the keys of saves older than SaveKeyDays from one database file, on a thread of its own,
// once an hour and only while no writer holds or waits for its turn: a few hundred rows at a time,
// so a writer that comes meanwhile waits for one small delete at most.
#include "appserver/WriterQueue.h"
#include "db/Database.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kv::server {

class SaveLogTrimmer {
public:
    static constexpr std::chrono::minutes Interval{60};

    // journal: the one the file's sessions keep.
    SaveLogTrimmer(QString databasePath, db::Journal journal, WriterQueue& writers);
    ~SaveLogTrimmer();
    SaveLogTrimmer(const SaveLogTrimmer&) = delete;
    SaveLogTrimmer& operator=(const SaveLogTrimmer&) = delete;

    // One pass now, on the caller's thread: the keys trimmed, or -1 when the writers were busy
    // (the next pass tries again).
    int trimNow();

private:
    void run();

    QString m_path;
    db::Journal m_journal;
    WriterQueue& m_writers;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;   // under m_mutex
    std::thread m_thread;
};

} // namespace kv::server
