#pragma once
// The table-driven download of base data, driven by the rows of downupTable and downupTableField:
// each row names a SELECT at the head office (serverSQL, PostgreSQL's), the branch's table (the
// table ClientSQL reads, Jet, only looked at), a key column and the columns to copy.
// DownloadTables (updown 0) inserts or updates every row the head office returns; DownloadNewRows
// (updown 1) inserts only the rows the branch lacks. Keys compare without letter case, and each
// table is one transaction: an error keeps nothing of that table and leaves the last-run time, so
// the next run takes the same window again without doubling anything.
#include "transfer/core/TransferSteps.h"

namespace kv::server::transfer {

void downloadTables(StepContext& context);
void downloadNewRows(StepContext& context);

// serverSQL limited to the rows changed since $1 or never stamped: the clause joins an existing
// WHERE (the word in any letter case) with " and (...)", else it becomes the WHERE.
QString windowedServerSql(const QString& serverSql, const QString& timeField);

} // namespace kv::server::transfer
