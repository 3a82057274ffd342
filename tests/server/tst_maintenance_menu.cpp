#include "tst_maintenance_support.h"

#include "core/BackupRestore.h"
#include "core/BranchRights.h"
#include "core/MaintenanceTexts.h"
#include "core/ServerTexts.h"
#include "window/MaintenanceMenu.h"
#include "window/UFrmAbout.h"
#include "window/UFrmAdmin.h"
#include "window/UFrmClearDB.h"
#include "window/UFrmFixAccount.h"
#include "window/UFrmFDRight.h"
#include "window/UFrmMisServer.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::server;
using namespace kv::test;

namespace {

// How the listeners stood while a tool was open.
struct ToolState {
    bool dialogBusy = false;
    bool firstOpen = false;
    bool secondOpen = false;
    bool operator==(const ToolState&) const = default;
};

class MaintenanceMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        site.site.setServerValue(QStringLiteral("211"), QStringLiteral("Port"), QStringLiteral("211"));
        site.site.setServerValue(QStringLiteral("3000"), QStringLiteral("Port"), QStringLiteral("3000"));
        ASSERT_EQ(controller.prepare(), DatabaseCheck::Passed);
        ASSERT_TRUE(controller.initListeners().isEmpty());
        ASSERT_EQ(controller.listenerCount(), 2);
        console = std::make_unique<TFrmMisServer>(controller, ui.interaction());
        new MaintenanceMenu(*console);
        QDir().mkpath(site.file(QStringLiteral("backups")));
    }

    void trigger(const char* item) const
    {
        QAction* action = console->findChild<QAction*>(QString::fromLatin1(item));
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
    }
    ToolState state() const
    {
        return {controller.isDialogBusy(), controller.isListenerOpen(0), controller.isListenerOpen(1)};
    }
    QStringList employeeCodes(const QString& path) const
    {
        return column(path, QStringLiteral("SELECT EID FROM B_Emp ORDER BY Aut_ID"));
    }

    MaintenanceSite site;
    ServerController controller{site.site.controllerOptions()};
    ScriptedInteraction ui;
    ScriptedPrompter& prompter = *ui.prompter;
    ScriptedFileDialogs& files = *ui.files;
    ScriptedModalRunner& dialogs = *ui.runner;
    std::unique_ptr<TFrmMisServer> console;
};

TEST_F(MaintenanceMenuTest, ItemsSitBetweenThePauseAndTheCloseItem)
{
    QStringList items;
    for (const QAction* action : console->systemMenu()->actions())
        items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(items, (QStringList{texts::PauseCommand, QStringLiteral("-"), QStringLiteral("数据备份"),
                                  QStringLiteral("数据恢复"), QStringLiteral("数据操作"), QStringLiteral("修复数据库"),
                                  QStringLiteral("分店权限"), QStringLiteral("-"), QStringLiteral("关闭")}));
}

TEST_F(MaintenanceMenuTest, EachToolHoldsTheBusyFlagAndTheWritingOnesCloseEveryPort)
{
    const struct {
        const char* item;
        bool closesPorts;
    } tools[] = {
        {"mnuBackup", false}, {"mnuRestore", true}, {"mnuClearDB", true}, {"mnuFixAccount", true}, {"mnuFDRight", false},
    };
    std::optional<ToolState> seen;
    files.whileOpen = [&] { seen = state(); };   // the operator cancels the file dialog
    for (const auto& tool : tools) {
        dialogs.scripts = {[&](QDialog&) { seen = state(); }};   // and closes the tool's dialog
        seen.reset();
        trigger(tool.item);
        ASSERT_TRUE(seen.has_value()) << tool.item;
        EXPECT_EQ(*seen, (ToolState{true, !tool.closesPorts, !tool.closesPorts})) << tool.item;
        EXPECT_EQ(state(), (ToolState{false, true, true})) << tool.item << ": afterwards";
    }
    EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join(u'\n').toStdString();
}

TEST_F(MaintenanceMenuTest, BackupLeavesTheClientsConnected)
{
    auto client = std::make_unique<ThreadedClient>(controller.server(1).port());
    ASSERT_TRUE(client->works());
    files.name = site.file(QStringLiteral("backups/day"));
    trigger("mnuBackup");
    EXPECT_EQ(prompter.texts(), QStringList{texts::BackupDone});
    EXPECT_EQ(employeeCodes(site.file(QStringLiteral("backups/day.QDB"))), employeeCodes(site.live()));
    EXPECT_TRUE(client->works());
    EXPECT_EQ(controller.connectionCount(), 1);
}

TEST_F(MaintenanceMenuTest, RestoreEndsTheClientsOfEveryPortFirstAndKeepsTheirWorkInTheSafetyCopy)
{
    const QString backup = site.file(QStringLiteral("backups/day.QDB"));
    ASSERT_TRUE(backupDatabase(site.live(), backup).succeeded);
    const QStringList atBackup = employeeCodes(backup);
    const quint16 secondPort = controller.server(1).port();
    LoopingWriter writer([secondPort] {
        auto connection = std::make_unique<remote::Connection>();
        connection->connectTo(QStringLiteral("127.0.0.1"), secondPort);
        return connection;
    });
    ASSERT_TRUE(writer.waitForConfirmed(15));
    files.name = backup;

    trigger("mnuRestore");

    ASSERT_TRUE(writer.waitUntilEnded());
    EXPECT_TRUE(writer.failed()) << "the writer was disconnected";
    EXPECT_EQ(prompter.texts(), QStringList{texts::RestoreDone});
    EXPECT_EQ(employeeCodes(site.live()), atBackup);
    const QString safety = Home::path(safetyCopyName(controller.now()));
    const QStringList kept = employeeCodes(safety);
    for (const QString& code : writer.confirmed())
        EXPECT_TRUE(kept.contains(code)) << code.toStdString() << " was confirmed but is not in the safety copy";
    EXPECT_EQ(state(), (ToolState{false, true, true}));
    ThreadedClient next(controller.server(1).port());
    EXPECT_TRUE(next.works()) << "the ports serve the restored data";
}

TEST_F(MaintenanceMenuTest, ARefusedRestoreIsShownAndChangesNothing)
{
    const QString text = site.file(QStringLiteral("backups/notes.QDB"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("notes");
    file.close();
    const QStringList before = employeeCodes(site.live());
    files.name = text;
    trigger("mnuRestore");
    EXPECT_EQ(prompter.texts(), QStringList{texts::RestoreNotDatabase});
    EXPECT_EQ(employeeCodes(site.live()), before);
}

TEST_F(MaintenanceMenuTest, ClearingRunsTheDialogAndTheAdministratorCheck)
{
    dialogs.scripts = {
        [](QDialog& clearing) {
            clearing.findChild<QCheckBox*>(QStringLiteral("CheckBox9"))->setChecked(true);   // 清空员工资料
            clearing.findChild<QPushButton*>(QStringLiteral("btnClear"))->click();
        },
        [](QDialog& administrator) {
            administrator.findChild<QLineEdit*>(QStringLiteral("edtCode"))->setText(QStringLiteral("00"));
            administrator.findChild<QLineEdit*>(QStringLiteral("edtPassword"))->setText(AdministratorPassword);
            administrator.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        },
    };
    trigger("mnuClearDB");
    EXPECT_EQ(dialogs.shown, (QStringList{QStringLiteral("FrmClearDB"), QStringLiteral("FrmAdmin")}));
    EXPECT_EQ(prompter.texts(), QStringList{texts::ClearDone});
    EXPECT_EQ(countRows(site.live(), QStringLiteral("B_Emp")), 0);
}

class BranchRightsTest : public ::testing::Test {
protected:
    QList<qint64> flaggedIds() const
    {
        QList<qint64> ids;
        for (const QString& id : column(site.live(), QStringLiteral(
                 "SELECT Aut_ID FROM B_BaseType WHERE BType = '分店资料' AND isFD <> 0 ORDER BY Aut_ID")))
            ids.append(id.toLongLong());
        return ids;
    }

    MaintenanceSite site;
    ScriptedPrompter prompter;
};

TEST_F(BranchRightsTest, OnlyTheBranchRowsAreShownAndOnlyTheirFlagCanChange)
{
    execOnDatabase(site.live(), QStringLiteral("INSERT INTO B_BaseType(BType, TID, TName) VALUES('分店资料', '07', '东门店')"));
    TFrmFDRight dialog(site.live(), prompter);
    ASSERT_TRUE(dialog.load());
    const BranchRightsModel& model = dialog.model();
    const QStringList branches = column(site.live(), QStringLiteral(
        "SELECT TName FROM B_BaseType WHERE BType = '分店资料' ORDER BY Aut_ID"));
    ASSERT_EQ(model.rowCount(), branches.size());
    for (int row = 0; row < model.rowCount(); ++row) {
        EXPECT_EQ(model.data(model.index(row, BranchRightsModel::NameColumn)).toString(), branches[row]);
        EXPECT_EQ(model.data(model.index(row, BranchRightsModel::TypeColumn)).toString(), QStringLiteral("分店资料"));
    }
    for (int column = 0; column < BranchRightsModel::ColumnCount; ++column) {
        const Qt::ItemFlags flags = model.flags(model.index(0, column));
        EXPECT_FALSE(flags & Qt::ItemIsEditable) << column;
        EXPECT_EQ(bool(flags & Qt::ItemIsUserCheckable), column == BranchRightsModel::RightColumn) << column;
    }
    EXPECT_EQ(model.headerData(BranchRightsModel::RightColumn, Qt::Horizontal).toString(), QStringLiteral("isFD"));
}

TEST_F(BranchRightsTest, SaveWritesTheChangedFlags)
{
    execOnDatabase(site.live(), QStringLiteral("INSERT INTO B_BaseType(BType, TID, TName) VALUES('分店资料', '07', '东门店')"));
    TFrmFDRight dialog(site.live(), prompter);
    ASSERT_TRUE(dialog.load());
    BranchRightsModel& model = dialog.model();
    QList<qint64> expected = flaggedIds();
    const int last = model.rowCount() - 1;
    const bool lastHadRight = model.rows().at(last).hasRight;
    ASSERT_TRUE(model.setData(model.index(last, BranchRightsModel::RightColumn),
                              lastHadRight ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(model.setData(model.index(last, BranchRightsModel::NameColumn), QStringLiteral("renamed")));
    const qint64 changedId = model.rows().at(last).id;
    if (lastHadRight)
        expected.removeOne(changedId);
    else
        expected.append(changedId);

    dialog.findChild<QPushButton*>(QStringLiteral("btnSave"))->click();

    EXPECT_EQ(prompter.texts(), QStringList{texts::BranchRightsSaved});
    EXPECT_EQ(flaggedIds(), expected);
    EXPECT_TRUE(model.changedRows().isEmpty());
}

TEST_F(BranchRightsTest, AFailedSaveSaysSoAndKeepsTheChanges)
{
    execOnDatabase(site.live(), QStringLiteral(
        "CREATE TRIGGER refuse_flag BEFORE UPDATE OF isFD ON B_BaseType BEGIN SELECT RAISE(ABORT, 'no'); END"));
    TFrmFDRight dialog(site.live(), prompter);
    ASSERT_TRUE(dialog.load());
    BranchRightsModel& model = dialog.model();
    const QList<qint64> before = flaggedIds();
    model.setData(model.index(0, BranchRightsModel::RightColumn),
                  model.rows().at(0).hasRight ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    dialog.save();
    EXPECT_EQ(prompter.texts(), QStringList{texts::BranchRightsNotSaved});
    EXPECT_EQ(flaggedIds(), before);
    EXPECT_EQ(model.changedRows().size(), 1);
}

TEST_F(BranchRightsTest, AMissingDatabaseCannotBeLoaded)
{
    TFrmFDRight dialog(site.file(QStringLiteral("Data/absent.db")), prompter);
    EXPECT_FALSE(dialog.load());
    EXPECT_FALSE(QFileInfo::exists(site.file(QStringLiteral("Data/absent.db"))));
}

} // namespace

TEST(ConsoleDialogs, EveryDialogHasATitleAndACloseButtonButNoMinimiseOrMaximise)
{
    MaintenanceSite site;
    ScriptedPrompter prompter;
    ScriptedModalRunner runner;
    db::Database database = db::Database::open(site.live());
    TFrmAbout about{Branding{}};
    TFrmAdmin admin(database, prompter);
    TFrmClearDB clear(site.live(), prompter, runner);
    TFrmFDRight branches(site.live(), prompter);
    TFrmFixAccount repair(RepairFiles::inHome(), prompter);
    for (QDialog* dialog : std::initializer_list<QDialog*>{&about, &admin, &clear, &branches, &repair}) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        const Qt::WindowFlags flags = dialog->windowFlags();
        EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << "else the window manager chooses the buttons";
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_TRUE(flags & Qt::WindowTitleHint);
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    }
}
