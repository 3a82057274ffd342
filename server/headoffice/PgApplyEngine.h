#pragma once
// Writes a branch's delta to the head office's table by the apply rule (apply/ApplyRule.h): names,
// numbered parameters and casts as PostgreSQL takes them, rows named by their ctid and locked
// while they are found, written rows returned by their statement, and the whole apply in one
// transaction, or a savepoint inside DBTran.
#include "apply/ApplyRule.h"
#include "headoffice/PgTableCatalog.h"
#include "pg/Connection.h"
#include "remote/Protocol.h"

#include <optional>

namespace kv::headoffice {

// The head office's providers leave location at its default.
using PgApplyOptions = server::ApplyRules;

// Throws PgError or db::DbError when the apply cannot start (no table to update, a field naming a
// column the table lacks); row errors are counted in the result.
remote::ApplyResult applyDelta(pg::Connection& connection, PgTableCatalog& catalog, const remote::Delta& delta,
                               const PgApplyOptions& options);

// The rows of a delta that only inserts, each writing the same fields and none an identity, by one
// COPY into its table: what a branch's upload sends by the thousand. The outcomes carry no stored
// rows. nullopt, with nothing written, when the delta is not of that kind. Throws PgError when the
// COPY fails (the caller's transaction is then aborted).
std::optional<remote::ApplyResult> copyInserts(pg::Connection& connection, PgTableCatalog& catalog,
                                               const remote::Delta& delta);

// The new rows of a delta in column form (an upload's parts) by one COPY into its table, each
// value written from its column's arrays. Throws PgError, with nothing stored, for a field that
// names no column of the table, a type other than its column's or an identity column (COPY
// would set it without moving its sequence); also when the COPY fails (the caller's transaction
// is then aborted). The rows stored.
qint64 copyInsertedParts(pg::Connection& connection, PgTableCatalog& catalog, const remote::Delta& delta);

// The savepoint of one write request: inside DBTran a savepoint, otherwise a transaction of its
// own. Undone when destroyed uncommitted.
class PgWriteScope {
public:
    explicit PgWriteScope(pg::Connection& connection);
    ~PgWriteScope();
    PgWriteScope(const PgWriteScope&) = delete;
    PgWriteScope& operator=(const PgWriteScope&) = delete;
    void commit();

private:
    pg::Connection& m_connection;
    bool m_savepoint = false;
    bool m_open = true;
};

} // namespace kv::headoffice
