#include "transfer/window/URegFD.h"

#include "transfer/window/DialogButtons.h"

#include "transfer/core/TransferTexts.h"

#include "core/ServerTexts.h"

#include "ui/ChineseDesktop.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::server::transfer {

TFrmRegFD::TFrmRegFD(const QString& guid, const RegistrationEntry& previous, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_guid(guid), m_prompter(prompter)
{
    setObjectName(QStringLiteral("FrmRegFD"));
    useDialogFrame(*this);
    // The server's GUID is no word for staff; the registration is checked against it all the same.
    setWindowTitle(texts::RegistrationTitle);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_number = new QLineEdit(previous.number, this);
    m_number->setObjectName(QStringLiteral("bsSkinEdit1"));
    // The number of an earlier attempt is offered selected, so typing replaces it; the password
    // is typed afresh.
    m_number->selectAll();
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("bsSkinPasswordEdit1"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(texts::BranchNumberLabel, m_number);
    form->addRow(texts::BranchPasswordLabel, m_password);
    layout->addLayout(form);
    auto* hint = new QLabel(texts::RegistrationHint, this);
    hint->setObjectName(QStringLiteral("bsSkinStdLabel1"));
    layout->addWidget(hint);

    layout->addLayout(actionAndCloseButtons(*this, texts::RegisterButton, [this] { registerBranch(); }));
    fitTitle(*this);
}

RegistrationEntry TFrmRegFD::entry() const
{
    return {m_number->text().trimmed(), m_password->text()};
}

void TFrmRegFD::registerBranch()
{
    const QString problem = registrationEntryProblem(m_guid, entry());
    if (!problem.isEmpty()) {
        m_prompter.inform(texts::ApplicationTitle, problem);
        return;
    }
    accept();
}

} // namespace kv::server::transfer
