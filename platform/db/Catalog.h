#pragma once
// What the Jet translator and the server need to know of a database's tables: their columns and
// each column's kind, looked up without regard to letter case as Jet does.
#include "db/JetKind.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

struct sqlite3;

namespace kv::db {

struct CatalogColumn {
    QString name;
    ColumnType type;
    bool notNull = false;
    bool primaryKey = false;
    bool autoIncrement = false;
    QString defaultSql;   // the DEFAULT clause as declared, empty when none
};

struct CatalogTable {
    QString name;
    QList<CatalogColumn> columns;   // in declaration order
    const CatalogColumn* column(QStringView name) const;   // case-insensitive; nullptr when missing
};

class Catalog {
public:
    // Reads every table (not views, not sqlite_ tables) of a connection's main schema.
    static Catalog read(sqlite3* db);

    void addTable(CatalogTable table);   // for tests and for catalogs built from declarations
    const CatalogTable* table(QStringView name) const;   // case-insensitive; nullptr when missing
    const CatalogColumn* column(QStringView table, QStringView column) const;
    QList<const CatalogTable*> tables() const;

private:
    QHash<QString, CatalogTable> m_tables;   // keyed by lower-case name
};

} // namespace kv::db
