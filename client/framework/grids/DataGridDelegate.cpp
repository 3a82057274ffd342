/*
 * Paints and edits the grid's cells through DataGrid's public hooks: each cell takes its row's
 * colours and its column's formatting, Money columns marked ledgerMoney are drawn digit by digit
 * in account-book boxes, and editors open only on rows the grid allows. A column with a pick list
 * gets an editable combo box; other cells get the standard editor, with text fields' line edits
 * bounded by the dataset field. Typed text passes the grid's cell check before it reaches the
 * model.
 */
#include "framework/grids/DataGridDelegate.h"

#include "dataset/ClientDataset.h"
#include "framework/grids/DataGrid.h"
#include "framework/grids/EditorBounds.h"
#include "text/Money.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>

namespace kv {

namespace {

// Places of an account book's amount column: 亿千百十万千百十元角分.
constexpr int LedgerPlaces = 11;
// The fen and jiao places: the yuan line falls before them.
constexpr int DecimalPlaces = 2;

} // namespace

DataGridDelegate::DataGridDelegate(DataGrid& grid, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_grid(grid)
{
}

void DataGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Invalid colours, as returned without a colour hook, leave the palette as it is.
    const DataGridRowColors colors = m_grid.rowColors(index.row());
    if (colors.text.isValid())
        option->palette.setColor(QPalette::Text, colors.text);
    if (colors.background.isValid())
        option->backgroundBrush = colors.background;
    const report::GridColumn column = m_grid.contentColumn(index.column());
    // Boolean cells keep the base option so they still show as check boxes.
    if (column.type == report::CellType::Boolean)
        return;
    // Text and alignment come from the same report formatting as printing and export, so the
    // screen matches them.
    option->text = report::cellText(report::cellValue(*index.model(), index, column.type), column);
    option->displayAlignment = (report::isNumeric(column.type) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

void DataGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Ledger drawing only for columns flagged ledgerMoney whose field is Money; any other type
    // paints normally.
    if (index.column() < m_grid.columnCount() && m_grid.column(index.column()).ledgerMoney
        && m_grid.contentColumn(index.column()).type == report::CellType::Money) {
        paintLedger(painter, option, index);
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);
}

QWidget* DataGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    // No editor at all on a refused row, so the cell stays as it is.
    if (!m_grid.isRowEditable(index.row()))
        return nullptr;
    QWidget* editor = nullptr;
    if (index.column() < m_grid.columnCount() && !m_grid.column(index.column()).pickList.isEmpty()) {
        auto* combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->addItems(m_grid.column(index.column()).pickList);
        editor = combo;
    } else {
        editor = QStyledItemDelegate::createEditor(parent, option, index);
    }
    const ClientDataset* rows = m_grid.dataset();
    // -1 without a dataset, for a column beyond the settings, or when the dataset lacks the field;
    // then no bounds are set.
    const int field = rows && index.column() < m_grid.columnCount() ? rows->fieldIndex(m_grid.column(index.column()).field) : -1;
    // A pick list's box keeps only its text's width: its values are the list's, not numbers.
    auto* combo = qobject_cast<QComboBox*>(editor);
    const bool text = field >= 0 && rows->fieldDef(field).type == remote::FieldType::Text;
    // A non-combo editor is bounded only if it is a QLineEdit; a combo's own line edit only for
    // Text fields.
    QLineEdit* line = combo ? (text ? combo->lineEdit() : nullptr) : qobject_cast<QLineEdit*>(editor);
    if (line && field >= 0) {
        const DataGridColumn column = m_grid.column(index.column());
        boundEditorToField(*line, rows->fieldDef(field), index.data(Qt::EditRole).toString().size(),
                           column.title.isEmpty() ? column.field : column.title);
    }
    return editor;
}

void DataGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    const auto* line = qobject_cast<QLineEdit*>(editor);
    // A refused value returns before the model is touched, so the row keeps its old value.
    if (line && index.column() < m_grid.columnCount()
        && !m_grid.acceptsCellValue(index.row(), m_grid.column(index.column()).field, line->text()))
        return;
    // A combo is written as its current text, typed or picked, and only when the check accepts it.
    if (const auto* combo = qobject_cast<QComboBox*>(editor)) {
        if (index.column() < m_grid.columnCount()
            && m_grid.acceptsCellValue(index.row(), m_grid.column(index.column()).field, combo->currentText()))
            model->setData(index, combo->currentText(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

bool DataGridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    // Check boxes are ticked here, without an editor.
    if (!m_grid.isRowEditable(index.row()))
        return false;
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

QString DataGridDelegate::ledgerDigits(const Money& amount)
{
    const qint64 fen = amount.abs().rounded(DecimalPlaces).units() / (Money::UnitsPerWhole / 100);
    return QString::number(fen).rightJustified(DecimalPlaces + 1, u'0');
}

void DataGridDelegate::paintLedger(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Background and selection come from the normal item drawing, with its text removed so only
    // the boxed digits show.
    QStyleOptionViewItem panel = option;
    initStyleOption(&panel, index);
    panel.text.clear();
    const QStyle* style = panel.widget ? panel.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &panel, painter, panel.widget);

    const QVariant value = report::cellValue(*index.model(), index, report::CellType::Money);
    const QString digits = value.isValid() ? ledgerDigits(value.value<Money>()) : QString();
    // At least 11 boxes; an amount with more digits gets more, narrower boxes.
    const int places = std::max(LedgerPlaces, int(digits.size()));
    const QRect area = option.rect.adjusted(1, 0, -1, 0);
    const double slot = double(area.width()) / places;

    painter->save();
    // Place p is the boundary left of the p-th box from the right: p 2 is the red line between
    // yuan and jiao, p 5 and 8 (every third integer place) are blue, the rest light.
    for (int place = 1; place < places; ++place) {
        const int x = area.right() - int(place * slot);
        if (place == DecimalPlaces)
            painter->setPen(QColor(0xd0, 0x30, 0x30));
        else if ((place - DecimalPlaces) % 3 == 0)
            painter->setPen(QColor(0x30, 0x60, 0xc0));
        else
            painter->setPen(option.palette.color(QPalette::Midlight));
        painter->drawLine(x, area.top(), x, area.bottom());
    }
    // Negative amounts are shown only by red digits.
    const bool negative = value.isValid() && value.value<Money>().sign() < 0;
    painter->setPen(negative ? QColor(Qt::red)
                             : option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                         : QPalette::Text));
    painter->setFont(option.font);
    for (int i = 0; i < digits.size(); ++i) {
        // Digits are laid from the right, so "007" puts 7 in the fen box, 0 in jiao and 0 in yuan.
        const int place = int(digits.size()) - 1 - i;
        const QRectF box(area.right() - (place + 1) * slot, area.top(), slot, area.height());
        painter->drawText(box, Qt::AlignCenter, digits.mid(i, 1));
    }
    painter->restore();
}

} // namespace kv
