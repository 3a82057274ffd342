/*
 * Adds the two account-set items to the console's system menu and runs their dialogs. Each run
 * asks the factory for a fresh AccountSets, so both tools work on the server values current at
 * that moment.
 */
#include "AccountMenu.h"

#include "UAccount.h"
#include "AccountWindowSupport.h"
#include "UBNoManger.h"

#include "core/AccountServer.h"
#include "core/AccountTexts.h"
#include "core/ServerTexts.h"
#include "window/UFrmMisServer.h"

#include <QAction>
#include <QMenu>

namespace kv::accounts {

AccountMenu::AccountMenu(server::TFrmMisServer& console, std::function<AccountSets()> sets)
    : QObject(&console), m_console(console), m_sets(std::move(sets))
{
    // Without a factory, the settings' account server is read on every call.
    if (!m_sets)
        m_sets = [] { return AccountSets(accountServer()); };
    addItems();
}

void AccountMenu::addItems()
{
    // The factory is called here only to see whether a host is set; with none, the items exist but
    // stay hidden.
    const bool offered = !m_sets().server().host.isEmpty();
    auto* accounts = new QAction(texts::AccountsCommand, &m_console);
    accounts->setObjectName(QStringLiteral("N8"));
    connect(accounts, &QAction::triggered, this, &AccountMenu::manageAccounts);
    auto* numbers = new QAction(texts::NumberRulesCommand, &m_console);
    numbers->setObjectName(QStringLiteral("N1"));
    connect(numbers, &QAction::triggered, this, &AccountMenu::manageNumberRules);
    QMenu* menu = m_console.systemMenu();
    const QList<QAction*> existing = menu->actions();
    // Before the separator that precedes "关闭".
    QAction* before = nullptr;
    for (qsizetype i = 0; i < existing.size(); ++i) {
        if (existing[i]->objectName() == u"mnuClose")
            before = i > 0 && existing[i - 1]->isSeparator() ? existing[i - 1] : existing[i];
    }
    menu->insertActions(before, {accounts, numbers});
    for (QAction* item : {accounts, numbers})
        item->setVisible(offered);
}

void AccountMenu::manageAccounts()
{
    const AccountSets sets = m_sets();
    const Interaction& interaction = m_console.interaction();
    bool programMustEnd = false;
    QStringList unopened;
    {
        server::MaintenanceScope scope(m_console.controller(), true);
        TFrmAccount dialog(sets, interaction, &m_console);
        interaction.modalRunner->run(dialog);
        programMustEnd = dialog.programMustEnd();
        // The dialog is destroyed before finish(), and the messages it returns are shown only
        // after the scope has closed.
        unopened = scope.finish();
    }
    for (const QString& error : unopened)
        interaction.prompter->error(server::texts::ApplicationTitle, error);
    if (programMustEnd)
        m_console.requestExit();
}

void AccountMenu::manageNumberRules()
{
    const AccountSets sets = m_sets();
    Prompter& prompter = *m_console.interaction().prompter;
    std::optional<AccountSet> main;
    // A database failure has already been shown by reportingDatabaseErrors, so the tool just
    // stops.
    if (!reportingDatabaseErrors(prompter, [&] { main = sets.mainSet(); }))
        return;
    if (!main) {
        prompter.inform(server::texts::ApplicationTitle, texts::NoSingleMainSet);
        return;
    }
    TFrmBNoManger dialog(sets, main->database, prompter, &m_console);
    // The dialog runs only when load() reports success.
    if (dialog.load())
        m_console.interaction().modalRunner->run(dialog);
}

} // namespace kv::accounts
