#pragma once
// Backing the company database up to a file of the operator's choice and restoring it from one.
// Both copy through SQLite's backup API, so clients may go on writing during a backup, and a
// restore first proves the chosen file is a sound company database and keeps a safety copy.
#include "MaintenanceResult.h"

#include <QDateTime>
#include <QString>

namespace kv::server {

// The file a chosen name stands for: ".QDB" is appended unless the name holds ".QDB" exactly as
// written ("a" and "a.qdb" gain it, "a.QDB" and "a.QDB.old" keep their name).
QString backupFileName(const QString& chosenName);

// Copies the live database to the backup file, replacing it only with a copy that passed
// quick_check: "数据备份成功！", or why it failed.
MaintenanceResult backupDatabase(const QString& livePath, const QString& chosenName);

enum class BackupFileCheck {
    Usable,
    Missing,
    JetFile,        // a database of the old Windows system: it needs converting first
    NotDatabase,
    Damaged,        // an SQLite file that fails quick_check
    WrongEdition,   // S_Sys.IIT is not this server's edition, or unreadable
};

// Looks at a file without changing it. detail receives the checker's words for Damaged.
BackupFileCheck checkBackupFile(const QString& path, QString* detail = nullptr);

// Where the safety copy of a restore at that moment goes, below the home folder.
QString safetyCopyName(const QDateTime& when);

// Restores the live database from the backup file the chosen name stands for, once it passed
// checkBackupFile and the live database was copied to safetyCopyPath. Nothing may be connected
// to the live database. The live data stays unchanged on every failure.
MaintenanceResult restoreDatabase(const QString& livePath, const QString& chosenName, const QString& safetyCopyPath);

} // namespace kv::server
