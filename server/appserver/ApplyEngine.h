#pragma once
// Writes a client's delta to its table: SQL built from the catalog with every value bound, each
// changed row located by its key and what the change overwrites, and the apply in one savepoint.
#include "appserver/ClientStatements.h"
#include "db/Database.h"
#include "remote/Protocol.h"

#include <map>
#include <optional>

namespace kv::server {

enum class RowLocation {
    // A row of a table with a key: the key, and for a modify the original values of the columns
    // it writes, so that a change another writer made to other columns meanwhile (the board's
    // minutes of a running service) is kept and one to the same columns refuses the row. A table
    // without a key, or a delta without the key's fields: every original value except memo and
    // binary columns.
    KeyAndWrittenColumns,
    Key,   // the primary key alone (the bill provider)
};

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

struct ApplyOptions {
    RowLocation location = RowLocation::KeyAndWrittenColumns;
    QString errorLogPath;   // every row error is appended here
    // 0: the first row error undoes the whole apply (what the clients send). N > 0: up to N rows
    // may fail and the rows that succeeded are kept; one more error undoes everything. Below 0:
    // no limit, the rows that succeeded are always kept.
    int maxErrors = 0;
    // Kept by the caller from one apply to the next; null: for this apply only.
    ApplyStatements* statements = nullptr;
};

// The error of a row that no longer matches what the client read, or matches more than one row.
inline const QString RecordChangedMessage = QStringLiteral("记录已被其他用户修改或删除");

// A value of a delta that stands for NULL: none, or a date-time that is no date.
bool isNullInDelta(const QVariant& value);

// The table an apply writes: the one contributing the most fields of the delta; lookup columns
// joined in from other tables are never written. Throws db::DbError when no field names a table.
QString updateTableOf(const remote::Delta& delta);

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
