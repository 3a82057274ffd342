/*
 * Masked password entry built on InputBoxDialog's Edit1, limited to PasswordMaxLength characters.
 * OK and Enter both reach confirm(), which sets PWD and bOK only for a non-empty text; askPassword
 * runs the dialog modally and turns those two fields into an optional.
 */
#include "members/UBaseVIPPWD.h"

#include "framework/grids/EditorBounds.h"
#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace kv::members {

TFrmBaseVIPPWD::TFrmBaseVIPPWD(TCanYinPublic& session, QWidget* parent)
    : InputBoxDialog(session, parent)
{
    setObjectName(QStringLiteral("FrmBaseVIPPWD"));
    setWindowTitle(QStringLiteral("输入密码"));
    Edit1->setEchoMode(QLineEdit::Password);
    boundText(*Edit1, PasswordMaxLength, QStringLiteral("密码"));
    Edit1->setMinimumWidth(240);
    const DialogButtons buttons(*this, [this] { confirm(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Edit1);
    layout->addLayout(buttons.row());
}

void TFrmBaseVIPPWD::confirm()
{
    // An empty text keeps the dialog open with focus back in the box, so bOK stays false until
    // something is typed or the dialog is closed.
    if (Edit1->text().isEmpty()) {
        Edit1->setFocus();
        return;
    }
    PWD = Edit1->text();
    bOK = true;
    accept();
}

std::optional<QString> askPassword(TCanYinPublic& session, QWidget* parent)
{
    TFrmBaseVIPPWD dialog(session, parent);
    session.runModal(dialog);
    if (!dialog.bOK)
        return std::nullopt;
    return dialog.PWD;
}

} // namespace kv::members
