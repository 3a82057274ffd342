#include "text/SqlText.h"

#include "DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kv;

namespace {
std::string text(const QString& s) { return s.toStdString(); }
} // namespace

TEST(SqlText, QuotesTextByDoublingSingleQuotesOnly)
{
    struct Row {
        const char* input;
        const char* expected;
    };
    const Row rows[] = {
        {"O'Brien", "'O''Brien'"},
        {"", "''"},
        {"''", "''''''"},
        {"x'; DELETE FROM Guest; --", "'x''; DELETE FROM Guest; --'"},
        {"#1# \"a\" & b \\ %_*", "'#1# \"a\" & b \\ %_*'"},
        {"会员'卡", "'会员''卡'"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(text(sql::quote(QString::fromUtf8(row.input))), row.expected);
}

TEST(SqlText, WritesNumbersWithADecimalPointWhateverTheLocale)
{
    test::DecimalCommaLocale locale;
    ASSERT_TRUE(locale.active()) << test::DecimalCommaLocale::missingHint;

    struct Row {
        double value;
        const char* expected;
    };
    const Row rows[] = {
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e6, "1000000"},
        {1234567.125, "1234567.125"},
        {0.0001, "0.0001"},
        {-0.0, "0"},
        {1e15, "1000000000000000"},
        {1e-10, "1e-10"},
        {1e20, "1e+20"},
        {std::nan(""), "NULL"},
        {std::numeric_limits<double>::infinity(), "NULL"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(text(sql::number(row.value)), row.expected) << row.expected;

    EXPECT_EQ(text(sql::number(42)), "42");
    EXPECT_EQ(text(sql::number(std::numeric_limits<qint64>::min())), "-9223372036854775808");
    EXPECT_EQ(text(sql::number(std::numeric_limits<quint64>::max())), "18446744073709551615");
    EXPECT_EQ(text(sql::number(Money::fromUnits(125000))), "12.5");
    EXPECT_EQ(text(sql::number(Money::fromUnits(-1))), "-0.0001");
}

TEST(SqlText, WritesJetDateAndBooleanLiterals)
{
    EXPECT_EQ(text(sql::dateLiteral(QDate(2024, 5, 1))), "#2024-05-01#");
    EXPECT_EQ(text(sql::dateTimeLiteral(QDateTime(QDate(2024, 5, 1), QTime(10, 0)))),
              "#2024-05-01 10:00:00#");
    EXPECT_EQ(text(sql::dateLiteral(QDate())), "NULL");
    EXPECT_EQ(text(sql::dateTimeLiteral(QDateTime())), "NULL");
    EXPECT_EQ(text(sql::boolean(true)), "true");
    EXPECT_EQ(text(sql::boolean(false)), "false");
}
