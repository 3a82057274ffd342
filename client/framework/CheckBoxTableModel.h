#pragma once
// A dataset table model whose yes/no columns are check boxes, which the user ticks where the
// column is editable (rights grids).
#include "dataset/DatasetTableModel.h"

#include <QColor>

#include <functional>

namespace kv {

class CheckBoxTableModel : public DatasetTableModel {
    Q_OBJECT
public:
    using DatasetTableModel::DatasetTableModel;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The text colour of a row (by the dataset's row number); an invalid colour keeps the view's.
    void setRowColor(std::function<QColor(int row)> color) { m_rowColor = std::move(color); }

private:
    bool isCheckColumn(int column) const;

    std::function<QColor(int row)> m_rowColor;
};

} // namespace kv
