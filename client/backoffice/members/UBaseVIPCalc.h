#pragma once
// The batch member calculation (command 2007, and at KVDesk's exit when the workstation asks for
// it): the six steps of MemberCalculation with a progress bar per step; the window closes when
// they are done.
#include "framework/widgets/UFrmBase.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kv {

class TCanYinPublic;
class TDM;

namespace members {

class TFrmBaseVIPCalc : public TFrmBase {
    Q_OBJECT
public:
    TFrmBaseVIPCalc(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    // Set before showing: the calculation starts by itself.
    bool bAutoRun = false;
    QTimer* Timer1 = nullptr;
    QProgressBar* bsSkinGauge1 = nullptr;

    // OK: runs the six steps, then closes. A failure is raised after the window was made ready
    // for another try (or closed, when it ran by itself).
    void calculate();
    bool running() const { return m_running; }

protected:
    void FormShow() override;
    void reject() override;

private:
    TCanYinPublic& m_session;
    TDM& m_dm;
    QLabel* m_stepText = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_close = nullptr;
    bool m_running = false;
};

} // namespace members
} // namespace kv
