#include "text/JetDate.h"

#include <QList>

#include <cmath>
#include <cstdio>
#include <limits>

namespace kv {

namespace {

constexpr int SecondsPerDay = 24 * 60 * 60;
constexpr int FirstJetYear = 100;
constexpr int LastJetYear = 9999;

const QDate& jetEpoch()
{
    static const QDate epoch(1899, 12, 30);
    return epoch;
}

qint64 jetDayOf(QDate date) { return date.toJulianDay() - jetEpoch().toJulianDay(); }

double dayFraction(QTime time) { return double(time.msecsSinceStartOfDay() / 1000) / SecondsPerDay; }

bool inJetRange(double days)
{
    static const double first = double(jetDayOf(QDate(FirstJetYear, 1, 1)));
    static const double last = double(jetDayOf(QDate(LastJetYear, 12, 31)) + 1);
    return days > first - 1 && days < last;
}

// A number of 1 to 4 digits and how many digits it had, as the date forms tell fields apart by
// their width.
struct Field {
    int value = 0;
    qsizetype digits = 0;
};

std::optional<QList<Field>> fieldsOf(QStringView text, QChar separator)
{
    QList<Field> fields;
    for (QStringView piece : text.split(separator)) {
        if (piece.isEmpty() || piece.size() > 4)
            return std::nullopt;
        Field field{0, piece.size()};
        for (QChar c : piece) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            field.value = field.value * 10 + (c.unicode() - u'0');
        }
        fields.append(field);
    }
    return fields;
}

std::optional<QDate> parseDate(QStringView text)
{
    const QChar separator = text.contains(u'-') ? u'-' : u'/';
    const auto fields = fieldsOf(text, separator);
    if (!fields || fields->size() != 3)
        return std::nullopt;
    const Field& a = (*fields)[0];
    const Field& b = (*fields)[1];
    const Field& c = (*fields)[2];
    const auto isYear = [](const Field& f) { return f.digits == 4; };
    const auto isMonthOrDay = [](const Field& f) { return f.digits <= 2; };
    Field year, month, day;
    if (isYear(a) && isMonthOrDay(b) && isMonthOrDay(c)) {
        year = a, month = b, day = c;
    } else if (separator == u'/' && isMonthOrDay(a) && isMonthOrDay(b) && isYear(c)) {
        // Month first, unless the first number cannot be a month: 13/05/2024 is 13 May.
        const bool dayFirst = a.value > 12 && b.value <= 12;
        month = dayFirst ? b : a, day = dayFirst ? a : b, year = c;
    } else {
        return std::nullopt;
    }
    if (year.value < FirstJetYear)
        return std::nullopt;
    const QDate date(year.value, month.value, day.value);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QTime> parseTime(QStringView text)
{
    const auto fields = fieldsOf(text, u':');
    if (!fields || fields->size() < 2 || fields->size() > 3)
        return std::nullopt;
    for (const Field& field : *fields) {
        if (field.digits > 2)
            return std::nullopt;
    }
    const int seconds = fields->size() == 3 ? (*fields)[2].value : 0;
    const QTime time((*fields)[0].value, (*fields)[1].value, seconds);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

QList<QStringView> wordsOf(QStringView text)
{
    QList<QStringView> words;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !text[i].isSpace())
            ++i;
        if (i > start)
            words.append(text.mid(start, i - start));
    }
    return words;
}

bool looksLikeTime(QStringView word) { return word.contains(u':'); }

// Stored date-times carry no zone, so a time that the local zone skips (the hour a clock jumps
// forward) must still come back with the date and time it was stored with.
QDateTime naiveDateTime(QDate date, QTime time)
{
    QDateTime local(date, time);
    return local.isValid() ? local : QDateTime(date, time, Qt::UTC);
}

} // namespace

double toJetDays(QDate date)
{
    if (!date.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    return double(jetDayOf(date));
}

double toJetDays(QTime time)
{
    if (!time.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    return dayFraction(time);
}

double toJetDays(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    const double day = toJetDays(dateTime.date());
    const double fraction = dayFraction(dateTime.time());
    // Before the epoch the day counts backwards but the time still runs forwards.
    return day < 0 ? day - fraction : day + fraction;
}

namespace {

// The calendar day and the second of that day a day number stands for; nullopt outside Jet's
// years.
struct DayAndSecond {
    qint64 day = 0;   // days since 1899-12-30
    int second = 0;
};

std::optional<DayAndSecond> splitJetDays(double days)
{
    if (!std::isfinite(days) || !inJetRange(days))
        return std::nullopt;
    const double dayPart = std::trunc(days);
    const double fraction = std::fabs(days - dayPart);
    const auto seconds = static_cast<int>(std::llround(fraction * SecondsPerDay));
    // Rounding may reach midnight, which belongs to the next calendar day.
    DayAndSecond split{qint64(dayPart) + seconds / SecondsPerDay, seconds % SecondsPerDay};
    static const qint64 lastDay = jetDayOf(QDate(LastJetYear, 12, 31));
    if (split.day > lastDay)
        return std::nullopt;
    return split;
}

} // namespace

QDateTime fromJetDays(double days)
{
    const auto split = splitJetDays(days);
    if (!split)
        return QDateTime();
    return naiveDateTime(jetEpoch().addDays(split->day), QTime(0, 0).addSecs(split->second));
}

double normalizedJetDays(double days)
{
    const auto split = splitJetDays(days);
    if (!split)
        return std::numeric_limits<double>::quiet_NaN();
    const double fraction = double(split->second) / SecondsPerDay;
    return split->day < 0 ? double(split->day) - fraction : double(split->day) + fraction;
}

QString jetDaysText(double days)
{
    const auto split = splitJetDays(days);
    if (!split)
        return QString();
    const QDate date = jetEpoch().addDays(split->day);
    // splitJetDays keeps the year within 100..9999, so the text has 19 characters; the buffer
    // holds whatever the fields are, so no value can be cut.
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(),
                                     date.day(), split->second / 3600, split->second / 60 % 60, split->second % 60);
    return QString::fromLatin1(text, length);
}

std::optional<QDateTime> parseJetDateTime(QStringView text)
{
    const QList<QStringView> words = wordsOf(text);
    if (words.isEmpty() || words.size() > 2)
        return std::nullopt;
    if (words.size() == 1 && looksLikeTime(words[0])) {
        const auto time = parseTime(words[0]);
        if (!time)
            return std::nullopt;
        return naiveDateTime(jetEpoch(), *time);
    }
    const auto date = parseDate(words[0]);
    if (!date)
        return std::nullopt;
    if (words.size() == 1)
        return naiveDateTime(*date, QTime(0, 0));
    const auto time = parseTime(words[1]);
    if (!time)
        return std::nullopt;
    return naiveDateTime(*date, *time);
}

QString dateTimeText(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return QString();
    return dateTime.toString(u"yyyy-MM-dd HH:mm:ss");
}

QString dateText(QDate date)
{
    if (!date.isValid())
        return QString();
    return date.toString(u"yyyy-MM-dd");
}

} // namespace kv
