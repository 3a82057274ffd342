#pragma once
// Copies the write-ahead log of one database file back into the file on a thread of its own, so
// that no client's commit waits for a checkpoint, and keeps the log from growing without bound.
// The connections it adopts no longer checkpoint after their commits; they tell it how long the
// log has grown instead.
#include "appserver/WriterQueue.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

namespace kv::server {

struct CheckpointLimits {
    int pagesBeforeCheckpoint = 1000;   // a log this long is copied back without waiting for anyone
    // A log that writers or readers kept this long even so is copied back in a writer's turn
    // (waited for at most restartWaitMs), and the readers of the log are waited for as long,
    // so that the next writer starts it again from its beginning.
    int pagesBeforeRestart = 16384;
    int restartWaitMs = 2000;
    // What is left of the log file once it started again.
    qint64 keptLogBytes = 8LL * 1024 * 1024;
};

class Checkpointer {
public:
    // writers: the queue of the file's writers, whose turn a restart of the log takes.
    Checkpointer(QString databasePath, WriterQueue& writers, CheckpointLimits limits = {});
    ~Checkpointer();
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    // From now on the connection leaves its checkpoints to this checkpointer. Called on the
    // connection's own thread; the checkpointer must outlive the connection.
    void adopt(sqlite3* db);

    // Checkpoints asked for by commits and run so far: once the two are equal, the checkpointer
    // has caught up with the log.
    quint64 checkpointsAsked() const { return m_asked.load(); }
    quint64 checkpointsRun() const { return m_runs.load(); }

private:
    static int logGrew(void* self, sqlite3* db, const char* schema, int pages);
    void run();
    void checkpoint(sqlite3* db, int pages);

    QString m_path;
    WriterQueue& m_writers;
    CheckpointLimits m_limits;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_pages = 0;          // the log's length when last told, under m_mutex
    bool m_wanted = false;    // under m_mutex
    bool m_stopping = false;  // under m_mutex
    std::atomic<quint64> m_asked{0};
    std::atomic<quint64> m_runs{0};
    std::thread m_thread;
};

} // namespace kv::server
