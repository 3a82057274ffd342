#pragma once
// The drop-down list of the lookup combo box: a borderless popup with a read-only grid over the
// list dataset. Keys the grid does not use go back to the combo box's edit, so typing goes on
// while the list is open.
#include <QFrame>
#include <QStringList>

class QTableView;

namespace kv {
class ClientDataset;
class DatasetTableModel;
}

namespace kv::lookup {

class LookupDropDown : public QFrame {
    Q_OBJECT
public:
    explicit LookupDropDown(QWidget* owner);

    void setList(ClientDataset* list, const QStringList& fields);
    QTableView* grid() const { return m_grid; }
    // The visible row under the grid's cursor, -1 for none.
    int currentRow() const;
    void selectRow(int row);

signals:
    void rowChosen(int row);
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QTableView* m_grid = nullptr;
    DatasetTableModel* m_model = nullptr;
};

} // namespace kv::lookup
