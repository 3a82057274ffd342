#include "transfer/core/TransferSchedule.h"

#include "db/Database.h"

#include <algorithm>

namespace kv::server::transfer {

ScheduleColumns scheduleColumns(ScheduleItem item)
{
    switch (item) {
    case ScheduleItem::BaseData:
        return {"isBase", "BaseisOpen", "BaseNum", true};
    case ScheduleItem::MemberHistory:
        return {"isVIP", "VIPisOpen", "VIPNum", true};
    case ScheduleItem::DeliveryDownload:
        return {"isStock", "StockisOpen", "StockNum", true};
    case ScheduleItem::DeliveryUpload:
        return {"isPS", nullptr, "PSNum", true};
    case ScheduleItem::Sales:
        return {"isSale", nullptr, "SaleNum", false};
    case ScheduleItem::Stock:
        return {"isStore", nullptr, "StroeNum", false};
    }
    return {};
}

int TransferSchedule::tickLimit(ScheduleItem item) const
{
    const int interval = (*this)[item].interval;
    return std::max(1, scheduleColumns(item).hours ? interval * 60 : interval);
}

TransferSchedule loadTransferSchedule(const QString& settingsDatabase)
{
    db::Database database = db::Database::open(settingsDatabase);
    db::Statement row = database.prepare(u"SELECT * FROM sysinf ORDER BY Aut_ID LIMIT 1");
    TransferSchedule schedule;
    if (!row.step())
        return schedule;
    const auto value = [&row](const char* name) {
        for (int column = 0; column < row.columnCount(); ++column) {
            if (row.column(column).name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return row.value(column);
        }
        return QVariant();
    };
    for (const ScheduleItem item : ScheduleItems) {
        const ScheduleColumns columns = scheduleColumns(item);
        ScheduleEntry& entry = schedule[item];
        // Yes/no columns hold Jet's -1 for true.
        entry.enabled = value(columns.enabled).toLongLong() != 0;
        entry.runAtStart = columns.runAtStart && value(columns.runAtStart).toLongLong() != 0;
        entry.interval = int(value(columns.interval).toLongLong());
    }
    return schedule;
}

} // namespace kv::server::transfer
