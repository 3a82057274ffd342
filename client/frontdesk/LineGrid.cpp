/*
 * Builds a single-row-selection table view over model and keeps it in step with the dataset's
 * cursor in both directions. Selecting a row in the grid moves the cursor, and the dataset's
 * afterScroll event moves the grid's selection.
 */
#include "frontdesk/LineGrid.h"

#include "dataset/ClientDataset.h"
#include "framework/NamedWidget.h"

#include <QHeaderView>

namespace kv {

QTableView* makeLineGrid(const char* name, QAbstractItemModel* model, ClientDataset& rows, QWidget* parent)
{
    auto* grid = named(new QTableView(parent), name);
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->setDefaultSectionSize(24);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, &rows,
                     [&rows](const QModelIndex& current) {
                         const int row = current.row();
                         // The dataset must be open and the row in range. Skipping the row that is
                         // already current stops moveTo from firing afterScroll and selecting the
                         // row all over again.
                         if (rows.isOpen() && row >= 0 && row < rows.recordCount() && row != rows.currentRow())
                             rows.moveTo(row);
                     });
    QObject::connect(&rows, &ClientDataset::afterScroll, grid, [grid, &rows] {
        const int row = rows.currentRow();
        // The same comparison ends the round trip from this side. A cursor at -1 leaves the grid's
        // selection as it is.
        if (row >= 0 && grid->currentIndex().row() != row)
            grid->selectRow(row);
    });
    return grid;
}

} // namespace kv
