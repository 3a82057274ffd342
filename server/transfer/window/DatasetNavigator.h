#pragma once
// A grid over a client dataset with its navigator, as the transfer's editors show their tables:
// the view follows the dataset's cursor and moves it, and the buttons go to the first, previous,
// next and last row, add, delete, post and cancel.
#include "dataset/DatasetTableModel.h"

#include <QWidget>

#include <functional>

class QTableView;
class QToolBar;

namespace kv::server::transfer {

class DatasetGrid : public QWidget {
    Q_OBJECT
public:
    // remove deletes the current row as the owner stores deletions.
    DatasetGrid(ClientDataset& dataset, const QList<DatasetColumn>& columns, std::function<void()> remove,
                QWidget* parent = nullptr);

    QTableView* view() const { return m_view; }
    QToolBar* navigator() const { return m_navigator; }

private:
    void followCursor();

    ClientDataset& m_dataset;
    DatasetTableModel* m_model = nullptr;
    QTableView* m_view = nullptr;
    QToolBar* m_navigator = nullptr;
};

} // namespace kv::server::transfer
