/*
 * Keeps one fixed bound per number kind and turns a value or a typed text into a refusal message
 * from the session's message table, or an empty text when it passes. numberKindOfColumn picks the
 * kind from a column name, so grids can find the bound of a column. acceptNumber also shows the
 * refusal to the operator.
 */
#include "framework/rules/NumberBounds.h"

#include "framework/session/UCanYinPublic.h"
#include "ui/Interaction.h"

#include <QRegularExpression>

namespace kv {

namespace {

const QString MessageSection = QStringLiteral("china");

} // namespace

const NumberBound& numberBound(NumberKind kind)
{
    // The receipt's columns and the reports' sums are laid out for these widths.
    static const NumberBound quantity{QStringLiteral("数量"), Money::fromWhole(99999), 5, true};
    static const NumberBound price{QStringLiteral("单价"), Money::fromWhole(999999), 6, true};
    static const NumberBound amount{QStringLiteral("金额"), Money::fromWhole(99999999), 8, true};
    static const NumberBound cashFloat{QStringLiteral("备用金"), Money::fromWhole(999999), 6, false};
    // Amount, and any value the switch does not name, falls through to the amount bound.
    switch (kind) {
    case NumberKind::Quantity: return quantity;
    case NumberKind::Price: return price;
    case NumberKind::Float: return cashFloat;
    case NumberKind::Amount: break;
    }
    return amount;
}

std::optional<NumberKind> numberKindOfColumn(const QString& column)
{
    const auto is = [&](const char* name) { return column.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    // The checks run in order. Exact names win over suffixes, and a name ending in Price is a
    // price even if it contains Discount ("DiscountPrice"). "TotalRate" gives nullopt, and any
    // other name, such as "Total", gives an amount.
    if (is("Amount") || is("OutNum") || is("VIPTimes") || is("VIPUseTimes"))
        return NumberKind::Quantity;
    if (column.endsWith(QLatin1String("Price"), Qt::CaseInsensitive))
        return NumberKind::Price;
    if (is("BCMoney"))
        return NumberKind::Float;
    if (column.contains(QLatin1String("Discount"), Qt::CaseInsensitive) || column.endsWith(QLatin1String("Rate"), Qt::CaseInsensitive))
        return std::nullopt;
    return NumberKind::Amount;
}

bool withinBound(NumberKind kind, Money value)
{
    const NumberBound& bound = numberBound(kind);
    return value.abs() <= bound.largest && (bound.negativeAllowed || value.sign() >= 0);
}

namespace {

QString negativeRefusal(TCanYinPublic& session, const NumberBound& bound)
{
    return session.GetMessageText(MessageSection, QStringLiteral("9421")).arg(bound.caption);
}

QString largestRefusal(TCanYinPublic& session, const NumberBound& bound)
{
    return session.GetMessageText(MessageSection, QStringLiteral("9420")).arg(bound.caption, bound.largest.toString());
}

} // namespace

QString boundRefusal(TCanYinPublic& session, NumberKind kind, Money value)
{
    if (withinBound(kind, value))
        return {};
    const NumberBound& bound = numberBound(kind);
    // The sign is tested first, so -2 000 000 as a cash float gets the negative message even
    // though it is also past the largest.
    if (value.sign() < 0 && !bound.negativeAllowed)
        return negativeRefusal(session, bound);
    return largestRefusal(session, bound);
}

QString typedRefusal(TCanYinPublic& session, NumberKind kind, const QString& typed, bool negativeAllowed)
{
    const NumberBound& bound = numberBound(kind);
    const QString text = typed.trimmed();
    // A leading minus is refused when either the kind or this box disallows negatives.
    if (text.startsWith(u'-') && !(bound.negativeAllowed && negativeAllowed))
        return negativeRefusal(session, bound);
    static const QRegularExpression number(QStringLiteral("^-?(\\d*)(\\.\\d*)?$"));
    const QRegularExpressionMatch match = number.match(text);
    // Capture 1 holds the digits before the point. For a price (6 digits), "1234567.5" is refused
    // and "123456.5" passes. Text the pattern does not match, such as "1e5" or "+5", gets no
    // message.
    if (match.hasMatch() && match.capturedLength(1) > bound.integerDigits)
        return largestRefusal(session, bound);
    return {};
}

bool acceptNumber(TCanYinPublic& session, NumberKind kind, Money value)
{
    const QString refusal = boundRefusal(session, kind, value);
    if (refusal.isEmpty())
        return true;
    session.prompter().inform(QStringLiteral("提示"), refusal);
    return false;
}

} // namespace kv
