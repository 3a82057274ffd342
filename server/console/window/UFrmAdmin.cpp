#include "UFrmAdmin.h"

#include "core/ExceptionLog.h"
#include "core/MaintenanceTexts.h"
#include "core/ServerTexts.h"

#include "db/Database.h"
#include "ui/ChineseDesktop.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::server {

namespace {

// Enter belongs to the fields here, so no button may take it as the default.
QPushButton* button(const QString& text, const char* name, QWidget* parent)
{
    auto* created = new QPushButton(text, parent);
    created->setObjectName(QString::fromLatin1(name));
    created->setAutoDefault(false);
    return created;
}

} // namespace

TFrmAdmin::TFrmAdmin(db::Database& database, Prompter& prompter, QWidget* parent)
    : TFrmAdmin([&database](const QString& code, const QString& password) {
          return checkAdministrator(database, code, password);
      }, prompter, parent)
{
}

TFrmAdmin::TFrmAdmin(Check check, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_check(std::move(check)), m_prompter(prompter)
{
    setObjectName(QStringLiteral("FrmAdmin"));
    useDialogFrame(*this);
    setWindowTitle(texts::AdministratorCaption);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("edtCode"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("edtPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(texts::AdministratorCodeLabel, m_code);
    form->addRow(texts::AdministratorPasswordLabel, m_password);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    QPushButton* ok = button(texts::ConfirmButton, "btnOK", this);
    QPushButton* close = button(texts::CloseButton, "btnClose", this);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(m_code, &QLineEdit::returnPressed, m_password, qOverload<>(&QWidget::setFocus));
    connect(m_password, &QLineEdit::returnPressed, this, &TFrmAdmin::confirm);
    connect(ok, &QPushButton::clicked, this, &TFrmAdmin::confirm);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    setResult(QDialog::Rejected);
}

void TFrmAdmin::confirm()
{
    AdministratorCheck outcome = AdministratorCheck::Wrong;
    try {
        outcome = m_check(m_code->text(), m_password->text());
    } catch (const std::exception& error) {
        ExceptionLog::record(QString::fromUtf8(error.what()));
    }
    if (outcome == AdministratorCheck::Confirmed) {
        accept();
        return;
    }
    m_prompter.inform(texts::ApplicationTitle, administratorCheckMessage(outcome));
    if (outcome == AdministratorCheck::PasswordMissing) {
        m_password->setFocus();
        return;
    }
    // The code and password are typed again whole, not after what was refused.
    m_password->clear();
    m_code->setFocus();
    m_code->selectAll();
}

} // namespace kv::server
