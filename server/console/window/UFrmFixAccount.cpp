#include "UFrmFixAccount.h"

#include "RepairProgressView.h"

#include "core/MaintenanceTexts.h"
#include "core/ServerTexts.h"

#include "ui/ChineseDesktop.h"
#include "ui/WaitCursor.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::server {

TFrmFixAccount::TFrmFixAccount(RepairFiles files, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_files(std::move(files)), m_prompter(prompter)
{
    setObjectName(QStringLiteral("FrmFixAccount"));
    useDialogFrame(*this);
    setWindowTitle(texts::RepairCaption);
    auto* layout = new QVBoxLayout(this);
    m_progress = new RepairProgressView(this);
    layout->addWidget(m_progress);

    auto* buttons = new QHBoxLayout;
    m_repairButton = new QPushButton(texts::RepairCommandButton, this);
    m_repairButton->setObjectName(QStringLiteral("btnRepair"));
    auto* close = new QPushButton(texts::CloseButton, this);
    close->setObjectName(QStringLiteral("btnClose"));
    buttons->addStretch();
    buttons->addWidget(m_repairButton);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(m_repairButton, &QPushButton::clicked, this, &TFrmFixAccount::repair);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(520, 380);
}

void TFrmFixAccount::repair()
{
    m_repairButton->setEnabled(false);
    const MaintenanceResult result = withWaitCursor([this] { return repairDatabase(m_files, m_progress->observer()); });
    m_repairButton->setEnabled(true);
    if (result.succeeded) {
        m_prompter.inform(texts::ApplicationTitle, result.message);
        accept();
    } else if (!result.message.isEmpty()) {
        m_prompter.error(texts::ApplicationTitle, result.message);
    }
}

} // namespace kv::server
