#include "BranchRights.h"

#include "MaintenanceTexts.h"

#include "db/Database.h"
#include "schema/TypeKinds.h"

namespace kv::server {

namespace {

QString text(const db::Statement& statement, int column)
{
    return statement.value(column).toString();
}

} // namespace

QList<BranchRow> readBranchRights(db::Database& database)
{
    db::Statement statement = database.prepare(
        u"SELECT Aut_ID, BType, TID, TName, TRemark, isFD FROM B_BaseType WHERE BType = ?1 ORDER BY Aut_ID");
    statement.bind(1, schema::typeKindCaption(schema::TypeKind::Branch));
    QList<BranchRow> rows;
    while (statement.step()) {
        rows.append({statement.value(0).toLongLong(), text(statement, 1), text(statement, 2), text(statement, 3),
                     text(statement, 4), statement.value(5).toLongLong() != 0});
    }
    return rows;
}

MaintenanceResult saveBranchRights(db::Database& database, const QList<BranchRow>& rows)
{
    try {
        db::Transaction transaction(database);
        db::Statement update = database.prepare(u"UPDATE B_BaseType SET isFD = ?1 WHERE Aut_ID = ?2");
        for (const BranchRow& row : rows)
            update.bind(1, row.hasRight).bind(2, row.id).execute();
        transaction.commit();
        return MaintenanceResult::success(texts::BranchRightsSaved);
    } catch (const db::DbError&) {
        return MaintenanceResult::failure(texts::BranchRightsNotSaved);
    }
}

// ---- BranchRightsModel ----

void BranchRightsModel::setRows(const QList<BranchRow>& rows)
{
    beginResetModel();
    m_rows = rows;
    markStored();
    endResetModel();
}

QList<BranchRow> BranchRightsModel::changedRows() const
{
    QList<BranchRow> changed;
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].hasRight != m_stored[row])
            changed.append(m_rows[row]);
    }
    return changed;
}

void BranchRightsModel::markStored()
{
    m_stored.clear();
    for (const BranchRow& row : m_rows)
        m_stored.append(row.hasRight);
}

int BranchRightsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int BranchRightsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BranchRightsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const BranchRow& row = m_rows.at(index.row());
    if (index.column() == RightColumn)
        return role == Qt::CheckStateRole ? QVariant(row.hasRight ? Qt::Checked : Qt::Unchecked) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    switch (Column(index.column())) {
    case IdColumn: return row.id;
    case TypeColumn: return row.type;
    case CodeColumn: return row.code;
    case NameColumn: return row.name;
    case RemarkColumn: return row.remark;
    case RightColumn:
    case ColumnCount: break;
    }
    return {};
}

bool BranchRightsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != RightColumn || role != Qt::CheckStateRole)
        return false;
    m_rows[index.row()].hasRight = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags BranchRightsModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == RightColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant BranchRightsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const names[ColumnCount] = {"Aut_ID", "BType", "TID", "TName", "TRemark", "isFD"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromLatin1(names[section]);
}

} // namespace kv::server
