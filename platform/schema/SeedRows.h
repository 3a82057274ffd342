#pragma once
// Rows a database must hold before any program can work with it: the edition, the dictionaries,
// the commands that carry rights, the report list and the single-row settings tables.
#include "schema/TableSchema.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kv::db {
class Database;
}

namespace kv::schema {

// The field dictionary's rows that windows address by number: the customer kind of partners
// (list "VCType"), which the supplier lists leave out, and the other partner kind.
inline constexpr qint64 CustomerKindDictionaryRow = 7;
inline constexpr qint64 SupplierKindDictionaryRow = 6;

// Rows of one table, written with bound parameters (QDateTime values as Jet day numbers).
struct SeedTable {
    QString table;
    QStringList columns;
    QList<QVariantList> rows;
};

void insertSeedRows(db::Database& database, const SeedTable& seed);

// The seed rows of the company database (without the operator, whose password is chosen when the
// database is created).
QList<SeedTable> companySeedRows();

// S_UpgradeTable: every table a repair carries over from the old file, i.e. every table of the
// list except S_UpgradeTable itself.
SeedTable repairListRows(const QList<Table>& tables);

} // namespace kv::schema
