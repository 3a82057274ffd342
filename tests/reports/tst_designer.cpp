// The report designer: the checks before a definition is stored, running a definition, the filter
// preview, the console, and who may use them.
#include "reports/ReportTestSupport.h"

#include "framework/grids/DateEdit.h"
#include "framework/reports/ReportRules.h"
#include "framework/reports/URepDesign.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRegularExpression>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

using namespace kv;
using namespace kv::test;

namespace {

// Drives the report designer window, TFrmRepDesign, over the seeded demo session: saving a new
// definition through its checks, running and previewing stored definitions, the SQL console, and
// the right to design reports. Each test gets a freshly shown designer, built after
// ReportSessionTest has written the demo rows. The type and typeSql helpers fill its editors the
// way a user would, and results are read from the message log, the server and local tables and the
// designer's datasets.
class DesignerTest : public ReportSessionTest {
protected:
    void SetUp() override
    {
        ReportSessionTest::SetUp();
        designer = std::make_unique<TFrmRepDesign>(client.session, client.dm);
        designer->show();
    }

    // setText alone does not emit textEdited, so the signal is raised by hand to reach whatever
    // the designer connects to user edits.
    void type(const char* field, const QString& text)
    {
        auto* edit = qobject_cast<QLineEdit*>(designer->editorOf(QString::fromLatin1(field)));
        // In a void helper ASSERT only returns from the helper, not the test; the field name shows
        // which editor lookup failed.
        ASSERT_NE(edit, nullptr) << field;
        edit->setText(text);
        emit edit->textEdited(text);
    }

    void typeSql(const QString& text) { child<QPlainTextEdit>(*designer, "memSQL0").setPlainText(text); }

    std::unique_ptr<TFrmRepDesign> designer;
};

TEST_F(DesignerTest, SavingChecksTheFieldsInOrderAndStoresNothingUntilAllHold)
{
    const int before = serverValue(QStringLiteral("select count(*) from S_Rep")).toInt();
    // A new blank record in CDRep is what each saveReport below tries to store.
    designer->CDRep().append();
    struct Step {
        const char* field;   // filled before saving; null: SQL0
        QString value;
        QString expected;    // the text shown, or a message code
    };
    // Each step fills the field the previous message asked for, so the checks show up one at a
    // time: the empty-field messages come for iTag, RID, RName, FrmName and SQL0 in that order,
    // then iTag must be a number and unused, then RID must be unused, and only the last step
    // saves.
    const QList<Step> steps = {
        {nullptr, {}, QStringLiteral("tag不能为空！")},
        {"iTag", QStringLiteral("3x"), QStringLiteral("编号不能为空！")},
        {"RID", QStringLiteral("yy001"), QStringLiteral("报表名称不能为空！")},
        {"RName", QStringLiteral("新报表"), QStringLiteral("窗体名称不能为空！")},
        {"FrmName", QStringLiteral("RepNew"), QStringLiteral("SQL内容不能为空！")},
        {nullptr, QStringLiteral("select * from B_Goods"), message("9141")},    // 3x is no number
        {"iTag", QStringLiteral("102"), message("9142")},                        // taken by another report
        {"iTag", QStringLiteral("301"), message("9143")},                        // YY001 taken, letter case aside
        {"RID", QStringLiteral("QT001"), message("1029")},
    };
    // A null field with a value sets the SQL; a null field with no value saves the record
    // unchanged.
    for (const Step& step : steps) {
        if (step.field)
            type(step.field, step.value);
        else if (!step.value.isEmpty())
            typeSql(step.value);
        designer->saveReport();
        EXPECT_EQ(messages().last(), step.expected) << (step.field ? step.field : "SQL0");
        // Only the step expecting 1029 adds a row; every earlier refusal leaves the count where it
        // started, so nothing is stored half-checked.
        const int expectedRows = step.expected == message("1029") ? before + 1 : before;
        EXPECT_EQ(serverValue(QStringLiteral("select count(*) from S_Rep")).toInt(), expectedRows);
    }
    // The stored SQL0 is the text typed at the sixth step, so the saved row is the one being
    // edited.
    EXPECT_EQ(serverValue(QStringLiteral("select SQL0 from S_Rep where RID='QT001'")).toString(),
              QStringLiteral("select * from B_Goods"));
}

TEST_F(DesignerTest, RunningNeedsAFormNameAndUsesWholeDates)
{
    ASSERT_TRUE(designer->CDRep().locate(QStringLiteral("RID"), QStringLiteral("YY001")));
    designer->BeginDate().setDate(QDate::currentDate().addDays(-30));
    designer->EndDate().setDate(QDate::currentDate());
    // The designer's period uses whole dates without times, 30 days back to today, joined after
    // the report's own fixed condition and before its order.
    EXPECT_EQ(designer->statementFor({}),
              QStringLiteral("select BNo,R_ID,XFBeginDate,GathDate,XFTotal,YHTotal,Total,GTotal,GathUser,EFD from D_XFMaster "
                             "where isFinish=true and GathDate>=#%1# and GathDate<=#%2# order by GathDate")
                  .arg(QDate::currentDate().addDays(-30).toString(Qt::ISODate), QDate::currentDate().toString(Qt::ISODate)));
    // A successful run opens TCD under the grid key RepYY001 and leaves grid rows under that key
    // in the local dit_Grid table.
    designer->runReport();
    ASSERT_TRUE(designer->TCD().isOpen());
    EXPECT_EQ(designer->gridKey(), QStringLiteral("RepYY001"));
    EXPECT_GT(localCount(QStringLiteral("RepYY001")), 0);   // the grid's default rows

    // Clearing FrmName through type makes the designer see the edit; running then leaves TCD
    // closed.
    type("FrmName", QString());
    designer->runReport();
    EXPECT_FALSE(designer->TCD().isOpen());
    designer->editColumns();   // not run under this name: nothing opens
    EXPECT_TRUE(client.ui.runner->shown.isEmpty());
}

TEST_F(DesignerTest, ThePreviewPanelIsBuiltOnceHoweverOftenItIsAskedFor)
{
    ASSERT_TRUE(designer->CDRep().locate(QStringLiteral("RID"), QStringLiteral("YY001")));
    // The filter dataset follows the located report, which has four filter rows.
    EXPECT_EQ(designer->CDRepFilter().recordCount(), 4);
    designer->BuildFilterPanel();
    designer->BuildFilterPanel();
    // Only direct child line edits are counted, so editors nested inside other widgets do not add
    // to the total; a second build would double it.
    EXPECT_EQ(designer->GBFilter().findChildren<QCheckBox*>().size()
                  + designer->GBFilter().findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly).size(),
              2);   // the two text fields
    // A new filter row takes the current report's RID and a width of 120.
    designer->CDRepFilter().append();
    EXPECT_EQ(designer->CDRepFilter().field(QStringLiteral("RID")).asString(), QStringLiteral("YY001"));
    EXPECT_EQ(designer->CDRepFilter().field(QStringLiteral("iWidth")).asInteger(), 120);
}

TEST_F(DesignerTest, TheConsoleShowsQueriesAndRefusesEverythingElse)
{
    // The table chooser lists server tables, D_XFMaster among them.
    EXPECT_GT(designer->TableChooser().findText(QStringLiteral("D_XFMaster")), -1);
    const int goods = serverValue(QStringLiteral("select count(*) from B_Goods")).toInt();
    designer->SqlMemo().setPlainText(QStringLiteral("select G_ID,G_Name from B_Goods"));
    designer->runSql();
    ASSERT_TRUE(designer->TCD().isOpen());
    EXPECT_EQ(designer->TCD().recordCount(), goods);
    EXPECT_GT(goods, 0);

    // A statement that is not a query leaves B_Goods untouched, switches the result pages to the
    // second page and logs a line that starts with a time of day.
    designer->SqlMemo().setPlainText(QStringLiteral("delete from B_Goods"));
    designer->runSql();
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from B_Goods")).toInt(), goods);
    EXPECT_EQ(designer->ResultPages().currentIndex(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d\d:\d\d:\d\d .+)")).match(designer->ErrorLog().toPlainText()).hasMatch());

    // An operator without the design right gets 0011 from the console before anything runs.
    becomeFrontDesk();
    designer->SqlMemo().setPlainText(QStringLiteral("select * from B_User"));
    designer->runSql();
    EXPECT_EQ(messages().last(), message("0011"));
}

TEST_F(DesignerTest, DesigningReportsIsForSystemOperatorsAndThoseGrantedIt)
{
    // The demo session starts as a system operator, who may design.
    EXPECT_TRUE(mayDesignReports(client.session, client.dm.SocketCon()));
    becomeFrontDesk();
    EXPECT_FALSE(mayDesignReports(client.session, client.dm.SocketCon()));   // its row says no
    serverSql(QStringLiteral("delete from B_UserRight where MTag='1006'"));
    EXPECT_FALSE(mayDesignReports(client.session, client.dm.SocketCon()));   // no row: refused
    // With the row back and isUse set to -1, the front-desk operator is granted the right.
    serverSql(QStringLiteral("insert into B_UserRight(UserAut_ID,M_ID,MTag,isUse) values(?,'1006','1006',-1)"),
              {client.session.UserAutID});
    EXPECT_TRUE(mayDesignReports(client.session, client.dm.SocketCon()));
}

} // namespace
