#include "text/DateCn.h"

#include "text/DateCnTables.h"

#include <array>
#include <cstdlib>

namespace kv::DateCn {

namespace {

using namespace tables;

const std::array<const char16_t*, 12> MonthNames = {u"一", u"二", u"三", u"四", u"五", u"六",
                                                    u"七", u"八", u"九", u"十", u"冬", u"蜡"};

const std::array<const char16_t*, 30> DayNames = {
    u"初一", u"初二", u"初三", u"初四", u"初五", u"初六", u"初七", u"初八", u"初九", u"初十",
    u"十一", u"十二", u"十三", u"十四", u"十五", u"十六", u"十七", u"十八", u"十九", u"二十",
    u"廿一", u"廿二", u"廿三", u"廿四", u"廿五", u"廿六", u"廿七", u"廿八", u"廿九", u"三十"};

constexpr int MonthsPerEntryA = 16;

const QDate DayZero(1899, 12, 30);

// The months of a table A entry in order, the month in progress on 1 January first: their
// numbers (negative for a leap month) and lengths.
struct MonthSequence {
    std::array<int, MonthsPerEntryA> number{};
    std::array<int, MonthsPerEntryA> length{};
};

MonthSequence monthsOf(const std::array<quint8, 4>& entry)
{
    MonthSequence months;
    const int mask = (entry[1] << 8) | entry[2];
    const int leap = entry[3];
    months.number[0] = (entry[0] & 0x80) ? 12 : 11;
    for (int i = 0; i < MonthsPerEntryA; ++i) {
        months.length[i] = (mask & (1 << (15 - i))) ? 30 : 29;
        if (i + 1 == MonthsPerEntryA)
            break;
        const int current = months.number[i];
        int next;
        if (current == leap)
            next = -leap;
        else
            next = std::abs(current) + 1;
        months.number[i + 1] = next == 13 ? 1 : next;
    }
    return months;
}

int signedMonthDay(int month, int day)
{
    return month < 0 ? -(-month * 100 + day) : month * 100 + day;
}

int packed(int year, int month, int day)
{
    return year * 512 + month * 32 + day;
}

} // namespace

int GetDayOfYear(QDate date)
{
    return date.dayOfYear();
}

int GetLunarMonthDay(QDate date)
{
    if (!date.isValid() || date.year() < FirstYearA || date.year() >= FirstYearA + YearCountA)
        return 0;
    const auto& entry = YearTableA[date.year() - FirstYearA];
    const MonthSequence months = monthsOf(entry);
    const int offset = entry[0] & 0x7f;
    const int d = date.dayOfYear() - 1;
    int lastDayIndex = months.length[0] - offset;
    if (d <= lastDayIndex) {
        int month = months.number[0];
        // The month in progress on 1 January is a leap month exactly when 31 December was in one.
        if (date.year() > FirstYearA && GetLunarMonthDay(QDate(date.year() - 1, 12, 31)) < 0)
            month = -month;
        return signedMonthDay(month, offset + d);
    }
    for (int i = 1; i < MonthsPerEntryA; ++i) {
        if (d <= lastDayIndex + months.length[i])
            return signedMonthDay(months.number[i], d - lastDayIndex);
        lastDayIndex += months.length[i];
    }
    return 0;
}

QString LunarMonthName(QDate date)
{
    const int monthDay = GetLunarMonthDay(date);
    if (monthDay == 0)
        return {};
    const QString name = QString::fromUtf16(MonthNames[std::abs(monthDay) / 100 - 1]);
    return monthDay < 0 ? QStringLiteral("闰") + name : name + QStringLiteral("月");
}

QString LunarDayName(QDate date)
{
    const int monthDay = GetLunarMonthDay(date);
    if (monthDay == 0)
        return {};
    return QString::fromUtf16(DayNames[std::abs(monthDay) % 100 - 1]);
}

QString LunarDateText(QDate date)
{
    return LunarMonthName(date) + LunarDayName(date);
}

int GetLunarDatePacked(QDate date)
{
    if (!date.isValid())
        return 0;
    qint64 n = DayZero.daysTo(date) - FirstDayB;
    if (n < 0 || n >= DaysCoveredB)
        return 0;
    for (int y = 0; y < YearCountB; ++y) {
        const quint32 word = YearTableB[y];
        const int year = FirstYearB + y;
        const int leap = (word >> 12) & 0xf;
        const int leapLength = (word & (1u << 16)) ? 30 : 29;
        for (int month = 1; month <= 12; ++month) {
            const int length = (word & (1u << (month - 1))) ? 30 : 29;
            if (n < length)
                return packed(year, month, int(n) + 1);
            n -= length;
            if (month == leap) {
                if (n < leapLength)
                    return packed(year, month, int(n) + 1) | LeapMonthFlag;
                n -= leapLength;
            }
        }
    }
    return 0;
}

bool IsLunarLeapMonth(int packedDate)
{
    return (packedDate & LeapMonthFlag) != 0;
}

QString LunarDateNumbers(QDate date)
{
    const int value = GetLunarDatePacked(date);
    if (value == 0)
        return QStringLiteral("输入越界");
    const int year = (value >> 9) & 0xfff;
    const int month = (value >> 5) & 0xf;
    const int day = value & 0x1f;
    return QStringLiteral("%1-%2-%3")
        .arg(year)
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'));
}

} // namespace kv::DateCn
