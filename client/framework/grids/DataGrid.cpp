/*
 * Builds the grid widget from a table view over a CheckBoxTableModel of the client dataset, a
 * footer strip under it and a DataGridDelegate, all reading one list of column settings,
 * m_columns. rebuildModelColumns pushes that list into the model and applyHeaderState pushes it
 * into the header. The header's resizes write widths back into the list. Dataset signals flow back
 * into the grid: afterScroll moves the view's current row, viewReset takes the columns, header,
 * sort indicator and footer again, and row changes mark the footer dirty. Footer sums are computed
 * lazily on the next footerText after invalidateFooter. The m_movingCursor flag keeps view and
 * dataset cursor moves from echoing each other.
 */
#include "framework/grids/DataGrid.h"

#include "framework/widgets/CheckBoxTableModel.h"
#include "framework/grids/DataGridDelegate.h"
#include "text/Money.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kv {

using remote::FieldType;

// The table part of the grid: Enter and double clicks activate the row, Tab skips the columns
// that take no cursor, and a change of the current row moves the dataset.
class DataGridView : public QTableView {
public:
    explicit DataGridView(DataGrid& grid) : QTableView(&grid), m_grid(grid) {}

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Only plain Enter outside an editor activates the row; while a cell is being edited, or
        // with Shift or Ctrl held, the key goes to the table so an open editor can commit as
        // usual.
        if (enter && m_grid.m_enterActivates && state() != EditingState && event->modifiers() == Qt::NoModifier) {
            emit m_grid.rowActivated();
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
    }

    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        QModelIndex index = QTableView::moveCursor(action, modifiers);
        // Only Tab and Backtab skip columns; arrow keys and clicks still reach every column.
        if (action != MoveNext && action != MovePrevious)
            return index;
        // At most one pass over the columns: a grid whose columns all refuse the cursor stays put.
        for (int step = 0; step < m_grid.columnCount() && index.isValid(); ++step) {
            // value() gives a default DataGridColumn, whose tabStop is true, for a column beyond
            // the settings, so such a column takes the cursor.
            if (m_grid.m_columns.value(index.column()).tabStop)
                return index;
            // The refused cell becomes current so that the next base moveCursor steps on from it;
            // e.g. A stops, B does not, C stops: Tab from A yields B, B is refused, B is made
            // current, and the second call returns C.
            setCurrentIndex(index);
            index = QTableView::moveCursor(action, modifiers);
        }
        return index;
    }

private:
    DataGrid& m_grid;
};

// The strip of sums and counts under the columns, drawn at the columns' current places.
class DataGridFooter : public QWidget {
public:
    explicit DataGridFooter(DataGrid& grid) : QWidget(&grid), m_grid(grid)
    {
        setObjectName(QStringLiteral("qt_gridfooter"));
        // Same height as a row (see the vertical header's fixed section size in DataGrid's
        // constructor).
        setFixedHeight(fontMetrics().height() + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        const QTableView& view = *m_grid.view();
        const QHeaderView& header = *view.horizontalHeader();
        // Section positions are relative to the view's viewport, so the footer's x origin is the
        // view's frame plus the vertical header when shown.
        const int origin = view.frameWidth() + (view.verticalHeader()->isVisible() ? view.verticalHeader()->width() : 0);
        const int right = origin + view.viewport()->width();
        // Clipping to the viewport's width keeps columns scrolled past the right edge from
        // painting beyond the view.
        painter.setClipRect(QRect(origin, 0, right - origin, height()));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(origin, 0, right, 0);
        for (int column = 0; column < m_grid.columnCount(); ++column) {
            if (header.isSectionHidden(column))
                continue;
            // sectionViewportPosition already accounts for the horizontal scroll and for moved
            // sections, which is why the footer repaints on both.
            const QRect cell(origin + header.sectionViewportPosition(column), 0, header.sectionSize(column), height());
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawLine(cell.topRight(), cell.bottomRight());
            const QString text = m_grid.footerText(column);
            if (text.isEmpty())
                continue;
            painter.setPen(palette().color(QPalette::WindowText));
            // A row count is right-aligned even under a text column.
            const bool numeric = report::isNumeric(m_grid.contentColumn(column).type)
                                 || m_grid.m_columns[column].footer == FooterKind::Count;
            painter.drawText(cell.adjusted(4, 0, -4, 0), (numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                             text);
        }
    }

private:
    DataGrid& m_grid;
};

namespace {

// Any field type other than these five, Text included, is formatted as text.
report::CellType cellTypeOf(FieldType type)
{
    switch (type) {
    case FieldType::Integer:
        return report::CellType::Integer;
    case FieldType::Double:
        return report::CellType::Number;
    case FieldType::Money:
        return report::CellType::Money;
    case FieldType::DateTime:
        return report::CellType::DateTime;
    case FieldType::Boolean:
        return report::CellType::Boolean;
    default:
        return report::CellType::Text;
    }
}

} // namespace

DataGrid::DataGrid(QWidget* parent)
    : QWidget(parent)
    , m_view(new DataGridView(*this))
    , m_footer(new DataGridFooter(*this))
{
    m_view->setObjectName(QStringLiteral("qt_gridview"));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // No cell editing until setCellEditing turns it on.
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setAlternatingRowColors(true);
    m_view->setItemDelegate(new DataGridDelegate(*this, m_view));
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    QHeaderView* header = m_view->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(true);
    // Section -1 shows no sort arrow until syncSortIndicator finds a sort.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // Widths the user drags are kept in the settings so columns() reports them; size 0 (a hidden
    // section) is ignored so a hidden column keeps its last width, and the bound check skips the
    // model's placeholder column.
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (size > 0 && column < m_columns.size())
            m_columns[column].width = size;
        m_footer->update();
    });
    connect(header, &QHeaderView::sectionMoved, m_footer, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
        if (m_titleSorting)
            toggleSort(column);
    });
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));
    connect(m_view, &QAbstractItemView::doubleClicked, this, &DataGrid::rowActivated);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->addWidget(m_footer);
    // Stays hidden until applyHeaderState finds a visible column with a footer.
    m_footer->hide();
    // Focusing the grid focuses the table.
    setFocusProxy(m_view);
}

DataGrid::~DataGrid()
{
    // An editor still open commits into the dataset while the view goes; the grid that would
    // follow is gone by then.
    for (const QMetaObject::Connection& connection : std::as_const(m_datasetConnections))
        disconnect(connection);
    // Stops currentRowChanged from reaching viewRowChanged on a grid being destroyed.
    if (QItemSelectionModel* selection = m_view->selectionModel())
        selection->disconnect(this);
}

QTableView* DataGrid::view() const
{
    return m_view;
}

// The old dataset's signals go first so none reach the grid while the model is swapped. A null
// dataset leaves an empty view with no connections.
void DataGrid::setDataset(ClientDataset* dataset)
{
    for (const QMetaObject::Connection& connection : m_datasetConnections)
        disconnect(connection);
    m_datasetConnections.clear();
    CheckBoxTableModel* old = m_model;
    m_dataset = dataset;
    m_model = dataset ? new CheckBoxTableModel(dataset, this) : nullptr;
    QItemSelectionModel* oldSelection = m_view->selectionModel();
    m_view->setModel(m_model);
    // setModel gives the view a new selection model and leaves the old one alive; the old model is
    // deleted only after the view no longer refers to it.
    delete oldSelection;
    delete old;
    if (!dataset)
        return;
    if (m_autoColumns)
        takeFieldsAsColumns();
    rebuildModelColumns();
    // Connected again each time because every setModel brings a new selection model.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { viewRowChanged(current.row()); });
    m_datasetConnections << connect(dataset, &ClientDataset::afterScroll, this, &DataGrid::followDatasetCursor)
                         << connect(dataset, &ClientDataset::viewReset, this, [this] {
                                if (m_autoColumns)
                                    takeFieldsAsColumns();
                                applyHeaderState();
                                syncSortIndicator();
                                invalidateFooter();
                                followDatasetCursor();
                            })
                         << connect(dataset, &ClientDataset::rowInserted, this, &DataGrid::invalidateFooter)
                         << connect(dataset, &ClientDataset::rowRemoved, this, &DataGrid::invalidateFooter)
                         << connect(dataset, &ClientDataset::dataChanged, this, &DataGrid::invalidateFooter);
    invalidateFooter();
    followDatasetCursor();
}

void DataGrid::setColumns(const QList<DataGridColumn>& columns)
{
    // An empty list switches the grid to showing the dataset's fields; a non-empty one stays fixed
    // when the fields change.
    m_autoColumns = columns.isEmpty();
    m_columns = columns;
    if (m_autoColumns)
        takeFieldsAsColumns();
    rebuildModelColumns();
}

// Nested dataset fields are left out. When the field names match the current columns in the same
// order, nothing changes, so widths and visibility set since survive a viewReset; otherwise every
// column is reset to its defaults. Without a dataset the list ends up empty.
void DataGrid::takeFieldsAsColumns()
{
    QStringList fields;
    if (m_dataset) {
        for (const remote::FieldDef& def : m_dataset->fields()) {
            if (def.type != FieldType::Dataset)
                fields << def.name;
        }
    }
    QStringList current;
    for (const DataGridColumn& column : std::as_const(m_columns))
        current << column.field;
    if (fields == current)
        return;
    m_columns.clear();
    for (const QString& field : std::as_const(fields))
        m_columns << DataGridColumn{field};
    rebuildModelColumns();
}

void DataGrid::rebuildModelColumns()
{
    if (!m_model)
        return;
    QList<DatasetColumn> modelColumns;
    for (const DataGridColumn& column : std::as_const(m_columns))
        modelColumns << DatasetColumn{column.field, column.title, m_cellEditing && !column.readOnly};
    // An empty list would make the model show every field, which the grid's columns then miss.
    if (modelColumns.isEmpty())
        modelColumns << DatasetColumn{QStringLiteral("qt_nofield"), QStringLiteral(" "), false};
    m_model->setColumns(modelColumns);
    applyHeaderState();
    invalidateFooter();
}

void DataGrid::applyHeaderState()
{
    if (!m_model)
        return;
    for (int column = 0; column < m_columns.size(); ++column) {
        const DataGridColumn& setting = m_columns[column];
        m_view->setColumnHidden(column, !setting.visible);
        // Width 0 keeps the view's default; setting only a changed width avoids a needless
        // sectionResized round trip.
        if (setting.visible && setting.width > 0 && m_view->columnWidth(column) != setting.width)
            m_view->setColumnWidth(column, setting.width);
    }
    if (m_columns.isEmpty())
        m_view->setColumnHidden(0, true);
    m_footer->setVisible(hasFooter());
}

QList<DataGridColumn> DataGrid::columns() const
{
    QList<DataGridColumn> result;
    for (int column = 0; column < m_columns.size(); ++column)
        result << this->column(column);
    return result;
}

DataGridColumn DataGrid::column(int index) const
{
    DataGridColumn result = m_columns.at(index);
    // A hidden column's section has width 0, so it reports its stored width instead.
    if (result.visible && m_model && m_view->columnWidth(index) > 0)
        result.width = m_view->columnWidth(index);
    return result;
}

int DataGrid::columnOfField(const QString& field) const
{
    for (int column = 0; column < m_columns.size(); ++column) {
        // First match wins when two columns show the same field.
        if (m_columns[column].field.compare(field, Qt::CaseInsensitive) == 0)
            return column;
    }
    return -1;
}

void DataGrid::setColumn(int index, const DataGridColumn& column)
{
    const DataGridColumn before = m_columns.at(index);
    m_columns[index] = column;
    // Field, title and read-only change what the model shows or allows, so the model is rebuilt;
    // the other settings only touch the header.
    if (before.field != column.field || before.title != column.title || before.readOnly != column.readOnly)
        rebuildModelColumns();
    else
        applyHeaderState();
    // The footer kind or field may have changed.
    invalidateFooter();
    // Repaints cells for formats the delegate reads from the settings, such as money, date format
    // and ledger drawing.
    m_view->viewport()->update();
}

int DataGrid::columnPosition(int index) const
{
    return m_view->horizontalHeader()->visualIndex(index);
}

void DataGrid::moveColumn(int index, int position)
{
    QHeaderView* header = m_view->horizontalHeader();
    const int last = int(m_columns.size()) - 1;
    // The target position is clamped to the column range; e.g. with 5 columns position 9 becomes
    // 4, and with none it becomes 0.
    header->moveSection(header->visualIndex(index), std::clamp(position, 0, std::max(0, last)));
}

QList<int> DataGrid::visibleColumnsInOrder() const
{
    QList<int> result;
    const QHeaderView* header = m_view->horizontalHeader();
    for (int position = 0; position < header->count(); ++position) {
        // Walks screen positions left to right; the placeholder column (beyond m_columns) and
        // hidden columns are skipped.
        const int column = header->logicalIndex(position);
        if (column < m_columns.size() && m_columns[column].visible)
            result << column;
    }
    return result;
}

void DataGrid::setCellEditing(bool on)
{
    m_cellEditing = on;
    m_view->setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                     | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
                               : QAbstractItemView::NoEditTriggers);
    // The model's editable flags depend on m_cellEditing.
    rebuildModelColumns();
}

bool DataGrid::isRowEditable(int row) const
{
    // Without a hook every row counts as editable, even a row index outside the dataset; with one,
    // such rows are refused.
    if (!m_rowEditable)
        return true;
    return m_dataset && row >= 0 && row < m_dataset->recordCount() && m_rowEditable(m_dataset->row(row));
}

void DataGrid::setRowColors(std::function<DataGridRowColors(const RowView& row)> colors)
{
    m_rowColors = std::move(colors);
    m_view->viewport()->update();
}

DataGridRowColors DataGrid::rowColors(int row) const
{
    if (!m_rowColors || !m_dataset || row < 0 || row >= m_dataset->recordCount())
        return {};
    return m_rowColors(m_dataset->row(row));
}

// ---- sorting -------------------------------------------------------------------------------------

void DataGrid::toggleSort(int index)
{
    // Nothing happens for a column whose field the dataset lacks or while it is closed.
    if (!m_dataset || !m_dataset->isOpen() || index < 0 || index >= m_columns.size()
        || !m_dataset->hasField(m_columns[index].field))
        return;
    // Example: already ascending by this column gives descending; descending, or sorted by another
    // column or not at all, gives ascending.
    const bool ascendingNow = sortColumn() == index && sortOrder() == Qt::AscendingOrder;
    m_dataset->sortBy(m_columns[index].field, ascendingNow ? Qt::DescendingOrder : Qt::AscendingOrder);
    syncSortIndicator();
}

int DataGrid::sortColumn() const
{
    if (!m_dataset || m_dataset->sort().isEmpty())
        return -1;
    // Only the first sort key counts; a sort by a field no column shows also gives -1.
    return columnOfField(m_dataset->sort().first().field);
}

Qt::SortOrder DataGrid::sortOrder() const
{
    return m_dataset && !m_dataset->sort().isEmpty() ? m_dataset->sort().first().order : Qt::AscendingOrder;
}

void DataGrid::syncSortIndicator()
{
    m_view->horizontalHeader()->setSortIndicator(sortColumn(), sortOrder());
}

// ---- footer ----------------------------------------------------------------------------------------

bool DataGrid::hasFooter() const
{
    return std::any_of(m_columns.begin(), m_columns.end(),
                       [](const DataGridColumn& column) { return column.visible && column.footer != FooterKind::None; });
}

int DataGrid::footerHeight() const
{
    return hasFooter() ? m_footer->height() : 0;
}

void DataGrid::invalidateFooter()
{
    m_footerDirty = true;
    // A hidden footer is only marked dirty; the next footerText recomputes it.
    if (m_footer->isVisible())
        m_footer->update();
}

QString DataGrid::footerText(int index) const
{
    if (m_footerDirty) {
        computeFooters();
        m_footerDirty = false;
    }
    // Empty text for an index beyond the cache.
    return m_footerCache.value(index);
}

// All sums in one pass over the rows, so a footer of several sums reads each row once.
void DataGrid::computeFooters() const
{
    struct Sum {
        int column = 0;
        int field = 0;
        FieldType type = FieldType::Integer;
        Money money;
        qint64 integer = 0;
        double number = 0;
    };
    // One empty string per column; it stays empty for columns without a footer, and for all
    // columns while the dataset is closed or missing.
    m_footerCache = QStringList(m_columns.size());
    if (!m_dataset || !m_dataset->isOpen())
        return;
    const int rows = m_dataset->recordCount();
    QList<Sum> sums;
    for (int column = 0; column < m_columns.size(); ++column) {
        // Count is the number of records in the dataset, whatever the column's field.
        if (m_columns[column].footer == FooterKind::Count)
            m_footerCache[column] = QString::number(rows);
        if (m_columns[column].footer != FooterKind::Sum)
            continue;
        const int field = m_dataset->fieldIndex(m_columns[column].field);
        // A field the dataset lacks counts as text, and only Money, Integer and Double fields are
        // summed, so a Sum on any other column leaves its footer empty.
        const FieldType type = field < 0 ? FieldType::Text : m_dataset->fieldDef(field).type;
        if (type == FieldType::Money || type == FieldType::Integer || type == FieldType::Double)
            {
            Sum sum;
            sum.column = column;
            sum.field = field;
            sum.type = type;
            sums << sum;
        }
    }
    if (sums.isEmpty())
        return;
    for (int row = 0; row < rows; ++row) {
        const RowView view = m_dataset->row(row);
        for (Sum& sum : sums) {
            const FieldReader value = view.field(sum.field);
            if (sum.type == FieldType::Money)
                sum.money += value.asMoney();
            else if (sum.type == FieldType::Integer)
                sum.integer += value.asInteger();
            else
                sum.number += value.asDouble();
        }
    }
    for (const Sum& sum : std::as_const(sums)) {
        // Each total keeps its kind, then is formatted by the column's own rules (money format,
        // type) just as its cells are.
        const QVariant total = sum.type == FieldType::Money     ? QVariant::fromValue(sum.money)
                               : sum.type == FieldType::Integer ? QVariant(sum.integer)
                                                                : QVariant(sum.number);
        m_footerCache[sum.column] = report::cellText(total, contentColumn(sum.column));
    }
}

// ---- printing and export ---------------------------------------------------------------------------

report::GridColumn DataGrid::contentColumn(int index) const
{
    const DataGridColumn setting = column(index);
    report::GridColumn result;
    result.modelColumn = index;
    result.caption = setting.title.isEmpty() ? setting.field : setting.title;
    // A width of 0 falls back to the header's default section size.
    result.width = setting.width > 0 ? setting.width : m_view->horizontalHeader()->defaultSectionSize();
    result.moneyFormat = setting.money;
    result.dateFormat = setting.dateFormat;
    const int field = m_dataset ? m_dataset->fieldIndex(setting.field) : -1;
    // Without a dataset or matching field the type is left as report::GridColumn has it.
    if (field >= 0)
        result.type = cellTypeOf(m_dataset->fieldDef(field).type);
    return result;
}

report::GridContent DataGrid::content() const
{
    report::GridContent result;
    // The content refers to the grid's own model, so rows are read from the live dataset.
    result.model = m_model;
    const bool footer = hasFooter();
    for (int column : visibleColumnsInOrder()) {
        result.columns << contentColumn(column);
        // The footer list runs in step with the columns list, one entry per visible column.
        if (footer)
            result.footer << footerText(column);
    }
    return result;
}

// ---- cursor -------------------------------------------------------------------------------------------

void DataGrid::viewRowChanged(int row)
{
    // Changes made by the grid itself, rows outside the dataset and the row already current are
    // ignored.
    if (m_movingCursor || !m_dataset || !m_dataset->isOpen() || row < 0 || row >= m_dataset->recordCount()
        || row == m_dataset->currentRow())
        return;
    // A refused move puts the view back on the dataset's row; the flag makes the currentRowChanged
    // this raises return at once. std::max keeps a valid column when none is current.
    if (m_rowGuard && !m_rowGuard(row)) {
        m_movingCursor = true;
        m_view->selectionModel()->setCurrentIndex(m_model->index(m_dataset->currentRow(), std::max(0, m_view->currentIndex().column())),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_movingCursor = false;
        return;
    }
    // If the dataset then reports afterScroll, followDatasetCursor finds the view already on this
    // row and returns.
    m_dataset->moveTo(row);
}

void DataGrid::followDatasetCursor()
{
    if (!m_dataset || !m_model)
        return;
    const int row = m_dataset->currentRow();
    // Nothing to do while the model lacks the row or the view already shows it.
    if (row < 0 || row >= m_model->rowCount() || m_view->currentIndex().row() == row)
        return;
    // The current column is kept; with none, the leftmost visible column is used.
    int column = m_view->currentIndex().column();
    if (column < 0) {
        const QList<int> visible = visibleColumnsInOrder();
        column = visible.isEmpty() ? 0 : visible.first();
    }
    // The flag stops viewRowChanged from moving the dataset back while the view follows it.
    m_movingCursor = true;
    m_view->selectionModel()->setCurrentIndex(m_model->index(row, column),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_movingCursor = false;
}

} // namespace kv
