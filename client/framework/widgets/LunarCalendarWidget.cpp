/*
 * Paints a calendar whose cells show the Gregorian day in the upper half and a lunar text from
 * DateCn in the lower half. lunarCellText and lunarLine are static, so other code can get the same
 * texts without the widget.
 */
#include "framework/widgets/LunarCalendarWidget.h"

#include "text/DateCn.h"

#include <QPainter>

namespace kv {

LunarCalendarWidget::LunarCalendarWidget(QWidget* parent)
    : QCalendarWidget(parent)
{
    // Hides the column of week numbers.
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
}

QString LunarCalendarWidget::lunarCellText(QDate date)
{
    const int monthDay = DateCn::GetLunarMonthDay(date);
    // Zero means the date lies outside the covered range, which leaves the cell blank.
    if (monthDay == 0)
        return {};
    // The sign is dropped before the remainder, so 501 and -501 both end in 01 and show the month
    // name, while 503 shows the day name.
    return std::abs(monthDay) % 100 == 1 ? DateCn::LunarMonthName(date) : DateCn::LunarDayName(date);
}

QString LunarCalendarWidget::lunarLine(QDate date)
{
    const QString text = DateCn::LunarDateText(date);
    return text.isEmpty() ? QString() : QStringLiteral("农历") + text;
}

void LunarCalendarWidget::paintCell(QPainter* painter, const QRect& rect, QDate date) const
{
    const bool selected = date == selectedDate();
    // Days from neighbouring months that fill the grid are compared with monthShown and drawn in
    // the placeholder colour.
    const bool inMonth = date.month() == monthShown();
    painter->save();
    painter->fillRect(rect, selected ? palette().highlight() : palette().base());
    QColor dayColour = palette().text().color();
    if (selected)
        dayColour = palette().highlightedText().color();
    else if (!inMonth)
        dayColour = palette().placeholderText().color();
    else if (date.dayOfWeek() >= Qt::Saturday)
        dayColour = QColor(0xc0, 0x30, 0x30);
    // The two halves overlap by 2 pixels: for a 40-pixel cell the upper half runs from top+2 to
    // top+22 and the lower half from top+20 to top+38.
    const QRect upper(rect.left(), rect.top() + 2, rect.width(), rect.height() / 2);
    const QRect lower(rect.left(), rect.top() + rect.height() / 2, rect.width(), rect.height() / 2 - 2);
    QFont dayFont = painter->font();
    // Today's date is drawn bold.
    dayFont.setBold(date == QDate::currentDate());
    painter->setFont(dayFont);
    painter->setPen(dayColour);
    painter->drawText(upper, Qt::AlignCenter, QString::number(date.day()));
    QFont lunarFont = painter->font();
    lunarFont.setBold(false);
    // The lunar text uses 85% of the day font's size, so a 10-point font gives 8.5 points.
    lunarFont.setPointSizeF(lunarFont.pointSizeF() * 0.85);
    painter->setFont(lunarFont);
    const bool monthStart = std::abs(DateCn::GetLunarMonthDay(date)) % 100 == 1;
    // The first day of a lunar month is red and other lunar texts are grey; a selected cell uses
    // the highlight text colour for both lines.
    painter->setPen(selected ? dayColour : (monthStart ? QColor(0xc0, 0x30, 0x30) : palette().placeholderText().color()));
    painter->drawText(lower, Qt::AlignCenter, lunarCellText(date));
    // restore undoes the font and pen changes so they do not carry over to the next cell.
    painter->restore();
}

} // namespace kv
