// Employees: the next employee with the five carried values, the checks, and the password that is
// stored only scrambled, read back by the manager sign-off.
#include "catalogues/CatalogueTestSupport.h"
#include "catalogues/UBaseEmp.h"
#include "catalogues/UBaseEmpEdit.h"
#include "frontdesk/checkout/SignOffAndSplit.h"
#include "scramble/Scramble.h"

#include <QPushButton>

using namespace kv;
using namespace kv::test;
using schema::TypeKind;

namespace {

class EmployeesTest : public CatalogueTest {
protected:
    // Adds a second branch to 总店, plus two departments and two employee types, so each list has a
    // first entry to default to and a second to choose.
    void SetUp() override
    {
        CatalogueTest::SetUp();
        addType(TypeKind::Branch, QStringLiteral("一分店"));
        for (const char* name : {"前厅", "技师部"})
            addType(TypeKind::Department, QString::fromUtf8(name));
        for (const char* name : {"收银员", "管理人员"})
            addType(TypeKind::EmployeeType, QString::fromUtf8(name));
    }

    // Opens an editor on a new record and types only the code and the name. Nothing is written
    // until ok() or a password action saves it.
    std::unique_ptr<TFrmBaseEmpEdit> newEmployee(const QString& code, const QString& name)
    {
        auto editor = showEditor<TFrmBaseEmpEdit>(-1);
        type(*editor, QStringLiteral("EID"), code);
        type(*editor, QStringLiteral("EName"), name);
        return editor;
    }

    // columns is pasted into the SQL text, so it may be an expression that joins several columns.
    // The helper answers empty when no row has the code.
    QString stored(const QString& code, const QString& columns)
    {
        const QStringList values = column(QStringLiteral("select %1 from B_Emp where EID=?").arg(columns), {code});
        return values.isEmpty() ? QString() : values.first();
    }

    // The password dialog answering typed (nullopt: cancelled), counting how often it was asked.
    PasswordPrompt answering(std::optional<QString> typed)
    {
        // The prompt captures this so that it can count into asked, which the looping test resets
        // for each case.
        return [this, typed](QWidget*) {
            ++asked;
            return typed;
        };
    }

    int asked = 0;
};

TEST_F(EmployeesTest, ANewEmployeeTakesTheFirstEntriesAndIsNoManager)
{
    auto editor = showEditor<TFrmBaseEmpEdit>(-1);
    const struct {
        const char* list;
        const char* first;
    } firsts[] = {{"EFD", "总店"}, {"EDep", "前厅"}, {"EType", "收银员"}, {"Sex", "男"}, {"Marry", "未婚"}};
    for (const auto& row : firsts)
        EXPECT_EQ(list(*editor, QLatin1String(row.list)).currentText(), QString::fromUtf8(row.first)) << row.list;
    EXPECT_FALSE(editor->findChild<QCheckBox*>(QStringLiteral("chkisManger"))->isChecked());
}

TEST_F(EmployeesTest, SavingAnEmployeeProposesTheNextCodeWithTheFiveCarriedValues)
{
    std::unique_ptr<TFrmBaseEmpEdit> editor = newEmployee(QStringLiteral("E009"), QStringLiteral("何小燕"));
    choose(*editor, QStringLiteral("EFD"), QStringLiteral("一分店"));
    choose(*editor, QStringLiteral("EDep"), QStringLiteral("技师部"));
    choose(*editor, QStringLiteral("EType"), QStringLiteral("管理人员"));
    choose(*editor, QStringLiteral("Sex"), QStringLiteral("女"));
    choose(*editor, QStringLiteral("Marry"), QStringLiteral("已婚"));
    type(*editor, QStringLiteral("BirthDate"), QStringLiteral("八十年代"));
    type(*editor, QStringLiteral("Wage"), QStringLiteral("3600"));
    editor->findChild<QCheckBox*>(QStringLiteral("chkisJS"))->setChecked(true);
    editor->ok();

    // Exactly one message shows, and the row appears in B_Emp with every value chosen above.
    EXPECT_EQ(messages(), QStringList{message("1029")});
    // Checked boxes are stored as -1 and unchecked ones as 0, and Wage comes back as 3600.0. EPW
    // stays null without a password, which ifnull turns into the empty last part.
    EXPECT_EQ(stored(QStringLiteral("E009"),
                     QStringLiteral("EFD||'/'||EDep||'/'||EType||'/'||Sex||'/'||Marry||'/'||BirthDate||'/'||Wage||'/'||"
                                    "isJS||'/'||isManger||'/'||ifnull(EPW,'')")),
              QStringLiteral("一分店/技师部/管理人员/女/已婚/八十年代/3600.0/-1/0/"));
    // After the save the code moves on from E009 to E010, the name is cleared, and the five lists
    // keep their choices for the next entry.
    EXPECT_EQ(field(*editor, QStringLiteral("EID")).text(), QStringLiteral("E010"));
    EXPECT_TRUE(field(*editor, QStringLiteral("EName")).text().isEmpty());
    for (const auto& [name, value] : {std::pair{"EFD", "一分店"}, std::pair{"EDep", "技师部"}, std::pair{"EType", "管理人员"},
                                      std::pair{"Sex", "女"}, std::pair{"Marry", "已婚"}})
        EXPECT_EQ(list(*editor, QLatin1String(name)).currentText(), QString::fromUtf8(value)) << name;
    EXPECT_EQ(editor->focusWidget(), editor->branch());
}

TEST_F(EmployeesTest, TwoEmployeesMayNotShareANameButMayBothLackACode)
{
    // Both rows without a code save, so an empty code is never a duplicate. A name already taken
    // gives 3002 and a missing name gives 2008, and neither row is written.
    expectEntryMessages<TFrmBaseEmpEdit>(QStringLiteral("EID"), QStringLiteral("EName"),
                                         {{"no code", QString(), QStringLiteral("王芳"), "1029"},
                                          {"no code again", QString(), QStringLiteral("李娜"), "1029"},
                                          {"a name taken", QStringLiteral("E001"), QStringLiteral("王芳"), "3002"},
                                          {"no name", QStringLiteral("E001"), QString(), "2008"}});
    // Only the two rows without a code were stored, in the order they were saved.
    EXPECT_EQ(column(QStringLiteral("select EName from B_Emp order by Aut_ID")), (QStringList{"王芳", "李娜"}));
}

TEST_F(EmployeesTest, ThePasswordIsStoredScrambledAndTheManagerSignOffAcceptsIt)
{
    std::unique_ptr<TFrmBaseEmpEdit> editor = newEmployee(QStringLiteral("M009"), QStringLiteral("林经理"));
    editor->findChild<QCheckBox*>(QStringLiteral("chkisManger"))->setChecked(true);
    editor->askPassword = answering(QStringLiteral("林-8642"));
    // The password button stores the new row at once, together with its other values, so the row
    // exists right after the click.
    editor->findChild<QPushButton*>(QStringLiteral("btnPWD"))->click();

    EXPECT_EQ(asked, 1);
    EXPECT_EQ(messages(), QStringList{message("1029")}) << "saved at once with the row's other values";
    const QString storedPassword = stored(QStringLiteral("M009"), QStringLiteral("EPW"));
    EXPECT_FALSE(storedPassword.isEmpty());
    EXPECT_FALSE(storedPassword.contains(QStringLiteral("8642"))) << "never the typed text";
    // Unscrambling the stored text must give back the typed password, characters outside ASCII
    // included.
    EXPECT_EQ(unscramblePassword(storedPassword), QStringLiteral("林-8642"));
    EXPECT_EQ(stored(QStringLiteral("M009"), QStringLiteral("isManger")), QStringLiteral("-1"));

    // checkManager reads the stored password and compares it with the typed text. An empty
    // messageCode means accepted, and a password one character short gives 2079.
    const frontdesk::SignOffCheck accepted = frontdesk::checkManager(client.dm.SocketCon(), QStringLiteral("M009"),
                                                                     QStringLiteral("林-8642"));
    EXPECT_TRUE(accepted.messageCode.isEmpty());
    EXPECT_EQ(accepted.manager.name, QStringLiteral("林经理"));
    EXPECT_EQ(frontdesk::checkManager(client.dm.SocketCon(), QStringLiteral("M009"), QStringLiteral("林-864")).messageCode,
              QStringLiteral("2079"));

    // OK afterwards: the employee is stored already, so its own name is no duplicate.
    editor->ok();
    EXPECT_EQ(messages().size(), 1) << "nothing left to save";
    EXPECT_EQ(field(*editor, QStringLiteral("EID")).text(), QStringLiteral("M010"));
}

TEST_F(EmployeesTest, ThePasswordButtonStopsWhereItMustAndWritesNothingThen)
{
    // Row one stops at the name check, 2008, before the dialog is asked. A cancel writes nothing
    // and shows nothing. Text with a character GBK cannot hold is refused with 9105 after asking.
    // With no prompt installed the button shows 9101 and asks nothing.
    const struct {
        const char* intent;
        QString name;
        std::optional<QString> typed;
        bool promptInstalled;
        int asked;
        QStringList messages;
    } cases[] = {
        {"no name: the checks of OK come first", QString(), QStringLiteral("1"), true, 0, {"2008"}},
        {"cancelled", QStringLiteral("张三"), std::nullopt, true, 1, {}},
        {"a character GBK cannot hold", QStringLiteral("张三"), QStringLiteral("pass\U0001F600"), true, 1, {"9105"}},
        {"no password dialog installed", QStringLiteral("张三"), QStringLiteral("1"), false, 0, {"9101"}},
    };
    for (const auto& row : cases) {
        const qsizetype before = messages().size();
        asked = 0;
        std::unique_ptr<TFrmBaseEmpEdit> editor = newEmployee(QStringLiteral("E100"), row.name);
        // A default-constructed PasswordPrompt is the not-installed case.
        editor->askPassword = row.promptInstalled ? answering(row.typed) : PasswordPrompt();
        editor->setPassword();
        QStringList expected;
        for (const QString& code : row.messages)
            expected << message(code.toLatin1().constData());
        EXPECT_EQ(messagesSince(before), expected) << row.intent;
        EXPECT_EQ(asked, row.asked) << row.intent;
    }
    // None of the four rows wrote an employee, because each of them stopped before its save.
    EXPECT_EQ(count(QStringLiteral("select count(*) from B_Emp")), 0);
}

TEST_F(EmployeesTest, APasswordSetOnAStoredEmployeeReplacesTheOldOneWithThePendingChanges)
{
    // The old password is written already scrambled, as the editor itself stores one, so the
    // record opens as an existing employee.
    serverSql(QStringLiteral("insert into B_Emp(EID,EName,EFD,EPW) values('M001','王经理','总店',?)"),
              {*scramblePassword(QStringLiteral("old"))});
    const qint64 key = serverValue(QStringLiteral("select Aut_ID from B_Emp where EID='M001'")).toLongLong();
    auto editor = showEditor<TFrmBaseEmpEdit>(key);
    type(*editor, QStringLiteral("Tel"), QStringLiteral("13800000009"));
    editor->askPassword = answering(QStringLiteral("new"));
    // On a stored employee, setting the password also saves the pending Tel change, and the editor
    // stays on M001 instead of proposing a next code.
    editor->setPassword();
    EXPECT_EQ(messages(), QStringList{message("1029")});
    EXPECT_EQ(unscramblePassword(stored(QStringLiteral("M001"), QStringLiteral("EPW"))), QStringLiteral("new"));
    EXPECT_EQ(stored(QStringLiteral("M001"), QStringLiteral("Tel")), QStringLiteral("13800000009"));
    EXPECT_EQ(field(*editor, QStringLiteral("EID")).text(), QStringLiteral("M001")) << "the editor stays on the employee";
}

TEST_F(EmployeesTest, TheListHasNoPasswordColumnAndGroupsByBranchDepartmentAndType)
{
    serverSql(QStringLiteral("insert into B_Emp(EID,EName,EFD,EDep,EType,EPW) values('E001','甲','总店','前厅','收银员','AB12')"));
    serverSql(QStringLiteral("insert into B_Emp(EID,EName,EFD,EDep,EType) values('E002','乙','一分店','技师部','管理人员')"));
    TFrmBaseEmp list(session(), client.dm);
    list.show();
    // A result of -1 means the grid has no column for EPW, even though the row holds a password.
    EXPECT_EQ(list.Grid().columnOfField(QStringLiteral("EPW")), -1);
    EXPECT_GE(list.Grid().columnOfField(QStringLiteral("EName")), 0);
    const auto names = [&list] { return shown(list, QStringLiteral("EName")); };
    chooseNode(list, QStringLiteral("一分店"));
    EXPECT_EQ(names(), QStringList{"乙"});
    // Grouping 0 groups by branch, 1 by department and 2 by employee type. Each chooseNode then
    // shows only the rows under that node.
    list.chooseGrouping(1);
    chooseNode(list, QStringLiteral("前厅"));
    EXPECT_EQ(names(), QStringList{"甲"});
    list.chooseGrouping(2);
    chooseNode(list, QStringLiteral("管理人员"));
    EXPECT_EQ(names(), QStringList{"乙"});
}

} // namespace
