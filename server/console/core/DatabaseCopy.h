#pragma once
// Consistent copies of a live database file, also while client connections write to it: a byte
// copy of a database in write-ahead-log mode can miss committed pages or catch half-written ones.
#include <QDate>
#include <QString>

namespace kv::server {

// Copies source to target through SQLite's backup API. The copy is built under a temporary name
// beside target and then renamed over it, so target is always either the old or the new copy.
// The copy is a single file (rollback journal). False with the reason in error when it failed.
bool copyDatabase(const QString& source, const QString& target, QString* error = nullptr);

// The name of the day's copy below the home folder: "DataBackup\\YYYYMMDD.QDB".
QString dailyCopyName(const QDate& day);

} // namespace kv::server
