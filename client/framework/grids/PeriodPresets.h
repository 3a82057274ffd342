#pragma once
// The period menu "时段" of document lists and reports: each item gives a begin and an end date
// relative to today. Weeks run from Sunday to Saturday.
#include <QDate>
#include <QString>

namespace kv {

enum class Period {
    Today = 0,       // 今天
    ThisWeek = 1,    // 本周
    ThisMonth = 2,   // 本月
    ThisYear = 3,    // 本年
    LastWeek = 4,    // 上周
    LastMonth = 5,   // 上月
    LastYear = 6,    // 上年
};

struct DateRange {
    QDate begin;
    QDate end;
    friend bool operator==(const DateRange&, const DateRange&) = default;
};

DateRange periodFor(Period period, QDate today);

// The menu item of each period: its component name and its text.
struct PeriodItem {
    Period period;
    const char* name;
    QString text;
};
const QList<PeriodItem>& periodItems();

} // namespace kv
