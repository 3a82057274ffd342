/*
 * Table model over the bill-line dataset that changes only the display of date-time fields and,
 * when consumption style is on, the foreground colour and edit flags. Every other role and index
 * goes to DatasetTableModel. A row counts as saved when its Aut_ID is not null; isSavedRow holds
 * this test for both data and flags.
 */
#include "frontdesk/BillLineModel.h"

#include <QBrush>

namespace kv {

BillLineModel::BillLineModel(ClientDataset* lines, QString dateFormat, QObject* parent)
    : DatasetTableModel(lines, parent)
    , m_dateFormat(std::move(dateFormat))
{
}

QVariant BillLineModel::data(const QModelIndex& index, int role) const
{
    const ClientDataset* lines = dataset();
    const int field = index.isValid() ? fieldOfColumn(index.column()) : -1;
    // An invalid index, a column with no field, or a row past the record count goes to the base
    // model unchanged.
    if (!lines || field < 0 || index.row() >= lines->recordCount())
        return DatasetTableModel::data(index, role);
    const RowView row = lines->row(index.row());
    if (role == Qt::DisplayRole && lines->fieldDef(field).type == remote::FieldType::DateTime) {
        const FieldReader value = row.field(field);
        // A null date-time shows as an empty cell rather than a formatted default value.
        return value.isNull() ? QVariant() : QVariant(value.asDateTime().toString(m_dateFormat));
    }
    if (role == Qt::ForegroundRole && m_consumption) {
        // The amount test comes before the saved test, so a return shows red whether it is saved
        // or not.
        if (row.field(QStringLiteral("Amount")).asMoney() < Money())
            return QBrush(Qt::red);
        return QBrush(isSavedRow(index.row()) ? Qt::black : Qt::blue);
    }
    return DatasetTableModel::data(index, role);
}

Qt::ItemFlags BillLineModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = DatasetTableModel::flags(index);
    if (m_consumption && isSavedRow(index.row()))
        flags &= ~Qt::ItemIsEditable;
    return flags;
}

bool BillLineModel::isSavedRow(int row) const
{
    const ClientDataset* lines = dataset();
    // A row outside the dataset counts as unsaved, so flags leaves its editable bit alone.
    return lines && row >= 0 && row < lines->recordCount() && !lines->row(row).field(QStringLiteral("Aut_ID")).isNull();
}

} // namespace kv
