// The statement of a data-defined report: fixed condition, period, filter panel and branch, in
// that order, and the order text after them.
#include "framework/reports/ReportQuery.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Tabulates cases of composeReportStatement, which builds a data-defined report's statement from
// its parts (select, fixed condition, order text and branch field) together with a period
// condition, a filter panel condition and a branch name, and checks the two period helpers used by
// the viewer and the designer. Each StatementCase holds those inputs with the exact expected text,
// and its name becomes the gtest name of that case.
struct StatementCase {
    const char* name;
    ReportStatementParts parts;
    QString period;
    QString panel;
    QString branchFilter;
    QString expected;
};

class ReportStatementTable : public ::testing::TestWithParam<StatementCase> {};

TEST_P(ReportStatementTable, JoinsTheConditionsInOrder)
{
    const StatementCase& row = GetParam();
    // On failure the composed text is printed in full, next to the mismatch.
    EXPECT_EQ(composeReportStatement(row.parts, row.period, row.panel, row.branchFilter), row.expected)
        << composeReportStatement(row.parts, row.period, row.panel, row.branchFilter).toStdString();
}

const QString Sql0 = QStringLiteral("select * from T");
// The period is in the viewer's form, with dates and whole seconds.
const QString Period = QStringLiteral("D>=#2024-05-01 00:00:00# and D<=#2024-05-31 23:59:59#");

// Conditions follow "where" joined by " and ", the order text always comes after one blank (an
// empty order leaves "select * from T "), and a branch filter wraps the other conditions in
// parentheses and adds a quoted test, so F=1 with branch field EFD gives "(F=1) and (EFD='一分店')".
// A branch alone needs no parentheses and doubles its quotes, as in O''Brien; an empty branch name
// adds nothing, and an empty select yields empty text whatever else is given.
INSTANTIATE_TEST_SUITE_P(
    Reports, ReportStatementTable,
    ::testing::Values(
        StatementCase{"NothingButTheOrder", {Sql0, {}, QStringLiteral("order by A"), {}}, {}, {}, {},
                      QStringLiteral("select * from T order by A")},
        StatementCase{"EmptyOrderStillAppendsABlank", {Sql0, {}, {}, {}}, {}, {}, {}, QStringLiteral("select * from T ")},
        StatementCase{"FixedConditionOnly", {Sql0, QStringLiteral("F=1"), {}, {}}, {}, {}, {},
                      QStringLiteral("select * from T where F=1 ")},
        StatementCase{"PeriodOnly", {Sql0, {}, {}, {}}, Period, {}, {}, QStringLiteral("select * from T where ") + Period + u' '},
        StatementCase{"PanelOnly", {Sql0, {}, {}, {}}, {}, QStringLiteral("N like '%a%'"), {},
                      QStringLiteral("select * from T where N like '%a%' ")},
        StatementCase{"AllThreeInOrder", {Sql0, QStringLiteral("F=1"), QStringLiteral("group by A"), {}}, Period,
                      QStringLiteral("N='x'"), {},
                      QStringLiteral("select * from T where F=1 and ") + Period + QStringLiteral(" and N='x' group by A")},
        StatementCase{"BranchWrapsTheCondition", {Sql0, QStringLiteral("F=1"), {}, QStringLiteral("EFD")}, {}, {},
                      QStringLiteral("一分店"), QStringLiteral("select * from T where (F=1) and (EFD='一分店') ")},
        StatementCase{"BranchAloneAndQuoted", {Sql0, {}, {}, QStringLiteral("M.EFD")}, {}, {}, QStringLiteral("O'Brien"),
                      QStringLiteral("select * from T where M.EFD='O''Brien' ")},
        StatementCase{"NoBranchFilterNoRestriction", {Sql0, {}, {}, QStringLiteral("EFD")}, {}, {}, {},
                      QStringLiteral("select * from T ")},
        StatementCase{"NoSelectRunsNothing", {{}, QStringLiteral("F=1"), QStringLiteral("order by A"), {}}, Period, {},
                      {}, {}}),
    [](const ::testing::TestParamInfo<StatementCase>& info) { return std::string(info.param.name); });

TEST(ReportPeriod, TheViewerCoversWholeSecondsAndTheDesignerWholeDates)
{
    // The viewer's condition carries both date and time, so the period's last second is included.
    EXPECT_EQ(reportPeriodCondition(QStringLiteral("M.GathDate"), QDate(2024, 12, 1), QTime(0, 0), QDate(2024, 12, 31),
                                    QTime(23, 59, 59)),
              QStringLiteral("M.GathDate>=#2024-12-01 00:00:00# and M.GathDate<=#2024-12-31 23:59:59#"));
    EXPECT_EQ(designerPeriodCondition(QStringLiteral("GathDate"), QDate(2024, 1, 5), QDate(2024, 1, 5)),
              QStringLiteral("GathDate>=#2024-01-05# and GathDate<=#2024-01-05#"));
    // Without a field, or with a null start date, no condition is produced at all.
    EXPECT_TRUE(reportPeriodCondition({}, QDate(2024, 1, 1), {}, QDate(2024, 1, 2), {}).isEmpty());
    EXPECT_TRUE(designerPeriodCondition(QStringLiteral("D"), QDate(), QDate(2024, 1, 2)).isEmpty());
}

} // namespace
