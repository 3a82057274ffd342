#include "members/UBaseVIPPWD.h"

#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kv::members {

TFrmBaseVIPPWD::TFrmBaseVIPPWD(TCanYinPublic& session, QWidget* parent)
    : InputBoxDialog(session, parent)
{
    setObjectName(QStringLiteral("FrmBaseVIPPWD"));
    setWindowTitle(QStringLiteral("输入密码"));
    Edit1->setEchoMode(QLineEdit::Password);
    Edit1->setMaxLength(PasswordMaxLength);
    Edit1->setMinimumWidth(240);
    QPushButton* ok = namedButton("btnOK", QStringLiteral("确定"), this);
    QPushButton* close = namedButton("btnClose", QStringLiteral("关闭"), this);
    connect(ok, &QPushButton::clicked, this, &TFrmBaseVIPPWD::confirm);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Edit1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

void TFrmBaseVIPPWD::confirm()
{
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
