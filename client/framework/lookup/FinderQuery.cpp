/*
 * Builds finder SQL by joining strings. searchCondition and groupingCondition make predicates, and
 * the other helpers attach such a predicate to a base query or to a fixed condition. The added
 * part is put in parentheses wherever it is joined with "and".
 */
#include "framework/lookup/FinderQuery.h"

#include "text/SqlText.h"

namespace kv::lookup {

QString searchCondition(const QStringList& columns, const QString& text)
{
    if (text.isEmpty())
        return {};
    // The wildcards are added before quoting, so they end up inside the one quoted literal: the
    // text ab becomes the quoted form of %ab%.
    const QString pattern = sql::quote(QLatin1Char('%') + text + QLatin1Char('%'));
    QStringList terms;
    for (const QString& column : columns)
        terms.append(column + QStringLiteral(" like ") + pattern);
    // Columns a and b with pattern P give "a like P or b like P". An empty column list gives an
    // empty string, just as an empty text does.
    return terms.join(QStringLiteral(" or "));
}

QString groupingCondition(const QString& column, const QString& nodeText)
{
    return column + QLatin1Char('=') + sql::quote(nodeText);
}

QString plainFinderQuery(const QString& base, const QString& condition)
{
    return condition.isEmpty() ? base : base + QStringLiteral(" where ") + condition;
}

QString withFixedCondition(const QString& fixed, const QString& condition)
{
    // The parentheses stop the search's or-terms from binding to the fixed part: fixed f with "a
    // or b" gives "f and (a or b)".
    return condition.isEmpty() ? fixed : fixed + QStringLiteral(" and (") + condition + QLatin1Char(')');
}

QString partnerKindCondition(const QString& kindFilter, const QString& excludedTitle)
{
    // Only the exact text "all" turns the kind filter off; any other value excludes the given
    // title.
    if (kindFilter == QLatin1String("all"))
        return QStringLiteral("1=1");
    return QStringLiteral("VCType<>") + sql::quote(excludedTitle);
}

QString partnerFinderQuery(const QString& base, const QString& kindCondition, const QString& condition)
{
    if (condition.isEmpty())
        return base + QStringLiteral(" where ") + kindCondition;
    return base + QStringLiteral(" where (") + kindCondition + QStringLiteral(") and (") + condition + QLatin1Char(')');
}

} // namespace kv::lookup
