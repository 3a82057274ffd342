/*
 * Clears one account set's data after a yes/no question, with a check box that decides whether the
 * base data goes too. clear reads the box only after the question is answered, then runs
 * AccountSets::clear under a wait cursor and shows its result. The dialog stays open afterwards.
 */
#include "UClearAccount.h"

#include "AccountWindowSupport.h"

#include "core/AccountTexts.h"
#include "core/ServerTexts.h"

#include "ui/WaitCursor.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::accounts {

TFrmClearAccount::TFrmClearAccount(const AccountSets& sets, QString database, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_sets(sets), m_database(std::move(database)), m_prompter(prompter)
{
    QVBoxLayout* layout = frameDialog(*this, "FrmClearAccount", texts::ClearCaption);
    addNote(layout, texts::ClearNote, this);
    m_baseData = new QCheckBox(texts::ClearBaseData, this);
    m_baseData->setObjectName(QStringLiteral("cbBaseData"));
    layout->addWidget(m_baseData);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    connect(addButton(buttons, texts::ClearDataButton, "btnClear", this), &QPushButton::clicked, this,
            &TFrmClearAccount::clear);
    connect(addButton(buttons, texts::CloseButton, "btnClose", this), &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);
}

void TFrmClearAccount::clear()
{
    // Answering no leaves the set untouched.
    if (!m_prompter.askYesNo(server::texts::ApplicationTitle, texts::ClearQuestion))
        return;
    // The box is read after the question, so its state at the moment of confirming is what counts.
    const bool withBaseData = m_baseData->isChecked();
    showResult(m_prompter, withWaitCursor([&] { return m_sets.clear(m_database, withBaseData); }));
}

} // namespace kv::accounts
