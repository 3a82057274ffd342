// Bill numbers, the next free code and the number test, without a server.
#include "common/TempHome.h"
#include "db/Database.h"
#include "framework/rules/BillNumbers.h"
#include "schema/LocalDatabases.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

// A number is the prefix, operator "01", two-digit year, month and day, then the counter
// zero-padded to the width: XF + 01 + 24 + 0305 + 0042. A width of 0 adds no padding, and a wider
// counter is never cut, so 1000 in width 3 stays 1000.
TEST(BillNumbers, PrefixOperatorDateAndPaddedCounter)
{
    const QDate day(2024, 3, 5);
    const struct {
        const char* intent;
        BillNumberRule rule;
        qint64 counter;
        const char* number;
    } cases[] = {
        {"the example", {QStringLiteral("XF"), 4, true, true}, 42, "XF012403050042"},
        {"no padding", {QStringLiteral("XF"), 0, true, true}, 42, "XF0124030542"},
        {"counter wider than the width", {QStringLiteral("XF"), 3, false, false}, 1000, "XF011000"},
        {"year only", {QString(), 2, true, false}, 7, "012407"},
        {"month and day only", {QStringLiteral("JH"), 1, false, true}, 7, "JH0103057"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.intent);
        EXPECT_EQ(formatBillNumber(row.rule, QStringLiteral("01"), day, row.counter), QString::fromUtf8(row.number));
    }
}

// The run of trailing ASCII digits is incremented, keeping its width or growing it by a carry,
// even past 64-bit range as the 21-digit case shows. A code with no trailing ASCII digit gives an
// empty string; this covers the empty code and one ending in a full-width digit.
TEST(BillNumbers, NextCodeCountsUpTheTrailingDigits)
{
    const struct {
        const char* code;
        const char* next;
    } cases[] = {
        {"G0099", "G0100"}, {"A999", "A1000"},   {"0009", "0010"}, {"9", "10"},    {"A1B2", "A1B3"},
        {"员工007", "员工008"}, {"X99999999999999999999", "X100000000000000000000"},
        {"", ""},           {"ABC", ""},         {"12A", ""},      {"A１", ""},   // a full-width digit
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(incrementCode(QString::fromUtf8(row.code)), QString::fromUtf8(row.next));
    }
}

// The cases accept an optional sign, decimal digits with an optional point and exponent, and
// surrounding spaces. They refuse commas, inf, nan, hex, doubled signs, several points and
// full-width digits.
TEST(BillNumbers, NumberTextReadsAsTheDecimalNumbersUsersType)
{
    const struct {
        const char* text;
        bool number;
    } cases[] = {
        {"12", true},   {"-12.5", true}, {" 3.5 ", true}, {"+7", true},   {".5", true},  {"1e3", true},
        {"", false},    {" ", false},    {"12a", false},  {"1,5", false}, {"inf", false}, {"nan", false},
        {"+-1", false}, {"0x10", false}, {"１２", false}, {"1.2.3", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(isNumberText(QString::fromUtf8(row.text)), row.number);
    }
}

// The seeded settings database holds the XFMaster rule with prefix XF and both date parts. advance
// returns the counter after incrementing it, starting at 1. A rule asked for an unknown kind is
// stored at once as a single row, as the count and the LastID of 1 check.
TEST(BillNumberCounters, KeepTheRuleAndAdvanceTheCounterAtOnce)
{
    TempHome home;
    const QString path = home.path(QStringLiteral("dit.mdb"));
    ASSERT_TRUE(schema::ensureGridSettingsDatabase(path));
    db::Database local = db::Database::open(path);
    BillNumberCounters counters(local);

    const BillNumberRule bills = counters.rule(QStringLiteral("XFMaster"));
    EXPECT_EQ(bills.prefix, QStringLiteral("XF"));
    EXPECT_TRUE(bills.withYear);
    EXPECT_TRUE(bills.withMonthDay);
    EXPECT_EQ(counters.advance(QStringLiteral("XFMaster")), 1);
    EXPECT_EQ(counters.advance(QStringLiteral("xfmaster")), 2);   // keys ignore letter case

    // A kind without a rule starts one at counter 0, no prefix and no date.
    const BillNumberRule fresh = counters.rule(QStringLiteral("NewKind"));
    EXPECT_TRUE(fresh.prefix.isEmpty());
    EXPECT_EQ(fresh.minDigits, 0);
    EXPECT_FALSE(fresh.withYear || fresh.withMonthDay);
    EXPECT_EQ(counters.advance(QStringLiteral("NewKind")), 1);
    db::Statement rows = local.prepare(u"select count(*), max(LastID) from Dit_BillID where TableName='NewKind'");
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.value(0).toInt(), 1);
    EXPECT_EQ(rows.value(1).toInt(), 1);
}
