/*
 * Dialog for an operator to change their own password: three masked fields feed changeOwnPassword
 * for the logged-in code, and the outcome text is shown whether or not it succeeded.
 */
#include "framework/operators/UBaseEditPWD.h"

#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/operators/Operators.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

namespace {

// Creates a named line edit with masked echo, used for all three fields.
QLineEdit* passwordField(const char* name, QWidget* parent)
{
    auto* field = named(new QLineEdit(parent), name);
    field->setEchoMode(QLineEdit::Password);
    return field;
}

} // namespace

TFrmBaseEditPWD::TFrmBaseEditPWD(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_dm(dm)
    , m_old(passwordField("edtOldPWD", this))
    , m_new(passwordField("edtNewPWD", this))
    , m_repeated(passwordField("edtNewPWD2", this))
{
    setObjectName(QStringLiteral("FrmBaseEditPWD"));
    setWindowTitle(QStringLiteral("修改密码"));
    auto* fields = new QFormLayout;
    fields->addRow(named(new QLabel(QStringLiteral("旧口令"), this), "Label1"), m_old);
    fields->addRow(named(new QLabel(QStringLiteral("新口令"), this), "Label2"), m_new);
    fields->addRow(named(new QLabel(QStringLiteral("确认口令"), this), "Label3"), m_repeated);
    // OK runs confirm; the cancel button uses the shared close text.
    const DialogButtons buttons(*this, [this] { confirm(); }, okText(), closeText(QStringLiteral("取消")));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons.row());
    setMinimumWidth(320);
}

void TFrmBaseEditPWD::confirm()
{
    // The operator code comes from the session, not from a field, so only the logged-in operator's
    // password can change.
    const PasswordChange outcome =
        changeOwnPassword(m_dm.SocketCon(), m_session.UserID, m_old->text(), m_new->text(), m_repeated->text());
    m_session.prompter().inform(QStringLiteral("提示"), passwordChangeText(outcome));
    // The dialog stays open on any failure so the fields can be corrected and confirmed again.
    if (outcome == PasswordChange::Changed)
        accept();
}

} // namespace kv
