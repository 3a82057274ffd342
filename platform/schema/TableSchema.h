#pragma once
// A table as our schema source declares it: columns with their Jet kind, width and default, the
// key and the indexes. The DDL, the column metadata and the repair template are generated from it.
#include "db/Catalog.h"
#include "db/JetKind.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kv::schema {

// One column. An AutoNumber column is always the table's key; another column becomes the key
// through key() (tables whose identity is a code, such as the bill-number rules).
struct Column {
    QString name;
    db::ColumnType type;
    QString defaultSql;        // the DEFAULT clause's SQL, empty for none
    bool primaryKey = false;

    Column withDefault(QString sql) const;
    Column key() const;

    // What the DDL declares beyond the type: booleans are never NULL and default to false, as in
    // Jet; a key other than the AutoNumber may not be NULL either.
    bool isNotNull() const;
    QString declaredDefault() const;
};

Column autoNumber(QString name = QStringLiteral("Aut_ID"));
Column text(QString name, int width);
Column memo(QString name);
Column longInt(QString name);
Column doubleReal(QString name);
Column currency(QString name);
Column dateTime(QString name);
Column yesNo(QString name);
Column binary(QString name);

struct Index {
    QStringList columns;
    bool unique = false;
    QString condition;   // SQL of a partial index: only rows that meet it are indexed; empty for all
    // On PostgreSQL, whose texts compare with their letter case, the text columns are indexed as
    // lower(column), so that lookups comparing lower() on both sides use it. SQLite's columns
    // compare without letter case already.
    bool caseless = false;

    Index where(QString sql) const;
};

Index index(QStringList columns);
Index uniqueIndex(QStringList columns);
Index caselessIndex(QStringList columns);
Index caselessUniqueIndex(QStringList columns);

struct Table {
    QString name;
    QList<Column> columns;
    QList<Index> indexes;

    const Column* column(QStringView columnName) const;   // case-insensitive; nullptr when missing
    QStringList columnNames() const;
    // The column metadata the server and the translator read, as the DDL declares it.
    db::CatalogTable catalogTable() const;
};

// The tables of a list as a catalog, for code that needs the metadata without a database.
db::Catalog catalogOf(const QList<Table>& tables);

// Finds a table by name without regard to letter case; nullptr when missing.
const Table* findTable(const QList<Table>& tables, QStringView name);

} // namespace kv::schema
