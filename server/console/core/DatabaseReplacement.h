#pragma once
// Checking a database file and replacing a live database's contents in place. The live file is
// in write-ahead-log mode: renaming or byte-copying another file over it would pair the new file
// with the old -wal and -shm files, so its contents are replaced through SQLite's backup API.
#include <QString>

namespace kv::server {

enum class IntegrityCheck {
    Quick,   // PRAGMA quick_check: the structure, without cross-checking the indexes
    Full,    // PRAGMA integrity_check
};

// Empty when the file opens and passes the check; otherwise what is wrong with it. The file is
// opened read-only and never created.
QString integrityProblem(const QString& path, IntegrityCheck depth);

// Replaces everything in the existing database target with the contents of source, in one write
// transaction of target: a failure leaves target as it was. No other connection may write to
// target meanwhile. False with the reason in error.
bool replaceDatabaseContents(const QString& source, const QString& target, QString* error = nullptr);

} // namespace kv::server
