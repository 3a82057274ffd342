/*
 * Implements the member sale rules as plain functions over exact Money: a line's discount and
 * total, the points it earns, the refusal codes of a card, and the booking a finished sale makes
 * on it. The two points functions share perPoint and earnsNoSalePoints, so the sale window and the
 * cashier divide by the same RecordMoney and drop points for the same cards.
 */
#include "sales/SaleRules.h"

#include "framework/rules/BillCalculator.h"
#include "framework/rules/MemberWords.h"

namespace kv::sales {

namespace {

// The money one point costs: RecordMoney when above 0, else 1, so a stored 0 or a negative value
// never becomes a division by zero.
Money perPoint(const PointsRules& rules)
{
    return Money::fromWhole(rules.recordMoney > 0 ? rules.recordMoney : 1);
}

} // namespace

Money lineDiscount(bool noDiscount, Money memberDiscount)
{
    // Goods flagged isCH pay factor 1, the full price; any other goods take the member's factor,
    // for example 0.9.
    return noDiscount ? Money::fromWhole(1) : memberDiscount;
}

Money lineTotal(Money amount, Money price, Money discount)
{
    return BillCalculator::discountedLineTotal(price, amount, discount);
}

// Computes the total once only to catch its overflow, so a caller can refuse the line before
// anything is stored.
bool lineFits(Money amount, Money price, Money discount)
{
    try {
        lineTotal(amount, price, discount);
        return true;
    } catch (const MoneyOverflow&) {
        return false;
    }
}

bool earnsNoSalePoints(const QString& cardType, const PointsRules& rules)
{
    // Only stored-value cards lose their sale points, and only while chRecordType is not 0.
    return cardType == StoredValueCard && rules.chRecordType != 0;
}

Money saleWindowPoints(bool byAmount, Money amount, Money price, Money discount, Money pointsPerUnit,
                       const QString& cardType, const PointsRules& rules)
{
    if (earnsNoSalePoints(cardType, rules))
        return {};
    // By amount: 2 x 15 at 0.9 is 27, over RecordMoney 1 gives 27 points. Otherwise: 5 points per
    // unit x quantity 2 gives 10.
    return byAmount ? lineTotal(amount, price, discount) / perPoint(rules) : pointsPerUnit * amount;
}

Money cashierPoints(Money total, Money amount, Money pointsPerUnit, const QString& cardType, const PointsRules& rules)
{
    if (earnsNoSalePoints(cardType, rules))
        return {};
    // The cashier picks by recordType, not by a checkbox: 0 divides the line's total, any other
    // value multiplies the points per unit.
    return rules.recordType != 0 ? pointsPerUnit * amount : total / perPoint(rules);
}

QString memberRefusal(const MemberStanding& member, QDate today)
{
    // The first failed check wins: status, then uses used up (only when some were bought), then a
    // passed end date. A today equal to endDate still passes.
    if (member.status != MemberInUse)
        return QStringLiteral("2051");
    if (member.usesBought.sign() > 0 && member.usesTaken >= member.usesBought)
        return QStringLiteral("2063");
    if (member.expires && today > member.endDate)
        return QStringLiteral("2064");
    return {};
}

QString usesRefusal(const MemberStanding& member, Money uses)
{
    // Bought 10 and taken 8: 2 more uses pass, 3 give 2098.
    if (usesAreLimited(member.type, member.usesBought) && member.usesTaken + uses > member.usesBought)
        return QStringLiteral("2098");
    return {};
}

bool acceptableLine(Money amount, Money price)
{
    return amount.sign() > 0 && price.sign() >= 0;
}

CardBooking saleBooking(qint64 memberAutId, const QString& cardType, Money usesBought, const SaleSums& sums)
{
    CardBooking booking;
    booking.memberAutId = memberAutId;
    // Stored-value cards book the total as money and count or period cards book the quantity as
    // uses; other types book neither, while total and points are set for every type.
    if (cardType == StoredValueCard)
        booking.storedValue = sums.total;
    if (cardType == CountCard || cardType == PeriodCard)
        booking.uses = sums.amount;
    booking.total = sums.total;
    booking.points = sums.points;
    booking.usesWithinBought = usesAreLimited(cardType, usesBought);
    return booking;
}

} // namespace kv::sales
