#include "headoffice/PgApplyEngine.h"

#include "appserver/ApplyEngine.h"
#include "appserver/DeltaWalk.h"
#include "headoffice/PgPacketReader.h"
#include "pg/Identifiers.h"
#include "pg/PgError.h"
#include "pg/TypeOids.h"
#include "text/Money.h"

#include <QScopeGuard>
#include <QSet>

#include <libpq-fe.h>

#include <optional>

namespace kv::headoffice {

using remote::ChangeKind;
using remote::Delta;
using remote::RowChange;
using remote::RowOutcome;

namespace {

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A field of the delta stored in a column of the update table.
struct BoundColumn {
    int field = -1;
    const PgColumn* column = nullptr;
    QString sqlName;
};

struct TablePlan {
    const PgTable* table = nullptr;
    QList<BoundColumn> columns;
    QList<BoundColumn> keys;        // empty when the delta lacks one of the key's columns
    QList<BoundColumn> allValues;   // compared where there is no key: no long texts, no bytes
};

TablePlan planFor(PgTableCatalog& catalog, const Delta& delta)
{
    TablePlan plan;
    plan.table = &catalog.table(server::updateTableOf(delta));
    QSet<int> seen;
    for (int i = 0; i < delta.fields.size(); ++i) {
        const remote::FieldDef& field = delta.fields[i];
        if (field.type == remote::FieldType::Dataset || !sameName(field.baseTable, plan.table->name))
            continue;
        const PgColumn* column = plan.table->column(field.baseColumn);
        if (!column)
            throw pg::PgError(QString(), QStringLiteral("the table %1 has no column %2").arg(plan.table->name, field.baseColumn));
        if (seen.contains(column->number))
            continue;
        seen.insert(column->number);
        const BoundColumn bound{i, column, pg::quoteIdentifier(column->name.toLower())};
        plan.columns.append(bound);
        if (column->key)
            plan.keys.append(bound);
        if (column->type != remote::FieldType::Memo && column->type != remote::FieldType::Blob)
            plan.allValues.append(bound);
    }
    if (plan.keys.size() != plan.table->keyColumnCount())
        plan.keys.clear();
    return plan;
}

// One condition locating a row; date-times match to the second, as the clients hold them.
QString condition(const BoundColumn& bound, const QVariant& original, QVariantList& parameters)
{
    if (server::isNullInDelta(original))
        return bound.sqlName + QStringLiteral(" IS NULL");
    parameters.append(original);
    const QString parameter = QStringLiteral("$%1").arg(parameters.size());
    switch (bound.column->type) {
    case remote::FieldType::DateTime:
        return QStringLiteral("date_trunc('second', %1) = %2::timestamp").arg(bound.sqlName, parameter);
    case remote::FieldType::Boolean:
        if (bound.column->typeOid == pg::oid::Bool)
            return QStringLiteral("%1 = %2::boolean").arg(bound.sqlName, parameter);
        return QStringLiteral("(%1 <> 0) = %2::boolean").arg(bound.sqlName, parameter);
    default:
        return QStringLiteral("%1 = %2").arg(bound.sqlName, parameter);
    }
}

// A yes/no stored as smallint takes 1 or 0; a QVariant bool binds as that already.
QVariant boundValue(const BoundColumn& bound, const QVariant& value)
{
    if (bound.column->type == remote::FieldType::Boolean && bound.column->typeOid == pg::oid::Bool && value.isValid())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value;
}

class DeltaApplier {
public:
    DeltaApplier(pg::Connection& connection, PgTableCatalog& catalog, const PgApplyOptions& options)
        : m_connection(connection), m_catalog(catalog), m_options(options)
    {
    }

    remote::ApplyResult run(const Delta& delta)
    {
        return server::DeltaWalk<TablePlan>(
                   m_options.maxErrors, [this](const Delta& nested) { return planFor(m_catalog, nested); },
                   [this](const TablePlan& plan, const Delta& changes, int row) { return applyRow(plan, changes, row); })
            .template run<PgWriteScope>(delta, m_options.errorLogPath, m_connection);
    }

private:
    RowOutcome applyRow(const TablePlan& plan, const Delta& delta, int row)
    {
        RowOutcome outcome;
        const RowChange& change = delta.rows[row];
        // A failed statement aborts the whole transaction on PostgreSQL: where the rows that
        // succeed are kept, each row is undone alone.
        const bool alone = m_options.maxErrors != 0;
        try {
            if (alone)
                m_connection.execute(QStringLiteral("SAVEPOINT kv_row"));
            if (change.kind == ChangeKind::Insert)
                outcome.stored = storedRow(plan, delta, change, insert(plan, change));
            else if (change.kind == ChangeKind::Modify)
                outcome.stored = storedRow(plan, delta, change, update(plan, change, locate(plan, change)));
            else
                remove(plan, locate(plan, change));
            if (alone)
                m_connection.execute(QStringLiteral("RELEASE SAVEPOINT kv_row"));
        } catch (const std::exception& error) {
            if (alone)
                undoRow();
            outcome.error = QString::fromUtf8(error.what());
        }
        return outcome;
    }

    void undoRow()
    {
        try {
            m_connection.execute(QStringLiteral("ROLLBACK TO SAVEPOINT kv_row"));
            m_connection.execute(QStringLiteral("RELEASE SAVEPOINT kv_row"));
        } catch (const pg::PgError&) {
            // The connection is gone; the scope's rollback says so.
        }
    }

    pg::Result insert(const TablePlan& plan, const RowChange& change)
    {
        QStringList names;
        QStringList placeholders;
        QVariantList values;
        std::optional<std::pair<const BoundColumn*, QVariant>> explicitIdentity;
        for (const BoundColumn& bound : plan.columns) {
            const QVariant value = change.current.value(bound.field);
            // An identity is generated unless the branch gave one.
            if (!change.assigned.value(bound.field) || (bound.column->identity && server::isNullInDelta(value)))
                continue;
            names.append(bound.sqlName);
            values.append(boundValue(bound, value));
            placeholders.append(QStringLiteral("$%1").arg(values.size()));
            if (bound.column->identity)
                explicitIdentity.emplace(&bound, value);
        }
        const QString sql = names.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING *").arg(plan.table->sqlName)
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING *")
                  .arg(plan.table->sqlName, names.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")));
        pg::Result stored = m_connection.query(sql, values);
        if (explicitIdentity)
            moveIdentityPast(plan, *explicitIdentity->first, explicitIdentity->second);
        return stored;
    }

    // An identity given explicitly moves the sequence on, so later generated ones never meet it.
    void moveIdentityPast(const TablePlan& plan, const BoundColumn& bound, const QVariant& value)
    {
        m_connection.query(QStringLiteral("SELECT setval(s, greatest($3::bigint, coalesce(pg_sequence_last_value(s), 1)))"
                                          " FROM (SELECT pg_get_serial_sequence($1, $2)::regclass AS s) q"),
                           {plan.table->sqlName, bound.column->name.toLower(), value});
    }

    QList<BoundColumn> locators(const TablePlan& plan, const RowChange& change) const
    {
        if (plan.keys.isEmpty())
            return plan.allValues;
        QList<BoundColumn> found = plan.keys;
        if (change.kind != ChangeKind::Modify)
            return found;
        for (const BoundColumn& bound : plan.columns) {
            if (change.assigned.value(bound.field) && !bound.column->key)
                found.append(bound);
        }
        return found;
    }

    // The one row that still holds the original values that locate it, locked for the change.
    QString locate(const TablePlan& plan, const RowChange& change)
    {
        const QList<BoundColumn> located = locators(plan, change);
        if (located.isEmpty())
            throw pg::PgError(QString(), QStringLiteral("no field of the changes locates a row of %1").arg(plan.table->name));
        QStringList conditions;
        QVariantList parameters;
        for (const BoundColumn& bound : located)
            conditions.append(condition(bound, boundValue(bound, change.original.value(bound.field)), parameters));
        const pg::Result rows = m_connection.query(QStringLiteral("SELECT ctid FROM %1 WHERE %2 LIMIT 2 FOR UPDATE")
                                                       .arg(plan.table->sqlName, conditions.join(QStringLiteral(" AND "))),
                                                   parameters);
        if (rows.rowCount() != 1)
            throw pg::PgError(QString(), server::RecordChangedMessage);
        return rows.text(0, 0);
    }

    pg::Result update(const TablePlan& plan, const RowChange& change, const QString& rowId)
    {
        QStringList assignments;
        QVariantList values;
        for (const BoundColumn& bound : plan.columns) {
            if (!change.assigned.value(bound.field))
                continue;
            values.append(boundValue(bound, change.current.value(bound.field)));
            assignments.append(QStringLiteral("%1 = $%2").arg(bound.sqlName).arg(values.size()));
        }
        values.append(rowId);
        const QString where = QStringLiteral("ctid = $%1::tid").arg(values.size());
        if (assignments.isEmpty())
            return m_connection.query(QStringLiteral("SELECT * FROM %1 WHERE %2").arg(plan.table->sqlName, where), values);
        return m_connection.query(QStringLiteral("UPDATE %1 SET %2 WHERE %3 RETURNING *")
                                      .arg(plan.table->sqlName, assignments.join(QStringLiteral(", ")), where),
                                  values);
    }

    void remove(const TablePlan& plan, const QString& rowId)
    {
        m_connection.execute(QStringLiteral("DELETE FROM %1 WHERE ctid = $1::tid").arg(plan.table->sqlName), {rowId});
    }

    // The row as stored, in the delta's field order: the table's columns as the database now holds
    // them (generated Aut_ID, defaults), every other field as the branch sent it.
    QVariantList storedRow(const TablePlan& plan, const Delta& delta, const RowChange& change, const pg::Result& stored)
    {
        if (stored.rowCount() != 1)
            throw pg::PgError(QString(), server::RecordChangedMessage);
        QVariantList values;
        values.reserve(delta.fields.size());
        for (int i = 0; i < delta.fields.size(); ++i) {
            const remote::FieldDef& field = delta.fields[i];
            const bool fromClient = change.kind == ChangeKind::Insert || change.assigned.value(i);
            const int column = field.type != remote::FieldType::Dataset && sameName(field.baseTable, plan.table->name)
                ? stored.columnIndex(field.baseColumn)
                : -1;
            if (column >= 0)
                values.append(valueOf(stored, 0, column, field.type));
            else
                values.append(fromClient ? change.current.value(i) : change.original.value(i));
        }
        return values;
    }

    pg::Connection& m_connection;
    PgTableCatalog& m_catalog;
    const PgApplyOptions& m_options;
};

// A value in COPY's text form for its column: NULL as \N, backslash, tab and line breaks escaped.
void appendCopyValue(QByteArray& line, const BoundColumn& bound, const QVariant& value)
{
    if (server::isNullInDelta(value)) {
        line += "\\N";
        return;
    }
    QByteArray text;
    if (value.metaType() == QMetaType::fromType<Money>()) {
        text = value.value<Money>().toString().toUtf8();
    } else {
        switch (value.metaType().id()) {
        case QMetaType::Bool:
            text = bound.column->typeOid == pg::oid::Bool ? (value.toBool() ? "t" : "f") : (value.toBool() ? "1" : "0");
            break;
        case QMetaType::Double:
            text = QByteArray::number(value.toDouble(), 'g', 17);
            break;
        case QMetaType::QDateTime:
            text = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
            break;
        case QMetaType::QByteArray:
            text = "\\x" + value.toByteArray().toHex();
            break;
        default:
            text = value.toString().toUtf8();
            break;
        }
    }
    for (const char c : std::as_const(text)) {
        switch (c) {
        case '\\': line += "\\\\"; break;
        case '\t': line += "\\t"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        default: line += c; break;
        }
    }
}

} // namespace

std::optional<remote::ApplyResult> copyInserts(pg::Connection& connection, PgTableCatalog& catalog, const Delta& delta)
{
    if (delta.rows.isEmpty())
        return std::nullopt;
    const QList<bool>& assigned = delta.rows.first().assigned;
    for (const RowChange& row : delta.rows) {
        if (row.kind != ChangeKind::Insert || !row.details.empty() || row.assigned != assigned)
            return std::nullopt;
    }
    const TablePlan plan = planFor(catalog, delta);
    QList<BoundColumn> columns;
    QStringList names;
    for (const BoundColumn& bound : plan.columns) {
        if (!assigned.value(bound.field))
            continue;
        if (bound.column->identity)
            return std::nullopt;   // an identity given explicitly moves its sequence: row by row
        columns.append(bound);
        names.append(bound.sqlName);
    }
    if (columns.isEmpty())
        return std::nullopt;
    pg::CopyIn copy = connection.copyIn(
        QStringLiteral("COPY %1 (%2) FROM STDIN").arg(plan.table->sqlName, names.join(QStringLiteral(", "))));
    constexpr qsizetype PieceBytes = 1 << 20;
    QByteArray piece;
    remote::ApplyResult result;
    for (int row = 0; row < delta.rows.size(); ++row) {
        const QVariantList& values = delta.rows[row].current;
        for (int i = 0; i < columns.size(); ++i) {
            if (i > 0)
                piece += '\t';
            appendCopyValue(piece, columns[i], values.value(columns[i].field));
        }
        piece += '\n';
        if (piece.size() >= PieceBytes) {
            copy.put(piece);
            piece.clear();
        }
        result.rows.append(RowOutcome{row, {}, {}, {}});
    }
    copy.put(piece);
    copy.finish();
    return result;
}

remote::ApplyResult applyDelta(pg::Connection& connection, PgTableCatalog& catalog, const Delta& delta,
                               const PgApplyOptions& options)
{
    return DeltaApplier(connection, catalog, options).run(delta);
}

PgWriteScope::PgWriteScope(pg::Connection& connection) : m_connection(connection)
{
    m_savepoint = m_connection.inTransaction();
    m_connection.execute(m_savepoint ? QStringLiteral("SAVEPOINT kv_request") : QStringLiteral("BEGIN"));
}

PgWriteScope::~PgWriteScope()
{
    if (!m_open)
        return;
    try {
        if (m_savepoint) {
            m_connection.execute(QStringLiteral("ROLLBACK TO SAVEPOINT kv_request"));
            m_connection.execute(QStringLiteral("RELEASE SAVEPOINT kv_request"));
        } else {
            m_connection.execute(QStringLiteral("ROLLBACK"));
        }
    } catch (const pg::PgError&) {
        // A connection that is gone has rolled back by itself.
    }
}

void PgWriteScope::commit()
{
    // A transaction a failed statement aborted would only be rolled back by COMMIT.
    if (PQtransactionStatus(m_connection.handle()) == PQTRANS_INERROR)
        throw pg::PgError(QStringLiteral("25P02"), QStringLiteral("the transaction was aborted by an earlier error"));
    m_open = false;
    m_connection.execute(m_savepoint ? QStringLiteral("RELEASE SAVEPOINT kv_request") : QStringLiteral("COMMIT"));
}

} // namespace kv::headoffice
