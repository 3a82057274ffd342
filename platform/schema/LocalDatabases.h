#pragma once
// The workstation's own databases beside the programs: Report/dit.mdb (grid settings, bill-number
// rules, this branch's company data, surnames) and tmp/Temp.db (branding, the account-set repair
// list). They keep the names sites know them by (.mdb included) and are SQLite files like the
// company database.
#include "db/Database.h"
#include "schema/TableSchema.h"

#include <QList>
#include <QString>

namespace kv::schema {

inline constexpr char16_t GridSettingsDatabaseName[] = u"Report\\dit.mdb";
inline constexpr char16_t BrandingDatabaseName[] = u"tmp\\Temp.db";
// The SMS program's contacts, do-not-send list and send log.
inline constexpr char16_t MobileDatabaseName[] = u"Data\\Mobile.db";

// The document kinds that have bill-number rules: the counter's key, the kind's name and the
// prefix of its numbers.
struct DocumentKind {
    QString key;
    QString title;
    QString prefix;
};
const QList<DocumentKind>& documentKinds();

const QList<Table>& gridSettingsDatabaseTables();
const QList<Table>& brandingDatabaseTables();
const QList<Table>& mobileDatabaseTables();

// Create one database with its seed rows when the file is missing; an existing file is left as it
// is. Return true when they created it.
bool ensureGridSettingsDatabase(const QString& path);
bool ensureBrandingDatabase(const QString& path);
bool ensureMobileDatabase(const QString& path);

// The workstation's two (not the SMS program's), under the home folder (an existing folder or file whose name differs only in letter case
// is used). Returns the names created.
QStringList ensureLocalDatabases();

// The branch transfer's files (TransferSchema.h), each created when missing; sysinit.db gets its
// one sysinf row, every schedule off with the shortest intervals.
bool ensureBranchDatabase(const QString& path);
bool ensureTransferSettingsDatabase(const QString& path);
bool ensurePictureIndex(const QString& path);
// Data/Branch.db or sysinit.db, opened with the rollback journal they keep: a step's connection
// attaches sysinit.db to Branch.db, so that its rows and its last-run time commit together.
db::Database openTransferDatabase(const QString& path);
// All three under the home folder; returns the names created.
QStringList ensureTransferDatabases();

} // namespace kv::schema
