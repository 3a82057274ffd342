#include "dataset/DatasetTableModel.h"

#include "dataset/DatasetErrors.h"

namespace kv {

using remote::FieldType;

DatasetTableModel::DatasetTableModel(ClientDataset* dataset, QObject* parent)
    : QAbstractTableModel(parent), m_dataset(dataset)
{
    resolveColumns();
    connect(dataset, &ClientDataset::viewAboutToBeReset, this, [this] { beginResetModel(); });
    connect(dataset, &ClientDataset::viewReset, this, [this] {
        resolveColumns();
        endResetModel();
    });
    connect(dataset, &ClientDataset::controlsDisabledChanged, this, [this](bool disabled) {
        if (disabled) {
            beginResetModel();
        } else {
            resolveColumns();
            endResetModel();
        }
    });
    connect(dataset, &ClientDataset::rowAboutToBeInserted, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(dataset, &ClientDataset::rowInserted, this, [this] { endInsertRows(); });
    connect(dataset, &ClientDataset::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(dataset, &ClientDataset::rowRemoved, this, [this] { endRemoveRows(); });
    connect(dataset, &ClientDataset::dataChanged, this, &DatasetTableModel::fieldChanged);
}

void DatasetTableModel::setColumns(const QList<DatasetColumn>& columns)
{
    beginResetModel();
    m_chosen = columns;
    resolveColumns();
    endResetModel();
}

QList<DatasetColumn> DatasetTableModel::columns() const
{
    return m_columns;
}

void DatasetTableModel::resolveColumns()
{
    m_columns.clear();
    m_fieldOfColumn.clear();
    if (!m_dataset)
        return;
    if (m_chosen.isEmpty()) {
        const auto& fields = m_dataset->fields();
        for (int i = 0; i < fields.size(); ++i) {
            if (fields[i].type == FieldType::Dataset)
                continue;
            m_columns.append(DatasetColumn{fields[i].name, fields[i].name, false});
            m_fieldOfColumn.append(i);
        }
        return;
    }
    for (DatasetColumn column : m_chosen) {
        if (column.caption.isEmpty())
            column.caption = column.field;
        m_columns.append(column);
        m_fieldOfColumn.append(m_dataset->fieldIndex(column.field));
    }
}

int DatasetTableModel::fieldOfColumn(int column) const
{
    return m_fieldOfColumn.value(column, -1);
}

int DatasetTableModel::columnOfField(const QString& field) const
{
    if (!m_dataset)
        return -1;
    const int index = m_dataset->fieldIndex(field);
    return index < 0 ? -1 : int(m_fieldOfColumn.indexOf(index));
}

bool DatasetTableModel::isCell(const QModelIndex& index) const
{
    return m_dataset && index.isValid() && index.model() == this && index.row() < rowCount()
           && index.column() < columnCount();
}

int DatasetTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_dataset ? 0 : m_dataset->recordCount();
}

int DatasetTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetTableModel::data(const QModelIndex& index, int role) const
{
    if (!isCell(index))
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const int field = fieldOfColumn(index.column());
    if (field < 0 || m_dataset->fieldDef(field).type == FieldType::Dataset)
        return {};
    const FieldReader reader = m_dataset->row(index.row()).field(field);
    try {
        if (role == Qt::DisplayRole || reader.def().type == FieldType::Money)
            return reader.isNull() ? QVariant() : QVariant(reader.asString());
        return reader.value();
    } catch (const FieldConversionError&) {   // a blob has no text
        return {};
    }
}

bool DatasetTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !isCell(index))
        return false;
    if (!(flags(index) & Qt::ItemIsEditable))
        return false;
    const int field = fieldOfColumn(index.column());
    try {
        if (m_dataset->currentRow() != index.row())
            m_dataset->moveTo(index.row());
        m_dataset->edit();
        m_dataset->field(field).setValue(value);
    } catch (const FieldConversionError&) {
        return false;
    } catch (const DatasetStateError&) {
        return false;
    }
    return true;
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section >= 0 && section < m_columns.size() ? QVariant(m_columns[section].caption) : QVariant();
}

Qt::ItemFlags DatasetTableModel::flags(const QModelIndex& index) const
{
    if (!isCell(index))
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    const int field = fieldOfColumn(index.column());
    if (field < 0 || !m_dataset || !m_columns[index.column()].editable)
        return result;
    const auto& def = m_dataset->fieldDef(field);
    const bool readOnly = def.has(remote::ReadOnly) || def.has(remote::AutoIncrement) || def.type == FieldType::Dataset;
    if (!readOnly || m_dataset->allowsReadOnlyWrites())
        result |= Qt::ItemIsEditable;
    return result;
}

void DatasetTableModel::fieldChanged(int row, int field)
{
    if (row < 0 || row >= rowCount() || m_columns.isEmpty())
        return;
    if (field < 0) {
        emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
        return;
    }
    for (int column = 0; column < m_fieldOfColumn.size(); ++column) {
        if (m_fieldOfColumn[column] == field)
            emit dataChanged(index(row, column), index(row, column));
    }
}

} // namespace kv
