#pragma once
// Writes a client's delta to its SQLite table by the apply rule (apply/ApplyRule.h): names and
// values as SQLite takes them, rows named by their rowid and read back after the rounding
// triggers ran, the statements kept, and the apply in one savepoint.
#include "apply/ApplyRule.h"
#include "appserver/ClientStatements.h"
#include "db/Database.h"
#include "remote/Protocol.h"

#include <map>
#include <optional>

namespace kv::server {

// The statements applies write with, prepared once each and kept by their SQL text: the rows
// that write the same columns of a table share one, where preparing it for every row took most
// of the time (preparing an INSERT compiles the table's rounding triggers), and a session keeps
// them from one apply to the next. The ones used least recently go beyond Kept.
class ApplyStatements {
public:
    static constexpr std::size_t Kept = 64;
    // Lent until the use ends; throws db::DbError when the text does not prepare.
    StatementUse use(db::Database& db, const QString& sql);
    std::size_t size() const { return m_statements.size(); }

private:
    struct KeptStatement {
        db::Statement statement;
        quint64 lastUse = 0;
    };
    std::map<QString, KeptStatement> m_statements;
    quint64 m_uses = 0;
};

struct ApplyOptions : ApplyRules {
    // Kept by the caller from one apply to the next; null: for this apply only.
    ApplyStatements* statements = nullptr;
};

// Applies the delta and returns the error count with each row's outcome: the stored row for
// inserts and modifies, or the error. When the apply is undone only the failed rows are listed.
// Throws db::DbError when it cannot start: no table to update, a field naming a column the table
// lacks, the database busy.
remote::ApplyResult applyDelta(db::Database& db, const remote::Delta& delta, const ApplyOptions& options);

// The savepoint of one write request: inside DBTran a savepoint, otherwise a transaction of its
// own that takes the write lock at once. Undone when destroyed uncommitted.
class WriteScope {
public:
    explicit WriteScope(db::Database& db);
    void commit();

private:
    std::optional<db::Transaction> m_transaction;
    std::optional<db::Savepoint> m_savepoint;
};

} // namespace kv::server
