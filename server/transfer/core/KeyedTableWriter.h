#pragma once
// Writes downloaded rows into one table of the branch, each found by its key (one or more
// columns, text compared without letter case): the row found is updated, a missing one inserted.
// Without key columns the table's first row is the one found (tables of one row of settings).
#include "transfer/core/StepSupport.h"

#include <optional>

namespace kv::db {
struct CatalogTable;
}

namespace kv::server::transfer {

class KeyedTableWriter {
public:
    // Throws StepError when the table or a key column is missing.
    KeyedTableWriter(db::Database& branch, const QString& table, QStringList keyColumns = {});

    const db::CatalogTable& table() const { return *m_table; }
    // The first row holding the key (one value per key column).
    std::optional<qint64> find(const QVariantList& key);
    void insert(const FieldValues& values);
    void update(qint64 row, const FieldValues& values);
    // Updates the row found by the key, else inserts.
    void write(const QVariantList& key, const FieldValues& values);

private:
    db::Database& m_branch;
    const db::CatalogTable* m_table = nullptr;
    QString m_tableName;
    QStringList m_keyColumns;
};

} // namespace kv::server::transfer
