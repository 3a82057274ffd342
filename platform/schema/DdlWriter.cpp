/*
 * Builds CREATE statements through a DdlDialect, which decides how each name, column and index key
 * is spelled. A table's column definitions are joined, one per line, into a single CREATE TABLE.
 * Each index becomes its own CREATE INDEX, with UNIQUE and a WHERE clause added when set.
 * tableStatements lists every table before any index, so no index names a table that does not
 * exist yet.
 */
#include "schema/DdlWriter.h"

namespace kv::schema {

QString createTableSql(const Table& table, const DdlDialect& dialect)
{
    QStringList definitions;
    for (const Column& column : table.columns)
        definitions << dialect.columnDefinition(column);
    // The separator puts every column after the first on its own indented line, after a comma. For
    // columns a and b this gives "CREATE TABLE t (\n  a,\n  b\n)".
    return QStringLiteral("CREATE TABLE %1 (\n  %2\n)")
        .arg(dialect.tableName(table), definitions.join(QStringLiteral(",\n  ")));
}

QStringList createIndexSql(const Table& table, const DdlDialect& dialect)
{
    QStringList statements;
    for (const Index& index : table.indexes) {
        QString statement = QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                                .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), dialect.indexName(table, index),
                                     dialect.tableName(table), dialect.indexKeys(table, index));
        // An empty condition makes a full index. Any other condition is appended after WHERE
        // exactly as stored, with no quoting or checking here.
        if (!index.condition.isEmpty())
            statement += QStringLiteral(" WHERE ") + index.condition;
        statements << statement;
    }
    return statements;
}

QStringList tableStatements(const QList<Table>& tables, const DdlDialect& dialect)
{
    QStringList statements;
    for (const Table& table : tables)
        statements << createTableSql(table, dialect);
    for (const Table& table : tables)
        statements << createIndexSql(table, dialect);
    return statements;
}

} // namespace kv::schema
