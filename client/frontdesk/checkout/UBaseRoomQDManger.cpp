/*
 * Asks for a manager's employee code and password and checks them with checkManager against the
 * server. On success the manager's code and name are kept in ManagerEID and ManagerName and bOK is
 * set before the dialog is accepted, so callers read those fields after it closes.
 */
#include "frontdesk/checkout/UBaseRoomQDManger.h"

#include "framework/widgets/DialogButtons.h"
#include "framework/session/UCanYinPublic.h"
#include "frontdesk/checkout/SignOffAndSplit.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace kv::frontdesk {

TFrmBaseRoomQDManger::TFrmBaseRoomQDManger(TCanYinPublic& session, remote::Connection& server, QWidget* parent)
    : TFrmBase(parent), m_session(session), m_server(server)
{
    setObjectName(QStringLiteral("FrmBaseRoomQDManger"));
    setWindowTitle(QStringLiteral("经理签单"));
    auto* form = new QFormLayout(this);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("员工编号"), Edit2);
    form->addRow(QStringLiteral("密码"), Edit1);
    form->addRow(DialogButtons(*this, [this] { confirm(); }).row());
    Edit2->setFocus();
}

void TFrmBaseRoomQDManger::confirm()
{
    const SignOffCheck check = checkManager(m_server, Edit2->text().trimmed(), Edit1->text());
    if (!check.messageCode.isEmpty()) {
        m_session.ShowMessageCode(check.messageCode);
        // Only for this code are both entries wiped and the cursor returned to the employee code;
        // any other refusal keeps what was typed.
        if (check.messageCode == QStringLiteral("2079")) {
            Edit2->clear();
            Edit1->clear();
            Edit2->setFocus();
        }
        return;
    }
    ManagerEID = check.manager.code;
    ManagerName = check.manager.name;
    bOK = true;
    accept();
}

bool TFrmBaseRoomQDManger::enterPressed(QWidget* focus)
{
    // Enter in the password field confirms at once; in any other widget the base form handles it.
    if (focus == Edit1) {
        confirm();
        return true;
    }
    return TFrmBase::enterPressed(focus);
}

} // namespace kv::frontdesk
