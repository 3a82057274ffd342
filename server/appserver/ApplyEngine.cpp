#include "appserver/ApplyEngine.h"

#include "appserver/ClientStatements.h"
#include "appserver/PacketReader.h"
#include "db/Identifiers.h"

#include <algorithm>

namespace kv::server {

namespace {

ValueKind valueKind(db::JetKind kind)
{
    switch (kind) {
    case db::JetKind::Currency:
        return ValueKind::Money;
    case db::JetKind::DateTime:
        return ValueKind::DateTime;
    case db::JetKind::YesNo:
        return ValueKind::YesNo;
    case db::JetKind::Memo:
    case db::JetKind::Binary:
        return ValueKind::Long;
    default:
        return ValueKind::Plain;
    }
}

// A stored row as SQLite gave it, converted when a field reads it.
class SqliteStoredRow final : public StoredRow {
public:
    explicit SqliteStoredRow(QVariantList values) : m_values(std::move(values)) {}
    QVariant value(int column, remote::FieldType type) const override { return wireValue(type, m_values.value(column)); }

private:
    QVariantList m_values;
};

class SqliteDialect final : public ApplyDialect {
public:
    SqliteDialect(db::Database& db, ApplyStatements& statements) : m_db(db), m_statements(statements) {}

    ApplyTable describe(const QString& name) override
    {
        const db::CatalogTable* table = m_db.catalog().table(name);
        if (!table)
            fail(QStringLiteral("there is no table %1 to update").arg(name));
        ApplyTable described{table->name, db::quoteIdentifier(table->name), {}};
        for (const db::CatalogColumn& column : table->columns)
            described.columns.append({column.name, db::quoteIdentifier(column.name), valueKind(column.type.kind),
                                      column.primaryKey, column.autoIncrement});
        return described;
    }

    [[noreturn]] void fail(const QString& message) const override { throw db::DbError(0, message); }

    QString parameter(int) const override { return QStringLiteral("?"); }

    // Stored money and date-times may come from SQL arithmetic, so they match to the fourth
    // decimal and to the second; texts compare with the column's own collation.
    QString holds(const ApplyColumn& column, const QString& parameter) const override
    {
        switch (column.kind) {
        case ValueKind::Money:
            return QStringLiteral("abs(%1 - %2) < 0.00005").arg(column.sqlName, parameter);
        case ValueKind::DateTime:
            return QStringLiteral("abs(%1 - %2) < 0.5 / 86400").arg(column.sqlName, parameter);
        case ValueKind::YesNo:
        case ValueKind::Boolean:
            return QStringLiteral("((%1 <> 0) = (%2 <> 0))").arg(column.sqlName, parameter);
        default:
            return QStringLiteral("%1 = %2").arg(column.sqlName, parameter);
        }
    }

    QVariant bindable(const ApplyColumn&, const QVariant& value) const override { return value; }

    QString rowId() const override { return QStringLiteral("rowid"); }
    QString rowIdParameter(int) const override { return QStringLiteral("?"); }
    // The session holds the database's write lock already.
    QString lockClause() const override { return {}; }

    QVariantList rowIds(const QString& sql, const QVariantList& values) override
    {
        const StatementUse statement = m_statements.use(m_db, sql);
        statement->bindAll(values);
        QVariantList found;
        while (found.size() < 2 && statement->step())
            found.append(statement->value(0).toLongLong());
        return found;
    }

    std::unique_ptr<StoredRow> readRow(const QString& sql, const QVariantList& values) override
    {
        const StatementUse statement = m_statements.use(m_db, sql);
        statement->bindAll(values);
        if (!statement->step())
            return nullptr;
        QVariantList stored;
        for (int column = 0; column < statement->columnCount(); ++column)
            stored.append(statement->value(column));
        return std::make_unique<SqliteStoredRow>(std::move(stored));
    }

    void execute(const QString& sql, const QVariantList& values) override
    {
        m_statements.use(m_db, sql)->bindAll(values).execute();
    }

    // Read again rather than returned by the statement: the rounding triggers run after the write.
    std::unique_ptr<StoredRow> writeRow(const TablePlan& plan, const QString& sql, const QVariantList& values,
                                        const QVariant& rowId) override
    {
        execute(sql, values);
        return readRow(plan.readSql, {rowId.isValid() ? rowId : QVariant(m_db.lastInsertRowId())});
    }

    // AUTOINCREMENT moves on past a given value by itself.
    void generatedValueGiven(const TablePlan&, const ApplyColumn&, const QVariant&) override {}

    void beginRow() override { m_row.emplace(m_db, QStringLiteral("kv_row")); }
    void keepRow() override
    {
        m_row->release();
        m_row.reset();
    }
    void undoRow() override { m_row.reset(); }

private:
    db::Database& m_db;
    ApplyStatements& m_statements;
    std::optional<db::Savepoint> m_row;
};

} // namespace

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

remote::ApplyResult applyDelta(db::Database& db, const remote::Delta& delta, const ApplyOptions& options)
{
    ApplyStatements ownStatements;
    SqliteDialect dialect(db, options.statements ? *options.statements : ownStatements);
    return writeDelta<WriteScope>(dialect, delta, options, db);
}

} // namespace kv::server
