#pragma once
// A month calendar that shows the lunar day under each Gregorian day (the lunar month's name on
// its first day), so that birthdays kept by the lunar date can be found.
#include <QCalendarWidget>

namespace kv {

class LunarCalendarWidget : public QCalendarWidget {
    Q_OBJECT
public:
    explicit LunarCalendarWidget(QWidget* parent = nullptr);

    // The lunar text under a day: the month name on the first day of a lunar month, else the day
    // name; empty outside the years the lunar calendar covers.
    static QString lunarCellText(QDate date);
    // "农历五月初三" for the selected date's line; empty outside the years covered.
    static QString lunarLine(QDate date);

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;
};

} // namespace kv
