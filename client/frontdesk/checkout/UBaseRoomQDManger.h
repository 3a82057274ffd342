#pragma once
// The manager sign-off dialog: a manager's code and password sign a bill settled without payment.
#include "framework/widgets/UFrmBase.h"

class QLineEdit;

namespace kv {

class TCanYinPublic;
namespace remote {
class Connection;
}

namespace frontdesk {

class TFrmBaseRoomQDManger : public TFrmBase {
    Q_OBJECT
public:
    TFrmBaseRoomQDManger(TCanYinPublic& session, remote::Connection& server, QWidget* parent = nullptr);

    bool bOK = false;
    QString ManagerEID;
    QString ManagerName;

    QLineEdit* Edit2 = nullptr;   // employee code
    QLineEdit* Edit1 = nullptr;   // password

    void confirm();
    bool enterPressed(QWidget* focus) override;

private:
    TCanYinPublic& m_session;
    remote::Connection& m_server;
};

} // namespace frontdesk
} // namespace kv
