#pragma once
// The one rule by which a client's delta reaches its table on every database: which table is
// written, how a changed row is found again, what is written and read back as stored, and how a
// failed row is reported. An ApplyDialect supplies what differs between the databases.
#include "apply/ApplyDialect.h"
#include "apply/DeltaWalk.h"
#include "remote/Protocol.h"

#include <QHash>

namespace kv::server {

// The columns that say whose row it is, by table (lower-case name): a bill line's bill and room, a
// bill's room, a card movement's card. A modify or delete finds its row only while these still
// hold what the client read, so a row that a split, merge or move gave to another owner meanwhile
// is refused rather than written where it no longer belongs.
using OwnerColumns = QHash<QString, QStringList>;

// What every apply is told, whatever the database.
struct ApplyRules {
    OwnerColumns owners;
    QString errorLogPath;   // every row error is appended here
    // 0: the first row error undoes the whole apply (what the clients send). N > 0: up to N rows
    // may fail and the rows that succeeded are kept; one more error undoes everything. Below 0:
    // no limit, the rows that succeeded are always kept.
    int maxErrors = 0;
};

// The error of a row that no longer matches what the client read, or matches more than one row.
inline const QString RecordChangedMessage = QStringLiteral("记录已被其他用户修改或删除");

// A value of a delta that stands for NULL: none, or a date-time that is no date.
bool isNullInDelta(const QVariant& value);

// The table an apply writes: the one contributing the most fields of the delta; lookup columns
// joined in from other tables are never written. Throws db::DbError when no field names a table.
QString updateTableOf(const remote::Delta& delta);

// How the delta's fields reach the table's columns. Fails through the dialect when a field names
// a column the table lacks.
TablePlan planFor(const ApplyTable& table, const remote::Delta& delta, const ApplyDialect& dialect);
TablePlan planFor(ApplyDialect& dialect, const remote::Delta& delta);

// The fields whose original values must still be stored for a modify or delete to find its row: a
// keyed table's key, the owner columns, and for a modify the columns it writes, so that a change
// another writer made to other columns meanwhile (the board's minutes of a running service, a
// recalculation) is kept and one to the same columns refuses the row. Without the key: every
// original value except long texts and bytes.
QList<BoundColumn> locatingColumns(const TablePlan& plan, const remote::RowChange& change);

// The plan's columns that the owners name for its table.
QList<BoundColumn> ownerColumnsOf(const TablePlan& plan, const OwnerColumns& owners);

// Writes the rows of one apply through a dialect.
class RowWriter {
public:
    RowWriter(ApplyDialect& dialect, const ApplyRules& rules) : m_dialect(dialect), m_rules(rules) {}

    // The plan of a delta; each table is described once per writer.
    TablePlan plan(const remote::Delta& delta);
    // The row's outcome: the row as stored for inserts and modifies, or the error.
    remote::RowOutcome write(const TablePlan& plan, const remote::Delta& delta, int row);

private:
    std::unique_ptr<StoredRow> insert(const TablePlan& plan, const remote::RowChange& change);
    QVariant locate(const TablePlan& plan, const remote::RowChange& change);
    std::unique_ptr<StoredRow> update(const TablePlan& plan, const remote::RowChange& change, const QVariant& rowId);
    void remove(const TablePlan& plan, const QVariant& rowId);
    std::unique_ptr<StoredRow> written(const TablePlan& plan, const QString& sql, const QVariantList& values,
                                       const QVariant& rowId);
    std::unique_ptr<StoredRow> readBack(const TablePlan& plan, const QVariant& rowId);

    ApplyDialect& m_dialect;
    const ApplyRules& m_rules;
    QHash<QString, ApplyTable> m_tables;   // by lower-case name
};

// The whole apply: the rows in DeltaWalk's order inside a Scope made of scopeArguments (a
// transaction, or a savepoint inside DBTran). Throws when it cannot start: no table to update, a
// field naming a column the table lacks, the database busy; row errors are counted in the result.
template <typename Scope, typename... ScopeArguments>
remote::ApplyResult writeDelta(ApplyDialect& dialect, const remote::Delta& delta, const ApplyRules& rules,
                               ScopeArguments&... scopeArguments)
{
    RowWriter writer(dialect, rules);
    return DeltaWalk<TablePlan>(
               rules.maxErrors, [&writer](const remote::Delta& nested) { return writer.plan(nested); },
               [&writer](const TablePlan& plan, const remote::Delta& changes, int row) {
                   return writer.write(plan, changes, row);
               })
        .template run<Scope>(delta, rules.errorLogPath, scopeArguments...);
}

} // namespace kv::server
