// Rights against a real server: who may use which command and report, the upkeep of the rights
// tables, and the operators and rights window.
#include "client/DeskTestSupport.h"
#include "framework/widgets/CheckBoxTableModel.h"
#include "framework/operators/OperatorRights.h"
#include "framework/operators/URight.h"
#include "framework/grids/DataGrid.h"
#include "scramble/Scramble.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

using namespace kv;
using namespace kv::test;

namespace {

// Fixture on a connected main window. Its helpers read and change the rights tables straight on
// the test server, while each check under test goes through the client connection, so every test
// compares the client's answer with the stored rows.
class Rights : public ConnectedMainWindow {
protected:
    // The client's socket connection to the server; every call under test runs over it, not over
    // the direct server handle that storedValue and storeSql use.
    remote::Connection& connection() { return w.dm.SocketCon(); }

    // Logs the operator in by code with the shared test password. It then hands operatorHasRight
    // the internal Aut_ID and the system flag from that login, so the flag can decide before any
    // row does; the kind defaults to a command right.
    bool allows(const QString& code, const QString& tag, RightKind kind = RightKind::Command)
    {
        const std::optional<OperatorRecord> op = verifyOperator(connection(), code, TestPassword);
        return operatorHasRight(connection(), op->autId, op->isSystemOperator, tag, kind);
    }

    // Rights rows are keyed by the operator's internal Aut_ID, so the join turns the visible code
    // into that id. The tests read -1 as a granted row and 0 as a refused one.
    QVariant commandRight(const QString& code, const QString& tag)
    {
        return storedValue(server,
                           QStringLiteral("select R.isUse from B_UserRight R join B_User U on U.Aut_ID=R.UserAut_ID "
                                          "where U.U_ID=? and R.MTag=?"),
                           {code, tag});
    }

    // The report counterpart of commandRight: the same join over B_UserRPRight, matched on iTag
    // instead of MTag.
    QVariant reportRight(const QString& code, const QString& tag)
    {
        return storedValue(server,
                           QStringLiteral("select R.isUse from B_UserRPRight R join B_User U on U.Aut_ID=R.UserAut_ID "
                                          "where U.U_ID=? and R.iTag=?"),
                           {code, tag});
    }

    // Runs a single-value query on the server and returns it as a number; used almost only with
    // count(*).
    qint64 count(const QString& sql, const QVariantList& params = {})
    {
        return storedValue(server, sql, params).toLongLong();
    }

    // Makes every write to a table fail, as a broken disk or a constraint would.
    void breakWrites(const char* table, const char* operation)
    {
        // The trigger aborts the statement before each write of the given operation, so the client
        // sees a server error and the row stays as it was. The trigger name depends only on the
        // table, which is why repairWrites needs just the table.
        storeSql(server, QStringLiteral("create trigger broken_%1 before %2 on %1 begin "
                                        "select raise(abort, 'injected failure'); end")
                             .arg(QString::fromLatin1(table), QString::fromLatin1(operation)));
    }
    // Drops the trigger, after which writes to the table go through again.
    void repairWrites(const char* table)
    {
        storeSql(server, QStringLiteral("drop trigger broken_%1").arg(QString::fromLatin1(table)));
    }
};

// One row of the table-driven check: the label printed on failure, the operator code, the tag, the
// kind of right and the expected answer.
struct RightCase {
    const char* name;
    QString code;
    QString tag;
    RightKind kind;
    bool allowed;
};

} // namespace

TEST_F(Rights, TheRowDecidesAndCommandsWithoutARowAreRefusedToOrdinaryOperators)
{
    // In the demo set "01" may use the front desk and member commands, switch the operator and
    // change the own password, and see the reports numbered 1xx.
    storeSql(server, QStringLiteral("delete from B_UserRight where MTag='3012'"));
    // With the previous delete, tags 3012 and 102 lose this operator's rows, which the cases below
    // call listed without a row.
    storeSql(server, QStringLiteral("delete from B_UserRPRight where iTag='102'"));
    // The expectations spell out the rule. A row decides. A command or report that has lost its
    // row is refused. Tags 4711, 999 and the menu title 0 are allowed. Operator 00 is allowed all
    // it asks, with or without rows.
    const RightCase cases[] = {
        {"granted command", QStringLiteral("01"), QStringLiteral("3009"), RightKind::Command, true},
        {"switching operator", QStringLiteral("01"), QStringLiteral("1001"), RightKind::Command, true},
        {"own password", QStringLiteral("01"), QStringLiteral("1002"), RightKind::Command, true},
        {"operators and rights", QStringLiteral("01"), QStringLiteral("1004"), RightKind::Command, false},
        {"refused command", QStringLiteral("01"), QStringLiteral("2002"), RightKind::Command, false},
        {"listed command without a row", QStringLiteral("01"), QStringLiteral("3012"), RightKind::Command, false},
        {"number that carries no right", QStringLiteral("01"), QStringLiteral("4711"), RightKind::Command, true},
        {"menu title", QStringLiteral("01"), QStringLiteral("0"), RightKind::Command, true},
        {"granted report", QStringLiteral("01"), QStringLiteral("101"), RightKind::Report, true},
        {"refused report", QStringLiteral("01"), QStringLiteral("201"), RightKind::Report, false},
        {"listed report without a row", QStringLiteral("01"), QStringLiteral("102"), RightKind::Report, false},
        {"unknown report", QStringLiteral("01"), QStringLiteral("999"), RightKind::Report, true},
        {"system operator without rows", QStringLiteral("00"), QStringLiteral("2002"), RightKind::Command, true},
        {"system operator, report", QStringLiteral("00"), QStringLiteral("201"), RightKind::Report, true},
    };
    // Each failing case is reported under its name, so one failure does not hide the others.
    for (const RightCase& c : cases)
        EXPECT_EQ(allows(c.code, c.tag, c.kind), c.allowed) << c.name;

    // Nothing refuses a system operator, not even a row that says so.
    storeSql(server, QStringLiteral("insert into B_UserRight(UserAut_ID,M_ID,MTag,isUse,isSys) values(?,'1004','1004',0,0)"),
             {operatorAutId(server, QStringLiteral("00"))});
    // 00 now has a row with isUse 0 for 1004 and is still allowed, so its system flag outranks
    // even a refusing row.
    EXPECT_TRUE(allows(QStringLiteral("00"), QStringLiteral("1004")));
}

TEST_F(Rights, AnOperatorWithoutAnyRowIsRefusedEveryListedCommand)
{
    // Both rights tables are emptied, so no operator has any row.
    storeSql(server, QStringLiteral("delete from B_UserRight"));
    storeSql(server, QStringLiteral("delete from B_UserRPRight"));
    // 1001 and 3009 are granted to 01 in the demo set, yet without rows each of them is expected
    // to be refused.
    for (const QString& tag : {QStringLiteral("1001"), QStringLiteral("3009"), QStringLiteral("9001")})
        EXPECT_FALSE(allows(QStringLiteral("01"), tag)) << tag.toStdString();
    EXPECT_FALSE(allows(QStringLiteral("01"), QStringLiteral("101"), RightKind::Report));
    // Tag 0 still passes with no rows at all.
    EXPECT_TRUE(allows(QStringLiteral("01"), QStringLiteral("0")));
}

TEST_F(Rights, MissingPairsAreAddedByValueNotByJoinedText)
{
    // Operator 1 with command 23 reads like operator 12 with command 3 when the two are joined.
    storeSql(server, QStringLiteral("delete from B_UserRight"));
    // Only the two commands added below remain, so the counts that follow are exact.
    storeSql(server, QStringLiteral("delete from S_Model"));
    storeSql(server, QStringLiteral("insert into S_Model(M_ID,MType,MName,MTag) values('23','t','二十三','23')"));
    storeSql(server, QStringLiteral("insert into S_Model(M_ID,MType,MName,MTag) values('3','t','三','3')"));
    // Operator Aut_ID 12 sits next to operator 1. The pairs (1, '23') and (12, '3') both read as
    // "123" when id and tag are joined, so a text match would take one for the other.
    storeSql(server, QStringLiteral("insert into B_User(Aut_ID,U_ID,U_Name,U_PWD,isSys) values(12,'12','十二','x',0)"));
    // The trap needs operator 00 to hold Aut_ID 1.
    ASSERT_EQ(operatorAutId(server, QStringLiteral("00")), 1);
    // Operator 1 already has command 23 but not 3; operator 12 has no rows.
    storeSql(server, QStringLiteral("insert into B_UserRight(UserAut_ID,M_ID,MType,MName,MTag,isUse,isSys) "
                                    "values(1,'23','t','二十三','23',1,1)"));

    // Called twice: the second run must find nothing missing and add nothing.
    addMissingRights(connection());
    addMissingRights(connection());

    const qint64 operators = count(QStringLiteral("select count(*) from B_User"));
    // One row per operator and command. With operators 00, 01 and 12 and two commands that is 3 ×
    // 2 = 6 rows, the one existing row included.
    EXPECT_EQ(count(QStringLiteral("select count(*) from B_UserRight")), operators * 2);
    // No operator and command pair appears twice.
    EXPECT_EQ(count(QStringLiteral("select count(*) from (select UserAut_ID,M_ID from B_UserRight "
                                   "group by UserAut_ID,M_ID having count(*)>1)")),
              0);
    // A row added for an ordinary operator refuses the command (0), while the one added for 00
    // grants it (-1).
    EXPECT_EQ(commandRight(QStringLiteral("12"), QStringLiteral("3")), QVariant(0));
    EXPECT_EQ(commandRight(QStringLiteral("00"), QStringLiteral("3")), QVariant(-1));
    // Report rights are filled in as well: operator 12 ends up with one refused row for each entry
    // in S_Rep.
    EXPECT_EQ(count(QStringLiteral("select count(*) from B_UserRPRight R join B_User U on U.Aut_ID=R.UserAut_ID "
                                   "where U.U_ID='12' and R.isUse=0")),
              count(QStringLiteral("select count(*) from S_Rep")));
}

TEST_F(Rights, RebuildRemovesGrantsAndAFailureInTheMiddleChangesNothing)
{
    // Precondition: the demo set grants command 3009 to 01.
    ASSERT_EQ(commandRight(QStringLiteral("01"), QStringLiteral("3009")), QVariant(-1));
    const qint64 rows = count(QStringLiteral("select count(*) from B_UserRight"));
    // Only inserts into the report rights fail, so the rebuild breaks after it has started.
    breakWrites("B_UserRPRight", "insert");

    // The server failure reaches the caller as remote::RemoteError.
    EXPECT_THROW(rebuildAllRights(connection()), remote::RemoteError);

    // The row count and the command and report grants are unchanged, so the rebuild ran as one
    // unit and was undone as a whole.
    EXPECT_EQ(count(QStringLiteral("select count(*) from B_UserRight")), rows);
    EXPECT_EQ(commandRight(QStringLiteral("01"), QStringLiteral("3009")), QVariant(-1));
    EXPECT_EQ(reportRight(QStringLiteral("01"), QStringLiteral("101")), QVariant(-1));
    EXPECT_TRUE(allows(QStringLiteral("01"), QStringLiteral("3009")));

    repairWrites("B_UserRPRight");
    // After the repair the rebuild succeeds and clears the grants of ordinary operators (0), while
    // 00 keeps -1.
    rebuildAllRights(connection());

    EXPECT_EQ(commandRight(QStringLiteral("01"), QStringLiteral("3009")), QVariant(0));
    EXPECT_EQ(commandRight(QStringLiteral("00"), QStringLiteral("3009")), QVariant(-1));
    EXPECT_EQ(reportRight(QStringLiteral("01"), QStringLiteral("101")), QVariant(0));
    // A rebuild leaves exactly one command row for each operator and command.
    EXPECT_EQ(count(QStringLiteral("select count(*) from B_UserRight")),
              count(QStringLiteral("select count(*) from B_User")) * count(QStringLiteral("select count(*) from S_Model")));
}

TEST_F(Rights, CommandAndReportRightsAreSavedTogetherOrNotAtAll)
{
    const qint64 autId = operatorAutId(server, QStringLiteral("01"));
    ClientDataset commands;
    ClientDataset reports;
    for (ClientDataset* rows : {&commands, &reports})
        rows->setConnection(&connection());
    // Each dataset holds one row of operator 01: command 2002 and report 201.
    commands.open(QStringLiteral("select * from B_UserRight where UserAut_ID=? and MTag='2002'"), {autId});
    reports.open(QStringLiteral("select * from B_UserRPRight where UserAut_ID=? and iTag='201'"), {autId});
    commands.edit();
    commands.field(QStringLiteral("isUse")).setAsBoolean(true);
    reports.edit();
    reports.field(QStringLiteral("isUse")).setAsBoolean(true);
    // Only updates of the report table fail, after both edits are made.
    breakWrites("B_UserRPRight", "update");

    // The save fails as a whole: the command row, though its own table still accepts writes, keeps
    // 0.
    EXPECT_FALSE(saveRightsTogether(connection(), commands, reports));
    EXPECT_EQ(commandRight(QStringLiteral("01"), QStringLiteral("2002")), QVariant(0));
    // Both datasets keep their pending edits, so the same save can be tried again unchanged.
    EXPECT_TRUE(commands.hasChanges());
    EXPECT_TRUE(reports.hasChanges());

    repairWrites("B_UserRPRight");
    // The retry with the same datasets writes both rows.
    EXPECT_TRUE(saveRightsTogether(connection(), commands, reports));
    EXPECT_EQ(commandRight(QStringLiteral("01"), QStringLiteral("2002")), QVariant(-1));
    EXPECT_EQ(reportRight(QStringLiteral("01"), QStringLiteral("201")), QVariant(-1));
}

// ---- the operators and rights window ------------------------------------------------------------------

namespace {

// Fixture for the operators and rights window. Each test starts logged in as 00 and builds a new
// window with open().
class RightsWindow : public Rights {
protected:
    void SetUp() override
    {
        Rights::SetUp();
        logIn(QStringLiteral("00"));
    }

    // The window is owned by the fixture and destroyed with it at the end of each test.
    void open()
    {
        window = std::make_unique<TFrmRight>(w.session(), w.dm, &w.frmMain);
        window->show();
    }

    // Moves the window's operators dataset to the given code; the test stops if the code is not
    // found.
    void select(const QString& code)
    {
        ASSERT_TRUE(window->operators().locate(QStringLiteral("U_ID"), code));
    }

    // Column 0 holds the tag and column 2 the isUse check box, as the helpers and tests below use
    // them.
    CheckBoxTableModel& commandRightModel()
    {
        return *static_cast<CheckBoxTableModel*>(child<QTableView>(*window, "RightGrid").model());
    }

    // Ticks the command's check box in the rights grid of the current operator, unsaved.
    void grantUnsaved(const QString& tag)
    {
        CheckBoxTableModel& model = commandRightModel();
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.index(row, 0).data().toString() == tag) {
                ASSERT_TRUE(model.setData(model.index(row, 2), Qt::Checked, Qt::CheckStateRole));
                return;
            }
        }
        FAIL() << "no right row for " << tag.toStdString();
    }

    // Fills the four editor fields by object name; an empty QString clears a field.
    void typeOperator(const QString& code, const QString& name, const QString& password, const QString& repeated)
    {
        setText(*window, "edtU_ID", code);
        setText(*window, "edtU_Name", name);
        setText(*window, "edtPWD", password);
        setText(*window, "edtPWD2", repeated);
    }

    std::unique_ptr<TFrmRight> window;
};

} // namespace

TEST_F(RightsWindow, OpeningGivesEveryOperatorARowForANewCommand)
{
    // A new command arrives with no rights rows for anyone.
    storeSql(server, QStringLiteral("insert into S_Model(M_ID,MType,MName,MTag) values('5001','新','新功能','5001')"));
    open();

    EXPECT_EQ(window->windowTitle(), QStringLiteral("操作员管理"));
    EXPECT_EQ(window->pages()->currentIndex(), 0);
    EXPECT_FALSE(window->isEditorShown());
    EXPECT_FALSE(window->isCommandListShown());
    // Opening the window alone added the missing rows: refused for 01, granted for 00.
    EXPECT_EQ(commandRight(QStringLiteral("01"), QStringLiteral("5001")), QVariant(0));
    EXPECT_EQ(commandRight(QStringLiteral("00"), QStringLiteral("5001")), QVariant(-1));

    select(QStringLiteral("01"));
    // The selected operator's command rights hold one row per command.
    EXPECT_EQ(window->commandRights().recordCount(), count(QStringLiteral("select count(*) from S_Model")));
}

TEST_F(RightsWindow, ASystemOperatorCannotBeEditedDeletedOrRestricted)
{
    open();
    select(QStringLiteral("00"));

    // With 00 selected, edit, delete and the rights panel are disabled.
    EXPECT_FALSE(child<QPushButton>(*window, "btnEdit").isEnabled());
    EXPECT_FALSE(child<QPushButton>(*window, "btnDelete").isEnabled());
    EXPECT_FALSE(child<QWidget>(*window, "RightPanel").isEnabled());
    // Calling the actions directly still does nothing: no editor opens and no question is asked.
    window->editOperator();
    EXPECT_FALSE(window->isEditorShown());
    window->deleteOperator();
    EXPECT_TRUE(prompts().isEmpty());
    ASSERT_GT(commandRightModel().rowCount(), 0);
    const QModelIndex isUse = commandRightModel().index(0, 2);
    // The check box is neither user-checkable nor settable through the model.
    EXPECT_FALSE(commandRightModel().flags(isUse) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(commandRightModel().setData(isUse, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(count(QStringLiteral("select count(*) from B_User where U_ID='00'")), 1);
}

TEST_F(RightsWindow, GrantsOfAnOrdinaryOperatorAreSavedWithTheCheckBoxes)
{
    open();
    // The operator is chosen in the grid, as the user does.
    QTableView& operators = *child<DataGrid>(*window, "UserGrid").view();
    const QModelIndexList found =
        operators.model()->match(operators.model()->index(0, 0), Qt::DisplayRole, QStringLiteral("01"));
    ASSERT_EQ(found.size(), 1);
    // The current index is set on the view, and processEvents lets the selection reach the
    // operators dataset.
    operators.setCurrentIndex(found[0]);
    QCoreApplication::processEvents();
    ASSERT_EQ(window->operators().field(QStringLiteral("U_ID")).asString(), QStringLiteral("01"));
    CheckBoxTableModel& model = commandRightModel();
    int row = 0;
    // Looks up the rights row of command 2002, which the demo set refuses to 01.
    while (row < model.rowCount() && model.index(row, 0).data().toString() != u"2002")
        ++row;
    ASSERT_LT(row, model.rowCount());
    const QModelIndex isUse = model.index(row, 2);
    EXPECT_EQ(model.data(isUse, Qt::CheckStateRole), QVariant(Qt::Unchecked));

    ASSERT_TRUE(model.setData(isUse, Qt::Checked, Qt::CheckStateRole));
    window->saveRights();

    // One prompt after the save, and a ticked box is stored as -1.
    EXPECT_EQ(prompts(), QStringList{message("1029")});
    EXPECT_EQ(commandRight(QStringLiteral("01"), QStringLiteral("2002")), QVariant(-1));
    // With nothing changed, the second save adds no prompt.
    window->saveRights();   // nothing changed since
    EXPECT_EQ(prompts().size(), 1);
}

TEST_F(RightsWindow, ANewOperatorNeedsCodeNameFirstPasswordAndAFreeCode)
{
    open();
    window->newOperator();
    EXPECT_TRUE(window->isEditorShown());
    // The editor is the tab page named bsSkinTabSheet3.
    EXPECT_EQ(window->pages()->currentWidget()->objectName(), QStringLiteral("bsSkinTabSheet3"));

    struct Case {
        QString code, name, password, repeated;
        const char* answer;
    };
    // Each case expects its own prompt. Empty code, empty name, empty password, mismatched repeat
    // (pw against pW) and the code 01 that is already in use are each refused.
    const Case refused[] = {
        {QString(), QStringLiteral("新员工"), QStringLiteral("pw"), QStringLiteral("pw"), "2001"},
        {QStringLiteral("02"), QString(), QStringLiteral("pw"), QStringLiteral("pw"), "2002"},
        {QStringLiteral("02"), QStringLiteral("新员工"), QString(), QString(), "9103"},
        {QStringLiteral("02"), QStringLiteral("新员工"), QStringLiteral("pw"), QStringLiteral("pW"), "9104"},
        {QStringLiteral("01"), QStringLiteral("新员工"), QStringLiteral("pw"), QStringLiteral("pw"), "3001"},
    };
    // The fields are retyped for every case; prompts().last() is the answer to this attempt.
    for (const Case& c : refused) {
        typeOperator(c.code, c.name, c.password, c.repeated);
        window->saveOperator();
        EXPECT_EQ(prompts().last(), message(c.answer)) << c.answer;
    }
    // None of the refused attempts stored an operator; the demo's two remain.
    EXPECT_EQ(count(QStringLiteral("select count(*) from B_User")), 2);

    typeOperator(QStringLiteral("02"), QStringLiteral("新员工"), QStringLiteral("Erst-1"), QStringLiteral("Erst-1"));
    window->saveOperator();

    EXPECT_EQ(prompts().last(), message("1029"));
    EXPECT_FALSE(window->isEditorShown());
    const QString stored =
        storedValue(server, QStringLiteral("select U_PWD from B_User where U_ID='02'")).toString();
    // The password is not stored as typed, but unscramblePassword restores it, and a login with it
    // works.
    EXPECT_NE(stored, QStringLiteral("Erst-1"));
    EXPECT_EQ(unscramblePassword(stored), QStringLiteral("Erst-1"));
    EXPECT_TRUE(verifyOperator(w.dm.SocketCon(), QStringLiteral("02"), QStringLiteral("Erst-1")));
    // The new operator gets a refused row for every command.
    EXPECT_EQ(count(QStringLiteral("select count(*) from B_UserRight R join B_User U on U.Aut_ID=R.UserAut_ID "
                                   "where U.U_ID='02' and R.isUse=0")),
              count(QStringLiteral("select count(*) from S_Model")));
    // After the save the cursor stands on the new operator.
    EXPECT_EQ(window->operators().field(QStringLiteral("U_ID")).asString(), QStringLiteral("02"));
}

TEST_F(RightsWindow, ANewOperatorWhoseSaveFailedIsSavedOnceOnTheNextTry)
{
    breakWrites("B_User", "insert");
    open();
    window->newOperator();
    // A second press must not start a second new operator.
    window->newOperator();   // pressed twice: still one new operator
    typeOperator(QStringLiteral("02"), QStringLiteral("新员工"), QStringLiteral("pw"), QStringLiteral("pw"));
    window->saveOperator();
    // The failed insert yields a single prompt and leaves the editor open with the typed values.
    EXPECT_EQ(prompts(), QStringList{message("1030")});
    EXPECT_TRUE(window->isEditorShown());

    repairWrites("B_User");
    // The retry after the repair stores exactly one operator: the demo's two plus 02.
    window->saveOperator();
    EXPECT_EQ(prompts().last(), message("1029"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from B_User")), 3);
    EXPECT_EQ(count(QStringLiteral("select count(*) from B_User where U_ID='02' and isSys=0")), 1);
}

TEST_F(RightsWindow, EditingKeepsTheCodeUniqueAndTheStoredPassword)
{
    const QVariant password = storedValue(server, QStringLiteral("select U_PWD from B_User where U_ID='01'"));
    open();
    select(QStringLiteral("01"));
    window->editOperator();
    ASSERT_TRUE(window->isEditorShown());
    EXPECT_EQ(child<QLineEdit>(*window, "edtU_Name").text(), QStringLiteral("前台收银"));
    // The password fields are hidden while an existing operator is edited.
    EXPECT_FALSE(child<QLineEdit>(*window, "edtPWD").isVisibleTo(window.get()));

    // Renaming the code to the 00 already in use is refused.
    setText(*window, "edtU_ID", QStringLiteral("00"));
    window->saveOperator();
    EXPECT_EQ(prompts(), QStringList{message("3001")});

    setText(*window, "edtU_ID", QStringLiteral("01"));
    setText(*window, "edtU_Name", QStringLiteral("收银员"));
    window->saveOperator();
    EXPECT_EQ(prompts().last(), message("1029"));
    EXPECT_EQ(storedValue(server, QStringLiteral("select U_Name from B_User where U_ID='01'")).toString(),
              QStringLiteral("收银员"));
    // The stored password is left exactly as it was before the edit.
    EXPECT_EQ(storedValue(server, QStringLiteral("select U_PWD from B_User where U_ID='01'")), password);
}

TEST_F(RightsWindow, DeletingAnOperatorAsksAndTakesItsRightsAlong)
{
    const qint64 autId = operatorAutId(server, QStringLiteral("01"));
    open();
    select(QStringLiteral("01"));

    // The prompter answers No to the confirmation; the operator stays.
    w.ui.prompter->answers = {false};
    window->deleteOperator();
    EXPECT_EQ(prompts(), QStringList{message("1034")});
    EXPECT_EQ(count(QStringLiteral("select count(*) from B_User where U_ID='01'")), 1);

    w.ui.prompter->answers = {true};
    window->deleteOperator();
    // After Yes the operator and all its rows in both rights tables are gone, and the list shrinks
    // to 00.
    EXPECT_EQ(count(QStringLiteral("select count(*) from B_User where U_ID='01'")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from B_UserRight where UserAut_ID=?"), {autId}), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from B_UserRPRight where UserAut_ID=?"), {autId}), 0);
    EXPECT_EQ(window->operators().recordCount(), 1);
}

TEST_F(RightsWindow, AFailedDeleteKeepsTheOperatorAndItsRights)
{
    const qint64 autId = operatorAutId(server, QStringLiteral("01"));
    const qint64 rights = count(QStringLiteral("select count(*) from B_UserRight where UserAut_ID=?"), {autId});
    // Deleting from B_User fails after the user has confirmed.
    breakWrites("B_User", "delete");
    open();
    select(QStringLiteral("01"));
    w.ui.prompter->answers = {true};

    window->deleteOperator();

    // A failure prompt appears, and the rights rows remain, so the operator and its rights are
    // removed together or not at all.
    EXPECT_EQ(prompts().last(), message("1031"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from B_UserRight where UserAut_ID=?"), {autId}), rights);
    // The list still holds both operators, with the cursor on 01.
    EXPECT_EQ(window->operators().recordCount(), 2);
    EXPECT_EQ(window->operators().field(QStringLiteral("U_ID")).asString(), QStringLiteral("01"));
}

TEST_F(RightsWindow, TheHiddenCommandListRebuildsRightsOnlyWhenConfirmed)
{
    open();
    // The command list page is hidden until toggled; a second toggle hides it again.
    window->toggleCommandListPage();
    EXPECT_TRUE(window->isCommandListShown());

    w.ui.prompter->answers = {false};
    // Declined, the rebuild leaves 3009 granted to 01.
    window->rebuildRights();
    EXPECT_EQ(prompts(), QStringList{message("9102")});
    EXPECT_EQ(commandRight(QStringLiteral("01"), QStringLiteral("3009")), QVariant(-1));

    w.ui.prompter->answers = {true};
    // Confirmed, the rebuild clears ordinary grants and a completion prompt follows.
    window->rebuildRights();
    EXPECT_EQ(prompts().last(), message("3003"));
    EXPECT_EQ(commandRight(QStringLiteral("01"), QStringLiteral("3009")), QVariant(0));

    window->toggleCommandListPage();
    EXPECT_FALSE(window->isCommandListShown());
}

TEST_F(RightsWindow, UnsavedRightsAreDroppedOnlyWhenTheUserAgrees)
{
    open();
    QTableView& operators = *child<DataGrid>(*window, "UserGrid").view();
    // Returns the view index whose first column shows the code; value(0) gives an invalid index if
    // none matches.
    const auto rowOf = [&](const char* code) {
        return operators.model()->match(operators.model()->index(0, 0), Qt::DisplayRole, QString::fromLatin1(code))
            .value(0);
    };
    operators.setCurrentIndex(rowOf("01"));
    grantUnsaved(QStringLiteral("2002"));

    // One attempt to leave the operator: the action, the answer to the question, the operator
    // expected afterwards and whether the window should still be open.
    struct Step {
        const char* intent;
        std::function<void()> act;
        bool answer;
        const char* currentAfter;
        bool stillOpen;
    };
    // The first two attempts are declined and keep 01 and its unsaved tick. The third is accepted,
    // drops the tick and moves to 00.
    const Step steps[] = {
        {"another operator, No", [&] { operators.setCurrentIndex(rowOf("00")); }, false, "01", true},
        {"closing, No", [&] { window->reject(); }, false, "01", true},
        {"another operator, Yes", [&] { operators.setCurrentIndex(rowOf("00")); }, true, "00", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.intent);
        w.ui.prompter->answers = {step.answer};
        // The prompt count is remembered, so only the prompts of this step are compared.
        const qsizetype asked = prompts().size();

        step.act();
        // Lets the queued handling of the selection change run before the checks.
        QCoreApplication::processEvents();

        EXPECT_EQ(prompts().mid(asked), QStringList{message("9220")});
        EXPECT_EQ(window->operators().field(QStringLiteral("U_ID")).asString(), QString::fromLatin1(step.currentAfter));
        // The grid's current row follows the dataset, even when a declined move put it back.
        EXPECT_EQ(operators.currentIndex().row(), window->operators().currentRow());
        EXPECT_EQ(window->isVisible(), step.stillOpen);
    }
    // The dropped tick was never written: 2002 stays refused for 01.
    EXPECT_FALSE(window->commandRights().hasChanges());
    EXPECT_EQ(commandRight(QStringLiteral("01"), QStringLiteral("2002")), QVariant(0));

    // Nothing changed: no question.
    const qsizetype asked = prompts().size();
    // With no pending edits, moving and closing ask nothing and the window closes.
    operators.setCurrentIndex(rowOf("01"));
    window->reject();
    EXPECT_EQ(prompts().size(), asked);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(RightsWindow, ClosingWithUnsavedRightsAsksAndYesCloses)
{
    open();
    select(QStringLiteral("01"));
    grantUnsaved(QStringLiteral("2002"));
    w.ui.prompter->answers = {true};

    // close() asks the same question as reject(), and Yes lets the window close.
    window->close();

    EXPECT_EQ(prompts(), QStringList{message("9220")});
    EXPECT_FALSE(window->isVisible());
}
