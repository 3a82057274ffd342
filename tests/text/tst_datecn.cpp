#include "text/DateCn.h"
#include "text/DateCnTables.h"

#include "lunartables/ChineseCalendar.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::DateCn;

namespace {

std::string text(const QString& s) { return s.toStdString(); }

int packedOf(int year, int month, int day, bool leap = false)
{
    return year * 512 + month * 32 + day + (leap ? LeapMonthFlag : 0);
}

} // namespace

TEST(DateCn, SpringFestivalsAreTheFirstDayOfTheFirstMonth)
{
    const QDate festivals[] = {QDate(1901, 2, 19), QDate(1990, 1, 27), QDate(2000, 2, 5),
                               QDate(2008, 2, 7),  QDate(2024, 2, 10), QDate(2050, 1, 23)};
    for (QDate date : festivals) {
        SCOPED_TRACE(text(date.toString(Qt::ISODate)));
        EXPECT_EQ(GetLunarMonthDay(date), 101);
        EXPECT_EQ(text(LunarDateText(date)), "一月初一");
        EXPECT_EQ(GetLunarMonthDay(date.addDays(-1)) / 100, 12);
        if (date.year() >= 1990) {
            EXPECT_EQ(GetLunarDatePacked(date), packedOf(date.year(), 1, 1));
            EXPECT_EQ(text(LunarDateNumbers(date)), QStringLiteral("%1-01-01").arg(date.year()).toStdString());
        }
    }
}

TEST(DateCn, ConvertsKnownDatesBothWays)
{
    struct Row {
        QDate date;
        int monthDay;
        const char* name;
        int packed;
        const char* numbers;
    };
    const Row rows[] = {
        {QDate(1901, 1, 1), 1111, "冬月十一", 0, "输入越界"},
        {QDate(1990, 1, 26), 1230, "蜡月三十", 0, "输入越界"},
        {QDate(1990, 1, 27), 101, "一月初一", packedOf(1990, 1, 1), "1990-01-01"},
        // The leap fifth month of 1990 follows the regular fifth.
        {QDate(1990, 6, 22), 530, "五月三十", packedOf(1990, 5, 30), "1990-05-30"},
        {QDate(1990, 6, 23), -501, "闰五初一", packedOf(1990, 5, 1, true), "1990-05-01"},
        {QDate(1990, 7, 22), 601, "六月初一", packedOf(1990, 6, 1), "1990-06-01"},
        {QDate(2009, 5, 26), 503, "五月初三", packedOf(2009, 5, 3), "2009-05-03"},
        // 2023 has a leap second month; 2017's leap sixth month has 30 days.
        {QDate(2023, 3, 22), -201, "闰二初一", packedOf(2023, 2, 1, true), "2023-02-01"},
        {QDate(2017, 8, 21), -630, "闰六三十", packedOf(2017, 6, 30, true), "2017-06-30"},
        // The leap eleventh month of 2033 runs over the new year, and the table of 2034 starts in it.
        {QDate(2033, 12, 31), -1110, "闰冬初十", packedOf(2033, 11, 10, true), "2033-11-10"},
        {QDate(2034, 1, 1), -1111, "闰冬十一", packedOf(2033, 11, 11, true), "2033-11-11"},
        {QDate(2034, 1, 20), 1201, "蜡月初一", packedOf(2033, 12, 1), "2033-12-01"},
        // The 30-day leap third month of 2050, and the last days covered.
        {QDate(2050, 5, 20), -330, "闰三三十", packedOf(2050, 3, 30, true), "2050-03-30"},
        {QDate(2050, 12, 31), 1118, "冬月十八", packedOf(2050, 11, 18), "2050-11-18"},
        {QDate(2051, 2, 10), 0, "", packedOf(2050, 12, 29), "2050-12-29"},
        {QDate(2051, 2, 11), 0, "", 0, "输入越界"},
        {QDate(1900, 12, 31), 0, "", 0, "输入越界"},
        {QDate(), 0, "", 0, "输入越界"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(text(row.date.toString(Qt::ISODate)));
        EXPECT_EQ(GetLunarMonthDay(row.date), row.monthDay);
        EXPECT_EQ(text(LunarDateText(row.date)), row.name);
        EXPECT_EQ(GetLunarDatePacked(row.date), row.packed);
        EXPECT_EQ(IsLunarLeapMonth(row.packed), row.monthDay < 0 || (row.packed & LeapMonthFlag));
        EXPECT_EQ(text(LunarDateNumbers(row.date)), row.numbers);
    }
}

TEST(DateCn, NamesMonthsAndDays)
{
    EXPECT_EQ(text(LunarMonthName(QDate(2024, 2, 9))), "蜡月");
    EXPECT_EQ(text(LunarMonthName(QDate(2023, 12, 13))), "冬月");
    EXPECT_EQ(text(LunarMonthName(QDate(2023, 3, 22))), "闰二");
    EXPECT_EQ(text(LunarDayName(QDate(2024, 2, 9))), "三十");
    EXPECT_EQ(text(LunarDayName(QDate(2024, 2, 29))), "二十");
    EXPECT_EQ(text(LunarDayName(QDate(2024, 3, 1))), "廿一");
    EXPECT_EQ(text(LunarMonthName(QDate(1900, 6, 1))), "");
    EXPECT_EQ(text(LunarDayName(QDate(1900, 6, 1))), "");
    EXPECT_EQ(GetDayOfYear(QDate(2024, 1, 1)), 1);
    EXPECT_EQ(GetDayOfYear(QDate(2024, 12, 31)), 366);
}

TEST(DateCn, TablesHoldTheKnownEntries)
{
    using namespace kv::DateCn::tables;
    const std::array<quint8, 4> a1901 = {0x0B, 0x52, 0xBA, 0x00};
    const std::array<quint8, 4> a1990 = {0x85, 0xA4, 0xBD, 0x05};
    EXPECT_EQ(YearTableA[0], a1901);
    EXPECT_EQ(YearTableA[1990 - FirstYearA], a1990);
    // The last bits of an entry describe months after 31 December, which no date reads.
    const auto& a2050 = YearTableA[2050 - FirstYearA];
    EXPECT_EQ(a2050[0], 0x88);
    EXPECT_EQ(a2050[1], 0x2A);
    EXPECT_EQ(a2050[2] & 0xF8, 0xD8);
    EXPECT_EQ(a2050[3], 0x03);
    EXPECT_EQ(YearTableB[0], 0x5F52u);
    EXPECT_EQ(QDate(1899, 12, 30).addDays(FirstDayB), QDate(1990, 1, 27));
}

// Every day both tables cover against ICU's Chinese calendar.
TEST(DateCn, AgreesWithTheChineseCalendarOnEveryDay)
{
    lunar::ChineseCalendar calendar;
    int mismatches = 0;
    for (QDate date(1901, 1, 1); date <= QDate(2051, 2, 10) && mismatches < 10; date = date.addDays(1)) {
        const lunar::ChineseDay day = calendar.dayOf(date);
        if (date.year() <= 2050) {
            const int expected = day.leap ? -(day.month * 100 + day.day) : day.month * 100 + day.day;
            if (GetLunarMonthDay(date) != expected) {
                ++mismatches;
                ADD_FAILURE() << text(date.toString(Qt::ISODate)) << " month-day " << GetLunarMonthDay(date) << " expected " << expected;
            }
        }
        if (date >= QDate(1990, 1, 27)) {
            const int expected = packedOf(day.year, day.month, day.day, day.leap);
            if (GetLunarDatePacked(date) != expected) {
                ++mismatches;
                ADD_FAILURE() << text(date.toString(Qt::ISODate)) << " packed " << GetLunarDatePacked(date) << " expected " << expected;
            }
        }
    }
}
