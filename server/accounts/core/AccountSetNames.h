#pragma once
// The names a set is known by: a typed name becomes part of database names, so it may hold
// letters, digits and "_" only, and short enough that every name made from it fits PostgreSQL's
// 63 bytes (a longer name would be cut silently and could meet another set's).
#include <QDateTime>
#include <QString>

namespace kv::accounts {

enum class NameCheck { Valid, Empty, Invalid, TooLong };

// The set's name, or the file name asked for when a set is created.
NameCheck checkSetName(const QString& name);

// "tovcrm_" + name.
QString setDatabaseName(const QString& name);
// The fresh copy a repair fills: "tovmis_" + YYMMDDHHMMSS.
QString repairCopyName(const QDateTime& now);
QString repairCopyPrefix();
// The old set while the repaired copy takes its name: <database>_old_YYMMDDHHMMSS.
QString replacedSetName(const QString& database, const QDateTime& now);
QString replacedSetPrefix(const QString& database);

// A backup file name without "." in its file name gets ".cbt"; any other is used as it is.
QString backupFileName(const QString& chosen);

} // namespace kv::accounts
