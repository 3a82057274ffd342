#pragma once
// What the sessions of one database file share in a process: the queue of its writers and its
// checkpointer. It lives as long as some session holds it.
#include "appserver/Checkpointer.h"
#include "appserver/SaveLogTrimmer.h"
#include "appserver/WriterQueue.h"

#include <QString>

#include <memory>
#include <mutex>

namespace kv::server {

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

private:
    QString m_path;
    std::mutex m_saveKeysMutex;
    bool m_saveLogCommitted = false;   // under m_saveKeysMutex
    std::unique_ptr<SaveLogTrimmer> m_trimmer;   // under m_saveKeysMutex
};

} // namespace kv::server
