/*
 * Computes a bill's charges on Money unit counts widened to 128 bits, so products of two or three
 * amounts stay exact and are rounded once at the end. compute chains the static steps in order:
 * minutes, room charge, discounted total with the minimum charge, then the amount due.
 */
#include "framework/rules/BillCalculator.h"

#include <algorithm>
#include <limits>

namespace kv {

namespace {

using Wide = __int128;

constexpr Wide Units = Money::UnitsPerWhole;

// n / d rounded half away from zero; d > 0.
Wide dividedRounded(Wide n, Wide d)
{
    // Division truncates towards zero, so the remainder carries n's sign; doubling its size
    // compares it with half of d. For example, -7/2 gives quotient -3 and remainder -1; twice that
    // is 2, which is at least 2, so the result is -4.
    Wide quotient = n / d;
    const Wide remainder = n % d;
    const Wide twice = remainder < 0 ? -2 * remainder : 2 * remainder;
    if (twice >= d)
        quotient += n < 0 ? -1 : 1;
    return quotient;
}

// n / d rounded towards minus infinity; d > 0.
Wide dividedFloor(Wide n, Wide d)
{
    Wide quotient = n / d;
    // -7/2 truncates to -3; a nonzero remainder on a negative n steps it down to -4.
    if (n % d != 0 && n < 0)
        --quotient;
    return quotient;
}

Money moneyOfUnits(Wide units)
{
    // Money holds a 64-bit unit count, so any wider result throws instead of being cut.
    if (units > std::numeric_limits<std::int64_t>::max() || units < std::numeric_limits<std::int64_t>::min())
        throw MoneyOverflow("bill amount out of range");
    return Money::fromUnits(std::int64_t(units));
}

Wide magnitude(Wide value)
{
    return value < 0 ? -value : value;
}

} // namespace

int BillCalculator::elapsedMinutes(const QDateTime& begin, const QDateTime& end)
{
    if (!begin.isValid() || !end.isValid())
        return 0;
    const qint64 msecs = begin.msecsTo(end);
    if (msecs <= 0)
        return 0;
    // Half a minute is added before the integer division: 89 s gives 1 minute, 90 s gives 2.
    return int((msecs + 30'000) / 60'000);
}

Money BillCalculator::roomCharge(int minutes, Money hourPrice, const ChargeRules& rules)
{
    const int hours = minutes / 60;
    const int rest = minutes % 60;
    Money charge = hourPrice * hours;
    if (rules.unitMinutes <= 0)
        return charge;
    // The unit price keeps whole yuan only; computed on exact values, 21 minutes at 180 an hour
    // is 63, where binary floating point gives 62.999...
    const Wide unitPriceUnits = dividedFloor(Wide(rules.unitMinutes) * hourPrice.units(), 60 * Units) * Units;
    int units = rest / rules.unitMinutes;
    // A begun unit counts when more than a tenth of it was used.
    if (rules.unitRounding != 1 && 10 * (rest % rules.unitMinutes) > rules.unitMinutes)
        ++units;
    return charge + moneyOfUnits(unitPriceUnits * units);
}

Money BillCalculator::amountDue(Money total, int totalRounding)
{
    return total.rounded(std::clamp(totalRounding, 0, 2));
}

Money BillCalculator::discountedLineTotal(Money price, Money amount, Money discount)
{
    const Wide priceTimesAmount = Wide(price.units()) * amount.units();
    // The product is in units squared. The bound check before multiplying by the discount keeps
    // the cubed value within 128 bits; a zero discount skips the check and so never divides by
    // zero.
    if (discount.units() != 0
        && magnitude(priceTimesAmount) > std::numeric_limits<Wide>::max() / magnitude(discount.units()))
        throw MoneyOverflow("bill line total out of range");
    return moneyOfUnits(dividedRounded(priceTimesAmount * discount.units(), Units * Units));
}

BillCharges BillCalculator::compute(const BillFigures& bill, const ChargeRules& rules)
{
    BillCharges charges;
    charges.elapsedMinutes = elapsedMinutes(bill.begin, bill.end);
    if (!bill.perVisit)
        charges.roomCharge = roomCharge(charges.elapsedMinutes, bill.hourPrice, rules);
    charges.roomPart = bill.personPrice * bill.persons + bill.openingCharge + charges.roomCharge;
    charges.total = bill.discount * charges.roomPart + bill.lineTotal;
    // Only a positive minimum applies. When it lifts the total above beforeDiscount, the reduction
    // below turns negative.
    if (bill.minimumCharge.sign() > 0 && charges.total < bill.minimumCharge)
        charges.total = bill.minimumCharge;
    charges.amountDue = amountDue(charges.total, rules.totalRounding);
    charges.beforeDiscount = bill.listTotal + charges.roomPart;
    charges.reduction = charges.beforeDiscount - charges.total;
    return charges;
}

void ExactProductSum::add(Money a, Money b)
{
    // Keeps the raw product in units squared; total divides by one unit once, rounding halves away
    // from zero.
    m_units8 += Wide(a.units()) * b.units();
}

Money ExactProductSum::total() const
{
    return moneyOfUnits(dividedRounded(m_units8, Units));
}

} // namespace kv
