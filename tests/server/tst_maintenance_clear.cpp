/*
 * Checks how the maintenance code clears groups of data, the administrator check that guards the
 * clearing, and the two dialogs TFrmClearDB and TFrmAdmin. ClearDataTest adds rights rows for the
 * system operator to a MaintenanceSite's demonstration data, then opens the live database. Tests
 * compare counts() before and after clearData. groupCases spells out, for each group, its caption,
 * the SQL it must run in order and the rows it leaves, and tablesOf derives from those statements
 * which tables a group empties. ClearDialogTest adds a scripted prompter and a modal runner whose
 * script answers the administrator dialog, so a click on btnClear runs the whole path from the
 * check to the clearing.
 */
#include "tst_maintenance_support.h"

#include "core/ClearData.h"
#include "core/MaintenanceTexts.h"
#include "core/ServerTexts.h"
#include "window/UFrmAdmin.h"
#include "window/UFrmClearDB.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::server;
using namespace kv::test;

namespace {

// Every table that any group clears. counts() reads exactly these, so changes to any other table
// go unchecked.
const QStringList ClearedTables = {
    QStringLiteral("D_XFDetail"), QStringLiteral("D_XFMasterRoom"), QStringLiteral("D_XFMaster"),
    QStringLiteral("D_XFOrder"),  QStringLiteral("D_XFLog"),        QStringLiteral("P_VIPMoney"),
    QStringLiteral("P_VIPRecord"), QStringLiteral("P_VIPDHRecord"), QStringLiteral("P_VIPResumeVIP"),
    QStringLiteral("D_YWStore"),  QStringLiteral("B_VCInCome"),     QStringLiteral("B_VC"),
    QStringLiteral("B_InCome"),   QStringLiteral("P_VIP"),          QStringLiteral("P_VIPInCome"),
    QStringLiteral("B_Goods"),    QStringLiteral("B_XFRoom"),       QStringLiteral("B_BaseType"),
    QStringLiteral("B_User"),     QStringLiteral("B_UserRight"),    QStringLiteral("B_UserRPRight"),
    QStringLiteral("B_Emp"),
};

class ClearDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The system operator's own rights rows, which no clearing may touch.
        execOnDatabase(site.live(), QStringLiteral(
            "INSERT INTO B_UserRight(UserAut_ID, M_ID, MName, isSys, isUse) "
            "  SELECT Aut_ID, 'M1', 'all', 1, 1 FROM B_User WHERE U_ID = '00';"
            "INSERT INTO B_UserRPRight(UserAut_ID, RID, RName, isSys, isUse) "
            "  SELECT Aut_ID, 'R1', 'all', 1, 1 FROM B_User WHERE U_ID = '00';"));
        // The connection is opened only after the inserts. It is optional so that tests and
        // TearDown can close it, for instance before the file is copied.
        database.emplace(db::Database::open(site.live()));
    }
    void TearDown() override { database.reset(); }

    // Counts each listed table through countRows on the live file path, not through the fixture's
    // connection.
    QMap<QString, qint64> counts() const
    {
        QMap<QString, qint64> result;
        for (const QString& table : ClearedTables)
            result.insert(table, countRows(site.live(), table));
        return result;
    }
    // Returns the first column of each result row of sql as a string.
    QStringList rows(const QString& sql) const { return column(site.live(), sql); }

    MaintenanceSite site;
    std::optional<db::Database> database;
};

TEST_F(ClearDataTest, DemonstrationDataFillsEveryGroupTheTestsLookAt)
{
    // The demonstration data must hold rows in these tables, or an empty table after clearing
    // would prove nothing.
    const QMap<QString, qint64> before = counts();
    for (const char* table : {"B_BaseType", "B_Emp", "B_Goods", "P_VIP", "P_VIPMoney", "B_User", "B_UserRight"})
        EXPECT_GT(before.value(QString::fromLatin1(table)), 0) << table;
}

// Each box of the dialog, the statements it runs in order, and what its tables hold afterwards
// (a table not named keeps every row; a named one is emptied unless a count is given).
struct GroupCase {
    // left maps a table to the rows that stay once the group has run. An emptied table missing
    // from it is expected to hold 0 rows.
    ClearGroup group;
    QString caption;
    QStringList statements;
    QMap<QString, qint64> left;
};

QList<GroupCase> groupCases()
{
    // Builds one "DELETE FROM <table>" per name, in the order given.
    const auto deleting = [](std::initializer_list<const char*> tables) {
        QStringList statements;
        for (const char* table : tables)
            statements << QStringLiteral("DELETE FROM ") + QString::fromLatin1(table);
        return statements;
    };
    // TypeDictionary deletes everything and then inserts a single row back, so B_BaseType keeps 1
    // row. Operators deletes only rows with isSys = 0, so the system operator and the two rights
    // rows from SetUp remain, one in each table.
    return {
        {ClearGroup::Consumption, QStringLiteral("清空消费安排"),
         deleting({"D_XFDetail", "D_XFMasterRoom", "D_XFMaster", "D_XFOrder", "D_XFLog"}), {}},
        {ClearGroup::MemberTopUps, QStringLiteral("清空会员充值"), deleting({"P_VIPMoney"}), {}},
        {ClearGroup::MemberPoints, QStringLiteral("清积分加减兑换"), deleting({"P_VIPRecord", "P_VIPDHRecord", "P_VIPResumeVIP"}), {}},
        {ClearGroup::Stock, QStringLiteral("清空商品进出库"), deleting({"D_YWStore", "B_VCInCome", "B_VC", "B_InCome"}), {}},
        {ClearGroup::Members, QStringLiteral("清空会员登记"), deleting({"P_VIP", "P_VIPInCome"}), {}},
        {ClearGroup::GoodsAndRooms, QStringLiteral("清空消费项目房间"), deleting({"B_Goods", "B_XFRoom"}), {}},
        {ClearGroup::TypeDictionary, QStringLiteral("清空资料分类"),
         deleting({"B_BaseType"}) << QStringLiteral("INSERT INTO B_BaseType(BType, TID, TName) VALUES('分店资料', '00', '总店')"),
         {{QStringLiteral("B_BaseType"), 1}}},
        {ClearGroup::Operators, QStringLiteral("清空操作员"),
         {QStringLiteral("DELETE FROM B_User WHERE isSys = 0"), QStringLiteral("DELETE FROM B_UserRight WHERE isSys = 0"),
          QStringLiteral("DELETE FROM B_UserRPRight WHERE isSys = 0")},
         {{QStringLiteral("B_User"), 1}, {QStringLiteral("B_UserRight"), 1}, {QStringLiteral("B_UserRPRight"), 1}}},
        {ClearGroup::Employees, QStringLiteral("清空员工资料"), deleting({"B_Emp"}), {}},
    };
}

// The tables a group's statements empty.
QStringList tablesOf(const GroupCase& group)
{
    QStringList tables;
    for (const QString& statement : group.statements) {
        // Takes the first word after the 12-character "DELETE FROM ". For example, "DELETE FROM
        // B_User WHERE isSys = 0" gives B_User. INSERT statements are skipped.
        if (statement.startsWith(u"DELETE FROM "))
            tables << statement.mid(12).section(u' ', 0, 0);
    }
    return tables;
}

TEST(ClearDataGroups, EveryBoxRunsTheStatementsOfItsGroupInOrder)
{
    const QList<GroupCase> expected = groupCases();
    // The definitions must list the groups in the same order, with the same captions and exactly
    // the same statements.
    const QList<ClearGroupDefinition>& definitions = clearGroupDefinitions();
    ASSERT_EQ(definitions.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].caption.toStdString());
        EXPECT_EQ(definitions[i].group, expected[i].group);
        EXPECT_EQ(definitions[i].caption, expected[i].caption);
        EXPECT_EQ(definitions[i].statements, expected[i].statements);
    }
}

TEST_F(ClearDataTest, EachOfTheNineGroupsEmptiesItsOwnTablesOnly)
{
    // A row in every table, so that each clearing shows.
    for (const QString& table : ClearedTables) {
        // A table left empty by the demonstration data gets one row of default values.
        if (countRows(site.live(), table) == 0)
            execOnDatabase(site.live(), QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table));
    }
    // The fixture's connection is closed first, so only the file itself is copied, and later
    // restored, as the pristine state.
    database.reset();
    const QString pristine = site.live() + QStringLiteral(".pristine");
    ASSERT_TRUE(QFile::copy(site.live(), pristine));
    const QMap<QString, qint64> before = counts();
    for (const QString& table : ClearedTables)
        ASSERT_GT(before.value(table), 0) << table.toStdString();

    for (const GroupCase& group : groupCases()) {
        SCOPED_TRACE(group.caption.toStdString());
        // Each group starts again from the pristine file, so the clearing done by one group cannot
        // hide or fake another's.
        QFile::remove(site.live());
        ASSERT_TRUE(QFile::copy(pristine, site.live()));
        db::Database live = db::Database::open(site.live());

        ASSERT_TRUE(clearData(live, {group.group}).succeeded);

        const QStringList emptied = tablesOf(group);
        for (const QString& table : ClearedTables) {
            // An emptied table must hold its left count, or 0, and every other table its earlier
            // count. For example, Operators leaves B_User with 1 row.
            const qint64 expected = emptied.contains(table) ? group.left.value(table, 0) : before.value(table);
            EXPECT_EQ(countRows(site.live(), table), expected) << table.toStdString();
        }
    }
}

TEST_F(ClearDataTest, TypeDictionaryStartsAgainFromTheHeadOfficeRow)
{
    const qint64 employees = countRows(site.live(), QStringLiteral("B_Emp"));
    const MaintenanceResult result = clearData(*database, {ClearGroup::TypeDictionary});
    EXPECT_TRUE(result.succeeded);
    // A successful clearing reports ClearDone.
    EXPECT_EQ(result.message, texts::ClearDone);
    // Only the one reinserted dictionary row remains, and the employees are untouched.
    EXPECT_EQ(rows(QStringLiteral("SELECT BType || '|' || TID || '|' || TName FROM B_BaseType")),
              QStringList{QStringLiteral("分店资料|00|总店")});
    EXPECT_EQ(countRows(site.live(), QStringLiteral("B_Emp")), employees);
}

TEST_F(ClearDataTest, EachGroupEmptiesItsTablesAndNoOthers)
{
    const QMap<QString, qint64> before = counts();
    // Two groups in one call empty exactly their own two tables.
    ASSERT_TRUE(clearData(*database, {ClearGroup::Employees, ClearGroup::MemberTopUps}).succeeded);
    const QMap<QString, qint64> after = counts();
    for (const QString& table : ClearedTables) {
        const bool cleared = table == u"B_Emp" || table == u"P_VIPMoney";
        EXPECT_EQ(after.value(table), cleared ? 0 : before.value(table)) << table.toStdString();
    }
}

TEST_F(ClearDataTest, OperatorsGoButSystemOperatorsKeepTheirRights)
{
    ASSERT_TRUE(clearData(*database, {ClearGroup::Operators}).succeeded);
    // Only operator 00 survives, with the M1 and R1 rights added in SetUp.
    EXPECT_EQ(rows(QStringLiteral("SELECT U_ID FROM B_User")), QStringList{QStringLiteral("00")});
    EXPECT_EQ(rows(QStringLiteral("SELECT M_ID FROM B_UserRight")), QStringList{QStringLiteral("M1")});
    EXPECT_EQ(rows(QStringLiteral("SELECT RID FROM B_UserRPRight")), QStringList{QStringLiteral("R1")});
}

TEST_F(ClearDataTest, AFailureHalfWayLeavesEveryTableAsItWas)
{
    // P_VIP comes after the consumption, top-up, points and stock groups.
    execOnDatabase(site.live(), QStringLiteral(
        "CREATE TRIGGER refuse_member_delete BEFORE DELETE ON P_VIP BEGIN SELECT RAISE(ABORT, 'members are kept'); END"));
    const QMap<QString, qint64> before = counts();
    QList<ClearGroup> everything;
    for (const ClearGroupDefinition& definition : clearGroupDefinitions())
        everything.append(definition.group);

    // All groups run in one call, in definition order.
    const MaintenanceResult result = clearData(*database, everything);

    EXPECT_FALSE(result.succeeded);
    EXPECT_TRUE(result.message.contains(QStringLiteral("members are kept"))) << result.message.toStdString();
    EXPECT_TRUE(result.message.startsWith(texts::ClearFailed.arg(QString())));
    // The run fails, and its message starts with ClearFailed's text up to its argument and
    // contains the trigger's message. The deletes of the groups before P_VIP are undone as well,
    // so every count is back where it was.
    EXPECT_EQ(counts(), before);
}

TEST_F(ClearDataTest, IdsAreNotHandedOutAgainAfterClearing)
{
    const qint64 highest = scalar(site.live(), QStringLiteral("SELECT max(Aut_ID) FROM B_Emp")).toLongLong();
    ASSERT_TRUE(clearData(*database, {ClearGroup::Employees}).succeeded);
    database->exec(u"INSERT INTO B_Emp(EID) VALUES('NEW')");
    // A new employee gets a row id above the highest id from before the clearing, so deleted ids
    // are not handed out again.
    EXPECT_GT(database->lastInsertRowId(), highest);
}

TEST_F(ClearDataTest, AdministratorCheckAcceptsOnlyASystemOperatorsOwnPassword)
{
    // Operator "01" of the demonstration rows has the same password but is no system operator.
    const struct {
        const char* what;
        QString code;
        QString password;
        AdministratorCheck outcome;
    } cases[] = {
        {"system operator", QStringLiteral("00"), AdministratorPassword, AdministratorCheck::Confirmed},
        {"wrong password", QStringLiteral("00"), QStringLiteral("guess"), AdministratorCheck::Wrong},
        {"password in other case", QStringLiteral("00"), AdministratorPassword.toUpper(), AdministratorCheck::Wrong},
        {"ordinary operator", QStringLiteral("01"), AdministratorPassword, AdministratorCheck::Wrong},
        {"unknown code", QStringLiteral("99"), AdministratorPassword, AdministratorCheck::Wrong},
        {"code with SQL", QStringLiteral("' or 1=1 --"), AdministratorPassword, AdministratorCheck::Wrong},
        {"code with SQL for system", QStringLiteral("x' or isSys<>0 --"), AdministratorPassword, AdministratorCheck::Wrong},
        {"no code", QString(), AdministratorPassword, AdministratorCheck::CodeMissing},
        {"no password", QStringLiteral("00"), QString(), AdministratorCheck::PasswordMissing},
    };
    // The password is compared with case. Only a system operator's own password confirms. Codes
    // holding quotes and SQL text are matched as plain codes and find nobody. An empty code gives
    // CodeMissing even with the right password, and an empty password gives PasswordMissing.
    for (const auto& row : cases)
        EXPECT_EQ(checkAdministrator(*database, row.code, row.password), row.outcome) << row.what;
    // Each refusal maps to its own text.
    EXPECT_EQ(administratorCheckMessage(AdministratorCheck::Wrong), texts::AdministratorWrong);
    EXPECT_EQ(administratorCheckMessage(AdministratorCheck::CodeMissing), texts::AdministratorCodeMissing);
    EXPECT_EQ(administratorCheckMessage(AdministratorCheck::PasswordMissing), texts::AdministratorPasswordMissing);
}

// The dialogs, with the administrator check answered by a script.
class ClearDialogTest : public ClearDataTest {
protected:
    // Dialogs whose administrator check is filled with code and password and "确定" pressed.
    ScriptedModalRunner& administratorAnswers(const QString& code, const QString& password)
    {
        // Holds one script, run on the next modal dialog shown through the runner. It captures
        // copies of code and password. The same runner is returned so that it can be handed to the
        // dialog.
        dialogs.scripts = {[code, password](QDialog& dialog) {
            dialog.findChild<QLineEdit*>(QStringLiteral("edtCode"))->setText(code);
            dialog.findChild<QLineEdit*>(QStringLiteral("edtPassword"))->setText(password);
            dialog.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        }};
        return dialogs;
    }
    void check(TFrmClearDB& dialog, std::initializer_list<ClearGroup> groups)
    {
        // Ticks the box of each listed group. Unlisted boxes are left as they are.
        for (ClearGroup group : groups)
            dialog.groupBox(group)->setChecked(true);
    }

    // prompter records each text shown, and dialogs records the object name of each modal dialog
    // it runs.
    ScriptedPrompter prompter;
    ScriptedModalRunner dialogs;
};

TEST_F(ClearDialogTest, ListsTheGroupsInOrderWithTheWarning)
{
    // Empty answers are enough here because the administrator check is never reached.
    TFrmClearDB dialog(site.live(), prompter, administratorAnswers({}, {}));
    QStringList captions;
    for (const ClearGroupDefinition& definition : clearGroupDefinitions())
        captions.append(dialog.groupBox(definition.group)->text());
    // The boxes show the captions in definition order.
    EXPECT_EQ(captions, (QStringList{QStringLiteral("清空消费安排"), QStringLiteral("清空会员充值"),
                                     QStringLiteral("清积分加减兑换"), QStringLiteral("清空商品进出库"),
                                     QStringLiteral("清空会员登记"), QStringLiteral("清空消费项目房间"),
                                     QStringLiteral("清空资料分类"), QStringLiteral("清空操作员"),
                                     QStringLiteral("清空员工资料")}));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("清空数据操作"));
    EXPECT_NE(dialog.findChild<QLabel*>(QStringLiteral("lblWarning")), nullptr);
}

TEST_F(ClearDialogTest, AWrongPasswordDeletesNothingAndTheDialogStays)
{
    TFrmClearDB dialog(site.live(), prompter, administratorAnswers(QStringLiteral("00"), QStringLiteral("guess")));
    check(dialog, {ClearGroup::Employees, ClearGroup::Members});
    const QMap<QString, qint64> before = counts();
    dialog.findChild<QPushButton*>(QStringLiteral("btnClear"))->click();
    // The administrator dialog is shown once. Its refusal is the only text shown, nothing is
    // deleted, and the clearing dialog stays open without being accepted.
    EXPECT_EQ(dialogs.shown, QStringList{QStringLiteral("FrmAdmin")});
    EXPECT_EQ(prompter.texts(), QStringList{texts::AdministratorWrong});
    EXPECT_EQ(counts(), before);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

TEST_F(ClearDialogTest, TheAdministratorClearsTheCheckedGroupsAndTheDialogCloses)
{
    TFrmClearDB dialog(site.live(), prompter, administratorAnswers(QStringLiteral("00"), AdministratorPassword));
    check(dialog, {ClearGroup::Employees});
    dialog.findChild<QPushButton*>(QStringLiteral("btnClear"))->click();
    // The right password clears only the checked group. B_BaseType keeps more than the single row
    // its own clearing would leave.
    EXPECT_EQ(prompter.texts(), QStringList{texts::ClearDone});
    EXPECT_EQ(countRows(site.live(), QStringLiteral("B_Emp")), 0);
    EXPECT_GT(countRows(site.live(), QStringLiteral("B_BaseType")), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(ClearDialogTest, AFailedClearIsShownAndTheDialogStays)
{
    // Members comes before Employees, so the failure on B_Emp must also undo the member deletes
    // that have already run.
    execOnDatabase(site.live(), QStringLiteral(
        "CREATE TRIGGER refuse_employee_delete BEFORE DELETE ON B_Emp BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    TFrmClearDB dialog(site.live(), prompter, administratorAnswers(QStringLiteral("00"), AdministratorPassword));
    check(dialog, {ClearGroup::Members, ClearGroup::Employees});
    const QMap<QString, qint64> before = counts();
    dialog.findChild<QPushButton*>(QStringLiteral("btnClear"))->click();
    // Exactly one text is shown, the failure message. Counts stay unchanged, and the dialog is not
    // accepted.
    ASSERT_EQ(prompter.texts().size(), 1);
    EXPECT_TRUE(prompter.texts().first().startsWith(texts::ClearFailed.arg(QString())));
    EXPECT_EQ(counts(), before);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

TEST_F(ClearDialogTest, AMissingDatabaseStopsBeforeTheAdministratorCheck)
{
    TFrmClearDB dialog(site.file(QStringLiteral("Data/absent.db")), prompter,
                       administratorAnswers(QStringLiteral("00"), AdministratorPassword));
    // With no database file, btnClear shows CannotConnectDatabase before any administrator dialog,
    // and the attempt creates no file.
    dialog.findChild<QPushButton*>(QStringLiteral("btnClear"))->click();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(prompter.texts(), QStringList{texts::CannotConnectDatabase});
    EXPECT_FALSE(QFileInfo::exists(site.file(QStringLiteral("Data/absent.db"))));
}

TEST_F(ClearDialogTest, AdministratorCheckTakesEnterFieldByField)
{
    // TFrmAdmin is built directly on the open database and must be the active window for key
    // clicks and focus to work.
    TFrmAdmin dialog(*database, prompter);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("系统级管理员确认"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* code = dialog.findChild<QLineEdit*>(QStringLiteral("edtCode"));
    auto* password = dialog.findChild<QLineEdit*>(QStringLiteral("edtPassword"));
    code->setFocus();
    QTest::keyClicks(code, QStringLiteral("00"));
    // Enter in the code field only moves focus to the password field.
    QTest::keyClick(code, Qt::Key_Return);
    EXPECT_TRUE(password->hasFocus());
    EXPECT_TRUE(dialog.isVisible()) << "Enter in the code field does not confirm";

    // Enter with an empty password shows PasswordMissing and leaves focus on the password.
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_EQ(prompter.texts(), QStringList{texts::AdministratorPasswordMissing});
    EXPECT_TRUE(password->hasFocus());

    QTest::keyClicks(password, QStringLiteral("guess"));
    // A wrong password shows AdministratorWrong, sends focus back to the code field and empties
    // the password.
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_EQ(prompter.texts().last(), texts::AdministratorWrong);
    EXPECT_TRUE(code->hasFocus());

    // Typed again as the first time: the refused code and password are replaced, not extended.
    EXPECT_TRUE(password->text().isEmpty());
    QTest::keyClicks(code, QStringLiteral("00"));
    QTest::keyClick(code, Qt::Key_Return);
    QTest::keyClicks(password, AdministratorPassword);
    QTest::keyClick(password, Qt::Key_Return);
    // The code field holds "00" again, not "0000". The right password then accepts and hides the
    // dialog.
    EXPECT_EQ(code->text(), QStringLiteral("00"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ClearDialogTest, ClosingTheAdministratorCheckConfirmsNothing)
{
    TFrmAdmin dialog(*database, prompter);
    // The dialog starts as Rejected. btnClose with correct values keeps it Rejected and shows no
    // text.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    dialog.findChild<QLineEdit*>(QStringLiteral("edtCode"))->setText(QStringLiteral("00"));
    dialog.findChild<QLineEdit*>(QStringLiteral("edtPassword"))->setText(AdministratorPassword);
    dialog.findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(prompter.texts().isEmpty());
}

} // namespace
