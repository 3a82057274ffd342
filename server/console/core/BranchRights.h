#pragma once
// The branch rights flag (isFD) of the branch rows of the type dictionary, which the clients read
// to know whether a branch may work on its own data; edited on the server's own connection.
#include "MaintenanceResult.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

namespace kv::db {
class Database;
}

namespace kv::server {

struct BranchRow {
    qint64 id = 0;   // Aut_ID
    QString type;    // BType: always the branch kind's caption
    QString code;    // TID
    QString name;    // TName
    QString remark;  // TRemark
    bool hasRight = false;   // isFD
};

// Every branch row, by Aut_ID. Throws db::DbError.
QList<BranchRow> readBranchRights(db::Database& database);

// Writes the flag of each row, by its id, in one transaction: "保存分店权限成功!" or "保存失败!".
MaintenanceResult saveBranchRights(db::Database& database, const QList<BranchRow>& rows);

// The rows for the grid: all their fields shown, only the flag editable (as a check box); no row
// is added or removed.
class BranchRightsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { IdColumn, TypeColumn, CodeColumn, NameColumn, RemarkColumn, RightColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    void setRows(const QList<BranchRow>& rows);   // as stored: nothing changed yet
    const QList<BranchRow>& rows() const { return m_rows; }
    // The rows whose flag differs from the stored one.
    QList<BranchRow> changedRows() const;
    void markStored();   // after a save

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<BranchRow> m_rows;
    QList<bool> m_stored;   // the flag of each row as stored
};

} // namespace kv::server
