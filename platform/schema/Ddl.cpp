#include "schema/Ddl.h"

#include "db/Database.h"
#include "db/Identifiers.h"
#include "db/JetStorage.h"

#include <stdexcept>

namespace kv::schema {

namespace {

using db::JetKind;

QString indexName(const Table& table, const Index& index)
{
    return quotedName((index.unique ? QStringLiteral("UX_") : QStringLiteral("IX_")) + table.name + u'_'
                  + index.columns.join(u'_'));
}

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

QString createTableSql(const Table& table)
{
    QStringList definitions;
    for (const Column& column : table.columns)
        definitions << columnDefinition(column);
    return QStringLiteral("CREATE TABLE %1 (\n  %2\n)").arg(quotedName(table.name), definitions.join(QStringLiteral(",\n  ")));
}

QStringList createIndexSql(const Table& table)
{
    QStringList statements;
    for (const Index& index : table.indexes) {
        QStringList columns;
        for (const QString& column : index.columns)
            columns << quotedName(column);
        QString statement = QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                                .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), indexName(table, index),
                                     quotedName(table.name), columns.join(u','));
        if (!index.condition.isEmpty())
            statement += QStringLiteral(" WHERE ") + index.condition;
        statements << statement;
    }
    return statements;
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
    QStringList statements;
    for (const Table& table : tables)
        statements << createTableSql(table);
    for (const Table& table : tables)
        statements << createIndexSql(table);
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
