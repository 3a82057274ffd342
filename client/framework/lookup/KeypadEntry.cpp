/*
 * Pure functions behind the keypad: editing the entry text key by key, and judging the entry when
 * OK is pressed.
 */
#include "framework/lookup/KeypadEntry.h"

#include "framework/rules/NumberBounds.h"

namespace kv::lookup {

QString keypadTyped(const QString& entry, bool allSelected, const QString& key)
{
    return (allSelected ? QString() : entry) + key;
}

QString keypadDeleted(const QString& entry, bool allSelected)
{
    const QString rest = allSelected ? QString() : entry;
    // left(size-1) drops the last character; an empty rest stays empty.
    return rest.left(rest.size() - 1);
}

KeypadVerdict checkKeypadEntry(const QString& entry, bool amountMode, Money limit)
{
    if (entry.isEmpty())
        return KeypadVerdict::Ignore;
    if (!amountMode)
        return KeypadVerdict::Accept;
    const std::optional<Money> amount = Money::parse(entry);
    if (!amount)
        return KeypadVerdict::NotANumber;
    // The quantity bound is checked before the limit, so an amount past it reports PastBound even
    // when it is also outside the limit.
    if (!withinBound(NumberKind::Quantity, *amount))
        return KeypadVerdict::PastBound;
    // With limit 5, the amount 3 is refused; with limit -5, the amount 7 is refused because it is
    // above 5.
    if (limit.sign() > 0 && *amount < limit)
        return KeypadVerdict::OutsideLimit;
    if (limit.sign() < 0 && *amount > limit.abs())
        return KeypadVerdict::OutsideLimit;
    return KeypadVerdict::Accept;
}

} // namespace kv::lookup
