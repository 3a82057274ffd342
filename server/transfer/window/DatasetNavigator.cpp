/*
 * Builds a widget with a navigator toolbar stacked over a table view of a ClientDataset, and keeps
 * the view's current row and the dataset's cursor in step both ways. Each toolbar action calls the
 * matching dataset method, except delete, which runs the caller's function. A row change in the
 * view moves the dataset, and the dataset's afterScroll and viewReset signals move the view back.
 */
#include "transfer/window/DatasetNavigator.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace kv::server::transfer {

DatasetGrid::DatasetGrid(ClientDataset& dataset, const QList<DatasetColumn>& columns, std::function<void()> remove,
                         QWidget* parent)
    : QWidget(parent), m_dataset(dataset)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_navigator = new QToolBar(this);
    m_navigator->setObjectName(QStringLiteral("DBNavigator"));
    // Each action gets an object name (nbFirst and so on), and the lambda keeps its own copy of
    // the function to run.
    const auto add = [this](const QString& text, const char* name, std::function<void()> run) {
        QAction* action = m_navigator->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    };
    add(QStringLiteral("首条"), "nbFirst", [this] { m_dataset.first(); });
    add(QStringLiteral("上条"), "nbPrior", [this] { m_dataset.prior(); });
    add(QStringLiteral("下条"), "nbNext", [this] { m_dataset.next(); });
    add(QStringLiteral("末条"), "nbLast", [this] { m_dataset.last(); });
    add(QStringLiteral("新增"), "nbInsert", [this] { m_dataset.append(); });
    add(QStringLiteral("删除"), "nbDelete", std::move(remove));
    add(QStringLiteral("保存"), "nbPost", [this] { m_dataset.post(); });
    add(QStringLiteral("取消"), "nbCancel", [this] { m_dataset.cancel(); });
    layout->addWidget(m_navigator);

    m_model = new DatasetTableModel(&dataset, this);
    m_model->setColumns(columns);
    m_view = new QTableView(this);
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->verticalHeader()->setDefaultSectionSize(22);
    m_view->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_view);
    // The row check stops the loop: when followCursor sets the view's row, this handler sees the
    // dataset already there and does not call moveTo again.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (current.isValid() && current.row() != m_dataset.currentRow())
            m_dataset.moveTo(current.row());
    });
    connect(&dataset, &ClientDataset::afterScroll, this, &DatasetGrid::followCursor);
    connect(&dataset, &ClientDataset::viewReset, this, &DatasetGrid::followCursor);
}

void DatasetGrid::followCursor()
{
    const int row = m_dataset.currentRow();
    // With no current row (-1), or a row the model does not hold yet, the view is left as it is.
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex index = m_model->index(row, 0);
    // The selection is set only when the view's row differs, so a viewReset on the same row does
    // not re-emit currentRowChanged.
    if (m_view->selectionModel()->currentIndex().row() != row)
        m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace kv::server::transfer
