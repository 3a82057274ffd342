#include "framework/lookup/LookupDropDown.h"

#include "dataset/DatasetTableModel.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

namespace kv::lookup {

LookupDropDown::LookupDropDown(QWidget* owner)
    : QFrame(owner, Qt::Popup)
    , m_grid(new QTableView(this))
{
    setObjectName(QStringLiteral("DropDownBox"));
    setFrameShape(QFrame::Box);
    m_grid->setObjectName(QStringLiteral("DropDownGrid"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_grid);
    connect(m_grid, &QTableView::clicked, this, [this](const QModelIndex& index) { emit rowChosen(index.row()); });
}

void LookupDropDown::setList(ClientDataset* list, const QStringList& fields)
{
    if (!m_model || m_model->dataset() != list) {
        delete m_model;
        m_model = new DatasetTableModel(list, this);
        m_grid->setModel(m_model);
    }
    QList<DatasetColumn> columns;
    for (const QString& field : fields)
        columns.append({field.trimmed(), {}, false});
    m_model->setColumns(columns);
    m_grid->horizontalHeader()->setVisible(fields.size() > 1);
}

int LookupDropDown::currentRow() const
{
    const QModelIndex index = m_grid->currentIndex();
    return index.isValid() ? index.row() : -1;
}

void LookupDropDown::selectRow(int row)
{
    if (!m_grid->model() || row < 0 || row >= m_grid->model()->rowCount())
        return;
    m_grid->setCurrentIndex(m_grid->model()->index(row, 0));
    m_grid->selectRow(row);
}

void LookupDropDown::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    emit closed();
}

} // namespace kv::lookup
