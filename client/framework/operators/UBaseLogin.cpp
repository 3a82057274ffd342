/*
 * Login dialog that checks a typed code and password with verifyOperator. On success it either
 * fills the session's user fields or, in re-verify mode, only compares the found operator with the
 * one logged in. Enter moves from the code to the password and then confirms. Result tells the
 * caller whether an operator was accepted.
 */
#include "framework/operators/UBaseLogin.h"

#include "framework/grids/EditorBounds.h"
#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/operators/Operators.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kv {

TFrmBaseLogin::TFrmBaseLogin(TCanYinPublic& session, TDM& dm, const QString& mainCaption, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_dm(dm)
    , m_mainCaption(mainCaption)
    , m_code(named(new QLineEdit(this), "edtUserID"))
    , m_password(named(new QLineEdit(this), "edtPWD"))
{
    const DialogButtons buttons(*this, [this] { confirm(); }, okText(), closeText(QStringLiteral("取消")));
    setObjectName(QStringLiteral("FrmBaseLogin"));
    setWindowTitle(QStringLiteral("员工登陆"));
    // Limits the code to 10 characters.
    boundText(*m_code, 10, QStringLiteral("编号"));
    m_password->setEchoMode(QLineEdit::Password);

    auto* fields = new QGridLayout;
    fields->addWidget(named(new QLabel(QStringLiteral("编号"), this), "Label1"), 0, 0);
    fields->addWidget(m_code, 0, 1);
    fields->addWidget(named(new QLabel(QStringLiteral("口令"), this), "Label2"), 1, 0);
    fields->addWidget(m_password, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons.row());
    setMinimumWidth(320);
}

void TFrmBaseLogin::FormShow()
{
    TFrmBase::FormShow();
    // The main caption is appended after the base FormShow has run.
    setWindowTitle(windowTitle() + u' ' + m_mainCaption);
    m_code->setFocus();
}

// Enter in any field other than the password moves focus to the password; Enter in the password
// confirms. True marks the key as handled.
bool TFrmBaseLogin::enterPressed(QWidget* focus)
{
    if (focus == m_password)
        confirm();
    else
        m_password->setFocus();
    return true;
}

void TFrmBaseLogin::confirm()
{
    // An empty code or password is rejected before any query.
    if (m_code->text().isEmpty() || m_password->text().isEmpty()) {
        m_session.ShowMessageCode(QStringLiteral("2003"));
        m_code->setFocus();
        return;
    }
    // systemOperatorsOnly from the session's files restricts the login to system operators.
    const std::optional<OperatorRecord> found = verifyOperator(m_dm.SocketCon(), m_code->text(), m_password->text(),
                                                                m_session.files().systemOperatorsOnly);
    if (!found) {
        // Both fields are cleared on failure, so nothing shows whether the code or the password
        // was wrong.
        m_code->clear();
        m_password->clear();
        m_session.ShowMessageCode(QStringLiteral("2004"));
        m_code->setFocus();
        return;
    }
    if (m_reverify) {
        // In re-verify mode a correct but different operator still closes the dialog, with Result
        // false, and the session is left untouched.
        m_result = found->autId == m_session.UserAutID;
    } else {
        m_session.UserID = found->code;
        // The session holds the Aut_ID as an int.
        m_session.UserAutID = int(found->autId);
        m_session.UserName = found->name;
        m_session.UserIsSys = found->isSystemOperator;
        m_result = true;
    }
    accept();
}

} // namespace kv
