#include "lunartables/ChineseCalendar.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <stdexcept>
#include <string>

namespace kv::lunar {

namespace {

// ICU counts Chinese years from 2637 BC.
constexpr int ExtendedYearOfGregorianZero = 2637;

void check(UErrorCode status, const char* what)
{
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("ICU ") + what + ": " + u_errorName(status));
}

} // namespace

// Both calendars run in UTC and the day is taken at noon, so the Gregorian date never shifts;
// ICU's Chinese calendar places new moons and solar terms in UTC+8 by itself.
struct ChineseCalendar::Icu {
    std::unique_ptr<icu::GregorianCalendar> gregorian;
    std::unique_ptr<icu::Calendar> chinese;
};

ChineseCalendar::ChineseCalendar()
    : m_icu(std::make_unique<Icu>())
{
    UErrorCode status = U_ZERO_ERROR;
    m_icu->gregorian = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::createTimeZone("UTC"), status);
    check(status, "Gregorian calendar");
    m_icu->chinese.reset(icu::Calendar::createInstance(icu::TimeZone::createTimeZone("UTC"),
                                                       icu::Locale("zh_CN@calendar=chinese"), status));
    check(status, "Chinese calendar");
}

ChineseCalendar::~ChineseCalendar() = default;

ChineseDay ChineseCalendar::dayOf(QDate date)
{
    UErrorCode status = U_ZERO_ERROR;
    m_icu->gregorian->clear();
    m_icu->gregorian->set(date.year(), date.month() - 1, date.day(), 12, 0, 0);
    const UDate moment = m_icu->gregorian->getTime(status);
    check(status, "date");
    m_icu->chinese->setTime(moment, status);
    ChineseDay day;
    day.year = m_icu->chinese->get(UCAL_EXTENDED_YEAR, status) - ExtendedYearOfGregorianZero;
    day.month = m_icu->chinese->get(UCAL_MONTH, status) + 1;
    day.leap = m_icu->chinese->get(UCAL_IS_LEAP_MONTH, status) != 0;
    day.day = m_icu->chinese->get(UCAL_DATE, status);
    check(status, "fields");
    return day;
}

} // namespace kv::lunar
