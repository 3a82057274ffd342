// The arithmetic of a member sale and the checks of its card, without a window or a server.
#include "sales/SaleRules.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::sales;

namespace {

// Parses a decimal literal into Money and dereferences the result without a check, so each literal
// passed here must be one that Money::parse accepts, as every literal in the tables below is.
Money m(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

const QString Stored = QStringLiteral("储值卡");
const QString Count = QStringLiteral("计次卡");
const QString Year = QStringLiteral("包年卡");
const QString Points = QStringLiteral("积分卡");
const QString InUse = QStringLiteral("正常使用");
// A fixed day passed to memberRefusal as today, so the expiry cases are set against it and not
// against the real clock.
const QDate Today(2024, 3, 5);

} // namespace

TEST(SaleLines, DiscountTotalAndPointsOfALine)
{
    // One row per case holds the inputs to lineDiscount, lineTotal and saleWindowPoints and the
    // three results expected, and `what` names the row in failure output.
    const struct {
        const char* what;
        bool noDiscount;
        const char* memberDiscount;
        const char* amount;
        const char* price;
        bool byAmount;
        const char* pointsPerUnit;
        QString type;
        int chRecordType;
        const char* discount;
        const char* total;
        const char* points;
    } cases[] = {
        {"goods without discount pay in full under 0.8", true, "0.8", "2", "15", false, "1", Points, 0, "1", "30", "2"},
        {"others take the member's factor", false, "0.8", "2", "15", false, "1", Points, 0, "0.8", "24", "2"},
        {"points by amount: 3 x 20 x 0.9 / 10", false, "0.9", "3", "20", true, "7", Points, 0, "0.9", "54", "5.4"},
        {"points per unit times the quantity", false, "0.9", "3", "20", false, "2", Points, 0, "0.9", "54", "6"},
        {"a stored-value card under CHRecordType earns none", false, "1", "3", "20", true, "2", Stored, 1, "1", "60", "0"},
        {"a stored-value card under rule 0 earns", false, "1", "3", "20", false, "2", Stored, 0, "1", "60", "6"},
        {"a total rounds once to four decimals", false, "0.85", "3", "0.3333", false, "0", Points, 0, "0.85", "0.8499", "0"},
    };
    for (const auto& c : cases) {
        // Ten yuan per point, record type 0 and the row's CHRecordType. For example, 3 at 20 under
        // 0.9 totals 54, which by amount earns 54 / 10 = 5.4 points and per unit earns 3 x 2 = 6.
        const PointsRules rules{10, 0, c.chRecordType};
        // noDiscount overrides the member's factor with 1, so the first row's 2 x 15 stays 30 and
        // does not become 24.
        const Money discount = lineDiscount(c.noDiscount, m(c.memberDiscount));
        EXPECT_EQ(discount, m(c.discount)) << c.what;
        // The last row checks rounding: 3 x 0.3333 x 0.85 = 0.849915 is expected as 0.8499, one
        // rounding to four decimals on the finished product.
        EXPECT_EQ(lineTotal(m(c.amount), m(c.price), discount), m(c.total)) << c.what;
        // The card type and CHRecordType can cancel points. A stored-value card under CHRecordType
        // 1 earns 0 even by amount, and under 0 it earns 3 x 2 = 6 per unit like any card.
        EXPECT_EQ(saleWindowPoints(c.byAmount, m(c.amount), m(c.price), discount, m(c.pointsPerUnit), c.type, rules),
                  m(c.points))
            << c.what;
    }
}

TEST(SaleLines, TheCashierEarnsByThePointsRule)
{
    const struct {
        const char* what;
        int recordType;
        int chRecordType;
        QString type;
        const char* total;
        const char* amount;
        const char* pointsPerUnit;
        const char* points;
    } cases[] = {
        {"rule 0: 55.00 over 10", 0, 0, Points, "55", "1", "9", "5.5"},
        {"rule 1: three units at 2", 1, 0, Points, "60", "3", "2", "6"},
        {"a stored-value card under CHRecordType", 1, 1, Stored, "60", "3", "2", "0"},
        {"a count card earns like any other", 0, 1, Count, "30", "1", "0", "3"},
    };
    for (const auto& c : cases) {
        // recordType picks the rule. Under 0 the points are the total over ten yuan, 55 / 10 =
        // 5.5. Under 1 they are quantity times points per unit, 3 x 2 = 6. The count card row has
        // CHRecordType 1 and still earns 30 / 10 = 3, so that setting withholds points from
        // stored-value cards only.
        const PointsRules rules{10, c.recordType, c.chRecordType};
        EXPECT_EQ(cashierPoints(m(c.total), m(c.amount), m(c.pointsPerUnit), c.type, rules), m(c.points)) << c.what;
    }
    // A points rule stored as 0 counts as 1 yuan per point.
    EXPECT_EQ(cashierPoints(m("12.5"), m("1"), Money(), Points, {0, 0, 0}), m("12.5"));
}

TEST(SaleLines, QuantitiesAboveZeroAndPricesOfZeroOrMoreOnly)
{
    // The quantity comes first and must be above zero; the price may be zero but not negative.
    EXPECT_TRUE(acceptableLine(m("1"), m("0")));
    EXPECT_TRUE(acceptableLine(m("0.5"), m("12")));
    EXPECT_FALSE(acceptableLine(m("0"), m("12")));
    EXPECT_FALSE(acceptableLine(m("-1"), m("12")));
    EXPECT_FALSE(acceptableLine(m("1"), m("-0.01")));
    // A line of 999 at 99999 fits, while 900000000 at 900000000, a product near 8.1e17, is
    // refused.
    EXPECT_TRUE(lineFits(m("999"), m("99999"), m("1")));
    EXPECT_FALSE(lineFits(m("900000000"), m("900000000"), m("1")));
}

TEST(MemberChecks, TheCardMustBeInUseWithUsesLeftAndNotExpired)
{
    const struct {
        const char* what;
        // The fields, in order, are card type, status, uses bought, uses taken, whether the end
        // date counts, and the end date.
        MemberStanding member;
        const char* refusal;
    } cases[] = {
        {"in use", {Stored, InUse, m("0"), m("0"), true, Today}, ""},
        {"stopped", {Stored, QStringLiteral("停止使用"), m("0"), m("0"), false, {}}, "2051"},
        {"uses used up", {Count, InUse, m("10"), m("10"), false, {}}, "2063"},
        {"uses left", {Count, InUse, m("10"), m("9"), false, {}}, ""},
        {"no uses bought is not used up", {Year, InUse, m("0"), m("4"), false, {}}, ""},
        {"expired yesterday", {Stored, InUse, m("0"), m("0"), true, Today.addDays(-1)}, "2064"},
        {"an end date that does not count", {Stored, InUse, m("0"), m("0"), false, Today.addDays(-1)}, ""},
        {"the status decides first", {Count, QStringLiteral("停止使用"), m("1"), m("1"), true, Today.addDays(-9)}, "2051"},
    };
    // An empty refusal means the card may be used. An end date of today has not expired, and a
    // false flag ignores a past date. The status is checked before the other tests: the last row,
    // stopped and also past its date, gets the stopped code. With no uses bought the card is never
    // used up.
    for (const auto& c : cases)
        EXPECT_EQ(memberRefusal(c.member, Today), QString::fromLatin1(c.refusal)) << c.what;
}

TEST(MemberChecks, ACardTakesNoMoreUsesThanItHasLeft)
{
    const struct {
        const char* what;
        QString type;
        const char* bought;
        const char* taken;
        const char* uses;
        const char* refusal;
    } cases[] = {
        {"count card, one left, two asked", Count, "10", "9", "2", "2098"},
        {"count card, one left, one asked", Count, "10", "9", "1", ""},
        {"count card without uses bought", Count, "0", "0", "1", "2098"},
        {"year card with uses bought", Year, "12", "11", "2", "2098"},
        {"year card without uses bought", Year, "0", "40", "2", ""},
        {"stored-value card", Stored, "0", "0", "5", ""},
    };
    for (const auto& c : cases) {
        // A count card is always held to its uses, even with none bought. A year card is held only
        // when uses were bought, so 12 bought and 11 taken refuse 2 more. A stored-value card is
        // not checked at all.
        const MemberStanding member{c.type, InUse, m(c.bought), m(c.taken), false, {}};
        EXPECT_EQ(usesRefusal(member, m(c.uses)), QString::fromLatin1(c.refusal)) << c.what;
    }
}

TEST(MemberChecks, WhatASaleBooksByCardType)
{
    // The sums are total 88.5, points 8.85 and uses 3. Only the card type and the uses bought
    // decide which of these the booking carries.
    const SaleSums sums{m("88.5"), m("8.85"), m("3")};
    const struct {
        QString type;
        const char* bought;
        const char* storedValue;
        const char* uses;
        bool limited;
    } cases[] = {
        {Stored, "0", "88.5", "0", false},
        {Count, "10", "0", "3", true},
        {Year, "0", "0", "3", false},
        {Year, "12", "0", "3", true},
        {Points, "0", "0", "0", false},
        {QStringLiteral("折扣卡"), "0", "0", "0", false},
    };
    for (const auto& c : cases) {
        // A stored-value card books the total as stored value. Count cards and year cards book the
        // uses, limited to those bought only when some were bought. Points and discount cards book
        // neither. Every booking carries the member id, the total and the points unchanged.
        const CardBooking booking = saleBooking(42, c.type, m(c.bought), sums);
        EXPECT_EQ(booking.memberAutId, 42);
        EXPECT_EQ(booking.storedValue, m(c.storedValue)) << c.type.toStdString();
        EXPECT_EQ(booking.uses, m(c.uses)) << c.type.toStdString();
        EXPECT_EQ(booking.usesWithinBought, c.limited) << c.type.toStdString();
        EXPECT_EQ(booking.total, sums.total);
        EXPECT_EQ(booking.points, sums.points);
    }
}
