/*
 * Builds the text of report queries: date ranges as #...# literals, and a full statement from a
 * report's SELECT, its fixed condition, the period and the filter panel's condition. Empty parts
 * are dropped before joining, so a WHERE clause appears only when some condition remains, and a
 * branch test is bracketed against the rest.
 */
#include "framework/reports/ReportQuery.h"

#include "text/SqlText.h"

#include <QStringList>

namespace kv {

namespace {

QString dayTime(QDate day, QTime time)
{
    return day.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + time.toString(QStringLiteral("HH:mm:ss"));
}

QString between(const QString& field, const QString& from, const QString& to)
{
    return field + QStringLiteral(">=#") + from + QStringLiteral("# and ") + field + QStringLiteral("<=#") + to + u'#';
}

QString joinAnd(std::initializer_list<QString> parts)
{
    QStringList taken;
    for (const QString& part : parts) {
        if (!part.isEmpty())
            taken << part;
    }
    return taken.join(QStringLiteral(" and "));
}

} // namespace

QString reportPeriodCondition(const QString& dateField, QDate begin, QTime beginTime, QDate end, QTime endTime)
{
    // An invalid begin or end time falls back to 00:00:00 and 23:59:59, so a missing end time
    // still covers the whole last day.
    if (dateField.isEmpty() || !begin.isValid() || !end.isValid())
        return {};
    return between(dateField, dayTime(begin, beginTime.isValid() ? beginTime : QTime(0, 0)),
                   dayTime(end, endTime.isValid() ? endTime : QTime(23, 59, 59)));
}

QString designerPeriodCondition(const QString& dateField, QDate begin, QDate end)
{
    if (dateField.isEmpty() || !begin.isValid() || !end.isValid())
        return {};
    return between(dateField, begin.toString(QStringLiteral("yyyy-MM-dd")), end.toString(QStringLiteral("yyyy-MM-dd")));
}

QString composeReportStatement(const ReportStatementParts& parts, const QString& period, const QString& panel,
                               const QString& branchFilter)
{
    if (parts.sql0.trimmed().isEmpty())
        return {};
    // joinAnd skips empty parts. With no fixed condition and no period, the condition is just the
    // panel's, with no stray " and ".
    QString condition = joinAnd({parts.where, period, panel});
    if (!parts.branchField.isEmpty() && !branchFilter.isEmpty()) {
        const QString branch = parts.branchField + u'=' + sql::quote(branchFilter);
        // The existing condition is bracketed before the branch test is added, so an "or" inside
        // it cannot reach past the branch. For example, "a or b" with branch field F and filter X
        // gives (a or b) and (F= followed by X as sql::quote renders it, then the closing
        // bracket).
        condition = condition.isEmpty() ? branch : u'(' + condition + QStringLiteral(") and (") + branch + u')';
    }
    QString statement = parts.sql0;
    if (!condition.isEmpty())
        statement += QStringLiteral(" where ") + condition;
    // The order text is appended after a space even when it is empty, which leaves a trailing
    // space.
    return statement + u' ' + parts.order;
}

bool isCrosstabReport(const QString& sql0)
{
    const QString text = sql0.trimmed();
    // Index 9 is the character after the nine letters of "transform". Requiring whitespace or the
    // end of the text there stops a longer word that merely begins with those letters from
    // counting.
    return text.startsWith(QStringLiteral("transform"), Qt::CaseInsensitive)
        && (text.size() == 9 || text.at(9).isSpace());
}

} // namespace kv
