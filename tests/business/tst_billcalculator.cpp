// The money of an open bill, computed without a server: room time, rounding of the amount due,
// the minimum charge, and the exact arithmetic that binary floating point gets wrong.
#include "framework/rules/BillCalculator.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

Money m(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

const QDateTime Start(QDate(2024, 3, 5), QTime(12, 0));

QDateTime after(int minutes, int seconds = 0)
{
    return Start.addSecs(minutes * 60 + seconds);
}

// The bill of the worked example: 30-minute units, a begun unit counts, 60 an hour, two persons
// at 10, a discount of 0.9, lines listed at 50 with totals of 45.
BillFigures workedExample(int minutes)
{
    BillFigures bill;
    bill.discount = m("0.9");
    bill.begin = Start;
    bill.end = after(minutes);
    bill.hourPrice = m("60");
    bill.persons = 2;
    bill.personPrice = m("10");
    bill.listTotal = m("50");
    bill.lineTotal = m("45");
    return bill;
}

} // namespace

// 95 minutes are one hour at 60 plus 35 minutes. That is one 30-minute unit and 5 begun minutes,
// so two units at 30 give 120. Two persons at 10 make the room part 140, and adding the listed 50
// gives 190 before discount. 0.9 × 140 + 45 gives 171, and 190 − 171 leaves a reduction of 19.
TEST(BillCalculator, TheWorkedExample)
{
    const BillCharges charges = BillCalculator::compute(workedExample(95), {30, 0, 0});

    EXPECT_EQ(charges.elapsedMinutes, 95);
    EXPECT_EQ(charges.roomCharge, m("120"));
    EXPECT_EQ(charges.roomPart, m("140"));
    EXPECT_EQ(charges.total, m("171"));
    EXPECT_EQ(charges.amountDue, m("171"));
    EXPECT_EQ(charges.beforeDiscount, m("190"));
    EXPECT_EQ(charges.reduction, m("19"));

    // A tenth of a unit is not yet a begun unit.
    EXPECT_EQ(BillCalculator::compute(workedExample(63), {30, 0, 0}).roomCharge, m("60"));
}

// The expected charges follow a rule: whole hours at the hour price, plus the units of the
// remaining minutes at a unit price cut to whole yuan. A remainder counts as a begun unit only
// above a tenth of the unit (3 minutes of 30), unless the second rule field drops it. For 80
// minutes at 50 in 20-minute units the charge is 50 for the hour plus one unit at 16, so 66.
TEST(BillCalculator, RoomChargeByUnitAndRounding)
{
    const struct {
        const char* intent;
        int minutes;
        const char* hourPrice;
        ChargeRules rules;
        const char* charge;
    } cases[] = {
        {"a begun unit counts", 95, "60", {30, 0, 0}, "120"},
        {"a begun unit is dropped", 95, "60", {30, 1, 0}, "90"},
        {"89 minutes count one unit", 89, "60", {30, 0, 0}, "90"},
        {"89 minutes drop it", 89, "60", {30, 1, 0}, "60"},
        {"a tenth exactly is no unit", 63, "60", {30, 0, 0}, "60"},
        {"just over a tenth is a unit", 64, "60", {30, 0, 0}, "90"},
        {"no unit charges whole hours", 119, "60", {0, 0, 0}, "60"},
        {"under an hour with no unit", 59, "60", {0, 0, 0}, "0"},
        {"unit price keeps whole yuan", 60 + 20, "50", {20, 0, 0}, "66"},   // 16.67 -> 16
        {"hour units", 125, "88", {60, 0, 0}, "176"},                       // 5 minutes < a tenth
        {"no time", 0, "60", {30, 0, 0}, "0"},
        // The unit price on exact values: a double gives 62.999... and so 62.
        {"21 minutes at 180", 21, "180", {21, 0, 0}, "63"},
        {"22 minutes at 150", 22, "150", {22, 0, 0}, "55"},
        {"42 minutes at 180", 42, "180", {42, 0, 0}, "126"},
        {"44 minutes at 150", 44, "150", {44, 0, 0}, "110"},
        {"one-minute unit, 21 minutes at 180", 21, "180", {1, 0, 0}, "63"},
        {"one-minute unit, 44 minutes at 150", 44, "150", {1, 0, 0}, "88"},   // 2.5 -> 2 a minute
        {"fractional hour price", 90, "99.9", {30, 0, 0}, "148.9"},        // 99.9 + 49
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.intent);
        EXPECT_EQ(BillCalculator::roomCharge(row.minutes, m(row.hourPrice), row.rules), m(row.charge));
    }
}

// Options 0, 1 and 2 keep that many decimals and move halves away from zero, so −35.5 becomes −36
// and −0.4 becomes 0. An option of 5 leaves 35.5 unchanged, and −1 rounds like 0.
TEST(BillCalculator, AmountDueRoundsHalvesAwayFromZero)
{
    const struct {
        const char* total;
        int rounding;
        const char* due;
    } cases[] = {
        {"35.56", 0, "36"},    {"35.56", 1, "35.6"},   {"35.56", 2, "35.56"},
        {"35.5", 0, "36"},     {"35.55", 1, "35.6"},   {"35.555", 2, "35.56"},
        {"35.49", 0, "35"},    {"0.4", 0, "0"},        {"0.5", 0, "1"},
        {"-35.5", 0, "-36"},   {"-35.56", 1, "-35.6"}, {"-0.4", 0, "0"},
        {"35.5", 5, "35.5"},   {"35.5", -1, "36"},     // out-of-range options
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.total) + " by " + std::to_string(row.rounding));
        EXPECT_EQ(BillCalculator::amountDue(m(row.total), row.rounding), m(row.due));
    }
}

// The worked example totals 171 before any minimum. A minimum above it replaces the total, while
// an equal, lower, zero or negative minimum leaves it. The reduction stays 190 minus the total, so
// a minimum of 200 gives a reduction of −10.
TEST(BillCalculator, MinimumChargeReplacesALowerTotalOnly)
{
    BillFigures bill = workedExample(95);   // total 171
    const struct {
        const char* minimum;
        const char* total;
    } cases[] = {{"200", "200"}, {"171", "171"}, {"100", "171"}, {"0", "171"}, {"-5", "171"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.minimum);
        bill.minimumCharge = m(row.minimum);
        const BillCharges charges = BillCalculator::compute(bill, {30, 0, 2});
        EXPECT_EQ(charges.total, m(row.total));
        EXPECT_EQ(charges.reduction, m("190") - m(row.total));
    }
    // A bill of returns below zero is not raised by a minimum of 0.
    BillFigures returns;
    returns.lineTotal = m("-20");
    EXPECT_EQ(BillCalculator::compute(returns, {30, 0, 0}).amountDue, m("-20"));
}

// Seconds round to the nearest minute, with 30 rounding up. A missing start or end, or an end
// before the start, gives 0. The span is taken across dates, so 23:50 to 00:10 the next day is 20.
TEST(BillCalculator, ElapsedMinutesOfOddStartsAndEnds)
{
    const struct {
        const char* intent;
        QDateTime begin;
        QDateTime end;
        int minutes;
    } cases[] = {
        {"no start time", QDateTime(), after(95), 0},
        {"end before start", after(10), Start, 0},
        {"half a minute rounds up", Start, after(90, 30), 91},
        {"just under half a minute", Start, after(90, 29), 90},
        {"no end", Start, QDateTime(), 0},
        {"over midnight", QDateTime(QDate(2024, 3, 5), QTime(23, 50)), QDateTime(QDate(2024, 3, 6), QTime(0, 10)), 20},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.intent);
        EXPECT_EQ(BillCalculator::elapsedMinutes(row.begin, row.end), row.minutes);
    }
}

// A per-visit bill still reports its 300 minutes but charges no room time, so its room part is
// only two persons at 10. A bill without a start also charges no time, and its room part is the
// opening charge of 10 plus the same 20.
TEST(BillCalculator, PerVisitAndUntimedBillsChargeNoRoomTime)
{
    BillFigures perVisit = workedExample(300);
    perVisit.perVisit = true;
    const BillCharges visit = BillCalculator::compute(perVisit, {30, 0, 0});
    EXPECT_EQ(visit.elapsedMinutes, 300);
    EXPECT_EQ(visit.roomCharge, Money());
    EXPECT_EQ(visit.roomPart, m("20"));

    BillFigures untimed = workedExample(0);
    untimed.begin = QDateTime();
    untimed.openingCharge = m("10");
    const BillCharges opened = BillCalculator::compute(untimed, {30, 0, 0});
    EXPECT_EQ(opened.roomCharge, Money());
    EXPECT_EQ(opened.roomPart, m("30"));
    EXPECT_EQ(opened.total, m("72"));   // 0.9 x 30 + 45
}

// Each line total is price × amount × discount, computed exactly and rounded once to four decimals
// with halves away from zero. So 12.35 × 0.875 = 10.80625 becomes 10.8063, and a negative amount
// yields a negative total.
TEST(BillCalculator, LineTotalsAreExactProductsRoundedOnce)
{
    const struct {
        const char* price;
        const char* amount;
        const char* discount;
        const char* total;
    } cases[] = {
        {"12.35", "1", "0.875", "10.8063"},    // 10.80625
        {"10.0001", "1", "0.5", "5.0001"},     // 5.00005
        {"0.0001", "1", "0.5", "0.0001"},
        {"10", "-2", "0.9", "-18"},            // a return
        {"3.3333", "3", "1", "9.9999"},
        {"19.99", "0.5", "0.85", "8.4958"},    // 8.495750
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.price) + " x " + row.amount + " x " + row.discount);
        EXPECT_EQ(BillCalculator::discountedLineTotal(m(row.price), m(row.amount), m(row.discount)), m(row.total));
    }

    // The sum keeps exact products and rounds only its total: 0.00005 + 0.00005 + 24.7 gives
    // 24.7001. Rounding each product first would give 0.0001 + 0.0001 + 24.7 = 24.7002.
    ExactProductSum sum;
    sum.add(m("0.0001"), m("0.5"));   // 0.00005
    sum.add(m("0.0001"), m("0.5"));
    sum.add(m("12.35"), m("2"));
    EXPECT_EQ(sum.total(), m("24.7001"));
}
