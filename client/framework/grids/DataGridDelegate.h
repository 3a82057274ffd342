#pragma once
// How the grid's cells look: values in the grid's display rules (money with two decimals or
// "￥#0.00", dates without a midnight time), numbers on the right, and the amounts of ledger
// columns drawn digit by digit in the boxes of an account book.
#include <QStyledItemDelegate>

namespace kv {

class DataGrid;
class Money;

class DataGridDelegate : public QStyledItemDelegate {
public:
    DataGridDelegate(DataGrid& grid, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Digits of an amount in ledger boxes, from the highest place to fen; empty for NULL.
    static QString ledgerDigits(const Money& amount);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    void paintLedger(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    DataGrid& m_grid;
};

} // namespace kv
