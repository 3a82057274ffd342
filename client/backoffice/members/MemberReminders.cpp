/*
 * Builds the reminder queries over P_VIP. Birthdays expand the coming days into month-day pairs,
 * and each pair is bound as a Month/Day condition on the solar or lunar birth column. Expiry and
 * low balance are fixed statements with bound values.
 */
#include "members/MemberReminders.h"

#include "framework/rules/MemberWords.h"
#include "text/DateCn.h"

#include <QStringList>

namespace kv::members {

QList<MonthDay> birthdayDays(QDate today, int days, bool solar)
{
    QList<MonthDay> result;
    for (int offset = 0; offset <= days; ++offset) {
        const QDate day = today.addDays(offset);
        MonthDay monthDay{day.month(), day.day()};
        if (!solar) {
            // The absolute value lets a negative lunar result count as its month number; 0 means
            // the day is outside the table. For example, 815 splits into month 8 and day 15.
            const int lunar = std::abs(DateCn::GetLunarMonthDay(day));
            if (lunar == 0)
                continue;
            monthDay = {lunar / 100, lunar % 100};
        }
        if (!result.contains(monthDay))
            result << monthDay;
    }
    return result;
}

ReminderQuery birthdayQuery(QDate today, int days, bool solar)
{
    const QString column = solar ? QStringLiteral("VIPBirthDate") : QStringLiteral("VIPNBirthDate");
    ReminderQuery query;
    QStringList conditions;
    for (const MonthDay& day : birthdayDays(today, days, solar)) {
        conditions << QStringLiteral("(Month(%1)=? and Day(%1)=?)").arg(column);
        query.params << day.month << day.day;
    }
    query.sql = QStringLiteral("Select * from P_VIP where ")
                + (conditions.isEmpty() ? QStringLiteral("1<>1") : conditions.join(QStringLiteral(" or ")));
    return query;
}

ReminderQuery expiryQuery(QDate today)
{
    // The bound is the start of the day 30 days ahead, with no lower bound, so cards that have
    // already ended match too.
    return {QStringLiteral("Select * from P_VIP where isXQ=true and EndDate<=?"), {today.addDays(30).startOfDay()}};
}

ReminderQuery lowBalanceQuery(Money threshold)
{
    return {QStringLiteral("Select * from P_VIP where VIPType=? and VIPMoney<=?"),
            {StoredValueCard, QVariant::fromValue(threshold)}};
}

} // namespace kv::members
