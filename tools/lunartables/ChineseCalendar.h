#pragma once
// One day of the Chinese lunisolar calendar as ICU computes it (China standard time, UTC+8).
#include <QDate>

#include <memory>

namespace kv::lunar {

struct ChineseDay {
    int year = 0;       // the Gregorian year in which this lunar year began
    int month = 0;      // 1-12
    int day = 0;        // 1-30
    bool leap = false;  // a day of the leap month that follows month `month`
    bool operator==(const ChineseDay&) const = default;
};

class ChineseCalendar {
public:
    ChineseCalendar();
    ~ChineseCalendar();
    ChineseCalendar(const ChineseCalendar&) = delete;
    ChineseCalendar& operator=(const ChineseCalendar&) = delete;

    // Throws std::runtime_error when ICU fails.
    ChineseDay dayOf(QDate date);

private:
    struct Icu;
    std::unique_ptr<Icu> m_icu;
};

} // namespace kv::lunar
