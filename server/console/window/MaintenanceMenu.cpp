#include "MaintenanceMenu.h"

#include "UFrmClearDB.h"
#include "UFrmFDRight.h"
#include "UFrmFixAccount.h"
#include "UFrmMisServer.h"

#include "core/BackupRestore.h"
#include "core/MaintenanceTexts.h"
#include "core/ServerTexts.h"

#include "settings/Home.h"
#include "ui/WaitCursor.h"

#include <QAction>
#include <QMenu>

namespace kv::server {

MaintenanceMenu::MaintenanceMenu(TFrmMisServer& console)
    : QObject(&console), m_console(console)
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
            interaction().fileDialogs->saveFileName(&m_console, texts::SaveFileCaption, QString(),
                                                   texts::BackupFileFilter);
        if (name.isEmpty())
            return;
        show(withWaitCursor([&] { return backupDatabase(controller().databasePath(), name); }));
    });
}

void MaintenanceMenu::restore()
{
    runTool(true, [this] {
        const QString name =
            interaction().fileDialogs->openFileName(&m_console, texts::OpenFileCaption, QString(),
                                                   texts::BackupFileFilter);
        if (name.isEmpty())
            return;
        const QString safetyCopy = Home::pathForWriting(safetyCopyName(controller().now()));
        show(withWaitCursor([&] { return restoreDatabase(controller().databasePath(), name, safetyCopy); }));
    });
}

void MaintenanceMenu::clearData()
{
    runTool(true, [this] {
        TFrmClearDB dialog(controller().databasePath(), *interaction().prompter, *interaction().modalRunner, &m_console);
        interaction().modalRunner->run(dialog);
    });
}

void MaintenanceMenu::repair()
{
    runTool(true, [this] {
        TFrmFixAccount dialog(RepairFiles::inHome(), *interaction().prompter, &m_console);
        interaction().modalRunner->run(dialog);
    });
}

void MaintenanceMenu::branchRights()
{
    runTool(false, [this] {
        TFrmFDRight dialog(controller().databasePath(), *interaction().prompter, &m_console);
        if (!dialog.load()) {
            interaction().prompter->error(texts::ApplicationTitle, texts::CannotConnectDatabase);
            return;
        }
        interaction().modalRunner->run(dialog);
    });
}

void MaintenanceMenu::runTool(bool closeListeners, const std::function<void()>& tool)
{
    MaintenanceScope scope(controller(), closeListeners);
    tool();
    for (const QString& error : scope.finish())
        interaction().prompter->error(texts::ApplicationTitle, error);
}

void MaintenanceMenu::show(const MaintenanceResult& result)
{
    if (result.succeeded)
        interaction().prompter->inform(texts::ApplicationTitle, result.message);
    else
        interaction().prompter->error(texts::ApplicationTitle, result.message);
}

ServerController& MaintenanceMenu::controller() const
{
    return m_console.controller();
}

const Interaction& MaintenanceMenu::interaction() const
{
    return m_console.interaction();
}

} // namespace kv::server
