/*
 * Reads and writes the schedule, the port and the last-transfer times kept in the lowest-Aut_ID
 * row of sysinf. ScheduleRow reads that row by column name, and writeRow updates named columns of
 * it in one transaction, inserting a row first when the table is empty. A missing row or column
 * reads as zero or false, so an empty table loads as a schedule with every item off.
 */
#include "transfer/core/TransferSchedule.h"

#include "db/Database.h"
#include "schema/Ddl.h"
#include "schema/LocalDatabases.h"
#include "text/JetDate.h"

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
        // Delivery upload has no run-at-start column, yet its interval still counts in hours.
        return {"isPS", nullptr, "PSNum", true};
    case ScheduleItem::Sales:
        return {"isSale", nullptr, "SaleNum", false};
    case ScheduleItem::Stock:
        // Column names must match sysinf as they stand, StroeNum included.
        return {"isStore", nullptr, "StroeNum", false};
    }
    return {};
}

int TransferSchedule::tickLimit(ScheduleItem item) const
{
    const int interval = (*this)[item].interval;
    // Hours become 60 ticks each: BaseData at 2 gives 120, Sales at 15 minutes gives 15, and an
    // interval of 0 or less still gives 1.
    return std::max(1, scheduleColumns(item).hours ? interval * 60 : interval);
}

namespace {

// The first row of sysinf, whose columns are read by name.
class ScheduleRow {
public:
    // Takes the lowest Aut_ID, the same row firstRow picks for writing, so reads and writes meet
    // on one row.
    explicit ScheduleRow(const QString& path)
        : m_database(schema::openTransferDatabase(path)), m_row(m_database.prepare(u"SELECT * FROM sysinf ORDER BY Aut_ID LIMIT 1"))
    {
        m_found = m_row.step();
    }
    bool found() const { return m_found; }
    QVariant value(const QString& name) const
    {
        // Names match case-insensitively; with no row or no such column the result is an invalid
        // QVariant, which scheduleOf reads as 0.
        for (int column = 0; m_found && column < m_row.columnCount(); ++column) {
            if (m_row.column(column).name.compare(name, Qt::CaseInsensitive) == 0)
                return m_row.value(column);
        }
        return {};
    }

private:
    // Declared before m_row so the database exists when the constructor prepares the statement
    // from it.
    db::Database m_database;
    db::Statement m_row;
    bool m_found = false;
};

// The row to write, made when the table has none.
qint64 firstRow(db::Database& database)
{
    db::Statement first = database.prepare(u"SELECT min(Aut_ID) FROM sysinf");
    const QVariant row = first.step() ? first.value(0) : QVariant();
    // Without a valid minimum the table is taken as empty and a row of defaults is inserted to
    // write into.
    if (row.isValid())
        return row.toLongLong();
    database.prepare(u"INSERT INTO sysinf DEFAULT VALUES").execute();
    return database.lastInsertRowId();
}

// Column names are constants of ours; values are bound.
void writeRow(const QString& path, const QList<std::pair<QString, QVariant>>& values)
{
    db::Database database = schema::openTransferDatabase(path);
    // Every column update runs inside this transaction; a throwing statement leaves the commit
    // unreached.
    db::Transaction transaction(database);
    const qint64 row = firstRow(database);
    for (const auto& [column, value] : values) {
        // Column names cannot be bound, so each is quoted into the text; the value and the row are
        // bound.
        database.prepare(QStringLiteral("UPDATE sysinf SET %1 = ? WHERE Aut_ID = ?").arg(schema::quotedName(column)))
            .bind(1, value)
            .bind(2, row)
            .execute();
    }
    transaction.commit();
}

TransferSchedule scheduleOf(const ScheduleRow& row)
{
    TransferSchedule schedule;
    for (const ScheduleItem item : ScheduleItems) {
        const ScheduleColumns columns = scheduleColumns(item);
        ScheduleEntry& entry = schedule[item];
        // Yes/no columns hold Jet's -1 for true.
        entry.enabled = row.value(QLatin1String(columns.enabled)).toLongLong() != 0;
        entry.runAtStart = columns.runAtStart && row.value(QLatin1String(columns.runAtStart)).toLongLong() != 0;
        // The stored interval is cut to int; a missing value gives 0, which tickLimit raises to
        // one tick.
        entry.interval = int(row.value(QLatin1String(columns.interval)).toLongLong());
    }
    return schedule;
}

} // namespace

TransferSchedule loadTransferSchedule(const QString& settingsDatabase)
{
    return scheduleOf(ScheduleRow(settingsDatabase));
}

ScheduleSettings loadScheduleSettings(const QString& settingsDatabase)
{
    const ScheduleRow row(settingsDatabase);
    return {scheduleOf(row), int(row.value(QStringLiteral("iProt")).toLongLong())};
}

void saveScheduleSettings(const QString& settingsDatabase, const ScheduleSettings& settings)
{
    QList<std::pair<QString, QVariant>> values;
    for (const ScheduleItem item : ScheduleItems) {
        const ScheduleColumns columns = scheduleColumns(item);
        const ScheduleEntry& entry = settings.schedule[item];
        values.append({QLatin1String(columns.enabled), entry.enabled});
        // Only items that have the column write it, as scheduleOf reads it.
        if (columns.runAtStart)
            values.append({QLatin1String(columns.runAtStart), entry.runAtStart});
        values.append({QLatin1String(columns.interval), entry.interval});
    }
    values.append({QStringLiteral("iProt"), settings.port});
    writeRow(settingsDatabase, values);
}

TransferTimes loadTransferTimes(const QString& settingsDatabase, const QStringList& columns)
{
    const ScheduleRow row(settingsDatabase);
    TransferTimes times;
    for (const QString& column : columns) {
        const QVariant stored = row.value(column);
        // Stored times are read as Jet day numbers; a column the row lacks gives an invalid
        // date-time.
        times.append({column, stored.isValid() ? fromJetDays(stored.toDouble()) : QDateTime()});
    }
    return times;
}

void saveTransferTimes(const QString& settingsDatabase, const TransferTimes& times)
{
    QList<std::pair<QString, QVariant>> values;
    for (const auto& [column, time] : times)
        values.append({column, time.isValid() ? QVariant(time) : QVariant()});
    writeRow(settingsDatabase, values);
}

} // namespace kv::server::transfer
