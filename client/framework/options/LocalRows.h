#pragma once
// Rows of a table of the workstation's own database (Report/dit.mdb), shown in a dataset and
// written back field by field where the user changed them, so that a value another program of
// this workstation changed meanwhile (a bill counter) is not overwritten with an old one.
#include <QHash>
#include <QString>
#include <QVariantList>

namespace kv {

class ClientDataset;

namespace db {
class Database;
}

class LocalRows {
public:
    LocalRows(db::Database& database, QString table, QString keyField);

    // Loads "select * from" the table into rows and remembers the values as loaded.
    void load(ClientDataset& rows);
    // Writes the changed fields of each row (posting a pending edit first) and inserts the rows
    // added without a key; returns the number of rows written. Throws db::DbError.
    int saveChanges(ClientDataset& rows);

private:
    void insert(ClientDataset& rows, int row, const QVariantList& values);

    db::Database& m_database;
    QString m_table;
    QString m_keyField;
    QHash<QString, QVariantList> m_loaded;   // key text -> values as loaded, in field order
};

} // namespace kv
