#include "schema/Ddl.h"

#include "db/Database.h"

#include <algorithm>
#include <stdexcept>

namespace kv::schema {

namespace {

using db::JetKind;

bool isMoney(const Column& column)
{
    return column.type.kind == JetKind::Currency;
}

// Integer kinds a client can write a fraction into (the AutoNumber refuses one by itself).
bool isWholeNumber(const Column& column)
{
    return db::isIntegerKind(column.type.kind) && column.type.kind != JetKind::AutoNumber;
}

QString constraints(const Column& column)
{
    const QString name = quotedName(column.name);
    switch (column.type.kind) {
    case JetKind::AutoNumber:
        return QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
    case JetKind::DateTime:
        // A date stored as text would compare and subtract wrongly: refuse it.
        return QStringLiteral(" CHECK(typeof(%1) IN ('real','integer','null'))").arg(name);
    case JetKind::YesNo:
        // Jet's Yes/No is never null: an insert or update that leaves it NULL stores the default.
        return QStringLiteral(" NOT NULL ON CONFLICT REPLACE");
    case JetKind::Text:
    case JetKind::Memo:
        return QStringLiteral(" COLLATE NOCASE");
    default:
        return {};
    }
}

bool isBoolean(const Column& column)
{
    return column.type.kind == JetKind::YesNo;
}

QString moneyNeedsRounding(const QString& value)
{
    return QStringLiteral("(typeof(%1)='real' AND %1<>round(%1,4))").arg(value);
}

QString wholeNeedsRounding(const QString& value)
{
    return QStringLiteral("(typeof(%1)='real' AND %1<>round(%1))").arg(value);
}

// Jet stores a boolean as 0 or -1, whatever non-zero value a writer gives for true.
QString booleanNeedsNormalising(const QString& value)
{
    return QStringLiteral("%1 NOT IN (0,-1)").arg(value);
}

QString normalisedBoolean(const QString& value)
{
    return QStringLiteral("CASE WHEN %1=0 THEN 0 ELSE -1 END").arg(value);
}

QString roundedMoney(const QString& value)
{
    return QStringLiteral("CASE WHEN %1 THEN round(%2,4) ELSE %2 END").arg(moneyNeedsRounding(value), value);
}

// Half to even, as Jet stores a fraction in an integer column: an exact half goes to the even
// neighbour (2*round(x/2)), anything else to the nearest whole number.
QString roundedWhole(const QString& value)
{
    return QStringLiteral("CASE WHEN %1 THEN CAST(CASE WHEN abs(%2-round(%2))=0.5 THEN 2*round(%2/2.0) "
                          "ELSE round(%2) END AS INTEGER) ELSE %2 END")
        .arg(wholeNeedsRounding(value), value);
}

QList<const Column*> roundedColumns(const Table& table)
{
    QList<const Column*> columns;
    for (const Column& column : table.columns)
        if (isMoney(column) || isWholeNumber(column) || isBoolean(column))
            columns << &column;
    return columns;
}

QString needsRounding(const Column& column, const QString& value)
{
    if (isMoney(column))
        return moneyNeedsRounding(value);
    return isBoolean(column) ? booleanNeedsNormalising(value) : wholeNeedsRounding(value);
}

QString rounded(const Column& column, const QString& value)
{
    if (isMoney(column))
        return roundedMoney(value);
    return isBoolean(column) ? normalisedBoolean(value) : roundedWhole(value);
}

QString roundingCondition(const QList<const Column*>& columns)
{
    QStringList tests;
    for (const Column* column : columns)
        tests << needsRounding(*column, QStringLiteral("NEW.") + quotedName(column->name));
    return tests.join(QStringLiteral(" OR "));
}

QString roundingUpdate(const Table& table, const QList<const Column*>& columns)
{
    QStringList assignments;
    for (const Column* column : columns) {
        const QString name = quotedName(column->name);
        assignments << name + u'=' + rounded(*column, name);
    }
    return QStringLiteral("UPDATE %1 SET %2 WHERE rowid=NEW.rowid;")
        .arg(quotedName(table.name), assignments.join(QStringLiteral(", ")));
}

QString triggerName(const Table& table, const char* event)
{
    return quotedName(table.name + QStringLiteral("_round_") + QLatin1String(event));
}

QString indexName(const Table& table, const Index& index)
{
    return quotedName((index.unique ? QStringLiteral("UX_") : QStringLiteral("IX_")) + table.name + u'_'
                  + index.columns.join(u'_'));
}

} // namespace

const QString& plainName(const QString& name)
{
    const bool plain = !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    });
    if (!plain)
        throw std::invalid_argument("schema name is not a plain identifier: " + name.toStdString());
    return name;
}

QString quotedName(const QString& name)
{
    return u'"' + plainName(name) + u'"';
}

QString columnDefinition(const Column& column)
{
    QString sql = quotedName(column.name) + u' ' + db::declaredType(column.type);
    if (column.primaryKey && column.type.kind != JetKind::AutoNumber)
        sql += QStringLiteral(" NOT NULL PRIMARY KEY");
    sql += constraints(column);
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
    const QList<const Column*> columns = roundedColumns(table);
    if (columns.isEmpty())
        return {};
    QStringList names;
    for (const Column* column : columns)
        names << quotedName(column->name);
    const QString when = roundingCondition(columns);
    const QString body = roundingUpdate(table, columns);
    return {
        QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 WHEN %3\nBEGIN\n  %4\nEND")
            .arg(triggerName(table, "insert"), quotedName(table.name), when, body),
        QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 WHEN %4\nBEGIN\n  %5\nEND")
            .arg(triggerName(table, "update"), names.join(u','), quotedName(table.name), when, body),
    };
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
