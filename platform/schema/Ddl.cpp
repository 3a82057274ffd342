#include "schema/Ddl.h"

#include "db/Database.h"
#include "db/Identifiers.h"
#include "db/JetStorage.h"
#include "schema/DdlWriter.h"

#include <stdexcept>

namespace kv::schema {

namespace {

using db::JetKind;

class SqliteDdl final : public DdlDialect {
public:
    QString tableName(const Table& table) const override { return quotedName(table.name); }
    QString columnDefinition(const Column& column) const override { return schema::columnDefinition(column); }

    QString indexName(const Table& table, const Index& index) const override
    {
        return quotedName((index.unique ? QStringLiteral("UX_") : QStringLiteral("IX_")) + table.name + u'_'
                          + index.columns.join(u'_'));
    }

    QString indexKeys(const Table&, const Index& index) const override
    {
        QStringList columns;
        for (const QString& column : index.columns)
            columns << quotedName(column);
        return columns.join(u',');
    }
};

} // namespace

const QString& plainName(const QString& name)
{
    if (!db::isPlainIdentifier(name))
        throw std::invalid_argument("schema name is not a plain identifier: " + name.toStdString());
    return name;
}

QString quotedName(const QString& name)
{
    return db::quoteIdentifier(plainName(name));
}

QString columnDefinition(const Column& column)
{
    QString sql = quotedName(column.name) + u' ' + db::declaredType(column.type);
    if (column.primaryKey && column.type.kind != JetKind::AutoNumber)
        sql += QStringLiteral(" NOT NULL PRIMARY KEY");
    sql += db::kindConstraints(column.type.kind, quotedName(column.name));
    const QString defaultSql = column.declaredDefault();
    if (!defaultSql.isEmpty())
        sql += QStringLiteral(" DEFAULT ") + defaultSql;
    return sql;
}

QStringList roundingTriggerSql(const Table& table)
{
    quotedName(table.name);   // our own names only
    QList<db::StoredColumn> columns;
    for (const Column& column : table.columns) {
        quotedName(column.name);
        columns << db::StoredColumn{column.name, column.type.kind};
    }
    return db::roundingTriggers(table.name, columns);
}

QStringList schemaStatements(const QList<Table>& tables)
{
    QStringList statements = tableStatements(tables, SqliteDdl());
    for (const Table& table : tables)
        statements << roundingTriggerSql(table);
    return statements;
}

void createSchema(db::Database& database, const QList<Table>& tables)
{
    for (const QString& statement : schemaStatements(tables))
        database.prepare(statement).execute();
}

} // namespace kv::schema
