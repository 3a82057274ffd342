#include "framework/GridCursorLink.h"

#include "dataset/ClientDataset.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

namespace kv {

GridCursorLink::GridCursorLink(QAbstractItemView& grid, ClientDataset& rows)
    : QObject(&grid)
    , m_grid(grid)
    , m_rows(&rows)
{
    connect(grid.selectionModel(), &QItemSelectionModel::currentRowChanged, this, &GridCursorLink::follow,
            Qt::QueuedConnection);
}

void GridCursorLink::follow()
{
    const int row = m_grid.currentIndex().row();
    if (m_rows && m_rows->isOpen() && row >= 0 && row < m_rows->recordCount() && row != m_rows->currentRow())
        m_rows->moveTo(row);
}

} // namespace kv
