#include "appserver/ApplyEngine.h"

#include "appserver/ClientStatements.h"
#include "appserver/DeltaWalk.h"
#include "appserver/PacketReader.h"
#include "db/Identifiers.h"

#include <QDateTime>
#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <map>

namespace kv::server {

using remote::ChangeKind;
using remote::Delta;
using remote::RowChange;
using remote::RowOutcome;

namespace {

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Names come from the catalog, never from the client, so quoting only has to keep them names.
QString quoted(const QString& name)
{
    return db::quoteIdentifier(name);
}

// A field of the delta stored in a column of the update table.
struct BoundColumn {
    int field = -1;
    db::CatalogColumn column;
    QString quotedName;
};

// How the rows of one delta reach their table, worked out once for all its rows.
struct TablePlan {
    QString table;                  // as the catalog spells it
    QList<BoundColumn> columns;     // one field per column
    QList<BoundColumn> keys;        // the fields of the table's key; empty when the delta lacks one
    QList<BoundColumn> allValues;   // the fields compared where there is no key
    QString readBackSql;            // the columns of one stored row, by rowid; empty without columns
    QList<int> readBackPositions;   // per field of the delta, its column in that row, or -1
};

// Long texts and binary values are left out when a row is found by all it holds: its short
// values find it.
bool comparedWithoutKey(const db::CatalogColumn& column)
{
    return column.type.kind != db::JetKind::Memo && column.type.kind != db::JetKind::Binary;
}

// The read-back of a stored row: every field naming a column of the table takes the column's
// stored value, also where two fields name the same column.
void planReadBack(TablePlan& plan, const Delta& delta)
{
    QStringList names;
    QHash<QString, int> positions;
    for (const BoundColumn& bound : plan.columns) {
        positions.insert(bound.column.name.toLower(), int(names.size()));
        names.append(bound.quotedName);
    }
    if (!names.isEmpty())
        plan.readBackSql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                               .arg(names.join(QStringLiteral(", ")), quoted(plan.table));
    for (const remote::FieldDef& field : delta.fields) {
        const bool stored = field.type != remote::FieldType::Dataset && sameName(field.baseTable, plan.table);
        plan.readBackPositions.append(stored ? positions.value(field.baseColumn.toLower(), -1) : -1);
    }
}

TablePlan planFor(db::Database& db, const Delta& delta)
{
    const QString tableName = updateTableOf(delta);
    const db::CatalogTable* table = db.catalog().table(tableName);
    if (!table)
        throw db::DbError(0, QStringLiteral("there is no table %1 to update").arg(tableName));
    TablePlan plan;
    plan.table = table->name;
    QSet<QString> seen;
    for (int i = 0; i < delta.fields.size(); ++i) {
        const remote::FieldDef& field = delta.fields[i];
        if (field.type == remote::FieldType::Dataset || !sameName(field.baseTable, tableName))
            continue;
        const db::CatalogColumn* column = table->column(field.baseColumn);
        if (!column)
            throw db::DbError(0, QStringLiteral("the table %1 has no column %2").arg(table->name, field.baseColumn));
        if (seen.contains(column->name.toLower()))
            continue;
        seen.insert(column->name.toLower());
        plan.columns.append({i, *column, quoted(column->name)});
        if (column->primaryKey)
            plan.keys.append(plan.columns.back());
        if (comparedWithoutKey(*column))
            plan.allValues.append(plan.columns.back());
    }
    const auto keyColumns = std::count_if(table->columns.cbegin(), table->columns.cend(),
                                          [](const db::CatalogColumn& column) { return column.primaryKey; });
    if (plan.keys.size() != keyColumns)
        plan.keys.clear();
    planReadBack(plan, delta);
    return plan;
}

// One condition of a row's location. Stored money and date-times may come from SQL arithmetic, so
// they match to the fourth decimal and to the second.
QString condition(const BoundColumn& bound, const QVariant& original, QVariantList& parameters)
{
    const QString& name = bound.quotedName;
    if (isNullInDelta(original))
        return name + QStringLiteral(" IS NULL");
    parameters.append(original);
    switch (bound.column.type.kind) {
    case db::JetKind::Currency:
        return QStringLiteral("abs(%1 - ?) < 0.00005").arg(name);
    case db::JetKind::DateTime:
        return QStringLiteral("abs(%1 - ?) < 0.5 / 86400").arg(name);
    case db::JetKind::YesNo:
        return QStringLiteral("((%1 <> 0) = (? <> 0))").arg(name);
    default:
        // Texts compare with the column's own collation.
        return name + QStringLiteral(" = ?");
    }
}

// Applies one delta with its nested deltas and counts the rows that fail.
class DeltaApplier {
public:
    DeltaApplier(db::Database& db, const ApplyOptions& options)
        : m_db(db), m_options(options), m_statements(options.statements ? *options.statements : m_ownStatements)
    {
    }

    remote::ApplyResult run(const Delta& delta)
    {
        return DeltaWalk<TablePlan>(
                   m_options.maxErrors, [this](const Delta& nested) { return planFor(m_db, nested); },
                   [this](const TablePlan& plan, const Delta& changes, int row) { return applyRow(plan, changes, row); })
            .template run<WriteScope>(delta, m_options.errorLogPath, m_db);
    }

private:
    RowOutcome applyRow(const TablePlan& plan, const Delta& delta, int row)
    {
        RowOutcome outcome;
        outcome.row = row;
        const RowChange& change = delta.rows[row];
        try {
            // Only where the rows that succeed are kept must a failed row be undone alone: at an
            // error limit of 0 its failure undoes the whole apply.
            std::optional<db::Savepoint> savepoint;
            if (m_options.maxErrors != 0)
                savepoint.emplace(m_db, QStringLiteral("kv_row"));
            if (change.kind == ChangeKind::Insert) {
                outcome.stored = readBack(plan, delta, change, insert(plan, change));
            } else if (change.kind == ChangeKind::Modify) {
                const qint64 rowId = locate(plan, change);
                update(plan, change, rowId);
                outcome.stored = readBack(plan, delta, change, rowId);
            } else {
                remove(plan, locate(plan, change));
            }
            if (savepoint)
                savepoint->release();
        } catch (const db::DbError& error) {
            outcome.error = error.message();
        } catch (const std::exception& error) {
            outcome.error = QString::fromUtf8(error.what());
        }
        return outcome;
    }

    qint64 insert(const TablePlan& plan, const RowChange& change)
    {
        QStringList names;
        QVariantList values;
        for (const BoundColumn& bound : plan.columns) {
            const QVariant value = change.current.value(bound.field);
            // An auto-number is generated unless the client gave one.
            if (!change.assigned.value(bound.field) || (bound.column.autoIncrement && isNullInDelta(value)))
                continue;
            names.append(bound.quotedName);
            values.append(value);
        }
        const QString sql = names.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(plan.table))
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(quoted(plan.table), names.join(QStringLiteral(", ")),
                       QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
        m_statements.use(m_db, sql)->bindAll(values).execute();
        return m_db.lastInsertRowId();
    }

    // The fields whose original values must still be stored for the change to find its row.
    QList<BoundColumn> locators(const TablePlan& plan, const RowChange& change) const
    {
        if (m_options.location == RowLocation::Key)
            return plan.keys;
        if (plan.keys.isEmpty())
            return plan.allValues;
        QList<BoundColumn> found = plan.keys;
        if (change.kind != ChangeKind::Modify)
            return found;
        for (const BoundColumn& bound : plan.columns) {
            if (change.assigned.value(bound.field) && !bound.column.primaryKey)
                found.append(bound);
        }
        return found;
    }

    // The one row that still holds the original values that locate it; none or several is a row
    // error.
    qint64 locate(const TablePlan& plan, const RowChange& change)
    {
        const QList<BoundColumn> located = locators(plan, change);
        if (located.isEmpty())
            throw db::DbError(0, QStringLiteral("no field of the changes locates a row of %1").arg(plan.table));
        QStringList conditions;
        QVariantList parameters;
        for (const BoundColumn& bound : located)
            conditions.append(condition(bound, change.original.value(bound.field), parameters));
        const QString sql = QStringLiteral("SELECT rowid FROM %1 WHERE %2 LIMIT 2")
                                .arg(quoted(plan.table), conditions.join(QStringLiteral(" AND ")));
        const StatementUse statement = m_statements.use(m_db, sql);
        statement->bindAll(parameters);
        if (!statement->step())
            throw db::DbError(0, RecordChangedMessage);
        const qint64 rowId = statement->value(0).toLongLong();
        if (statement->step())
            throw db::DbError(0, RecordChangedMessage);
        return rowId;
    }

    void update(const TablePlan& plan, const RowChange& change, qint64 rowId)
    {
        QStringList assignments;
        QVariantList values;
        for (const BoundColumn& bound : plan.columns) {
            if (!change.assigned.value(bound.field))
                continue;
            assignments.append(bound.quotedName + QStringLiteral(" = ?"));
            values.append(change.current.value(bound.field));
        }
        if (assignments.isEmpty())
            return;
        values.append(rowId);
        const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                                .arg(quoted(plan.table), assignments.join(QStringLiteral(", ")));
        m_statements.use(m_db, sql)->bindAll(values).execute();
    }

    void remove(const TablePlan& plan, qint64 rowId)
    {
        const QString sql = QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoted(plan.table));
        m_statements.use(m_db, sql)->bind(1, rowId).execute();
    }

    // The row as stored, in the delta's field order: the table's columns as the database now holds
    // them (generated Aut_ID, defaults, rounding), every other field as the client sent it.
    QVariantList readBack(const TablePlan& plan, const Delta& delta, const RowChange& change, qint64 rowId)
    {
        QVariantList stored;
        stored.reserve(delta.fields.size());
        for (int i = 0; i < delta.fields.size(); ++i) {
            const bool fromClient = change.kind == ChangeKind::Insert || change.assigned.value(i);
            stored.append(fromClient ? change.current.value(i) : change.original.value(i));
        }
        if (plan.readBackSql.isEmpty())
            return stored;
        const StatementUse statement = m_statements.use(m_db, plan.readBackSql);
        statement->bind(1, rowId);
        if (!statement->step())
            throw db::DbError(0, RecordChangedMessage);
        for (int i = 0; i < delta.fields.size(); ++i) {
            if (const int position = plan.readBackPositions[i]; position >= 0)
                stored[i] = wireValue(delta.fields[i].type, statement->value(position));
        }
        return stored;
    }

    db::Database& m_db;
    const ApplyOptions& m_options;
    ApplyStatements m_ownStatements;
    ApplyStatements& m_statements;
};

} // namespace

QString updateTableOf(const Delta& delta)
{
    QStringList tables;
    QHash<QString, int> counts;
    for (const remote::FieldDef& field : delta.fields) {
        if (field.baseTable.isEmpty())
            continue;
        const QString key = field.baseTable.toLower();
        if (!counts.contains(key))
            tables.append(field.baseTable);
        ++counts[key];
    }
    if (tables.isEmpty())
        throw db::DbError(0, QStringLiteral("the changes have no field of a table, so there is nothing to update"));
    QString best = tables.front();
    for (const QString& table : tables) {
        if (counts.value(table.toLower()) > counts.value(best.toLower()))
            best = table;
    }
    return best;
}

QList<RowOutcome> failedOnly(const QList<RowOutcome>& outcomes)
{
    QList<RowOutcome> failed;
    for (const RowOutcome& outcome : outcomes) {
        RowOutcome kept{outcome.row, outcome.error, {}, failedOnly(outcome.details)};
        if (!kept.error.isEmpty() || !kept.details.isEmpty())
            failed.append(std::move(kept));
    }
    return failed;
}

bool isNullInDelta(const QVariant& value)
{
    if (!value.isValid())
        return true;
    return value.metaType() == QMetaType::fromType<QDateTime>() && !value.toDateTime().isValid();
}

WriteScope::WriteScope(db::Database& db)
{
    if (db.inTransaction())
        m_savepoint.emplace(db, QStringLiteral("kv_request"));
    else
        m_transaction.emplace(db);
}

void WriteScope::commit()
{
    if (m_savepoint)
        m_savepoint->release();
    else
        m_transaction->commit();
}

StatementUse ApplyStatements::use(db::Database& db, const QString& sql)
{
    ++m_uses;
    auto found = m_statements.find(sql);
    if (found == m_statements.end()) {
        if (m_statements.size() >= Kept) {
            const auto oldest = std::min_element(m_statements.begin(), m_statements.end(), [](const auto& a, const auto& b) {
                return a.second.lastUse < b.second.lastUse;
            });
            m_statements.erase(oldest);
        }
        found = m_statements.emplace(sql, KeptStatement{db.prepare(sql), 0}).first;
    }
    found->second.lastUse = m_uses;
    return StatementUse(found->second.statement);
}

remote::ApplyResult applyDelta(db::Database& db, const Delta& delta, const ApplyOptions& options)
{
    return DeltaApplier(db, options).run(delta);
}

} // namespace kv::server
