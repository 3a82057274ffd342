#pragma once
// A line of a stock document (a row of D_YWStore): its total, and what saving an entry writes into
// it - the copies of the goods and of the supplier, the direction of its kind, the typed values.
// Stock-in lines are family 0, stock-out lines family 2; quantities are entered positive and the
// kind's IOType (+1 in, -1 out, 0 none) gives the direction.
#include "text/Money.h"

#include <QString>

namespace kv {
class ClientDataset;
}

namespace kv::stock {

// The document families of D_YWStore, its column BID.
inline constexpr int StockInFamily = 0;
inline constexpr int StockOutFamily = 2;

// amount x price x discount x (100 + taxRate) / 100, computed exactly and rounded once to four
// decimals, halves away from zero. Throws MoneyOverflow when the total does not fit.
Money lineTotal(Money amount, Money price, Money discount, Money taxRate);

// The kind's row of the field dictionary.
struct StockKind {
    qint64 ioType = 0;
    qint64 ditAutId = 0;
};

// What the operator entered for a line.
struct StockEntry {
    Money amount;
    Money price;
    Money taxRate;
    Money discount = Money::fromWhole(1);
    QString remark;
    bool onCredit = false;   // "欠款"
};

// Into the current row of lines (in Insert or Edit state), from the current row of goods (a row of
// B_Goods) or of supplier (a row of B_VC).
void copyGoods(ClientDataset& lines, const ClientDataset& goods);
void copySupplier(ClientDataset& lines, const ClientDataset& supplier);
// The entry's values, the kind's direction and the total. Throws MoneyOverflow as lineTotal does,
// before anything is written.
void writeEntry(ClientDataset& lines, const StockEntry& entry, StockKind kind);

} // namespace kv::stock
