#pragma once
// The table-driven transfer's definitions as the content editor edits them: the rows of
// downupTable in their order and the field rows of the current one, on sysinit.db, each change
// stored as soon as it is posted; and the import of a row's fields from the columns its ClientSQL
// gives on the branch's database, where that text runs as the clients' SQL does (Jet, read only).
#include "dataset/ClientDataset.h"

#include <QObject>

#include <memory>

namespace kv::remote {
class Connection;
}

namespace kv::server::transfer {

class TransferContent : public QObject {
    Q_OBJECT
public:
    TransferContent(const QString& settingsDatabase, const QString& branchDatabase, QObject* parent = nullptr);
    ~TransferContent() override;

    ClientDataset& tables() { return m_tables; }   // downupTable, by iorder
    ClientDataset& fields() { return m_fields; }   // downupTableField of the current table
    // Throws remote::RemoteError.
    void open();

    // Stores what was posted or deleted; false (the changes kept) when the database refused them.
    bool store(ClientDataset& dataset);
    void deleteCurrent(ClientDataset& dataset);

    enum class ImportResult { Imported, MasterNotSaved, Failed };
    // "导入字段": one field row per column of the text's result, in column order, DataType 1.
    ImportResult importFields(const QString& clientSql, QString* error = nullptr);

signals:
    // A change the database refused, with its reason.
    void storeFailed(const QString& reason);

private:
    void reloadFields();
    QVariant currentTable() const;

    std::unique_ptr<remote::Connection> m_settings;
    std::unique_ptr<remote::Connection> m_branch;
    ClientDataset m_tables;
    ClientDataset m_fields;
    bool m_storing = false;
};

} // namespace kv::server::transfer
