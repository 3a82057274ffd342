// The list window over the in-process data module: loading with the date range, the grouping tree
// and the filter panel, sorting, the toolbar's commands, grid settings kept on closing, printing.
#include "grids/GridTestSupport.h"
#include "grids/TestWindows.h"
#include "common/CountingTransport.h"

#include "framework/shell/CommandDispatcher.h"
#include "framework/grids/DateEdit.h"
#include "framework/grids/ExcelExchange.h"
#include "framework/grids/FilterPanel.h"
#include "framework/grids/GridPreview.h"
#include "framework/grids/UBaseGridCol.h"
#include "text/JetDate.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPrinterInfo>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace kv;
using namespace kv::test;

namespace {

// Taken once when the program starts. Every journal date and expected range is relative to it, so
// the tests do not depend on a fixed calendar day.
const QDate Today = QDate::currentDate();

QString day(QDate date)
{
    // Matches the #yyyy-MM-dd# date literals that the list puts into its load condition.
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// Four journals are written to the server: SZ001 and SZ002 dated today, SZ003 dated 40 days back,
// and SZ004 dated 400 days back. SZ004's content holds a quote, which later checks quoting in
// generated conditions.
class IncomeListTest : public GridSessionTest {
protected:
    void SetUp() override
    {
        GridSessionTest::SetUp();
        addJournal(QStringLiteral("SZ001"), Today, QStringLiteral("房租"), QStringLiteral("1000"), QStringLiteral("0"));
        addJournal(QStringLiteral("SZ002"), Today, QStringLiteral("水电"), QStringLiteral("0"), QStringLiteral("120.5"));
        addJournal(QStringLiteral("SZ003"), Today.addDays(-40), QStringLiteral("房租"), QStringLiteral("900"),
                   QStringLiteral("0"));
        addJournal(QStringLiteral("SZ004"), Today.addDays(-400), QStringLiteral("O'Brien"), QStringLiteral("1"),
                   QStringLiteral("0"));
    }

    // Writes one journal through the client's socket connection and the DPSQL1 provider, so that
    // the row reaches the server database. The ASSERT leaves only this helper when applyUpdates
    // reports errors; the calling test goes on.
    void addJournal(const QString& number, QDate date, const QString& content, const QString& income,
                    const QString& expense, const QString& remark = {})
    {
        ClientDataset rows;
        rows.setConnection(&client.dm.SocketCon());
        rows.setProviderName(QStringLiteral("DPSQL1"));
        // where 1<>1 returns no rows. It only opens the field layout so that a row can be
        // appended.
        rows.open(QStringLiteral("select * from B_InCome where 1<>1"));
        rows.append();
        rows.field(QStringLiteral("IO_ID")).setAsString(number);
        // Midnight of the day, so the row falls within whole-day date bounds.
        rows.field(QStringLiteral("IO_Date")).setAsDateTime(date.startOfDay());
        rows.field(QStringLiteral("IOContent")).setAsString(content);
        rows.field(QStringLiteral("IMoney")).setAsString(income);
        rows.field(QStringLiteral("OMoney")).setAsString(expense);
        rows.field(QStringLiteral("Remark")).setAsString(remark);
        rows.post();
        ASSERT_EQ(rows.applyUpdates(0), 0);
    }

    TestIncomeList& open()
    {
        list = std::make_unique<TestIncomeList>(client.session, client.dm);
        // Tag 2013 is what the editor dialog of the new-document test is expected to receive.
        list->setProperty(CommandTagProperty, 2013);
        list->show();
        return *list;
    }

    QStringList shownNumbers()
    {
        QStringList numbers;
        ClientDataset& rows = list->TCD();
        for (int row = 0; row < rows.recordCount(); ++row)
            numbers << rows.row(row).field(QStringLiteral("IO_ID")).asString();
        // Sorted so that comparisons do not depend on the dataset's row order or on a grid sort.
        numbers.sort();
        return numbers;
    }

    QTreeWidgetItem* node(const QString& text)
    {
        // findItems without a recursive flag looks only at top-level items. A missing text yields
        // nullptr, which chooseTreeNode treats as show-all.
        const QList<QTreeWidgetItem*> found = list->TV().findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }

    std::unique_ptr<TestIncomeList> list;
};

TEST_F(IncomeListTest, OpensWithTodaysRowsAndTheCaptionsOfItsButtons)
{
    open();
    EXPECT_EQ(list->BeginDate().date(), Today);
    EXPECT_EQ(list->EndDate().date(), Today);
    // Both bounds are today and the condition ends with a space. Only the two rows dated today
    // load.
    EXPECT_EQ(list->TCD().commandText(), QStringLiteral("select * from B_InCome where IO_Date>=#%1# and IO_Date<=#%1# ")
                                             .arg(day(Today)));
    EXPECT_EQ(shownNumbers(), (QStringList{"SZ001", "SZ002"}));
    EXPECT_EQ(list->findChild<QToolButton*>(QStringLiteral("sptNew"))->text(), QStringLiteral("新增"));
    EXPECT_EQ(list->findChild<QToolButton*>(QStringLiteral("sbtTime"))->text(), QStringLiteral("时段"));
    // After opening, the built-in delete caption can be read back from language.cs under the
    // form's name.
    EXPECT_EQ(client.session.ReadIniText(QStringLiteral("language.cs"), QStringLiteral("FrmTestInCome"),
                                         QStringLiteral("sptDelete")),
              QStringLiteral("删除"));
    EXPECT_EQ(list->windowTitle(), QStringLiteral("收入支出管理"));
}

TEST_F(IncomeListTest, FirstOpeningRecordsTheColumnsWithTheirKinds)
{
    open();
    const auto stored = [this](const char* field, const char* column) {
        return localValue(QStringLiteral("select %1 from dit_Grid where TableName='FrmTestInCome' and FileName=?")
                              .arg(QString::fromLatin1(column)),
                          {QString::fromLatin1(field)});
    };
    // One row is stored per list column, seven in all, on the first opening.
    EXPECT_EQ(localValue(QStringLiteral("select count(*) from dit_Grid where TableName='FrmTestInCome'")).toInt(), 7);
    EXPECT_EQ(stored("IMoney", "DataType").toInt(), 2) << "the column editor allows sums of money";
    EXPECT_EQ(stored("IOContent", "DataType").toInt(), 1);
    EXPECT_EQ(stored("IOContent", "FileTitle").toString(), QStringLiteral("项目"));
}

TEST_F(IncomeListTest, ACaptionFromTheFileWinsOverTheBuiltInText)
{
    client.session.WriteIniText(QStringLiteral("language.cs"), QStringLiteral("FrmTestInCome"), QStringLiteral("sptNew"),
                                QStringLiteral("新建单据"));
    open();
    EXPECT_EQ(list->findChild<QToolButton*>(QStringLiteral("sptNew"))->text(), QStringLiteral("新建单据"));
}

TEST_F(IncomeListTest, LoadConditionJoinsTheDateRangeAndTheExtraCondition)
{
    open();
    list->BeginDate().setDate(QDate(2024, 5, 1));
    list->EndDate().setDate(QDate(2024, 5, 31));
    // Worked example: 1 May to 31 May gives two bounds and a trailing space. An extra condition is
    // appended with " and ", which leaves a double space.
    EXPECT_EQ(list->loadCondition(), QStringLiteral("IO_Date>=#2024-05-01# and IO_Date<=#2024-05-31# "));
    EXPECT_EQ(list->loadCondition(QStringLiteral("IOContent='房租'")),
              QStringLiteral("IO_Date>=#2024-05-01# and IO_Date<=#2024-05-31#  and IOContent='房租'"));

    // Clearing just one date drops the whole date condition. The load then runs without a where
    // clause and all four rows appear.
    list->EndDate().clear();
    EXPECT_EQ(list->loadCondition(), QString()) << "one date cleared: no date condition";
    EXPECT_EQ(list->loadCondition(QStringLiteral("IOContent='房租'")), QStringLiteral("IOContent='房租'"));
    list->load();
    EXPECT_EQ(list->TCD().commandText(), QStringLiteral("select * from B_InCome"));
    EXPECT_EQ(shownNumbers(), (QStringList{"SZ001", "SZ002", "SZ003", "SZ004"}));

    // Setting text directly, without a complete date, leaves the edit without a date.
    list->EndDate().setText(QStringLiteral("2024-05"));
    EXPECT_EQ(list->dateCondition(), QString()) << "a half-typed date is no date";
}

TEST_F(IncomeListTest, PeriodMenuSetsBothDatesAndReloads)
{
    open();
    QAction* lastYear = list->PMTime().findChild<QAction*>(QStringLiteral("pmLYear"));
    ASSERT_NE(lastYear, nullptr);
    lastYear->trigger();
    // The expected range comes from the same period function and the same Today. Whether SZ004
    // counts depends on whether 400 days back lands in the previous calendar year.
    const DateRange range = periodFor(Period::LastYear, Today);
    EXPECT_EQ(list->BeginDate().date(), range.begin);
    EXPECT_EQ(list->EndDate().date(), range.end);
    const bool inLastYear = Today.addDays(-400).year() == Today.year() - 1;
    EXPECT_EQ(list->TCD().recordCount(), inLastYear ? 1 : 0);

    list->PMTime().findChild<QAction*>(QStringLiteral("PMToday"))->trigger();
    EXPECT_EQ(shownNumbers(), (QStringList{"SZ001", "SZ002"}));
    // The period menu holds seven entries.
    EXPECT_EQ(list->PMTime().actions().size(), 7);
}

TEST_F(IncomeListTest, TreeNodeFiltersByItsTextAndTheRootShowsAll)
{
    // Adds an income-content type whose name contains a quote, so the tree gets an O'Brien node.
    // The doubled quote is the SQL escape.
    serverSql(QStringLiteral("insert into B_BaseType(BType,TID,TName) values(?,'03','O''Brien')"),
              {schema::typeKindCaption(schema::TypeKind::IncomeContent)});
    open();
    // Without the end date there is no date restriction, so each tree node can reach rows of any
    // date.
    list->EndDate().clear();
    QTreeWidget& tree = list->TV();
    const QString root = client.dm.CDS_Dit().rootTitle();
    ASSERT_GE(tree.topLevelItemCount(), 4);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), root);
    // The root comes first, then the content types.
    EXPECT_EQ(tree.topLevelItem(1)->text(0), QStringLiteral("房租"));

    list->chooseTreeNode(node(QStringLiteral("房租")));
    EXPECT_EQ(shownNumbers(), (QStringList{"SZ001", "SZ003"}));
    list->chooseTreeNode(node(QStringLiteral("O'Brien")));
    EXPECT_EQ(shownNumbers(), QStringList{"SZ004"});
    // The node text is put into the condition with its quote doubled.
    EXPECT_TRUE(list->TCD().commandText().endsWith(QStringLiteral("IOContent='O''Brien'")));
    list->chooseTreeNode(tree.topLevelItem(0));
    EXPECT_EQ(shownNumbers().size(), 4);
    list->chooseTreeNode(nullptr);
    EXPECT_EQ(shownNumbers().size(), 4);

    // The second grouping fills the tree with its kind; its nodes filter their own column.
    list->chooseGrouping(1);
    EXPECT_EQ(tree.topLevelItem(1)->text(0), QStringLiteral("现金"));
    list->chooseTreeNode(node(QStringLiteral("现金")));
    EXPECT_TRUE(list->TCD().commandText().endsWith(QStringLiteral("IOWay='现金'")));
}

TEST_F(IncomeListTest, FilterPanelOkLoadsWithItsConditionAndADoubleClickEditsIt)
{
    // Two filter definitions for this form, ordered by iOrder: a text filter on IOContent
    // (DataType 1) and a date filter on IO_Date (DataType 3).
    serverSql(QStringLiteral("insert into S_FrmFilter(RID,iOrder,FieldName,FieldTitle,DataType,iWidth) "
                             "values('FrmTestInCome',1,'IOContent','项目',1,120)"));
    serverSql(QStringLiteral("insert into S_FrmFilter(RID,iOrder,FieldName,FieldTitle,DataType,iWidth) "
                             "values('FrmTestInCome',2,'IO_Date','日期',3,100)"));
    open();
    list->EndDate().clear();
    auto* content = qobject_cast<QLineEdit*>(filterEditor(list->GBFilter(), QStringLiteral("IOContent")));
    ASSERT_NE(content, nullptr);
    // The part-text "'Bri", quote included, matches only SZ004's content.
    content->setText(QStringLiteral("'Bri"));
    list->findChild<QPushButton*>(QStringLiteral("sbtFind"))->click();
    EXPECT_EQ(shownNumbers(), QStringList{"SZ004"});
    // Clearing the text editor leaves the date filter as the only condition.
    content->clear();
    auto* date = qobject_cast<DateEdit*>(filterEditor(list->GBFilter(), QStringLiteral("IO_Date")));
    ASSERT_NE(date, nullptr);
    date->setDate(Today.addDays(-40));
    list->findByFilter();
    EXPECT_EQ(shownNumbers(), QStringList{"SZ003"}) << "a date filter matches the day's rows";

    // The definitions are edited below the editors; the panel is built again afterwards.
    client.ui.runner->scripts << [this](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), QStringLiteral("FrmFrmFind"));
        serverSql(QStringLiteral("insert into S_FrmFilter(RID,iOrder,FieldName,FieldTitle,DataType,iWidth) "
                                 "values('FrmTestInCome',3,'Remark','备注',1,120)"));
    };
    // The double-click goes near the panel's bottom edge, below the editors, which is where it
    // opens the definition dialog.
    QTest::mouseDClick(&list->GBFilter(), Qt::LeftButton, {}, QPoint(10, list->GBFilter().height() - 5));
    EXPECT_EQ(client.ui.runner->shown, QStringList{"FrmFrmFind"});
    // A Remark editor can only exist if the panel was rebuilt from the definitions after the
    // dialog closed.
    EXPECT_NE(filterEditor(list->GBFilter(), QStringLiteral("Remark")), nullptr);
}

TEST_F(IncomeListTest, TitleClicksSortAndAReloadClearsTheSort)
{
    open();
    list->EndDate().clear();
    list->load();
    DataGrid& grid = list->Grid();
    const int number = grid.columnOfField(QStringLiteral("IO_ID"));
    // The first click sorts ascending and the second descending, so the highest number, SZ004,
    // comes first.
    grid.toggleSort(number);
    grid.toggleSort(number);
    EXPECT_EQ(list->TCD().row(0).field(QStringLiteral("IO_ID")).asString(), QStringLiteral("SZ004"));
    EXPECT_EQ(grid.sortOrder(), Qt::DescendingOrder);
    // Reloading clears the dataset's sort and the header's sort indicator.
    list->refresh();
    EXPECT_TRUE(list->TCD().sort().isEmpty());
    EXPECT_EQ(grid.view()->horizontalHeader()->sortIndicatorSection(), -1);
    grid.toggleSort(number);
    EXPECT_EQ(grid.sortOrder(), Qt::AscendingOrder) << "after a reload the first click sorts ascending";
}

TEST_F(IncomeListTest, RefreshRepeatsTheCurrentCondition)
{
    open();
    // The 水电 node gives a condition that refresh must repeat. The new SZ005 row then shows up
    // beside SZ002.
    list->chooseTreeNode(node(QStringLiteral("水电")));
    const QString condition = list->TCD().commandText();
    addJournal(QStringLiteral("SZ005"), Today, QStringLiteral("水电"), QStringLiteral("0"), QStringLiteral("3"));
    list->findChild<QToolButton*>(QStringLiteral("sbtRefresh"))->click();
    EXPECT_EQ(list->TCD().commandText(), condition);
    EXPECT_EQ(shownNumbers(), (QStringList{"SZ002", "SZ005"}));
}

TEST_F(IncomeListTest, DeleteAsksFirstAndAppliesAtOnce)
{
    open();
    ASSERT_TRUE(list->TCD().locate(QStringLiteral("IO_ID"), QStringLiteral("SZ002")));
    // Each question takes the next queued answer. false cancels, so both rows stay.
    client.ui.prompter->answers = {false};
    list->deleteCurrent();
    EXPECT_EQ(shownNumbers().size(), 2);
    client.ui.prompter->answers = {true};
    list->deleteCurrent();
    EXPECT_EQ(shownNumbers(), QStringList{"SZ001"});
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from B_InCome where IO_ID='SZ002'")).toInt(), 0);
    // Both attempts ask question 1034, and neither shows a message box.
    EXPECT_EQ(client.ui.prompter->questions(), (QStringList{message("1034"), message("1034")}));
    EXPECT_EQ(client.ui.prompter->messages(), QStringList());
}

TEST_F(IncomeListTest, ADeleteTheServerRefusesPutsTheRowBack)
{
    open();
    ASSERT_TRUE(list->TCD().locate(QStringLiteral("IO_ID"), QStringLiteral("SZ002")));
    // Another workstation deleted the row meanwhile: the delete finds it no more.
    serverSql(QStringLiteral("delete from B_InCome where IO_ID='SZ002'"));
    client.ui.prompter->answers = {true};
    list->deleteCurrent();
    EXPECT_EQ(client.ui.prompter->messages(), QStringList{message("1031")});
    EXPECT_EQ(shownNumbers(), (QStringList{"SZ001", "SZ002"}));
    EXPECT_FALSE(list->TCD().hasChanges());
}

TEST_F(IncomeListTest, NewOpensAnEmptyDocumentWithTheTagAndRefreshes)
{
    open();
    int seenTag = 0;
    QString seenNumber = QStringLiteral("unset");
    // The editor of a new document is expected to start with an empty number.
    list->prepareEditor = [&](TestIncomeDialog& editor) { seenNumber = editor.documentNo(); };
    client.ui.runner->scripts << [&](QDialog& dialog) {
        seenTag = dialog.property(CommandTagProperty).toInt();
        addJournal(QStringLiteral("SZ009"), Today, QStringLiteral("房租"), QStringLiteral("5"), QStringLiteral("0"));
    };
    // The Ctrl+N shortcut reaches the grid only while the list is the active window.
    QApplication::setActiveWindow(list.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(list.get()));
    QTest::keyClick(&list->Grid(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(client.ui.runner->shown, QStringList{"FrmTestInComeEdit"});
    EXPECT_EQ(seenTag, 2013);
    EXPECT_EQ(seenNumber, QString());
    // SZ009 was written while the dialog was open. It appears only because the list reloads
    // afterwards.
    EXPECT_EQ(shownNumbers(), (QStringList{"SZ001", "SZ002", "SZ009"})) << "the list is refreshed";
}

TEST_F(IncomeListTest, OkAndEnterOpenTheCurrentRowWithoutReloading)
{
    open();
    ASSERT_TRUE(list->TCD().locate(QStringLiteral("IO_ID"), QStringLiteral("SZ002")));
    // SZ010 reaches the server but must not appear. This shows that opening a row does not reload
    // the list.
    addJournal(QStringLiteral("SZ010"), Today, QStringLiteral("房租"), QStringLiteral("5"), QStringLiteral("0"));
    list->findChild<QToolButton*>(QStringLiteral("sptOK"))->click();
    // Emitting rowActivated stands for Enter or a double-click on the row.
    emit list->Grid().rowActivated();
    EXPECT_EQ(list->editorKeys, (QVariantList{QStringLiteral("SZ002"), QStringLiteral("SZ002")}));
    EXPECT_EQ(shownNumbers().size(), 2) << "opening a row does not reload the list";

    // The begin date stays today and the end moves 1000 days back, so the range is empty.
    list->EndDate().setDate(Today.addDays(-1000));
    list->load();
    list->openCurrent();
    EXPECT_EQ(list->editorKeys.size(), 2) << "an empty list opens nothing";
}

TEST_F(IncomeListTest, ClosingKeepsTheColumnOrderAndWidths)
{
    open();
    // Column 4 is OMoney and column 2 is IOContent, as the stored rows checked below show.
    list->Grid().moveColumn(4, 0);
    list->Grid().view()->setColumnWidth(2, 171);
    list->findChild<QToolButton*>(QStringLiteral("sptClose"))->click();
    EXPECT_EQ(localValue(QStringLiteral("select ShowOrder from dit_Grid where TableName='FrmTestInCome' and FileName='OMoney'"))
                  .toInt(),
              0);
    EXPECT_EQ(localValue(QStringLiteral("select GridWidth1 from dit_Grid where TableName='FrmTestInCome' and "
                                        "FileName='IOContent'"))
                  .toInt(),
              171);

    // The window is reopened without the fixture's helper, and the saved order and width are
    // applied again on showing.
    auto reopened = std::make_unique<TestIncomeList>(client.session, client.dm);
    reopened->show();
    EXPECT_EQ(reopened->Grid().columnPosition(4), 0);
    EXPECT_EQ(reopened->Grid().column(2).width, 171);
}

TEST_F(IncomeListTest, InTheMdiAreaTheListIsMaximisedAndClosingItsFrameSavesToo)
{
    QMdiArea area;
    area.resize(900, 600);
    area.show();
    // The window is created with new because the MDI subwindow owns it. The QPointer tells when it
    // has been deleted.
    auto* window = new TestIncomeList(client.session, client.dm);
    QPointer<TestIncomeList> alive = window;
    QMdiSubWindow* sub = window->showInMdiArea(area);
    EXPECT_TRUE(sub->isMaximized());
    window->Grid().view()->setColumnWidth(0, 201);
    sub->close();
    // Delivers the deferred deletion that closing the subwindow queued, so the destruction and the
    // save happen before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(localValue(QStringLiteral("select GridWidth1 from dit_Grid where TableName='FrmTestInCome' and FileName='IO_ID'"))
                  .toInt(),
              201);
}

TEST_F(IncomeListTest, FieldButtonEditsTheColumnsAndAppliesThemAgain)
{
    open();
    client.ui.runner->scripts << [](QDialog& dialog) {
        // The cast relies on the dialog being the column editor, which the field button opens.
        auto& editor = static_cast<TFrmBaseGridCol&>(dialog);
        EXPECT_EQ(editor.TableName(), QStringLiteral("FrmTestInCome"));
        ClientDataset& rows = editor.rows();
        ASSERT_TRUE(rows.locate(QStringLiteral("FileName"), QStringLiteral("Remark")));
        rows.edit();
        rows.field(QStringLiteral("isShow1")).setAsBoolean(false);
        rows.post();
        // Saving in the editor is what makes the list apply the column settings again.
        editor.save();
    };
    list->findChild<QToolButton*>(QStringLiteral("sbtField"))->click();
    EXPECT_FALSE(list->Grid().column(list->Grid().columnOfField(QStringLiteral("Remark"))).visible);

    // Esc in the editor leaves the grid as it is.
    list->editColumns();
    // No script is queued for this second opening, and the hidden state stays as it was.
    EXPECT_EQ(client.ui.runner->shown.size(), 2);
    EXPECT_FALSE(list->Grid().column(list->Grid().columnOfField(QStringLiteral("Remark"))).visible);
}

TEST_F(IncomeListTest, PrintShowsThePreviewWhosePdfHoldsTheCaptionAndTheRows)
{
    open();
    // The file name has no extension. The preview saves to it with .pdf appended, which is the
    // path read below.
    const QString pdf = client.home.path(QStringLiteral("list"));
    client.ui.files->name = pdf;
    client.ui.runner->scripts << [](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), QStringLiteral("FrmGridPreview"));
        static_cast<GridPreviewDialog&>(dialog).savePdf();
    };
    list->findChild<QToolButton*>(QStringLiteral("sptEdit"))->click();
    const QString text = programOutput(QStringLiteral("pdftotext"), {pdf + QStringLiteral(".pdf"), QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("收入支出管理")));
    EXPECT_TRUE(text.contains(QStringLiteral("SZ001")));
    EXPECT_TRUE(text.contains(QStringLiteral("SZ002")));
    EXPECT_FALSE(text.contains(QStringLiteral("SZ003"))) << "only the rows of the list";
    // The expense of SZ002 appears with two decimals in the printed rows.
    EXPECT_TRUE(text.contains(QStringLiteral("120.50")));
}

TEST_F(IncomeListTest, PrintingWithoutAPrinterSaysSo)
{
    // The test expects message 9120, which can only come up when no printer is installed.
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "this workstation has printers";
    open();
    client.ui.runner->scripts << [](QDialog& dialog) { static_cast<GridPreviewDialog&>(dialog).print(); };
    list->print();
    EXPECT_EQ(client.ui.prompter->messages(), QStringList{message("9120")});
}

TEST_F(IncomeListTest, ExcelHandsTheGridToTheExchangeWindowExportOnly)
{
    open();
    list->exportExcel();
    // Without a registered exchange window, the export shows message 9101 and does nothing else.
    EXPECT_EQ(client.ui.prompter->messages(), QStringList{message("9101")}) << "no window registered yet";

    ExcelExchangeRequest seen;
    registerExcelExchange([&](const ExcelExchangeRequest& request) { seen = request; });
    list->findChild<QToolButton*>(QStringLiteral("sptExcel"))->click();
    // Clears the handler so that later tests again see no exchange window.
    registerExcelExchange({});
    EXPECT_EQ(seen.sourceGrid, &list->Grid());
    EXPECT_EQ(seen.tableName, QStringLiteral("B_InCome"));
    EXPECT_FALSE(seen.allowImport);
    EXPECT_EQ(seen.owner, list.get());
}

TEST_F(IncomeListTest, GridMenuRunsTheToolbarCommands)
{
    open();
    QMenu& menu = list->GridPM();
    QStringList texts;
    for (QAction* action : menu.actions())
        texts << action->text();
    // Six entries in this order, each mapped to a toolbar command.
    EXPECT_EQ(texts, (QStringList{"编辑显示列", "打印", "新增", "删除", "保存", "刷新"}));
    addJournal(QStringLiteral("SZ011"), Today, QStringLiteral("房租"), QStringLiteral("5"), QStringLiteral("0"));
    menu.findChild<QAction*>(QStringLiteral("pmRefresh"))->trigger();
    // SZ011 joins the two rows of today, giving three after the menu's refresh.
    EXPECT_EQ(shownNumbers().size(), 3);
}

// ---- a master list ----------------------------------------------------------------------------------

class PartnerListTest : public GridSessionTest {};

TEST_F(PartnerListTest, MasterListHasNoDateBarAndOpensNewRecordsWithMinusOne)
{
    // A master list has no date range. It loads the whole B_VC table, and its row count must match
    // the server's.
    TestPartnerList list(client.session, client.dm);
    list.show();
    EXPECT_FALSE(list.findChild<QWidget*>(QStringLiteral("DatePanel"))->isVisible());
    EXPECT_EQ(list.TCD().commandText(), QStringLiteral("select * from B_VC"));
    EXPECT_EQ(list.TCD().recordCount(), serverValue(QStringLiteral("select count(*) from B_VC")).toInt());
    list.newRecord();
    list.openCurrent();
    ASSERT_EQ(list.editorKeys.size(), 2);
    // A new record opens the editor with -1. Opening the current row passes that row's Aut_ID.
    EXPECT_EQ(list.editorKeys[0].toInt(), -1);
    EXPECT_EQ(list.editorKeys[1].toLongLong(), list.TCD().field(QStringLiteral("Aut_ID")).asInteger());
}

} // namespace

namespace {

TEST_F(IncomeListTest, ScrollingAndSortingReadNothingFromTheServer)
{
    {
        // 300 rows are inserted straight into the database file in one transaction. Together with
        // SZ001 and SZ002 this gives 302 rows for today.
        db::Database database = db::Database::open(databasePath());
        db::Transaction transaction(database);
        db::Statement insert = database.prepare(u"insert into B_InCome(IO_ID,IO_Date,IOContent,IMoney) values(?,?,'房租',?)");
        for (int i = 0; i < 300; ++i) {
            // Numbers run from SL0000 to SL0299, with income equal to the loop index. The date is
            // stored as toJetDays(Today).
            insert.bindAll({QStringLiteral("SL%1").arg(i, 4, 10, QChar(u'0')), toJetDays(Today), i});
            insert.execute();
        }
        transaction.commit();
    }
    int calls = 0;
    TDM counted;
    server::SessionOptions options;
    options.databasePath = databasePath();
    options.logFolder = client.home.root();
    // The counting transport increments calls on each request it passes on to the in-process
    // server.
    counted.SocketCon().connectTo(std::make_unique<CountingTransport>(std::make_unique<server::InProcessTransport>(options), calls));
    client.dm.makeCurrent();
    TestIncomeList window(client.session, counted);
    window.resize(900, 500);
    window.show();
    ASSERT_EQ(window.TCD().recordCount(), 302);
    // From here on, no scrolling, painting, moving to the last row or sorting may send any
    // request. The data is all held client-side once the list is open.
    const int afterOpen = calls;

    QTableView& view = *window.Grid().view();
    view.scrollToBottom();
    // Repainting forces the rows now in view to be drawn, so any fetch triggered by drawing would
    // be counted.
    view.viewport()->repaint();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    view.viewport()->repaint();
    window.TCD().last();
    window.Grid().toggleSort(window.Grid().columnOfField(QStringLiteral("IMoney")));
    view.viewport()->repaint();
    EXPECT_EQ(calls, afterOpen);
}

} // namespace
