#pragma once
// Moves a dataset's cursor to the row the user makes current in a grid. The move waits until the
// event loop comes back: a current row that changes while the dataset itself is adding or
// removing a row (an insert cancelled, a row deleted) must not re-enter that change.
#include <QObject>
#include <QPointer>

class QAbstractItemView;

namespace kv {

class ClientDataset;

class GridCursorLink : public QObject {
    Q_OBJECT
public:
    // Lives as long as the grid; the grid's model must be set.
    GridCursorLink(QAbstractItemView& grid, ClientDataset& rows);

    // Moves the dataset to the grid's current row, if it is elsewhere.
    void follow();

private:
    QAbstractItemView& m_grid;
    QPointer<ClientDataset> m_rows;
};

} // namespace kv
