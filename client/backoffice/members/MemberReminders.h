#pragma once
// Which members need attention: birthdays in the coming days (by the solar date of birth, or by
// the lunar birthday against the lunar date of each day), time-limited cards about to end or
// ended, and stored-value cards with a low balance.
#include "text/Money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>

namespace kv::members {

struct MonthDay {
    int month = 0;
    int day = 0;
    friend bool operator==(const MonthDay&, const MonthDay&) = default;
};

struct ReminderQuery {
    QString sql;
    QVariantList params;
};

// The month and day of each day from today to today + days, both included: solar, or the lunar
// month (a leap month as its number) and day. A day outside the lunar calendar's table gives
// nothing; repeated pairs are listed once.
QList<MonthDay> birthdayDays(QDate today, int days, bool solar);
// Members whose solar (VIPBirthDate) or lunar (VIPNBirthDate) birthday falls on one of those days.
ReminderQuery birthdayQuery(QDate today, int days, bool solar);
// Time-limited cards ending within 30 days, those ended already included.
ReminderQuery expiryQuery(QDate today);
// Stored-value cards holding at most threshold.
ReminderQuery lowBalanceQuery(Money threshold);

} // namespace kv::members
