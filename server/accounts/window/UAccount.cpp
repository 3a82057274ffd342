/*
 * Lists the catalogue's account sets in a read-only grid and runs commands on them, from the
 * buttons and from the grid's context menu. Every command except creation goes through
 * confirmedCurrent, which takes the selected row of m_list and asks that set's administrator in a
 * TFrmAdmin. Grid rows and m_list stay index-aligned because reload rebuilds both together.
 * Commands that promote or replace a set call endProgram, which sets a flag and accepts the
 * window, so the caller reads programMustEnd once the dialog closes.
 */
#include "UAccount.h"

#include "AccountWindowSupport.h"
#include "UAccountCreate.h"
#include "UAccountUpdate.h"
#include "UBackUp.h"
#include "UClearAccount.h"
#include "UReStroe.h"

#include "core/AccountTexts.h"
#include "core/ServerTexts.h"
#include "window/UFrmAdmin.h"


#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace kv::accounts {

TFrmAccount::TFrmAccount(const AccountSets& sets, const Interaction& interaction, QWidget* parent)
    : QDialog(parent), m_sets(sets), m_interaction(interaction)
{
    QVBoxLayout* layout = frameDialog(*this, "FrmAccount", texts::AccountsCaption);
    // buildGrid must run first because it creates m_grid, which the layout and addCommands both
    // use.
    buildGrid();
    layout->addWidget(m_grid);
    auto* buttons = new QHBoxLayout;
    connect(addButton(buttons, texts::NewButton, "btnNew", this), &QPushButton::clicked, this, &TFrmAccount::createSet);
    connect(addButton(buttons, texts::BackupButton, "btnBackup", this), &QPushButton::clicked, this, &TFrmAccount::backupSet);
    connect(addButton(buttons, texts::RestoreButton, "btnRestore", this), &QPushButton::clicked, this,
            &TFrmAccount::restoreSet);
    buttons->addStretch();
    connect(addButton(buttons, texts::CloseButton, "btnClose", this), &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);
    addCommands();
    resize(520, 340);
    // With no id given, the first row becomes current.
    reload();
}

void TFrmAccount::buildGrid()
{
    // The third column carries only a check state marking the main set.
    m_model.setHorizontalHeaderLabels({texts::NameColumn, texts::CompanyColumn, texts::MainColumn});
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setModel(&m_model);
    // The grid only displays; every change goes through the commands.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(0, 150);
    m_grid->setColumnWidth(1, 220);
}

void TFrmAccount::addCommands()
{
    // Each entry becomes a QAction owned by the grid, shown through the ActionsContextMenu policy
    // set below, and wired to its member function.
    const struct {
        const QString& text;
        const char* name;
        void (TFrmAccount::*command)();
    } commands[] = {
        {texts::SetMainCommand, "mnuSetMain", &TFrmAccount::setMain},
        {texts::NewCommand, "mnuNew", &TFrmAccount::createSet},
        {texts::DeleteCommand, "mnuDelete", &TFrmAccount::deleteSet},
        {texts::ClearCommand, "mnuClear", &TFrmAccount::clearSet},
        {texts::BackupCommand, "mnuBackup", &TFrmAccount::backupSet},
        {texts::RestoreCommand, "mnuRestore", &TFrmAccount::restoreSet},
        {texts::RepairCommand, "mnuRepair", &TFrmAccount::repairSet},
    };
    for (const auto& command : commands) {
        auto* action = new QAction(command.text, m_grid);
        action->setObjectName(QString::fromLatin1(command.name));
        connect(action, &QAction::triggered, this, command.command);
        m_grid->addAction(action);
    }
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TFrmAccount::reload(qint64 currentId)
{
    // If list() throws, m_list is never assigned, so the grid is rebuilt from the list it already
    // had.
    reportingDatabaseErrors(*m_interaction.prompter, [&] { m_list = m_sets.list(); });
    m_model.removeRows(0, m_model.rowCount());
    int currentRow = 0;
    for (const AccountSet& set : m_list) {
        auto* main = new QStandardItem;
        main->setCheckState(set.isMain ? Qt::Checked : Qt::Unchecked);
        // rowCount before the append is the index of the row about to be added; for example, a
        // matching third set gets row 2. When no id matches, row 0 stays current.
        if (set.id == currentId)
            currentRow = m_model.rowCount();
        m_model.appendRow({new QStandardItem(set.name), new QStandardItem(set.company), main});
    }
    // On an empty list there is no row 0 to select.
    if (!m_list.isEmpty())
        m_grid->setCurrentIndex(m_model.index(currentRow, 0));
}

std::optional<AccountSet> TFrmAccount::current() const
{
    const int row = m_grid->currentIndex().row();
    // currentIndex gives row -1 when nothing is selected.
    if (row < 0 || row >= m_list.size())
        return std::nullopt;
    return m_list[row];
}

bool TFrmAccount::ConfirmAccountAdmin(const QString& database)
{
    server::TFrmAdmin administrator(
        [this, database](const QString& code, const QString& password) {
            return m_sets.checkAdministrator(database, code, password);
        },
        *m_interaction.prompter, this);
    return m_interaction.modalRunner->run(administrator) == QDialog::Accepted;
}

std::optional<AccountSet> TFrmAccount::confirmedCurrent()
{
    const std::optional<AccountSet> set = current();
    // The short-circuit means no administrator prompt appears when no row is selected.
    if (!set || !ConfirmAccountAdmin(set->database))
        return std::nullopt;
    return set;
}

void TFrmAccount::endProgram()
{
    // The flag is set before accept so it can already be read when the modal run returns.
    m_programMustEnd = true;
    accept();
}

void TFrmAccount::setMain()
{
    const std::optional<AccountSet> set = confirmedCurrent();
    if (!set)
        return;
    std::optional<MaintenanceResult> result;
    reportingDatabaseErrors(*m_interaction.prompter, [&] { result = m_sets.setMain(set->id); });
    // result stays empty when setMain failed and its error was reported; the window then stays
    // open.
    if (!result)
        return;
    // The grid is refreshed with the same set kept current before the result is shown and the
    // program ends.
    reload(set->id);
    showResult(*m_interaction.prompter, *result);
    endProgram();
}

void TFrmAccount::createSet()
{
    TFrmAccountCreate dialog(m_sets, *m_interaction.prompter, this);
    m_interaction.modalRunner->run(dialog);
    // The selection is read before reload, so the previously current set stays current after a new
    // one is added.
    reload(current() ? current()->id : -1);
}

void TFrmAccount::backupSet()
{
    if (const std::optional<AccountSet> set = confirmedCurrent()) {
        TFrmBackUp dialog(m_sets, set->database, m_interaction, this);
        m_interaction.modalRunner->run(dialog);
    }
}

void TFrmAccount::restoreSet()
{
    const std::optional<AccountSet> set = confirmedCurrent();
    if (!set)
        return;
    bool inUse = true;
    // The restore goes ahead only when the check ran and found the set unused.
    if (!reportingDatabaseErrors(*m_interaction.prompter, [&] { inUse = m_sets.isInUse(set->database); }))
        return;
    if (inUse) {
        m_interaction.prompter->inform(server::texts::ApplicationTitle, texts::SetInUse);
        return;
    }
    TFrmReStroe dialog(m_sets, set->database, m_interaction, this);
    m_interaction.modalRunner->run(dialog);
    // A cancelled or failed restore leaves this window open.
    if (dialog.restored())
        endProgram();
}

void TFrmAccount::deleteSet()
{
    const std::optional<AccountSet> set = confirmedCurrent();
    if (!set)
        return;
    Prompter& prompter = *m_interaction.prompter;
    // The main set is refused only after its administrator has confirmed.
    if (set->isMain) {
        prompter.inform(server::texts::ApplicationTitle, texts::MainCannotBeDeleted);
        return;
    }
    if (!prompter.askYesNo(server::texts::ApplicationTitle, texts::DeleteQuestion))
        return;
    showResult(prompter, m_sets.remove(*set));
    // The list is read again whether or not the removal succeeded.
    reload();
}

void TFrmAccount::clearSet()
{
    if (const std::optional<AccountSet> set = confirmedCurrent()) {
        TFrmClearAccount dialog(m_sets, set->database, *m_interaction.prompter, this);
        m_interaction.modalRunner->run(dialog);
    }
}

void TFrmAccount::repairSet()
{
    const std::optional<AccountSet> set = confirmedCurrent();
    if (!set)
        return;
    TFrmAccountUpdate dialog(m_sets, *set, *m_interaction.prompter, this);
    m_interaction.modalRunner->run(dialog);
    // A closed or failed repair leaves this window open.
    if (dialog.repaired())
        endProgram();
}

} // namespace kv::accounts
