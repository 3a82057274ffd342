// The period menu of document lists: every item as a pure function of the item and today.
#include "framework/grids/PeriodPresets.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// One row of the table. name becomes the test's name through the generator passed last to
// INSTANTIATE_TEST_SUITE_P, so each name must be unique and use only letters, digits and
// underscores, as gtest requires of parameter names.
struct PeriodCase {
    const char* name;
    Period period;
    QDate today;
    QDate begin;
    QDate end;
};

// An empty fixture, needed only because TEST_P must name a class that derives from TestWithParam
// so that GetParam() is available.
class PeriodTable : public ::testing::TestWithParam<PeriodCase> {};

// Runs once for each row of the table below, under that row's name.
TEST_P(PeriodTable, GivesTheBeginAndEndOfThePeriod)
{
    const PeriodCase& row = GetParam();
    // Both ends of the DateRange are compared at once. On failure, periodFor is called again to
    // print what it actually gave, which is sound only because it depends on nothing but its two
    // arguments. For example, ThisWeek of the Wednesday the 15th must give Sunday the 12th through
    // Saturday the 18th.
    EXPECT_EQ(periodFor(row.period, row.today), (DateRange{row.begin, row.end}))
        << periodFor(row.period, row.today).begin.toString().toStdString() << " - "
        << periodFor(row.period, row.today).end.toString().toStdString();
}

// 2024-05-15 is a Wednesday, 2024-05-19 a Sunday, 2024-05-18 a Saturday.
INSTANTIATE_TEST_SUITE_P(
    Periods, PeriodTable,
    ::testing::Values(
        PeriodCase{"TodayIsOneDay", Period::Today, QDate(2024, 5, 15), QDate(2024, 5, 15), QDate(2024, 5, 15)},
        PeriodCase{"WeekOfAWednesdayRunsSundayToSaturday", Period::ThisWeek, QDate(2024, 5, 15), QDate(2024, 5, 12),
                   QDate(2024, 5, 18)},
        PeriodCase{"WeekOfASundayBeginsThatDay", Period::ThisWeek, QDate(2024, 5, 19), QDate(2024, 5, 19),
                   QDate(2024, 5, 25)},
        PeriodCase{"WeekOfASaturdayEndsThatDay", Period::ThisWeek, QDate(2024, 5, 18), QDate(2024, 5, 12),
                   QDate(2024, 5, 18)},
        PeriodCase{"WeekAcrossTheYearEnd", Period::ThisWeek, QDate(2025, 1, 1), QDate(2024, 12, 29),
                   QDate(2025, 1, 4)},
        PeriodCase{"LastWeekOfAWednesday", Period::LastWeek, QDate(2024, 5, 15), QDate(2024, 5, 5), QDate(2024, 5, 11)},
        PeriodCase{"LastWeekOfASunday", Period::LastWeek, QDate(2024, 5, 19), QDate(2024, 5, 12), QDate(2024, 5, 18)},
        PeriodCase{"DecemberEndsOnTheThirtyFirst", Period::ThisMonth, QDate(2024, 12, 9), QDate(2024, 12, 1),
                   QDate(2024, 12, 31)},
        PeriodCase{"LeapFebruaryHas29Days", Period::ThisMonth, QDate(2024, 2, 29), QDate(2024, 2, 1),
                   QDate(2024, 2, 29)},
        PeriodCase{"JanuaryLastMonthIsDecemberBefore", Period::LastMonth, QDate(2024, 1, 20), QDate(2023, 12, 1),
                   QDate(2023, 12, 31)},
        PeriodCase{"MarchLastMonthIsFebruary", Period::LastMonth, QDate(2023, 3, 31), QDate(2023, 2, 1),
                   QDate(2023, 2, 28)},
        PeriodCase{"ThisYear", Period::ThisYear, QDate(2024, 7, 4), QDate(2024, 1, 1), QDate(2024, 12, 31)},
        PeriodCase{"LastYear", Period::LastYear, QDate(2024, 1, 1), QDate(2023, 1, 1), QDate(2023, 12, 31)}),
    [](const ::testing::TestParamInfo<PeriodCase>& info) { return std::string(info.param.name); });

} // namespace
