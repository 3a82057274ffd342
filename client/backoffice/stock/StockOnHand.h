#pragma once
// The quantity on hand of each stock goods per branch, never stored: one statement the server
// runs each time, from the stock documents (quantity x the kind's direction; kinds without one do
// not count) and the bill lines of stock goods (each sold quantity less, whatever the bill's
// state). Both parts are kept whole (UNION ALL: two equal partial sums both count) and summed
// again per goods and branch, then joined with the goods, so goods no longer in the catalogue and
// goods that never moved are not listed. Member sales do not count.
#include <QString>

namespace kv::stock {

// "(...) M inner join B_Goods G on M.AG_ID=G.AG_ID": the quantities M joined with the goods G.
QString stockOnHandSource();

// Branch, goods columns, Amount (on hand) and isCH of every goods and branch; condition (a filter
// on the goods' and M's columns, EFD for the branch) is added with " where " unless empty.
QString stockListStatement(const QString& condition);

enum class StockAlarm { OverMaximum, UnderMinimum };

// The goods above their maximum or below their minimum, with that limit as Num; a limit of 0
// raises no alarm, and a quantity equal to the limit none either.
QString stockAlarmStatement(StockAlarm alarm);

} // namespace kv::stock
