#pragma once
// A dataset table model whose yes/no columns are check boxes, which the user ticks where the
// column is editable (rights grids).
#include "dataset/DatasetTableModel.h"

namespace kv {

class CheckBoxTableModel : public DatasetTableModel {
    Q_OBJECT
public:
    using DatasetTableModel::DatasetTableModel;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool isCheckColumn(int column) const;
};

} // namespace kv
