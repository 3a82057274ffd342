#include "text/JetDate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <ctime>
#include <limits>

using namespace kv;

namespace {

QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

std::string text(const QDateTime& value) { return dateTimeText(value).toStdString(); }

constexpr double SecondsPerDay = 86400;

// Sets the process time zone for one test and restores the one before.
class TimeZoneOverride {
public:
    explicit TimeZoneOverride(const char* zone)
        : m_hadZone(qEnvironmentVariableIsSet("TZ")), m_saved(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZoneOverride()
    {
        if (m_hadZone)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_hadZone = false;
    QByteArray m_saved;
};

} // namespace

TEST(JetDate, ConvertsDateTimesToDayNumbersAndBack)
{
    struct Row {
        QDateTime dateTime;
        double days;
    };
    const Row rows[] = {
        {at(1899, 12, 30), 0},
        {at(1900, 1, 1), 2},
        {at(2024, 5, 1, 10), 45413 + 10.0 / 24},
        {at(2024, 5, 1, 23, 59, 59), 45413 + 86399 / SecondsPerDay},
        {at(1899, 12, 30, 6), 0.25},
        {at(1899, 12, 29, 6), -1.25},
        {at(1899, 12, 28, 18), -2.75},
        {at(1899, 12, 29), -1},
        {at(100, 1, 1), -657434},
        {at(9999, 12, 31, 23, 59, 59), 2958465 + 86399 / SecondsPerDay},
    };
    for (const Row& row : rows) {
        EXPECT_DOUBLE_EQ(toJetDays(row.dateTime), row.days) << text(row.dateTime);
        EXPECT_EQ(fromJetDays(row.days), row.dateTime) << row.days;
    }
    EXPECT_DOUBLE_EQ(toJetDays(QDate(2024, 5, 1)), 45413);
    EXPECT_DOUBLE_EQ(toJetDays(QTime(6, 0)), 0.25);
    EXPECT_EQ(fromJetDays(0.75), at(1899, 12, 30, 18));
    // The fraction of a negative number is the time of that day, so -0.25 is also 06:00 on day 0.
    EXPECT_EQ(fromJetDays(-0.25), at(1899, 12, 30, 6));
}

TEST(JetDate, RoundsToTheNearestSecond)
{
    const double ten = 45413 + 36000 / SecondsPerDay;
    struct Row {
        double days;
        QDateTime expected;
    };
    const Row rows[] = {
        {ten, at(2024, 5, 1, 10)},
        {std::nextafter(ten, 0.0), at(2024, 5, 1, 10)},
        {ten - 0.4 / SecondsPerDay, at(2024, 5, 1, 10)},
        {ten + 0.4 / SecondsPerDay, at(2024, 5, 1, 10)},
        {ten - 0.6 / SecondsPerDay, at(2024, 5, 1, 9, 59, 59)},
        {ten + 0.6 / SecondsPerDay, at(2024, 5, 1, 10, 0, 1)},
        {45413 + (SecondsPerDay - 0.3) / SecondsPerDay, at(2024, 5, 2)},
        {-1 - (SecondsPerDay - 0.3) / SecondsPerDay, at(1899, 12, 30)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(text(fromJetDays(row.days)), text(row.expected)) << std::setprecision(17) << row.days;

    EXPECT_EQ(toJetDays(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 900))), ten)
        << "milliseconds are not stored";
}

TEST(JetDate, RoundTripsEverySecondOfTheDay)
{
    // Before the epoch, a present-day date and the last date, where a second is the smallest
    // share of the number.
    for (const QDate date : {QDate(1899, 12, 28), QDate(2024, 5, 1), QDate(9999, 12, 31)}) {
        for (int second = 0; second < 86400; ++second) {
            const QDateTime value(date, QTime(0, 0).addSecs(second));
            ASSERT_EQ(fromJetDays(toJetDays(value)), value) << text(value);
        }
    }
}

TEST(JetDate, InvalidValuesStayInvalid)
{
    EXPECT_TRUE(std::isnan(toJetDays(QDateTime())));
    EXPECT_TRUE(std::isnan(toJetDays(QDate())));
    EXPECT_TRUE(std::isnan(toJetDays(QTime())));
    for (double days : {std::nan(""), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), 1e300, 2958466.0,
                        2958465 + (SecondsPerDay - 0.2) / SecondsPerDay, -657435.0})
        EXPECT_FALSE(fromJetDays(days).isValid()) << days;
}

TEST(JetDate, KeepsTimesTheLocalZoneSkips)
{
    TimeZoneOverride zone("Europe/Berlin");
    const QDate springForward(2024, 3, 31);
    if (QDateTime(springForward, QTime(2, 30)).isValid())
        GTEST_SKIP() << "no time zone data for Europe/Berlin";
    const double days = toJetDays(springForward) + 2.5 / 24;
    const QDateTime value = fromJetDays(days);
    ASSERT_TRUE(value.isValid());
    EXPECT_EQ(value.date(), springForward);
    EXPECT_EQ(value.time(), QTime(2, 30));
    EXPECT_DOUBLE_EQ(toJetDays(value), days);
    EXPECT_EQ(parseJetDateTime(u"2024-03-31 02:30")->time(), QTime(2, 30));
}

TEST(JetDate, ParsesTheDateTextsJetAccepts)
{
    struct Row {
        const char* input;
        std::optional<QDateTime> expected;
    };
    const Row rows[] = {
        {"2024-05-01", at(2024, 5, 1)},
        {"2024-05-01 10:00:00", at(2024, 5, 1, 10)},
        {"2024-5-1 9:05", at(2024, 5, 1, 9, 5)},
        {"2024/05/01", at(2024, 5, 1)},
        {"2024/05/01 10:00", at(2024, 5, 1, 10)},
        {"2024/05/01 10:00:30", at(2024, 5, 1, 10, 0, 30)},
        {"5/1/2024", at(2024, 5, 1)},
        {"12/31/2024 23:59:59", at(2024, 12, 31, 23, 59, 59)},
        {"10:00", at(1899, 12, 30, 10)},
        {"0:00:05", at(1899, 12, 30, 0, 0, 5)},
        {"  2024-02-29   08:15  ", at(2024, 2, 29, 8, 15)},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"2024-02-30", std::nullopt},
        {"2023-02-29", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"13/1/2024", at(2024, 1, 13)},   // the first number cannot be a month: day first
        {"13/05/2024 10:00", at(2024, 5, 13, 10)},
        {"13/13/2024", std::nullopt},
        {"31/02/2024", std::nullopt},
        {"24-05-01", std::nullopt},
        {"01-05-2024", std::nullopt},
        {"2024-05", std::nullopt},
        {"2024/05-01", std::nullopt},
        {"0099-01-01", std::nullopt},
        {"2024-05-01 25:00", std::nullopt},
        {"2024-05-01 10:60", std::nullopt},
        {"2024-05-01 10", std::nullopt},
        {"2024-05-01 10:00 x", std::nullopt},
        {"2024-05-01T10:00:00", std::nullopt},
        {"10", std::nullopt},
        {"10:00:00:00", std::nullopt},
    };
    for (const Row& row : rows) {
        const auto parsed = parseJetDateTime(QString::fromUtf8(row.input));
        ASSERT_EQ(parsed.has_value(), row.expected.has_value()) << '"' << row.input << '"';
        if (parsed) {
            EXPECT_EQ(text(*parsed), text(*row.expected)) << row.input;
        }
    }
}

TEST(JetDate, WritesFixedWidthText)
{
    EXPECT_EQ(dateTimeText(at(2024, 5, 1, 9, 5, 3)), QStringLiteral("2024-05-01 09:05:03"));
    EXPECT_EQ(dateText(QDate(812, 1, 2)), QStringLiteral("0812-01-02"));
    EXPECT_TRUE(dateTimeText(QDateTime()).isEmpty());
    EXPECT_TRUE(dateText(QDate()).isEmpty());
}
