/*
 * Tests drive the account-set windows (the list, create, backup, restore and clear windows and the
 * bill-number rules) and the menu that adds them to the server console, against real PostgreSQL
 * databases made through the AccountSetsTest fixture. Each window gets its prompts and modal
 * dialogs from one ScriptedInteraction. The prompter records texts and questions and answers them
 * from its answers list. The modal runner plays the queued dialog scripts on the dialogs it opens
 * and records their names in shown. A test queues scripts and answers before calling the window
 * method that would open a dialog or ask a question, then checks the recorded texts, the databases
 * left behind and the window state.
 */
#include "AccountTestSupport.h"

#include "common/ScreenshotSupport.h"
#include "common/ScriptedInteraction.h"

#include "core/AccountServer.h"
#include "core/AccountTexts.h"
#include "core/BillNumberRules.h"
#include "core/MaintenanceTexts.h"
#include "core/ServerController.h"
#include "window/AccountMenu.h"
#include "window/UAccount.h"
#include "window/UAccountCreate.h"
#include "window/UBNoManger.h"
#include "window/UBackUp.h"
#include "window/UClearAccount.h"
#include "window/UFrmAdmin.h"
#include "window/UFrmMisServer.h"
#include "window/UReStroe.h"

#include "settings/SettingsStore.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace kv;
using namespace kv::accounts;
using namespace kv::test;

namespace {

// The administrator dialog answered with a code and a password.
ScriptedModalRunner::Script administrator(const QString& code, const QString& password)
{
    // The code and password are captured by value because the script runs later, when the runner
    // opens a dialog. The cast to TFrmAdmin holds only if this script is queued where the
    // administrator dialog comes up.
    return [code, password](QDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("edtCode"))->setText(code);
        dialog.findChild<QLineEdit*>(QStringLiteral("edtPassword"))->setText(password);
        static_cast<server::TFrmAdmin&>(dialog).confirm();
    };
}

// Adds to the account-set fixture the scripted interaction that every window here is built with.
class AccountWindowsTest : public AccountSetsTest {
protected:
    // The list with the set of that name current.
    std::unique_ptr<TFrmAccount> listWith(const QString& name)
    {
        // Each call builds a fresh list window over the same sets, so a test can switch the
        // current set by replacing its window.
        auto window = std::make_unique<TFrmAccount>(*sets, interaction);
        QTableView* grid = window->grid();
        // The loop does not stop at a match, so with duplicate names the last matching row becomes
        // current. With no match, the current index is left as the window set it.
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            if (grid->model()->index(row, 0).data().toString() == name)
                grid->setCurrentIndex(grid->model()->index(row, 0));
        }
        return window;
    }

    ScriptedInteraction ui;
    // This relies on ui being declared first: members are initialised in declaration order, and
    // interaction, prompter and dialogs are all taken from ui.
    Interaction interaction = ui.interaction();
    ScriptedPrompter& prompter = *ui.prompter;
    ScriptedModalRunner& dialogs = *ui.runner;
};

TEST_F(AccountWindowsTest, TheMainSetIsRefusedBeforeTheDeleteQuestionAndAWrongPasswordDoesNothing)
{
    const AccountSet main = createSet(QStringLiteral("main"));
    createSet(QStringLiteral("branch"));
    sets->setMain(main.id);
    auto window = listWith(QStringLiteral("main"));
    // The administrator script is queued, yet the one prompt expected is the refusal, so no delete
    // question is asked for the main set.
    dialogs.scripts = {administrator(QStringLiteral("00"), SetPassword)};
    window->deleteSet();
    EXPECT_EQ(prompter.texts(), QStringList{texts::MainCannotBeDeleted});

    // Prompts are cleared between phases so each check sees only its own phase's texts.
    prompter.prompts.clear();
    window = listWith(QStringLiteral("branch"));
    dialogs.scripts = {administrator(QStringLiteral("00"), QStringLiteral("wrong"))};
    window->deleteSet();
    EXPECT_EQ(prompter.texts(), QStringList{server::texts::AdministratorWrong});
    // After a wrong password both set databases still exist.
    EXPECT_EQ(setDatabases().size(), 2);

    prompter.prompts.clear();
    // The single answer says yes to the delete question.
    prompter.answers = {true};
    dialogs.scripts = {administrator(QStringLiteral("00"), SetPassword)};
    // This reuses the window from the wrong-password attempt, so "branch" must still be current.
    window->deleteSet();
    EXPECT_EQ(prompter.questions(), QStringList{texts::DeleteQuestion});
    EXPECT_EQ(setDatabases(), QStringList{main.database});
    // The grid is refreshed after the delete, leaving only the main set's row.
    EXPECT_EQ(window->grid()->model()->rowCount(), 1);
}

TEST_F(AccountWindowsTest, MarkingTheMainSetAsksTheAdministratorAndEndsTheProgram)
{
    createSet(QStringLiteral("a"));
    const AccountSet chosen = createSet(QStringLiteral("b"));
    auto window = listWith(QStringLiteral("b"));
    dialogs.scripts = {administrator(QStringLiteral("00"), SetPassword)};
    window->setMain();
    EXPECT_EQ(dialogs.shown, QStringList{QStringLiteral("FrmAdmin")});
    EXPECT_EQ(prompter.texts(), QStringList{texts::RestartNeeded});
    EXPECT_TRUE(window->programMustEnd());
    ASSERT_TRUE(sets->mainSet().has_value());
    EXPECT_EQ(sets->mainSet()->id, chosen.id);
    // "b" was created second, so it is row 1, and the selection returns there after the main set
    // is marked.
    EXPECT_EQ(window->grid()->currentIndex().row(), 1) << "the list returns to the chosen row";
}

TEST_F(AccountWindowsTest, ARestoreIsRefusedWhileAnotherProgramUsesTheSet)
{
    const AccountSet set = createSet(QStringLiteral("busy"));
    // The connection is kept in a variable so it stays open for the whole test. That open
    // connection is what makes the set count as in use.
    pg::Connection otherProgram = connectPostgres(set.database);
    auto window = listWith(QStringLiteral("busy"));
    dialogs.scripts = {administrator(QStringLiteral("00"), SetPassword)};
    window->restoreSet();
    EXPECT_EQ(prompter.texts(), QStringList{texts::SetInUse});
    // The administrator dialog is the only one shown, so the restore window never opened.
    EXPECT_EQ(dialogs.shown, QStringList{QStringLiteral("FrmAdmin")}) << "the restore window never opened";
}

TEST_F(AccountWindowsTest, TheCreateWindowChecksItsFieldsAndStaysOpenOnAFailure)
{
    createSet(QStringLiteral("taken"));
    const struct {
        const char* why;
        QStringList fields;   // file, name, company, administrator, password, repeated
        QString shown;        // CreateDone: created, and the dialog closes
    } cases[] = {
        {"passwords differ", {"f", "new", "公司", "管理员", "a", "b"}, texts::PasswordsDiffer},
        {"an empty company", {"f", "new", "", "管理员", "a", "a"}, texts::CompanyMissing},
        {"a taken name", {"f", "taken", "公司", "管理员", "a", "a"}, texts::CreateFailed},
        {"created", {"f", "new", "公司", "管理员", "a", "a"}, texts::CreateDone},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        prompter.prompts.clear();
        // A new window for each case keeps one case's field values and visibility from leaking
        // into the next.
        TFrmAccountCreate window(*sets, prompter);
        window.show();
        const char* names[] = {"edtFileName", "edtName", "edtCompany", "edtAdmin", "edtPassword", "edtPassword2"};
        for (int i = 0; i < 6; ++i)
            window.findChild<QLineEdit*>(QString::fromLatin1(names[i]))->setText(test.fields[i]);
        window.confirm();
        // The window stays visible after every failure and is hidden only after CreateDone.
        EXPECT_EQ(window.isVisible(), test.shown != texts::CreateDone);
        ASSERT_EQ(prompter.texts().size(), 1);
        // The check uses startsWith because the prompt may carry more text after the expected one.
        EXPECT_TRUE(prompter.texts().first().startsWith(test.shown)) << prompter.texts().first().toStdString();
    }
    // Only the created set and the set made before the loop have databases; each name is prefixed
    // with "tovcrm_". None of the failed cases left a database behind.
    EXPECT_EQ(setDatabases(), (QStringList{QStringLiteral("tovcrm_new"), QStringLiteral("tovcrm_taken")}));
}

TEST_F(AccountWindowsTest, BackupNamesTheFileAndClearingFollowsItsBox)
{
    const AccountSet set = createSet(QStringLiteral("shop"));
    // The single goods row gives the later restore and clear steps something to count.
    connectPostgres(set.database).execute(QStringLiteral("INSERT INTO b_goods (g_id) VALUES ('G1')"));

    TFrmBackUp backup(*sets, set.database, interaction);
    // Acting before any file is chosen only prompts NoBackupFile.
    backup.act();
    EXPECT_EQ(prompter.texts(), QStringList{texts::NoBackupFile});
    ui.files->name = home.path(QStringLiteral("evening"));
    backup.chooseFile();
    // The file dialog answers "evening" and the window appends ".cbt".
    EXPECT_EQ(backup.file(), home.path(QStringLiteral("evening.cbt")));
    backup.act();
    EXPECT_EQ(prompter.texts().last(), texts::BackupDone);
    EXPECT_TRUE(QFileInfo::exists(home.path(QStringLiteral("evening.cbt"))));
    // The path may also be typed.
    auto* box = backup.findChild<QLineEdit*>(QStringLiteral("edtFile"));
    box->clear();
    QTest::keyClicks(box, home.path(QStringLiteral("typed")));
    backup.act();
    EXPECT_EQ(prompter.texts().last(), texts::BackupDone);
    EXPECT_TRUE(QFileInfo::exists(home.path(QStringLiteral("typed.cbt"))));
    // A name typed without a folder lies in the BackUp folder, and the box says so; typed the
    // same way, the restore finds it.
    box->clear();
    QTest::keyClicks(box, QStringLiteral("bare"));
    backup.act();
    // A bare name resolves to the BackUp folder under the home folder.
    const QString bare = home.path(QStringLiteral("BackUp/bare.cbt"));
    EXPECT_EQ(prompter.texts().last(), texts::BackupDone);
    EXPECT_TRUE(QFileInfo::exists(bare));
    // The paths are compared as QFileInfo rather than as strings, so the same file written in two
    // spellings still matches.
    EXPECT_EQ(QFileInfo(box->text()), QFileInfo(bare));
    // G2 is added after the backup, so a restore that works brings the count back to 1.
    connectPostgres(set.database).execute(QStringLiteral("INSERT INTO b_goods (g_id) VALUES ('G2')"));
    TFrmReStroe restore(*sets, set.database, interaction);
    QTest::keyClicks(restore.findChild<QLineEdit*>(QStringLiteral("edtFile")), QStringLiteral("bare"));
    // Yes to the restore's confirmation question.
    prompter.answers = {true};
    restore.act();
    EXPECT_EQ(prompter.texts().last(), texts::RestoreDone);
    EXPECT_EQ(count(set, QStringLiteral("b_goods")), 1);

    TFrmClearAccount clear(*sets, set.database, prompter);
    clear.findChild<QCheckBox*>(QStringLiteral("cbBaseData"))->setChecked(true);
    prompter.answers = {true};
    clear.clear();
    EXPECT_EQ(prompter.texts().last(), texts::ClearDone);
    // Clearing with the base-data box checked empties b_goods.
    EXPECT_EQ(count(set, QStringLiteral("b_goods")), 0);
}

// What a rule's column cannot hold is refused with the bound it breaks, not saved into a database
// error or a negative length.
TEST(BillNumberRules, ValuesPastTheirColumnsAreRefusedNamingTheBound)
{
    BillNumberRulesModel model;
    // One rule row is loaded, so every edit below hits row 0.
    model.load({{1, QStringLiteral("消费单"), QStringLiteral("XF"), 7, true, true, true, true, 4}});
    QSignalSpy refused(&model, &BillNumberRulesModel::refused);
    const struct {
        BillNumberRulesModel::Column column;
        QVariant value;
        // An empty text means the value is accepted and no refused signal is expected.
        const char16_t* said;   // empty: taken
    } cases[] = {
        {BillNumberRulesModel::LastNumber, qint64(99999999999), u"最近号不能超过 2147483647，输入的数值没有接受！"},
        {BillNumberRulesModel::LastNumber, -1, u"最近号不能是负数，输入的数值没有接受！"},
        {BillNumberRulesModel::LastNumber, qint64(2147483647), u""},
        {BillNumberRulesModel::Length, -5, u"长度不能是负数，输入的数值没有接受！"},
        {BillNumberRulesModel::Length, 11, u"长度不能超过 10，输入的数值没有接受！"},
        {BillNumberRulesModel::Length, 10, u""},
        {BillNumberRulesModel::Prefix, QString(51, u'X'), u"前缀最多 50 个字，多出的文字没有接受！"},
        {BillNumberRulesModel::Title, QString(50, u'单'), u""},
    };
    for (const auto& test : cases) {
        const QModelIndex cell = model.index(0, test.column);
        const QVariant before = cell.data(Qt::EditRole);
        const QString said = QString::fromUtf16(test.said);
        // setData returns true only for an accepted value; a refused value leaves the cell as it
        // was. For example, 2147483647 (the largest 32-bit int) is taken, while 99999999999 is
        // refused with that bound. A length of 10 is taken and 11 is refused; a 51-character
        // prefix is refused, while a 50-character title is taken.
        EXPECT_EQ(model.setData(cell, test.value, Qt::EditRole), said.isEmpty()) << said.toStdString();
        EXPECT_EQ(cell.data(Qt::EditRole), said.isEmpty() ? test.value : before);
        // takeFirst consumes each case's signal, so an accepted value must leave the spy empty.
        EXPECT_EQ(refused.isEmpty() ? QString() : refused.takeFirst().at(0).toString(), said);
    }
    // The accepted edits all touched the same rule, so it is counted once as changed.
    EXPECT_EQ(model.changedRules().size(), 1);
}

TEST_F(AccountWindowsTest, TheNumberRulesOfTheMainSetAreEditedAndDeleted)
{
    server::ServerController controller;
    server::TFrmMisServer console(controller, interaction);
    // The menu gets the sets through a callable on each use, so sets created later in the test are
    // seen.
    AccountMenu menu(console, [this] { return *sets; });
    menu.manageNumberRules();
    // Without a single main set the rules window is not offered, only the NoSingleMainSet text.
    EXPECT_EQ(prompter.texts(), QStringList{texts::NoSingleMainSet});

    const AccountSet main = createSet(QStringLiteral("main"));
    sets->setMain(main.id);
    // The rule count is taken before the edits so the delete is checked as exactly one row fewer.
    const qint64 rules = count(main, QStringLiteral("dit_billid"));
    prompter.prompts.clear();
    // The script edits row 0's prefix and month flag, deletes row 1 and saves, all while the
    // dialog is open.
    dialogs.scripts = {[](QDialog& dialog) {
        auto& window = static_cast<TFrmBNoManger&>(dialog);
        BillNumberRulesModel& model = window.rules();
        model.setData(model.index(0, BillNumberRulesModel::Prefix), QStringLiteral("NEW"), Qt::EditRole);
        model.setData(model.index(0, BillNumberRulesModel::Month), Qt::Unchecked, Qt::CheckStateRole);
        window.grid()->setCurrentIndex(model.index(1, 0));
        window.deleteCurrent();
        window.save();
    }};
    menu.manageNumberRules();
    EXPECT_EQ(prompter.texts(), QStringList{texts::Saved});
    EXPECT_EQ(count(main, QStringLiteral("dit_billid")), rules - 1);
    // The row with the lowest aut_id is checked as the one shown in model row 0. Its year flag
    // must stay set because only the month flag was changed.
    const pg::Result first = connectPostgres(main.database).query(QStringLiteral("SELECT * FROM dit_billid ORDER BY aut_id LIMIT 1"));
    EXPECT_EQ(first.text(0, u"Prex"), QStringLiteral("NEW"));
    EXPECT_FALSE(first.boolean(0, u"is_Month"));
    EXPECT_TRUE(first.boolean(0, u"is_Year"));
}

class AccountMenuTest : public AccountWindowsTest {
protected:
    // The base SetUp runs first so the sets and interaction exist before the console is built on
    // them.
    void SetUp() override
    {
        AccountWindowsTest::SetUp();
        server::ControllerOptions options;
        // openPort returns 0 for whatever port it is asked for.
        options.openPort = [](quint16) { return quint16(0); };
        options.address = QHostAddress::LocalHost;
        controller = std::make_unique<server::ServerController>(options);
        controller->addListener(21100);
        // ASSERT here stops the test if listener 0 does not open, because later checks read that
        // listener's state.
        ASSERT_TRUE(controller->openListener(0));
        console = std::make_unique<server::TFrmMisServer>(*controller, interaction);
    }

    std::unique_ptr<server::ServerController> controller;
    std::unique_ptr<server::TFrmMisServer> console;
};

TEST_F(AccountMenuTest, TheItemsAreOfferedOnlyWhereTheSettingsNameTheServer)
{
    // The same checks run with PgHost empty and with PgHost set.
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named);
        SettingsKey key = SettingsKey::open(QString::fromLatin1(AccountsKeyPath));
        key.writeString(QStringLiteral("PgHost"), named ? QStringLiteral("127.0.0.1") : QString());
        server::TFrmMisServer window(*controller, interaction);
        // The setting is written before the menu is built on this console window.
        new AccountMenu(window);
        QStringList items;
        for (const QAction* action : window.systemMenu()->actions())
            items.append(action->isSeparator() ? QStringLiteral("-") : action->objectName());
        // The two items and a separator come just before the close item at the end of the system
        // menu.
        EXPECT_EQ(items.mid(items.size() - 4), (QStringList{QStringLiteral("N8"), QStringLiteral("N1"), QStringLiteral("-"),
                                                           QStringLiteral("mnuClose")}));
        for (const char* item : {"N8", "N1"})
            EXPECT_EQ(window.findChild<QAction*>(QString::fromLatin1(item))->isVisible(), named) << item;
    }
}

TEST_F(AccountMenuTest, ManagingSetsClosesTheListenersAndMarkingTheMainSetEndsTheProgram)
{
    createSet(QStringLiteral("only"));
    AccountMenu menu(*console, [this] { return *sets; });
    QSignalSpy exits(console.get(), &server::TFrmMisServer::exitRequested);
    bool busyWhileOpen = false;
    bool listenerOpenWhileOpen = true;
    // The first script runs on the open account list and records the controller's state there,
    // then marks the main set. That opens the administrator dialog, which the second script
    // answers.
    dialogs.scripts = {
        [&](QDialog& dialog) {
            busyWhileOpen = controller->isDialogBusy();
            listenerOpenWhileOpen = controller->isListenerOpen(0);
            static_cast<TFrmAccount&>(dialog).setMain();
        },
        administrator(QStringLiteral("00"), SetPassword),
    };
    menu.manageAccounts();
    EXPECT_TRUE(busyWhileOpen);
    EXPECT_FALSE(listenerOpenWhileOpen);
    // Once the list closes, the controller is no longer busy with a dialog.
    EXPECT_FALSE(controller->isDialogBusy());
    // Exactly one exit request comes through the console's signal.
    EXPECT_EQ(exits.count(), 1) << "the program ends through the console's exit";
}

TEST_F(AccountWindowsTest, Screenshot)
{
    // The demo set plus a second set with a Chinese company name fill the list with two rows.
    ASSERT_TRUE(createDemoAccountSet(*sets, SetPassword).succeeded);
    createSet(QStringLiteral("二店"), QStringLiteral("示范休闲会所（二店）"));
    TFrmAccount window(*sets, interaction);
    window.resize(520, 300);
    window.show();
    // The short wait lets the shown window lay out and paint before it is grabbed.
    QTest::qWait(20);
    const QImage image = withTitleBar(window.grab().toImage(), window.windowTitle());
    // The grabbed image, framed with the window's title, must show something before it is saved.
    EXPECT_TRUE(showsSomething(image));
    save(image, "kvserver-accounts.png");
}

} // namespace
