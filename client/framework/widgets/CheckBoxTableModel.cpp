/*
 * Turns the Boolean columns of a dataset table into check boxes. data answers only CheckStateRole
 * for them, setData writes the tick into the dataset row, and flags trades editability for
 * checkability. All other columns fall through to DatasetTableModel unchanged.
 */
#include "framework/widgets/CheckBoxTableModel.h"

namespace kv {

bool CheckBoxTableModel::isCheckColumn(int column) const
{
    const int field = fieldOfColumn(column);
    // A column with no field (a negative index) or a model with no dataset is never a check
    // column.
    return field >= 0 && dataset() && dataset()->fieldDef(field).type == remote::FieldType::Boolean;
}

QVariant CheckBoxTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !isCheckColumn(index.column()))
        return DatasetTableModel::data(index, role);
    // Returning nothing for the display and edit roles keeps the view from also painting the
    // Boolean as text.
    if (role != Qt::CheckStateRole)
        return {};
    const bool checked = dataset()->row(index.row()).field(fieldOfColumn(index.column())).asBoolean();
    return checked ? Qt::Checked : Qt::Unchecked;
}

bool CheckBoxTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || !isCheckColumn(index.column()))
        return DatasetTableModel::setData(index, value, role);
    if (role != Qt::CheckStateRole || !(flags(index) & Qt::ItemIsUserCheckable))
        return false;
    ClientDataset& rows = *dataset();
    // The dataset edits its current row, so it is moved to the clicked row before edit().
    if (rows.currentRow() != index.row())
        rows.moveTo(index.row());
    rows.edit();
    // Only Qt::Checked counts as true; any other state value is stored as false.
    rows.field(fieldOfColumn(index.column())).setAsBoolean(value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags CheckBoxTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = DatasetTableModel::flags(index);
    if (!index.isValid() || !isCheckColumn(index.column()))
        return result;
    // Only editable columns become checkable, and ItemIsEditable is then dropped so that no text
    // editor opens on the cell.
    if (result & Qt::ItemIsEditable)
        result |= Qt::ItemIsUserCheckable;
    return result & ~Qt::ItemIsEditable;
}

} // namespace kv
