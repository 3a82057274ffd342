#pragma once
// The Chinese lunisolar calendar (农历) for member birthdays kept by the lunar date: the lunar
// month and day of a Gregorian date with their Chinese names (1901-2050), and a packed lunar
// date that reminders compare as a number (lunar years 1990-2050). Plain functions, no state.
#include <QDate>
#include <QString>

namespace kv::DateCn {

// Bit 21 of a packed lunar date: the day lies in a leap month.
constexpr int LeapMonthFlag = 0x200000;

// Day within the Gregorian year, 1 = 1 January.
int GetDayOfYear(QDate date);

// Lunar month x 100 + day, negated for a day of a leap month; 0 outside 1901-2050.
int GetLunarMonthDay(QDate date);

// "五月", "冬月", "蜡月", or "闰五" for a leap month; empty outside 1901-2050.
QString LunarMonthName(QDate date);
// "初一" to "三十"; empty outside 1901-2050.
QString LunarDayName(QDate date);
// Month name and day name, such as "五月初三"; empty outside 1901-2050.
QString LunarDateText(QDate date);

// Lunar year x 512 + month x 32 + day, plus LeapMonthFlag in a leap month; 0 outside the lunar
// years 1990-2050 (27 January 1990 to 10 February 2051).
int GetLunarDatePacked(QDate date);
bool IsLunarLeapMonth(int packed);
// "2009-05-03" (a leap month is not marked); "输入越界" outside the lunar years 1990-2050.
QString LunarDateNumbers(QDate date);

} // namespace kv::DateCn
