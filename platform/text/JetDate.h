#pragma once
// Date-times as Jet keeps them, days since 1899-12-30 with the time of day as the fraction, so
// that stored values, date arithmetic in SQL and the wire all agree to the second.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>

#include <optional>

namespace kv {

// Date-times are naive local values: no time zone is applied in either direction. Milliseconds
// are dropped, since only whole seconds are stored.
// An invalid date-time gives NaN, which the database stores as NULL.
double toJetDays(const QDateTime& dateTime);
double toJetDays(QDate date);
// Day 0 plus the fraction, as Jet stores a time without a date.
double toJetDays(QTime time);

// Rounds to the nearest second and gives local time, or UTC with the same date and time for a
// moment the local zone skips. A negative number counts days back from 1899-12-30 and its
// fraction is still the time of that day (-1.25 is 1899-12-29 06:00:00). NaN, infinities and
// numbers outside Jet's years 100 to 9999 give an invalid QDateTime.
QDateTime fromJetDays(double days);
// The day number rounded to the nearest second as fromJetDays reads it, without building a
// local date-time: toJetDays(fromJetDays(days)) for every number fromJetDays accepts, NaN for
// the others.
double normalizedJetDays(double days);
// dateTimeText(fromJetDays(days)) without a local date-time, "YYYY-MM-DD HH:MM:SS"; empty where
// fromJetDays gives an invalid value (a day number outside the years 100 to 9999, NaN, infinity).
QString jetDaysText(double days);

// Reads the date texts Jet accepts in #...# literals and in quoted dates: "YYYY-MM-DD",
// "YYYY/MM/DD", "M/D/YYYY" (Jet's US order, or "D/M/YYYY" when
// the first number cannot be a month), each optionally followed by "H:MM" or "H:MM:SS",
// or a time alone, which falls on 1899-12-30. Dates that do not exist give nullopt.
std::optional<QDateTime> parseJetDateTime(QStringView text);

// "YYYY-MM-DD HH:MM:SS" and "YYYY-MM-DD"; empty for an invalid value.
QString dateTimeText(const QDateTime& dateTime);
QString dateText(QDate date);

} // namespace kv
