/*
 * Computes the change window's numbers from a due amount and the tendered text; every comparison
 * uses the due rounded to two decimals, as its label shows it.
 */
#include "frontdesk/checkout/change/ChangeEntry.h"

namespace kv::frontdesk {

namespace {

Money shownDue(Money due)
{
    return due.rounded(2);
}

} // namespace

QString changeWindowText(Money amount)
{
    return amount.format(u"#.00");
}

std::optional<QString> changeFor(Money due, const QString& tendered)
{
    const std::optional<Money> paid = Money::parse(tendered);
    if (!paid)
        return std::nullopt;
    // A short payment shows "0.00" change instead of a negative amount.
    if (shownDue(due) <= *paid)
        return changeWindowText(*paid - shownDue(due));
    return QStringLiteral("0.00");
}

bool coversDue(Money due, const QString& tendered)
{
    const std::optional<Money> paid = Money::parse(tendered);
    return paid && shownDue(due) <= *paid;
}

} // namespace kv::frontdesk
