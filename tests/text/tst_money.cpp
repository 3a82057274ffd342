#include "text/Money.h"

#include "DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace kv {
inline void PrintTo(const Money& amount, std::ostream* out)
{
    *out << amount.toString().toStdString();
}
} // namespace kv

using namespace kv;

namespace {

constexpr std::int64_t UnitsMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t UnitsMin = std::numeric_limits<std::int64_t>::min();

Money money(const char* text)
{
    const auto parsed = Money::parse(QString::fromUtf8(text));
    if (!parsed)
        throw std::invalid_argument(std::string("test amount does not parse: ") + text);
    return *parsed;
}

std::string text(const QString& s) { return s.toStdString(); }

} // namespace

TEST(Money, RoundsHalvesBothWaysAtEveryPrecision)
{
    struct Row {
        const char* value;
        int decimals;
        const char* awayFromZero;
        const char* toEven;
    };
    const Row rows[] = {
        {"2.5", 0, "3", "2"},
        {"-2.5", 0, "-3", "-2"},
        {"3.5", 0, "4", "4"},
        {"-3.5", 0, "-4", "-4"},
        {"0.5", 0, "1", "0"},
        {"-0.5", 0, "-1", "0"},
        {"2.4999", 0, "2", "2"},
        {"-2.5001", 0, "-3", "-3"},
        {"1.25", 1, "1.3", "1.2"},
        {"-1.25", 1, "-1.3", "-1.2"},
        {"1.35", 1, "1.4", "1.4"},
        {"0.125", 2, "0.13", "0.12"},
        {"-0.125", 2, "-0.13", "-0.12"},
        {"2.675", 2, "2.68", "2.68"},
        {"-0.005", 2, "-0.01", "0"},
        {"1.2345", 4, "1.2345", "1.2345"},
        {"-1.2345", 4, "-1.2345", "-1.2345"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.value) + " to " + std::to_string(row.decimals));
        const Money value = money(row.value);
        EXPECT_EQ(value.rounded(row.decimals), money(row.awayFromZero));
        EXPECT_EQ(value.rounded(row.decimals, RoundingMode::HalfToEven), money(row.toEven));
    }
    EXPECT_THROW(money("1").rounded(5), std::invalid_argument);
    EXPECT_THROW(money("1").rounded(-1), std::invalid_argument);
    EXPECT_THROW(Money::fromUnits(UnitsMax).rounded(0), MoneyOverflow);
}

TEST(Money, FromDoubleRoundsTheDecimalTheDoubleCameFrom)
{
    struct Row {
        double value;
        const char* expected;
    };
    const Row rows[] = {
        {1.00005, "1.0001"}, // the double is a hair below 1.00005
        {-1.00005, "-1.0001"},
        {2.675, "2.675"},
        {0.1 + 0.2, "0.3"},
        {0.00005, "0.0001"},
        {0.0000499999, "0"},
        {-0.0000499999, "0"},
        {1e-300, "0"},
        {123456.78901, "123456.789"},
        {-0.0, "0"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Money::fromDouble(row.value), money(row.expected)) << row.expected;
    EXPECT_EQ(Money::fromDouble(2.675).rounded(2), money("2.68"));
}

TEST(Money, FromDoubleRefusesWhatIsNoAmount)
{
    EXPECT_THROW(Money::fromDouble(std::nan("")), std::domain_error);
    EXPECT_THROW(Money::fromDouble(std::numeric_limits<double>::infinity()), MoneyOverflow);
    EXPECT_THROW(Money::fromDouble(-std::numeric_limits<double>::infinity()), MoneyOverflow);
    EXPECT_THROW(Money::fromDouble(1e15), MoneyOverflow);
    EXPECT_THROW(Money::fromDouble(-1e300), MoneyOverflow);
    EXPECT_THROW(Money::fromDouble(922337203685478.0), MoneyOverflow);
}

// The database stores amounts as REAL: whatever is written must read back unchanged.
TEST(Money, SurvivesTheRoundTripThroughDouble)
{
    std::mt19937_64 random(20240501);
    std::uniform_int_distribution<std::int64_t> units(-1'000'000'000'000'000, 1'000'000'000'000'000);
    std::vector<Money> amounts = {money("0.0001"), money("-0.0001"), money("0.1"),
                                  money("99999999999.9999"), money("-99999999999.9999")};
    for (int i = 0; i < 20000; ++i)
        amounts.push_back(Money::fromUnits(units(random)));
    for (const Money& amount : amounts)
        ASSERT_EQ(Money::fromDouble(amount.toDouble()), amount);
}

TEST(Money, RepeatedSubtractionReachesExactlyZero)
{
    Money balance = Money::fromWhole(1);
    for (int i = 0; i < 10; ++i)
        balance -= Money::fromDouble(0.1);
    EXPECT_TRUE(balance.isZero());
}

TEST(Money, MultipliesAndDividesWithRoundingToFourDecimals)
{
    EXPECT_EQ(money("0.3333") * 3, money("0.9999"));
    EXPECT_EQ(3 * money("0.3333"), money("0.9999"));
    EXPECT_EQ(money("0.3333") * money("3"), money("0.9999"));
    EXPECT_EQ(money("10") / money("3"), money("3.3333"));
    EXPECT_EQ(money("20") / money("3"), money("6.6667"));
    EXPECT_EQ(money("-20") / money("3"), money("-6.6667"));
    EXPECT_EQ(money("20") / money("-3"), money("-6.6667"));
    EXPECT_EQ(money("1") / money("8"), money("0.125"));
    EXPECT_EQ(money("12.35") * 3 * money("0.9"), money("33.345"));
    EXPECT_EQ((money("12.35") * 3 * money("0.9")).rounded(2), money("33.35"));
    EXPECT_EQ(money("0.0001") * money("0.5"), money("0.0001"));
    EXPECT_EQ(money("-0.0001") * money("0.5"), money("-0.0001"));
    EXPECT_EQ(money("0.0001") * money("0.4999"), money("0"));
    EXPECT_EQ(money("1.5") + money("-2.25"), money("-0.75"));
    EXPECT_EQ(-money("1.5"), money("-1.5"));
    EXPECT_THROW(money("1") / Money(), std::domain_error);
    EXPECT_EQ(Money() * std::numeric_limits<quint64>::max(), Money());
}

template <typename Factor>
concept ScalesMoney = requires(Money amount, Factor factor) {
    amount * factor;
    factor * amount;
};
// A double factor would be truncated to an integer on the way in.
static_assert(ScalesMoney<int> && ScalesMoney<quint64> && ScalesMoney<Money>);
static_assert(!ScalesMoney<double> && !ScalesMoney<float> && !ScalesMoney<bool>);

TEST(Money, ReportsOverflowInsteadOfWrapping)
{
    const Money largest = Money::fromUnits(UnitsMax);
    const Money smallest = Money::fromUnits(UnitsMin);
    const Money unit = Money::fromUnits(1);
    EXPECT_THROW(largest + unit, MoneyOverflow);
    EXPECT_THROW(smallest - unit, MoneyOverflow);
    EXPECT_THROW(-smallest, MoneyOverflow);
    EXPECT_THROW(smallest.abs(), MoneyOverflow);
    EXPECT_THROW(largest * 2, MoneyOverflow);
    EXPECT_THROW(unit * std::numeric_limits<quint64>::max(), MoneyOverflow);
    EXPECT_THROW(largest * money("1.0001"), MoneyOverflow);
    EXPECT_THROW(money("1000000000") * money("1000000000"), MoneyOverflow);
    EXPECT_THROW(largest / money("0.5"), MoneyOverflow);
    EXPECT_THROW(Money::fromWhole(UnitsMax / 10000 + 1), MoneyOverflow);
    EXPECT_EQ(largest * money("1"), largest);
    EXPECT_EQ(largest - unit + unit, largest);

    Money total = largest;
    EXPECT_THROW(total += unit, MoneyOverflow);
    EXPECT_EQ(total, largest) << "a failed addition must leave the amount as it was";
}

TEST(Money, ComparesAndReportsSign)
{
    EXPECT_LT(money("-0.0001"), Money());
    EXPECT_GT(money("10"), money("9.9999"));
    EXPECT_EQ(money("1.50"), money("1.5"));
    EXPECT_EQ(money("-3").sign(), -1);
    EXPECT_EQ(Money().sign(), 0);
    EXPECT_EQ(money("0.0001").sign(), 1);
    EXPECT_TRUE(money("-0").isZero());
    EXPECT_EQ(money("-2.5").abs(), money("2.5"));
    EXPECT_EQ(Money::fromWhole(-7).units(), -70000);
}

TEST(Money, ParsesTheSameWhateverTheProcessLocale)
{
    test::DecimalCommaLocale locale;
    ASSERT_TRUE(locale.active()) << test::DecimalCommaLocale::missingHint;

    struct Row {
        const char* input;
        std::optional<std::int64_t> units;
    };
    const Row rows[] = {
        {"12.5", 125000},
        {"  42  ", 420000},
        {"-3", -30000},
        {"+7", 70000},
        {"￥12.50", 125000},
        {"¥3", 30000},
        {"-￥5.00", -50000},
        {"￥-5.00", -50000},
        {"￥ 8", 80000},
        {".50", 5000}, // what the "#.00" pattern writes for half a unit
        {"5.", 50000},
        {"0.00004", 0},
        {"1.00005", 10001},
        {"-1.00005", -10001},
        {"2.67499999", 26750},
        {"000000000000000000000001", 10000},
        {"922337203685477.5807", UnitsMax},
        {"-922337203685477.5808", UnitsMin},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1e5", std::nullopt},
        {"1,5", std::nullopt},
        {"1,000.00", std::nullopt},
        {"1 000", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"￥", std::nullopt},
        {"--1", std::nullopt},
        {"5-", std::nullopt},
        {"１２", std::nullopt}, // full-width digits
        {"922337203685477.5808", std::nullopt},
        {"922337203685477.58075", std::nullopt}, // rounds up past the largest amount
        {"99999999999999999999999999999999", std::nullopt},
    };
    for (const Row& row : rows) {
        const auto parsed = Money::parse(QString::fromUtf8(row.input));
        ASSERT_EQ(parsed.has_value(), row.units.has_value()) << '"' << row.input << '"';
        if (parsed) {
            EXPECT_EQ(parsed->units(), *row.units) << '"' << row.input << '"';
        }
    }
}

TEST(Money, FormatsNumberPatternsWhateverTheProcessLocale)
{
    test::DecimalCommaLocale locale;
    ASSERT_TRUE(locale.active()) << test::DecimalCommaLocale::missingHint;

    struct Row {
        const char* value;
        const char* pattern;
        const char* expected;
    };
    const Row rows[] = {
        {"0", "#", ""},
        {"0.4999", "#", ""},
        {"-0.4", "#", ""},
        {"0.5", "#", "1"},
        {"-2.5", "#", "-3"},
        {"1234.5", "#", "1235"},
        {"12.25", "#.0", "12.3"},
        {"0", "#.0", ".0"},
        {"0.5", "#.00", ".50"},
        {"0", "#.00", ".00"},
        {"12.345", "#.00", "12.35"},
        {"-12.345", "#.00", "-12.35"},
        {"-0.004", "#.00", ".00"},
        {"0", "#0.00", "0.00"},
        {"0.005", "#0.00", "0.01"},
        {"-0.005", "#0.00", "-0.01"},
        {"3", "0.00", "3.00"},
        {"5", "￥#0.00", "￥5.00"},
        {"-5", "￥#0.00", "-￥5.00"},
        {"1234567.891", "#,##0.00", "1,234,567.89"},
        {"999.995", "#,##0.00", "1,000.00"},
        {"123", "#,##0.00", "123.00"},
        {"-1234", "#,##0.00", "-1,234.00"},
        {"0", "#,##0.00", "0.00"},
        {"1.5", "0.000000", "1.500000"},
        {"12.5", "", "12.5"},
        {"922337203685477.5807", "#", "922337203685478"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(text(money(row.value).format(QString::fromUtf8(row.pattern))), row.expected)
            << row.value << " as " << row.pattern;
    }
}

TEST(Money, PlainTextHasNoTrailingZerosAndReadsBack)
{
    struct Row {
        std::int64_t units;
        const char* expected;
    };
    const Row rows[] = {
        {125000, "12.5"},        {-1, "-0.0001"}, {30000, "3"},
        {0, "0"},                {-5000, "-0.5"}, {UnitsMax, "922337203685477.5807"},
        {UnitsMin, "-922337203685477.5808"},
    };
    for (const Row& row : rows) {
        const Money amount = Money::fromUnits(row.units);
        EXPECT_EQ(text(amount.toString()), row.expected);
        EXPECT_EQ(Money::parse(amount.toString()), amount);
    }
}
