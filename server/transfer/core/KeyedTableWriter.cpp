/*
 * Writes rows into one branch table by key, updating the row a key finds or else inserting a new
 * one. The constructor checks the table and its key columns once, so every later call uses columns
 * known to exist.
 */
#include "transfer/core/KeyedTableWriter.h"

#include "db/Database.h"
#include "schema/Ddl.h"

namespace kv::server::transfer {

KeyedTableWriter::KeyedTableWriter(db::Database& branch, const QString& table, QStringList keyColumns)
    : m_branch(branch), m_keyColumns(std::move(keyColumns))
{
    // The table name used in SQL is the catalog's own, taken after the lookup succeeds.
    m_table = m_branch.catalog().table(table);
    if (!m_table)
        throw StepError(QStringLiteral("分店没有表“%1”").arg(table));
    m_tableName = m_table->name;
    for (const QString& column : m_keyColumns) {
        if (!m_table->column(column))
            throw StepError(QStringLiteral("表“%1”没有字段“%2”").arg(m_tableName, column));
    }
}

std::optional<qint64> KeyedTableWriter::find(const QVariantList& key)
{
    QStringList conditions;
    for (const QString& column : m_keyColumns)
        conditions.append(schema::quotedName(column) + QStringLiteral(" = ? COLLATE NOCASE"));
    // With no key columns there is no WHERE clause, so the table's first row is matched.
    const QString where = conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    db::Statement found = m_branch.prepare(
        QStringLiteral("SELECT rowid FROM %1%2 ORDER BY rowid LIMIT 1").arg(schema::quotedName(m_tableName), where));
    for (int i = 0; i < m_keyColumns.size(); ++i)
        found.bind(i + 1, key.value(i));
    if (!found.step())
        return std::nullopt;
    return found.value(0).toLongLong();
}

void KeyedTableWriter::insert(const FieldValues& values)
{
    insertBranchRow(m_branch, m_tableName, values);
}

void KeyedTableWriter::update(qint64 row, const FieldValues& values)
{
    updateBranchRows(m_branch, m_tableName, values, QStringLiteral("rowid = ?"), {row});
}

void KeyedTableWriter::write(const QVariantList& key, const FieldValues& values)
{
    if (const std::optional<qint64> row = find(key))
        update(*row, values);
    else
        insert(values);
}

} // namespace kv::server::transfer
