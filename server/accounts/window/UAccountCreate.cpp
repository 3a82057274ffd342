/*
 * Collects a new account set's file name, name, company, administrator and password, with the
 * password entered twice, then creates the set through AccountSets. confirm checks the names with
 * AccountSets::refusedNames first and the password match second, so only one refusal is shown at a
 * time. Creation runs under a wait cursor, and the dialog accepts only when it succeeds.
 */
#include "UAccountCreate.h"

#include "AccountWindowSupport.h"

#include "core/AccountTexts.h"
#include "core/ServerTexts.h"

#include "ui/WaitCursor.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::accounts {

TFrmAccountCreate::TFrmAccountCreate(const AccountSets& sets, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_sets(sets), m_prompter(prompter)
{
    QVBoxLayout* layout = frameDialog(*this, "FrmAccountCreate", texts::CreateCaption);
    auto* form = new QFormLayout;
    m_fileName = namedLineEdit("edtFileName", this);
    m_name = namedLineEdit("edtName", this);
    m_company = namedLineEdit("edtCompany", this);
    m_administrator = namedLineEdit("edtAdmin", this);
    m_password = namedLineEdit("edtPassword", this);
    m_repeated = namedLineEdit("edtPassword2", this);
    // Both password boxes hide what is typed.
    for (QLineEdit* secret : {m_password, m_repeated})
        secret->setEchoMode(QLineEdit::Password);
    form->addRow(texts::FileNameLabel, m_fileName);
    form->addRow(texts::SetNameLabel, m_name);
    form->addRow(texts::CompanyLabel, m_company);
    form->addRow(texts::AdministratorLabel, m_administrator);
    form->addRow(texts::PasswordLabel, m_password);
    form->addRow(texts::RepeatPasswordLabel, m_repeated);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    connect(addButton(buttons, texts::CreateButton, "btnOK", this), &QPushButton::clicked, this, &TFrmAccountCreate::confirm);
    connect(addButton(buttons, texts::CloseButton, "btnClose", this), &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);
    // The height follows the layout's own size hint.
    resize(360, sizeHint().height());
}

NewAccountSet TFrmAccountCreate::fields() const
{
    // Only the file name and set name are trimmed; company, administrator and password are kept
    // exactly as typed, spaces included.
    return {m_fileName->text().trimmed(), m_name->text().trimmed(), m_company->text(), m_administrator->text(),
            m_password->text()};
}

void TFrmAccountCreate::confirm()
{
    const NewAccountSet set = fields();
    QString refused = AccountSets::refusedNames(set);
    // The passwords are compared only when the names passed, so a name refusal is reported first.
    if (refused.isEmpty() && m_password->text() != m_repeated->text())
        refused = texts::PasswordsDiffer;
    if (!refused.isEmpty()) {
        m_prompter.inform(server::texts::ApplicationTitle, refused);
        return;
    }
    const MaintenanceResult created = withWaitCursor([&] { return m_sets.create(set); });
    if (!created.succeeded) {
        showResult(m_prompter, created);
        return;
    }
    // The server's own message is preferred; CreateDone is used only when that message is empty.
    m_prompter.inform(server::texts::ApplicationTitle, created.message.isEmpty() ? texts::CreateDone : created.message);
    accept();
}

} // namespace kv::accounts
