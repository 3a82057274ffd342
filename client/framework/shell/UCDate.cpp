/*
 * Keeps at most one calendar window, tracked through a QPointer that turns null once the window is
 * deleted. open creates a new window when there is none and otherwise reuses the existing one. The
 * lunar line under the calendar follows each change of the selected date, and the window maximises
 * itself whenever it becomes active.
 */
#include "framework/shell/UCDate.h"

#include "framework/widgets/LunarCalendarWidget.h"
#include "ui/ChineseDesktop.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QVBoxLayout>

namespace kv {

namespace {

QPointer<TFrmCDate> g_calendarWindow;

} // namespace

TFrmCDate::TFrmCDate(QWidget* parent)
    : TFrmBase(parent)
    , m_calendar(new LunarCalendarWidget(this))
    , m_lunarLine(new QLabel(this))
{
    setObjectName(QStringLiteral("FrmCDate"));
    setWindowTitle(QStringLiteral("万年历"));
    m_calendar->setObjectName(QStringLiteral("Calendar1"));
    m_calendar->setGridVisible(true);
    m_calendar->setLocale(chineseLocale());
    m_lunarLine->setObjectName(QStringLiteral("LunarDate"));
    m_lunarLine->setAlignment(Qt::AlignCenter);
    const auto showLunarLine = [this] { m_lunarLine->setText(LunarCalendarWidget::lunarLine(m_calendar->selectedDate())); };
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, showLunarLine);
    // Called once straight away so the lunar line matches the initial selection before any change.
    showLunarLine();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_calendar);
    layout->addWidget(m_lunarLine);
}

TFrmCDate* TFrmCDate::instance()
{
    return g_calendarWindow;
}

TFrmCDate* TFrmCDate::open(QMdiArea& area)
{
    if (!g_calendarWindow) {
        g_calendarWindow = new TFrmCDate;
        g_calendarWindow->showInMdiArea(area);
    }
    // Reached for both a new and an existing window; in both cases the window is maximised and
    // made active.
    QMdiSubWindow* sub = g_calendarWindow->mdiSubWindow();
    sub->showMaximized();
    area.setActiveSubWindow(sub);
    return g_calendarWindow;
}

void TFrmCDate::changeEvent(QEvent* event)
{
    TFrmBase::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && mdiSubWindow())
        mdiSubWindow()->showMaximized();
}

} // namespace kv
