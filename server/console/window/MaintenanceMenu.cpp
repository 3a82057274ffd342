#include "MaintenanceMenu.h"

#include "UFrmClearDB.h"
#include "UFrmFDRight.h"
#include "UFrmFixAccount.h"
#include "UFrmMisServer.h"

#include "core/BackupRestore.h"
#include "core/MaintenanceTexts.h"
#include "core/ServerTexts.h"

#include "settings/Home.h"

#include <QAction>
#include <QMenu>

namespace kv::server {

MaintenanceMenu::MaintenanceMenu(TFrmMisServer& console, MaintenanceInteraction interaction)
    : QObject(&console), m_console(console), m_interaction(std::move(interaction))
{
    addItems();
}

void MaintenanceMenu::addItems()
{
    struct Item {
        const QString& text;
        const char* name;
        void (MaintenanceMenu::*command)();
    };
    const Item items[] = {
        {texts::BackupCommand, "mnuBackup", &MaintenanceMenu::backup},
        {texts::RestoreCommand, "mnuRestore", &MaintenanceMenu::restore},
        {texts::ClearDataCommand, "mnuClearDB", &MaintenanceMenu::clearData},
        {texts::RepairCommand, "mnuFixAccount", &MaintenanceMenu::repair},
        {texts::BranchRightsCommand, "mnuFDRight", &MaintenanceMenu::branchRights},
    };
    QList<QAction*> actions;
    for (const Item& item : items) {
        auto* action = new QAction(item.text, &m_console);
        action->setObjectName(QString::fromLatin1(item.name));
        connect(action, &QAction::triggered, this, item.command);
        actions.append(action);
    }
    // Between the pause item and the closing item, each group behind its own separator.
    QMenu* menu = m_console.systemMenu();
    const QList<QAction*> existing = menu->actions();
    const auto close = std::find_if(existing.cbegin(), existing.cend(),
                                    [](const QAction* action) { return action->objectName() == u"mnuClose"; });
    QAction* before = close == existing.cend() ? nullptr : *close;
    if (close != existing.cbegin() && close != existing.cend() && (*(close - 1))->isSeparator())
        before = *(close - 1);
    menu->insertActions(before, actions);
    menu->insertSeparator(actions.first());
}

void MaintenanceMenu::backup()
{
    // The backup API takes a consistent copy while clients work, so the ports stay open.
    runTool(false, [this] {
        const QString name =
            m_interaction.files->saveFileName(&m_console, texts::SaveFileCaption, texts::BackupFileFilter);
        if (name.isEmpty())
            return;
        show(withWaitCursor([&] { return backupDatabase(controller().databasePath(), name); }));
    });
}

void MaintenanceMenu::restore()
{
    runTool(true, [this] {
        const QString name =
            m_interaction.files->openFileName(&m_console, texts::OpenFileCaption, texts::BackupFileFilter);
        if (name.isEmpty())
            return;
        const QString safetyCopy = Home::pathForWriting(safetyCopyName(controller().now()));
        show(withWaitCursor([&] { return restoreDatabase(controller().databasePath(), name, safetyCopy); }));
    });
}

void MaintenanceMenu::clearData()
{
    runTool(true, [this] {
        TFrmClearDB dialog(controller().databasePath(), *m_interaction.prompter, m_interaction.runDialog, &m_console);
        m_interaction.runDialog(dialog);
    });
}

void MaintenanceMenu::repair()
{
    runTool(true, [this] {
        TFrmFixAccount dialog(RepairFiles::inHome(), *m_interaction.prompter, &m_console);
        m_interaction.runDialog(dialog);
    });
}

void MaintenanceMenu::branchRights()
{
    runTool(false, [this] {
        TFrmFDRight dialog(controller().databasePath(), *m_interaction.prompter, &m_console);
        if (!dialog.load()) {
            m_interaction.prompter->error(texts::CannotConnectDatabase);
            return;
        }
        m_interaction.runDialog(dialog);
    });
}

void MaintenanceMenu::runTool(bool closeListeners, const std::function<void()>& tool)
{
    MaintenanceScope scope(controller(), closeListeners);
    tool();
    for (const QString& error : scope.finish())
        m_interaction.prompter->error(error);
}

void MaintenanceMenu::show(const MaintenanceResult& result)
{
    if (result.succeeded)
        m_interaction.prompter->inform(result.message);
    else
        m_interaction.prompter->error(result.message);
}

ServerController& MaintenanceMenu::controller() const
{
    return m_console.controller();
}

} // namespace kv::server
