#pragma once
// The databases of the branch transfer. The head office is one PostgreSQL database that a
// KVServer in head-office mode serves to the branches; a branch keeps its side in SQLite files of
// its home: Data/Branch.db (the tables the transfer reads and writes, with the company database's
// storage rules), sysinit.db (the schedule, the last-transfer times and the table-driven
// definitions) and imglist.sys (the versions of the pictures it holds). Several tables share a
// name with a table of the company database but have the transfer's layout, which is why the
// branch's side is a file of its own.
#include "schema/TableSchema.h"

#include <QList>

namespace kv::schema {

inline constexpr char16_t BranchDatabaseName[] = u"Data\\Branch.db";
inline constexpr char16_t TransferSettingsDatabaseName[] = u"sysinit.db";
inline constexpr char16_t PictureIndexName[] = u"imglist.sys";

// The head office: registered branches (L_FD), bills with their lines, every branch's stock,
// sales and retail lines, the members and their stored value, the points rules, goods and
// pictures, and L_TransferBatch, the uploads it has applied. Text keys are indexed without
// letter case.
const QList<Table>& headOfficeTables();

// Data/Branch.db.
const QList<Table>& branchTables();

// sysinit.db: sysinf (one row), downupTable and downupTableField, named as the transfer has
// always named them, and TransferBatch, the uploads whose answer was lost.
const QList<Table>& transferSettingsTables();

// imglist.sys: imglist.
const QList<Table>& pictureIndexTables();

} // namespace kv::schema
