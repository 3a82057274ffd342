#pragma once
// Creates a database file so that the real name only ever holds a finished database: the file is
// built under a temporary name beside it and linked to its name at the end, never over an
// existing file.
#include <QString>

#include <functional>
#include <stdexcept>

namespace kv::db {
class Database;
}

namespace kv::schema {

// A database file could not be created; the message says why, for the user.
class CreateError : public std::runtime_error {
public:
    explicit CreateError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Runs build on a fresh database inside one transaction, then gives the file its name. Throws
// CreateError when the name is taken or the file cannot be placed, and passes on what build
// throws; on any failure nothing is left behind. rollbackJournal: the file keeps a rollback
// journal instead of write-ahead logging.
void createDatabaseFile(const QString& path, const std::function<void(db::Database&)>& build,
                        bool rollbackJournal = false);

} // namespace kv::schema
