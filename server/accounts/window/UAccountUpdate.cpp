/*
 * Runs the repair of one account set, showing a title with the set's name, a progress view, a
 * stock-recount option and a Repair button. repair reads the repair's table list first, then hands
 * the request and the progress view's observer to repairAccountSet under a wait cursor. On success
 * it sets m_repaired and accepts, and the accounts window reads that flag to end the program.
 */
#include "UAccountUpdate.h"

#include "AccountWindowSupport.h"

#include "core/AccountTexts.h"
#include "core/ExceptionLog.h"
#include "core/ServerTexts.h"
#include "window/RepairProgressView.h"

#include "db/Database.h"
#include "ui/WaitCursor.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::accounts {

TFrmAccountUpdate::TFrmAccountUpdate(const AccountSets& sets, AccountSet set, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_sets(sets), m_set(std::move(set)), m_prompter(prompter)
{
    QVBoxLayout* layout = frameDialog(*this, "FrmAccountUpdate", texts::RepairCaption);
    auto* title = new QLabel(texts::RepairTitle.arg(m_set.name), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    layout->addWidget(title);
    m_progress = new server::RepairProgressView(this, texts::OverallProgress, texts::DetailProgress);
    layout->addWidget(m_progress);
    m_recount = new QCheckBox(texts::RecountStock, this);
    m_recount->setObjectName(QStringLiteral("cbRecount"));
    layout->addWidget(m_recount);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_repairButton = addButton(buttons, texts::RepairButton, "btnRepair", this);
    connect(m_repairButton, &QPushButton::clicked, this, &TFrmAccountUpdate::repair);
    connect(addButton(buttons, texts::CloseButton, "btnClose", this), &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);
    resize(520, 400);
}

void TFrmAccountUpdate::repair()
{
    // The request is stamped with the moment Repair was clicked; its tables are filled in next.
    RepairRequest request{m_set, {}, m_recount->isChecked(), QDateTime::currentDateTime()};
    try {
        // The list is read before the button is disabled, so a missing list is logged and shown
        // and the dialog stays ready.
        request.tables = readRepairList();
    } catch (const db::DbError& error) {
        server::ExceptionLog::record(error.message());
        m_prompter.error(server::texts::ApplicationTitle, texts::RepairListMissing.arg(error.message()));
        return;
    }
    // The button is off while repairAccountSet runs and is turned back on whatever the result.
    m_repairButton->setEnabled(false);
    const MaintenanceResult result =
        withWaitCursor([&] { return repairAccountSet(m_sets, request, m_progress->observer()); });
    m_repairButton->setEnabled(true);
    showResult(m_prompter, result);
    // On failure the dialog stays open so the repair can be tried again.
    if (result.succeeded) {
        m_repaired = true;
        accept();
    }
}

} // namespace kv::accounts
