#pragma once
// What the sessions of one database file share in a process: the queue of its writers and its
// checkpointer. It lives as long as some session holds it.
#include "appserver/Checkpointer.h"
#include "appserver/WriterQueue.h"

#include <QString>

#include <memory>

namespace kv::server {

class ServedDatabase {
public:
    // The one for the file at path (the same file by any name), made when none lives.
    static std::shared_ptr<ServedDatabase> of(const QString& path);

    explicit ServedDatabase(const QString& path) : checkpointer(path, writers) {}

    WriterQueue writers;
    Checkpointer checkpointer;
};

} // namespace kv::server
