#pragma once
// The branch's side of the transfer's demonstration, beside the head office's demo rows: the
// table-driven download of the goods and their bar codes in sysinit.db, and in Data/Branch.db a
// bank and department, the branches, the size groups and what each upload of "【传输操作】" sends
// (a requisition, a sales bill, a retail sale with a gift and points, stock, a changed member, a
// stored-value movement) for the branch named.
#include <QString>

namespace kv::db {
class Database;
}

namespace kv::schema {

void insertBranchDemoRows(db::Database& branch, db::Database& settings, const QString& branchName);

} // namespace kv::schema
