#pragma once
// A table model over a client dataset's visible rows, so that grids (QTableView) show and edit
// datasets: display text and edit values by the conversions of FieldValue.h, one column per
// chosen field. It follows the dataset's signals; moving the dataset's cursor when a view's
// current row changes is the caller's wiring (view selection -> ClientDataset::moveTo).
#include "dataset/ClientDataset.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace kv {

struct DatasetColumn {
    QString field;
    QString caption;        // empty: the field name
    bool editable = false;  // read-only fields stay read-only
};

class DatasetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetTableModel(ClientDataset* dataset, QObject* parent = nullptr);

    ClientDataset* dataset() const { return m_dataset; }
    // The columns in order; an empty list shows every field but nested datasets, read-only.
    // A column whose field the dataset does not have stays empty.
    void setColumns(const QList<DatasetColumn>& columns);
    QList<DatasetColumn> columns() const;
    int fieldOfColumn(int column) const;              // -1 when the field is missing
    int columnOfField(const QString& field) const;    // -1 when not shown

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // DisplayRole: the field as text; EditRole: the value (money as text, so that plain editors
    // keep its four decimals).
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Moves the dataset to the row, puts it into Edit and writes the field (no post: the row is
    // posted when the grid moves to another row, so its cells are edited as one change). False
    // when the value does not convert or the field cannot be written.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool isCell(const QModelIndex& index) const;
    void resolveColumns();
    void fieldChanged(int row, int field);

    QPointer<ClientDataset> m_dataset;
    QList<DatasetColumn> m_chosen;     // as set; empty: every field
    QList<DatasetColumn> m_columns;    // in effect
    QList<int> m_fieldOfColumn;
};

} // namespace kv
