#pragma once
// What runs on its own and how often: the first row of sysinf in sysinit.db, loaded by
// LoadTransferSchedule. Six items, each with an enable flag and an interval; the first three
// (downloads) can also run once when the server starts.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace kv::server::transfer {

enum class ScheduleItem { BaseData, MemberHistory, DeliveryDownload, DeliveryUpload, Sales, Stock };
inline constexpr std::array<ScheduleItem, 6> ScheduleItems = {
    ScheduleItem::BaseData,       ScheduleItem::MemberHistory, ScheduleItem::DeliveryDownload,
    ScheduleItem::DeliveryUpload, ScheduleItem::Sales,         ScheduleItem::Stock};

// The columns of sysinf that hold an item, named as written there.
struct ScheduleColumns {
    const char* enabled;
    const char* runAtStart;   // nullptr for the items that never run at start
    const char* interval;
    bool hours;               // else minutes
};
ScheduleColumns scheduleColumns(ScheduleItem item);

struct ScheduleEntry {
    bool enabled = false;
    bool runAtStart = false;
    int interval = 0;
};

struct TransferSchedule {
    std::array<ScheduleEntry, ScheduleItems.size()> entries{};

    ScheduleEntry& operator[](ScheduleItem item) { return entries[size_t(item)]; }
    const ScheduleEntry& operator[](ScheduleItem item) const { return entries[size_t(item)]; }
    // How many 60-second ticks make the item's interval (at least one).
    int tickLimit(ScheduleItem item) const;
};

// LoadTransferSchedule: the first sysinf row of the settings database. Throws db::DbError when it
// cannot be read; an empty table is an empty schedule.
TransferSchedule loadTransferSchedule(const QString& settingsDatabase);

// The schedule editor's row: the schedule and the hidden iProt.
struct ScheduleSettings {
    TransferSchedule schedule;
    int port = 0;   // iProt
};
ScheduleSettings loadScheduleSettings(const QString& settingsDatabase);
// Writes the first sysinf row (one is made when there is none). Throws db::DbError.
void saveScheduleSettings(const QString& settingsDatabase, const ScheduleSettings& settings);

// The last-transfer times of sysinf, by column; an invalid date-time is no time.
using TransferTimes = QList<std::pair<QString, QDateTime>>;
TransferTimes loadTransferTimes(const QString& settingsDatabase, const QStringList& columns);
void saveTransferTimes(const QString& settingsDatabase, const TransferTimes& times);

} // namespace kv::server::transfer
