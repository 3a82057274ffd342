#pragma once
// The lock screen: covers the program while the operator is away and opens again only for the
// same operator's code and password. It locks this program only; the desktop around it stays
// reachable.
#include "framework/widgets/UFrmBase.h"

class QTimer;

namespace kv {

class DataLabel;
class TCanYinPublic;
class TDM;

class TFrmLockComputer : public TFrmBase {
    Q_OBJECT
public:
    // mainCaption is passed on to the login dialog of the re-verification.
    TFrmLockComputer(TCanYinPublic& session, TDM& dm, const QString& mainCaption, QWidget* parent = nullptr);

    bool hasPicture() const;
    QTimer* Timer1() const { return m_timer; }
    // Shows the time in the time panel.
    void showTime();

    // Every way of closing the window ends here: it closes only when the logged-in operator
    // confirms with code and password.
    void reject() override;

protected:
    void FormShow() override;

private:
    bool reverifyOperator();

    TCanYinPublic& m_session;
    TDM& m_dm;
    QString m_mainCaption;
    DataLabel* m_picture = nullptr;
    DataLabel* m_userName = nullptr;
    DataLabel* m_operatorPanel = nullptr;
    DataLabel* m_infoPanel = nullptr;
    DataLabel* m_timePanel = nullptr;
    QTimer* m_timer = nullptr;
};

} // namespace kv
