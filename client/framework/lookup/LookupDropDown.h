#pragma once
// The drop-down list of the lookup combo box: a borderless popup with a read-only data grid over
// the list dataset. Keys the grid does not use go back to the combo box's edit, so typing goes on
// while the list is open.
#include <QFrame>
#include <QStringList>

class QTableView;

namespace kv {
class ClientDataset;
class DataGrid;
}

namespace kv::lookup {

class LookupDropDown : public QFrame {
    Q_OBJECT
public:
    explicit LookupDropDown(QWidget* owner);

    void setList(ClientDataset* list, const QStringList& fields);
    DataGrid* dataGrid() const { return m_grid; }
    QTableView* grid() const;
    // The visible row under the grid's cursor, -1 for none.
    int currentRow() const;
    void selectRow(int row);

signals:
    void rowChosen(int row);
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    DataGrid* m_grid = nullptr;
};

} // namespace kv::lookup
