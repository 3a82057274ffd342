#pragma once
// The start of business: OK resets technicians, overdue reservations and this branch's rooms for
// a new business day with a progress bar, refused (2095) while any bill is open; 2096 and the
// window closes when done.
#include "framework/widgets/UFrmBase.h"
#include "frontdesk/workday/BusinessStart.h"

class QLabel;
class QProgressBar;

namespace kv {

class TFrmBaseYYKS : public TFrmBase {
    Q_OBJECT
public:
    TFrmBaseYYKS(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    QProgressBar* gauge() const { return m_gauge; }
    void ok();

private:
    TCanYinPublic& m_session;
    BusinessStart m_start;
    QLabel* m_step = nullptr;
    QProgressBar* m_gauge = nullptr;
};

} // namespace kv
