#pragma once
// The SQL text of the finders: what the search box and the grouping tree add to the base query.
// Every typed or stored text goes in through kv::sql::quote.
#include <QString>
#include <QStringList>

namespace kv::lookup {

// "A like '%text%' or B like '%text%' ..."; empty for an empty text.
QString searchCondition(const QStringList& columns, const QString& text);
// "column='text'".
QString groupingCondition(const QString& column, const QString& nodeText);

// "<base> where <condition>", or the base alone without a condition.
QString plainFinderQuery(const QString& base, const QString& condition);
// The condition within a fixed one: "<fixed> and (<condition>)", or "<fixed>" alone.
QString withFixedCondition(const QString& fixed, const QString& condition);

// The partner finder's kind condition: every partner for the kind filter "all", else those whose
// VCType is not the excluded kind's title.
QString partnerKindCondition(const QString& kindFilter, const QString& excludedTitle);
// "<base> where (<kind>) and (<condition>)", or "<base> where <kind>".
QString partnerFinderQuery(const QString& base, const QString& kindCondition, const QString& condition);

} // namespace kv::lookup
