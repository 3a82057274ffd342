#pragma once
// How the grid's cells look: values in the grid's display rules (money with two decimals or
// "￥#0.00", dates without a midnight time or in the column's format), numbers on the right, the
// row's own colours, and the amounts of ledger columns drawn digit by digit in the boxes of an
// account book.
#include <QStyledItemDelegate>

namespace kv {

class DataGrid;
class Money;

class DataGridDelegate : public QStyledItemDelegate {
public:
    DataGridDelegate(DataGrid& grid, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // None for a row the grid keeps from editing; a text editor takes only what the field holds.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The value goes into the row only when the grid's cell check accepts it.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Digits of an amount in ledger boxes, from the highest place to fen; empty for NULL.
    static QString ledgerDigits(const Money& amount);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    void paintLedger(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    DataGrid& m_grid;
};

} // namespace kv
