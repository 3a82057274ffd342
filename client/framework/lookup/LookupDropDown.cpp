/*
 * Builds a popup frame that holds a data grid, binds the grid to a dataset and a list of field
 * names, and reports the operator's picks. A click on a row emits rowChosen with that row's
 * number. Hiding the popup for any reason, including the click outside that closes a Qt popup,
 * emits closed. currentRow and selectRow read and move the grid's cursor by visible row, and
 * selectRow ignores rows out of range.
 */
#include "framework/lookup/LookupDropDown.h"

#include "framework/grids/DataGrid.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

namespace kv::lookup {

LookupDropDown::LookupDropDown(QWidget* owner)
    : QFrame(owner, Qt::Popup)
    , m_grid(new DataGrid(this))
{
    setObjectName(QStringLiteral("DropDownBox"));
    setFrameShape(QFrame::Box);
    m_grid->setObjectName(QStringLiteral("DropDownGrid"));
    QTableView* view = m_grid->view();
    view->horizontalHeader()->setStretchLastSection(true);
    // Rows are the font height plus 6 pixels, so a 14-pixel font gives 20-pixel rows.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_grid);
    connect(view, &QTableView::clicked, this, [this](const QModelIndex& index) { emit rowChosen(index.row()); });
}

QTableView* LookupDropDown::grid() const
{
    return m_grid->view();
}

void LookupDropDown::setList(ClientDataset* list, const QStringList& fields)
{
    QList<DataGridColumn> columns;
    for (const QString& field : fields)
        columns.append(DataGridColumn(field.trimmed()));
    m_grid->setColumns(columns);
    // Only a different dataset is rebound; setting the same list again changes just the columns.
    if (m_grid->dataset() != list)
        m_grid->setDataset(list);
    // The header shows only with two or more columns.
    grid()->horizontalHeader()->setVisible(fields.size() > 1);
}

int LookupDropDown::currentRow() const
{
    const QModelIndex index = grid()->currentIndex();
    return index.isValid() ? index.row() : -1;
}

void LookupDropDown::selectRow(int row)
{
    QTableView* view = grid();
    if (!view->model() || row < 0 || row >= view->model()->rowCount())
        return;
    // Moving the current index as well as the selection keeps currentRow in step with the
    // highlighted row.
    view->setCurrentIndex(view->model()->index(row, 0));
    view->selectRow(row);
}

void LookupDropDown::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    emit closed();
}

} // namespace kv::lookup
