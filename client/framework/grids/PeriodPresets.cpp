/*
 * Turns a Period into inclusive begin and end dates around a given day, and keeps one static list
 * of the menu items with their component names and texts.
 */
#include "framework/grids/PeriodPresets.h"

namespace kv {

namespace {

// Example: a Wednesday has dayOfWeek 3, so the week starts three days back; a Sunday gives 7 % 7 =
// 0 and stays on itself.
QDate sundayOfWeek(QDate day)
{
    // Qt counts Monday as 1 and Sunday as 7; the week here begins on Sunday.
    return day.addDays(-(day.dayOfWeek() % 7));
}

QDate firstOfMonth(QDate day)
{
    return QDate(day.year(), day.month(), 1);
}

} // namespace

DateRange periodFor(Period period, QDate today)
{
    switch (period) {
    case Period::Today:
        return {today, today};
    case Period::ThisWeek: {
        const QDate begin = sundayOfWeek(today);
        return {begin, begin.addDays(6)};
    }
    case Period::ThisMonth: {
        const QDate begin = firstOfMonth(today);
        // A month ahead and then one day back lands on this month's last day whatever its length;
        // February 1 gives the 28th or 29th.
        return {begin, begin.addMonths(1).addDays(-1)};
    }
    case Period::ThisYear:
        return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    case Period::LastWeek: {
        const QDate begin = sundayOfWeek(today).addDays(-7);
        return {begin, begin.addDays(6)};
    }
    case Period::LastMonth: {
        const QDate thisMonth = firstOfMonth(today);
        // Last month runs from the first of the previous month to the day before this month's
        // first.
        return {thisMonth.addMonths(-1), thisMonth.addDays(-1)};
    }
    case Period::LastYear:
        return {QDate(today.year() - 1, 1, 1), QDate(today.year() - 1, 12, 31)};
    }
    // Reached only for a value outside the enum.
    return {today, today};
}

const QList<PeriodItem>& periodItems()
{
    static const QList<PeriodItem> items = {
        {Period::Today, "PMToday", QStringLiteral("今天")},     {Period::ThisWeek, "PMWeek", QStringLiteral("本周")},
        {Period::ThisMonth, "pmMonth", QStringLiteral("本月")}, {Period::ThisYear, "pmYear", QStringLiteral("本年")},
        {Period::LastWeek, "pmLWeek", QStringLiteral("上周")},  {Period::LastMonth, "pmLMonth", QStringLiteral("上月")},
        {Period::LastYear, "pmLYear", QStringLiteral("上年")},
    };
    return items;
}

} // namespace kv
