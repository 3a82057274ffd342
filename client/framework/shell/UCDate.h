#pragma once
// The calendar window: a month calendar with the lunar dates as a single MDI child, opened again
// after it was closed.
#include "framework/widgets/UFrmBase.h"

class QCalendarWidget;
class QLabel;
class QMdiArea;

namespace kv {

class TFrmCDate : public TFrmBase {
    Q_OBJECT
public:
    // The one calendar window of area, created when missing, maximised and brought to the front.
    static TFrmCDate* open(QMdiArea& area);
    // The open calendar window, or null.
    static TFrmCDate* instance();

    QCalendarWidget* calendar() const { return m_calendar; }
    QLabel* lunarLine() const { return m_lunarLine; }

protected:
    void changeEvent(QEvent* event) override;

private:
    explicit TFrmCDate(QWidget* parent = nullptr);

    QCalendarWidget* m_calendar = nullptr;
    QLabel* m_lunarLine = nullptr;
};

} // namespace kv
