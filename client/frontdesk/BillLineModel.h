#pragma once
// Bill lines as a table: date-times in the short form of the window that shows them and, for the
// consumption window, its colours (unsaved lines blue, returns red, saved lines black) and edits
// of lines not saved yet only: saved lines are corrected by returns.
#include "dataset/DatasetTableModel.h"

namespace kv {

class BillLineModel : public DatasetTableModel {
    Q_OBJECT
public:
    BillLineModel(ClientDataset* lines, QString dateFormat, QObject* parent = nullptr);

    void setConsumptionStyle(bool on) { m_consumption = on; }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool isSavedRow(int row) const;

    QString m_dateFormat;
    bool m_consumption = false;
};

} // namespace kv
