#include "JetFunctionCall.h"

#include "text/JetDate.h"

#include <array>
#include <cmath>

namespace kv::db {

namespace {

constexpr int SecondsPerDay = 24 * 60 * 60;
// Beyond these steps every result leaves Jet's years 100 to 9999.
constexpr qint64 MaxMonths = 12 * 10000;
constexpr qint64 MaxDays = 3700000;
constexpr qint64 MaxSeconds = MaxDays * SecondsPerDay;

enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

Interval intervalOf(const QString& name)
{
    static const std::array<std::pair<const char16_t*, Interval>, 10> names = {{
        {u"yyyy", Interval::Year}, {u"q", Interval::Quarter}, {u"m", Interval::Month},
        {u"y", Interval::DayOfYear}, {u"d", Interval::Day}, {u"w", Interval::Weekday},
        {u"ww", Interval::Week}, {u"h", Interval::Hour}, {u"n", Interval::Minute},
        {u"s", Interval::Second},
    }};
    for (const auto& [text, interval] : names) {
        if (name.compare(QStringView(text), Qt::CaseInsensitive) == 0)
            return interval;
    }
    throw JetError(jet_error::InvalidCall);
}

qint64 floorDivided(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// Jet numbers the days of the week from Sunday = 1; 0 asks for the system's first day, which is
// Sunday here as in Jet's default.
int firstDayOfWeek(JetCall& call, int index)
{
    if (index >= call.size())
        return 1;
    const int day = call.whole(index);
    if (day < 0 || day > 7)
        throw JetError(jet_error::InvalidCall);
    return day == 0 ? 1 : day;
}

// 1: the week of January 1; 2: the first week with four days in the year; 3: the first full week.
int firstWeekOfYear(JetCall& call, int index)
{
    if (index >= call.size())
        return 1;
    const int rule = call.whole(index);
    if (rule < 0 || rule > 3)
        throw JetError(jet_error::InvalidCall);
    return rule == 0 ? 1 : rule;
}

int weekdayOf(QDate date, int firstDay)
{
    const int fromSunday = date.dayOfWeek() % 7 + 1;
    return (fromSunday - firstDay + 7) % 7 + 1;
}

QDate startOfWeek(QDate date, int firstDay) { return date.addDays(1 - weekdayOf(date, firstDay)); }

QDate startOfFirstWeek(int year, int firstDay, int rule)
{
    const QDate january1(year, 1, 1);
    const QDate start = startOfWeek(january1, firstDay);
    const qint64 daysInYear = 7 - start.daysTo(january1);
    const bool tooShort = (rule == 2 && daysInYear < 4) || (rule == 3 && daysInYear < 7);
    return tooShort ? start.addDays(7) : start;
}

int weekOfYear(QDate date, int firstDay, int rule)
{
    QDate start = startOfFirstWeek(date.year(), firstDay, rule);
    if (date < start) {
        start = startOfFirstWeek(date.year() - 1, firstDay, rule);
    } else if (rule != 1) {
        const QDate next = startOfFirstWeek(date.year() + 1, firstDay, rule);
        if (date >= next)
            start = next;
    }
    return int(start.daysTo(date) / 7) + 1;
}

qint64 secondsOf(const QDateTime& dateTime)
{
    return dateTime.date().toJulianDay() * SecondsPerDay
        + dateTime.time().msecsSinceStartOfDay() / 1000;
}

qint64 monthsOf(QDate date) { return qint64(date.year()) * 12 + date.month() - 1; }
qint64 quartersOf(QDate date) { return qint64(date.year()) * 4 + (date.month() - 1) / 3; }

// Jet counts the boundaries crossed: one month from January 31 to February 1, one day from
// 23:59 to 00:01.
qint64 difference(Interval interval, const QDateTime& from, const QDateTime& to, int firstDay)
{
    const QDate a = from.date();
    const QDate b = to.date();
    switch (interval) {
    case Interval::Year:
        return b.year() - a.year();
    case Interval::Quarter:
        return quartersOf(b) - quartersOf(a);
    case Interval::Month:
        return monthsOf(b) - monthsOf(a);
    case Interval::DayOfYear:
    case Interval::Day:
        return a.daysTo(b);
    case Interval::Weekday:
        return a.daysTo(b) / 7;
    case Interval::Week:
        return startOfWeek(a, firstDay).daysTo(startOfWeek(b, firstDay)) / 7;
    case Interval::Hour:
        return floorDivided(secondsOf(to), 3600) - floorDivided(secondsOf(from), 3600);
    case Interval::Minute:
        return floorDivided(secondsOf(to), 60) - floorDivided(secondsOf(from), 60);
    case Interval::Second:
        return secondsOf(to) - secondsOf(from);
    }
    return 0;
}

qint64 stepsWithin(qint64 steps, qint64 limit)
{
    if (steps < -limit || steps > limit)
        throw JetError(jet_error::InvalidCall);
    return steps;
}

// Months that end early clamp the day, so a month after January 31 is February's last day.
QDateTime added(const QDateTime& start, Interval interval, qint64 count)
{
    switch (interval) {
    case Interval::Year:
        return start.addMonths(int(stepsWithin(count * 12, MaxMonths)));
    case Interval::Quarter:
        return start.addMonths(int(stepsWithin(count * 3, MaxMonths)));
    case Interval::Month:
        return start.addMonths(int(stepsWithin(count, MaxMonths)));
    case Interval::DayOfYear:
    case Interval::Day:
    case Interval::Weekday:
        return start.addDays(stepsWithin(count, MaxDays));
    case Interval::Week:
        return start.addDays(stepsWithin(count * 7, MaxDays));
    case Interval::Hour:
        return start.addSecs(stepsWithin(count * 3600, MaxSeconds));
    case Interval::Minute:
        return start.addSecs(stepsWithin(count * 60, MaxSeconds));
    case Interval::Second:
        return start.addSecs(stepsWithin(count, MaxSeconds));
    }
    return start;
}

int partOf(Interval interval, const QDateTime& dateTime, int firstDay, int firstWeekRule)
{
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    switch (interval) {
    case Interval::Year:
        return date.year();
    case Interval::Quarter:
        return (date.month() - 1) / 3 + 1;
    case Interval::Month:
        return date.month();
    case Interval::DayOfYear:
        return date.dayOfYear();
    case Interval::Day:
        return date.day();
    case Interval::Weekday:
        return weekdayOf(date, firstDay);
    case Interval::Week:
        return weekOfYear(date, firstDay, firstWeekRule);
    case Interval::Hour:
        return time.hour();
    case Interval::Minute:
        return time.minute();
    case Interval::Second:
        return time.second();
    }
    return 0;
}

void dateAdd(JetCall& call)
{
    const Interval interval = intervalOf(call.text(0));
    const double count = std::trunc(call.number(1));
    if (call.isNull(2)) {
        call.setNull();
        return;
    }
    if (std::fabs(count) > double(MaxSeconds))
        throw JetError(jet_error::InvalidCall);
    call.setDays(added(call.dateTime(2), interval, qint64(count)));
}

void dateDiff(JetCall& call)
{
    const Interval interval = intervalOf(call.text(0));
    const int firstDay = firstDayOfWeek(call, 3);
    firstWeekOfYear(call, 4);
    if (call.isNull(1) || call.isNull(2))
        call.setNull();
    else
        call.setInteger(difference(interval, call.dateTime(1), call.dateTime(2), firstDay));
}

void datePart(JetCall& call)
{
    const Interval interval = intervalOf(call.text(0));
    const int firstDay = firstDayOfWeek(call, 2);
    const int firstWeekRule = firstWeekOfYear(call, 3);
    if (call.isNull(1))
        call.setNull();
    else
        call.setInteger(partOf(interval, call.dateTime(1), firstDay, firstWeekRule));
}

void weekday(JetCall& call)
{
    const int firstDay = firstDayOfWeek(call, 1);
    if (call.isNull(0))
        call.setNull();
    else
        call.setInteger(weekdayOf(call.dateTime(0).date(), firstDay));
}

// Year, Month, Day, Hour, Minute and Second: NULL gives NULL.
void setPart(JetCall& call, Interval interval)
{
    if (call.isNull(0))
        call.setNull();
    else
        call.setInteger(partOf(interval, call.dateTime(0), 1, 1));
}

// Years 0 to 29 are 2000 to 2029 and 30 to 99 are 1930 to 1999, as Jet reads two-digit years;
// months and days beyond their range carry into the next (or back into the previous) month.
void dateSerial(JetCall& call)
{
    int year = call.whole(0);
    const int month = call.whole(1);
    const int day = call.whole(2);
    if (year >= 0 && year <= 29)
        year += 2000;
    else if (year >= 30 && year <= 99)
        year += 1900;
    const qint64 months = qint64(year) * 12 + month - 1;
    const qint64 normalisedYear = floorDivided(months, 12);
    if (normalisedYear < 1 || normalisedYear > 10000)
        throw JetError(jet_error::InvalidCall);
    const QDate first(int(normalisedYear), int(months - normalisedYear * 12) + 1, 1);
    call.setDays(QDateTime(first.addDays(day - 1), QTime(0, 0), Qt::UTC));
}

void dateValue(JetCall& call)
{
    if (call.isNull(0))
        call.setNull();
    else
        call.setDouble(toJetDays(call.dateTime(0).date()));
}

void timeValue(JetCall& call)
{
    if (call.isNull(0))
        call.setNull();
    else
        call.setDouble(toJetDays(call.dateTime(0).time()));
}

// TimeSerial(hour, minute, second): parts beyond their range carry into the next (or back into
// the previous) day, as Jet does.
void timeSerial(JetCall& call)
{
    const qint64 seconds = qint64(call.whole(0)) * 3600 + qint64(call.whole(1)) * 60 + call.whole(2);
    const qint64 days = floorDivided(seconds, SecondsPerDay);
    if (std::llabs(days) > MaxDays)
        throw JetError(jet_error::InvalidCall);
    const QDate day = QDate(1899, 12, 30).addDays(days);
    call.setDays(QDateTime(day, QTime(0, 0).addSecs(int(seconds - days * SecondsPerDay)), Qt::UTC));
}

void weekdayName(JetCall& call)
{
    const int weekday = call.whole(0);
    const bool abbreviated = call.size() > 1 && !call.isNull(1) && call.boolean(1);
    const int firstDay = firstDayOfWeek(call, 2);
    if (weekday < 1 || weekday > 7)
        throw JetError(jet_error::InvalidCall);
    call.setText(dayName((weekday - 1 + firstDay - 1) % 7 + 1, abbreviated));
}

void monthNameOf(JetCall& call)
{
    const int month = call.whole(0);
    const bool abbreviated = call.size() > 1 && !call.isNull(1) && call.boolean(1);
    if (month < 1 || month > 12)
        throw JetError(jet_error::InvalidCall);
    call.setText(monthName(month, abbreviated));
}

// Whole seconds, as stored date-times carry no milliseconds.
QDateTime now()
{
    const QDateTime local = QDateTime::currentDateTime();
    const QTime time = local.time();
    return QDateTime(local.date(), QTime(time.hour(), time.minute(), time.second()), Qt::UTC);
}

using enum JetValueType;

const std::array dateFunctions = {
    JetFunction{"Now", 0, 0, false, [](JetCall& c) { c.setDays(now()); }, DateTime},
    JetFunction{"Date", 0, 0, false, [](JetCall& c) { c.setDouble(toJetDays(now().date())); }, DateTime},
    JetFunction{"Time", 0, 0, false, [](JetCall& c) { c.setDouble(toJetDays(now().time())); }, DateTime},
    JetFunction{"Year", 1, 1, true, [](JetCall& c) { setPart(c, Interval::Year); }, Integer},
    JetFunction{"Month", 1, 1, true, [](JetCall& c) { setPart(c, Interval::Month); }, Integer},
    JetFunction{"Day", 1, 1, true, [](JetCall& c) { setPart(c, Interval::Day); }, Integer},
    JetFunction{"Hour", 1, 1, true, [](JetCall& c) { setPart(c, Interval::Hour); }, Integer},
    JetFunction{"Minute", 1, 1, true, [](JetCall& c) { setPart(c, Interval::Minute); }, Integer},
    JetFunction{"Second", 1, 1, true, [](JetCall& c) { setPart(c, Interval::Second); }, Integer},
    JetFunction{"Weekday", 1, 2, true, weekday, Integer},
    JetFunction{"WeekdayName", 1, 3, true, weekdayName, Text},
    JetFunction{"MonthName", 1, 2, true, monthNameOf, Text},
    JetFunction{"DateAdd", 3, 3, true, dateAdd, DateTime},
    JetFunction{"DateDiff", 3, 5, true, dateDiff, Integer},
    JetFunction{"DatePart", 2, 4, true, datePart, Integer},
    JetFunction{"DateValue", 1, 1, true, dateValue, DateTime},
    JetFunction{"TimeValue", 1, 1, true, timeValue, DateTime},
    JetFunction{"DateSerial", 3, 3, true, dateSerial, DateTime},
    JetFunction{"TimeSerial", 3, 3, true, timeSerial, DateTime},
    JetFunction{"CDate", 1, 1, true, [](JetCall& c) { c.setDouble(c.days(0)); }, DateTime},
};

} // namespace

QString monthName(int month, bool abbreviated)
{
    static const char16_t* const full[] = {u"一月", u"二月", u"三月", u"四月", u"五月", u"六月",
                                           u"七月", u"八月", u"九月", u"十月", u"十一月", u"十二月"};
    return abbreviated ? QString::number(month) + u'月' : QString::fromUtf16(full[month - 1]);
}

QString dayName(int dayFromSunday, bool abbreviated)
{
    static const char16_t* const days[] = {u"日", u"一", u"二", u"三", u"四", u"五", u"六"};
    return (abbreviated ? QStringLiteral("周") : QStringLiteral("星期")) + QString::fromUtf16(days[dayFromSunday - 1]);
}

std::span<const JetFunction> jetDateFunctions() { return dateFunctions; }

} // namespace kv::db
