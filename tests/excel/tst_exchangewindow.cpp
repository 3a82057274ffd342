// The Excel exchange window over the in-process data module: a list exported and imported back
// through a template, what the operator is told when an import cannot run or fails, the sample
// sheet, the designer's shortcut, how a list window opens it, and its screenshot
// (KV_SCREENSHOT_DIR=docs/screenshots build/tests/excel/tst_excel --gtest_filter='ExchangeWindow.Screenshot').
#include "excel/ExcelTestSupport.h"
#include "grids/GridTestSupport.h"
#include "grids/TestWindows.h"

#include "framework/excel/UExcelInOut.h"
#include "framework/grids/DataGrid.h"
#include "framework/grids/ExcelExchange.h"
#include "report/sheet/SheetReader.h"
#include "settings/Home.h"
#include "ui/ChineseDesktop.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace kv;
using namespace kv::report;
using namespace kv::test;

namespace {

// Runs a query directly on the database file and returns every row as a list of its column values
// in select order, so results before and after a round trip compare as plain lists.
QList<QVariantList> rowsOf(const QString& databasePath, const QString& sql)
{
    db::Database database = db::Database::open(databasePath);
    db::Statement statement = database.prepare(sql);
    QList<QVariantList> rows;
    while (statement.step()) {
        QVariantList row;
        for (int i = 0; i < statement.columnCount(); ++i)
            row << statement.value(i);
        rows << row;
    }
    return rows;
}

// The windows use the session and data module of the in-process client. The dataset and grid are
// fixture members so they outlive any window that points at them.
class ExchangeWindow : public GridSessionTest {
protected:
    // Builds a new exchange window per call, set to a table: B_Goods unless the caller names
    // another.
    std::unique_ptr<TFrmExcelInOut> window(const QString& table = QStringLiteral("B_Goods"))
    {
        auto exchange = std::make_unique<TFrmExcelInOut>(client.session, client.dm);
        exchange->TableName = table;
        return exchange;
    }

    // The goods list's grid.
    DataGrid& goodsList()
    {
        // Opens goods codes and names over the socket connection and binds the grid to them, so
        // exports read real server rows.
        goodsRows.setConnection(&client.dm.SocketCon());
        goodsRows.open(QStringLiteral("select G_ID, G_Name from B_Goods"));
        goodsGrid.setDataset(&goodsRows);
        return goodsGrid;
    }

    // Path under Home of the goods table's template, which an import needs before it can run.
    QString goodsTemplate() const { return Home::path(QStringLiteral("Exel/B_Goods.qxl")); }
    QString file(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }

    QTemporaryDir folder;
    ClientDataset goodsRows;
    DataGrid goodsGrid;
};

// A list shown in a grid, exported, its rows deleted and imported again through a template that
// maps the exported columns in their order: the rows come back as they were.
struct RoundTrip {
    const char* name;
    const char* table;
    QList<DataGridColumn> columns;
    const char* insert;          // rows marked with 'RT' in the marker column
    // The inserts fill this column with 'RT' and the template's fixed value fills it again, so the
    // select and the delete touch only this test's rows.
    const char* marker;
};

// The goods rows carry a 15-digit code as text, a NULL barcode, a name with double quotes, a small
// fraction and a yes/no of -1. The member rows carry day numbers, one with a half day, and a NULL
// end date.
const RoundTrip RoundTrips[] = {
    {"goods",
     "B_Goods",
     {{"G_ID", "编号", 130}, {"G_Name", "名称"}, {"G_BarCode", "条码"}, {"S_Price", "售价"}, {"isCH", "停用"}, {"XNum", "数量"}},
     "insert into B_Goods(G_ID,G_Name,G_BarCode,S_Price,isCH,XNum,G_PY) values"
     "('690123456789012','柠檬茶','6901234567892',12.5,-1,24,'RT'),('RT-2','咖啡 \"特浓\"',NULL,0.1,0,0,'RT')",
     "G_PY"},
    {"members",
     "P_VIP",
     {{"P_VIP", "卡号"}, {"VIPName", "姓名"}, {"VIPCardNo", "证件号"}, {"VIPMoney", "余额"}, {"JoinDate", "入会日期"},
      {"EndDate", "到期"}, {"isXQ", "续期"}},
     "insert into P_VIP(P_VIP,VIPName,VIPCardNo,VIPMoney,JoinDate,EndDate,isXQ,VIPRemark) values"
     "('R0001','张三','110101199001011234',100.5,45413,45777.5,-1,'RT'),('R0002','李四',NULL,0,45414,NULL,0,'RT')",
     "VIPRemark"},
};

TEST_F(ExchangeWindow, ExportedListsComeBackUnchangedThroughATemplate)
{
    for (const RoundTrip& trip : RoundTrips) {
        SCOPED_TRACE(trip.name);
        const QString table = QString::fromLatin1(trip.table);
        serverSql(QString::fromUtf8(trip.insert));
        QStringList fields;
        QList<TemplateColumn> columns;
        for (const DataGridColumn& column : trip.columns) {
            fields << column.field;
            // Template positions count 1, 2, 3 in grid column order, the order the export writes
            // them in.
            columns << TemplateColumn{column.field, column.title, int(columns.size()) + 1, {}};
        }
        // This column has sheet column 0 and a fixed value, so every imported row gets 'RT' in the
        // marker column even though the sheet has no such column.
        columns << TemplateColumn{QString::fromLatin1(trip.marker), QString(), 0, QStringLiteral("RT")};
        // Ordered by the first field, so before and after compare regardless of row order.
        const QString select = QStringLiteral("select %1 from %2 where %3='RT' order by %4")
                                   .arg(fields.join(u','), table, QString::fromLatin1(trip.marker), fields.first());
        const QList<QVariantList> before = rowsOf(databasePath(), select);
        // Exactly the two inserted rows match, so no other row already carries the marker.
        ASSERT_EQ(before.size(), 2);

        ClientDataset rows;
        rows.setConnection(&client.dm.SocketCon());
        rows.open(select);
        DataGrid grid;
        grid.setColumns(trip.columns);
        grid.setDataset(&rows);
        auto exchange = window(table);
        exchange->SourceGrid = &grid;
        // The file prompt answers with this name, and ExportGrid then appends .xlsx.
        client.ui.files->name = file(trip.name);
        ASSERT_TRUE(exchange->ExportGrid());
        const QString exported = file(trip.name) + QStringLiteral(".xlsx");

        const Sheet sheet = readFirstSheet(exported);
        // One title row plus the two data rows.
        ASSERT_EQ(sheet.rowCount(), 3);
        for (int c = 0; c < trip.columns.size(); ++c)
            EXPECT_EQ(sheet.text(1, c + 1), trip.columns[c].title);

        // The rows are deleted before the import, so whatever matches afterwards came from the
        // sheet.
        serverSql(QStringLiteral("delete from %1 where %2='RT'").arg(table, QString::fromLatin1(trip.marker)));
        writeTemplate(Home::path(QStringLiteral("Exel/%1.qxl").arg(table)), columns, table);
        exchange->importFile().setText(exported);
        // Cleared so that messages() holds only what the import says.
        client.ui.prompter->prompts.clear();
        EXPECT_TRUE(exchange->ImportFromExcel());
        EXPECT_EQ(messages(), QStringList{message("1032")});
        // Equal lists mean texts, numbers, yes/no values, dates and NULLs all came back as they
        // were exported.
        EXPECT_EQ(rowsOf(databasePath(), select), before);
    }
}

TEST_F(ExchangeWindow, OkExportsOrImportsByThePageShownAndCloses)
{
    auto exchange = window();
    exchange->SourceGrid = &goodsList();
    exchange->show();
    // The import page shows unless AllowImport is turned off, as the B_InCome window below checks.
    EXPECT_TRUE(exchange->pages().isTabVisible(1));
    EXPECT_EQ(exchange->pages().tabText(0), QStringLiteral("导出Excel"));
    client.ui.files->name = file("列表.XLS");
    // With page 0, the export page, shown, OK exports to the chosen name and hides the window.
    click(*exchange, "sptOK");
    EXPECT_TRUE(QFileInfo::exists(file("列表.xlsx"))) << "an old extension becomes .xlsx";
    EXPECT_FALSE(exchange->isVisible());

    exchange->show();
    exchange->pages().setCurrentIndex(1);
    // On the import page with an empty file field, OK shows message 9167 and leaves the window
    // open.
    click(*exchange, "sptOK");
    EXPECT_EQ(messages(), QStringList{message("9167")}) << "nothing chosen to import";
    EXPECT_TRUE(exchange->isVisible());
    client.ui.files->name = file("goods.xlsx");
    // This button fills the file field from the file prompt.
    click(*exchange, "bsSkinEdit2Button");
    EXPECT_EQ(exchange->importFile().text(), file("goods.xlsx"));

    auto exportOnly = window(QStringLiteral("B_InCome"));
    exportOnly->AllowImport = false;
    exportOnly->show();
    EXPECT_FALSE(exportOnly->pages().isTabVisible(1));
}

TEST_F(ExchangeWindow, ExportThatCannotBeWrittenOrIsCancelled)
{
    auto exchange = window();
    exchange->SourceGrid = &goodsList();
    // An empty name from the file prompt makes the export fail without any message.
    client.ui.files->name.clear();
    EXPECT_FALSE(exchange->ExportGrid());
    EXPECT_TRUE(messages().isEmpty());
    // A folder that does not exist makes writing fail. The one message starts with the text for
    // 9121 and carries more after it.
    client.ui.files->name = file("no-such-folder/list");
    EXPECT_FALSE(exchange->ExportGrid());
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().first().startsWith(message("9121")));
}

TEST_F(ExchangeWindow, ImportsThatCannotRunOrFailSaySoAndWhy)
{
    const QString sheetFile = file("goods.xlsx");
    QList<QVariantList> rows = {{QStringLiteral("编号"), QStringLiteral("名称")}};
    for (const char* code : {"N1", "N2", "G001"})
        rows << QVariantList{QString::fromLatin1(code), QStringLiteral("新")};
    writeRows(sheetFile, rows);
    // Holds a cell in column XFE, one past the last column a sheet may have.
    writeHandMadeXlsx(file("huge.xlsx"), "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>");
    // Plain text saved under a workbook's name.
    QFile text(file("text.xlsx"));
    text.open(QIODevice::WriteOnly);
    text.write("编号,名称\n");
    text.close();
    const QList<TemplateColumn> columns = {{QStringLiteral("G_ID"), QStringLiteral("编号"), 1, {}},
                                           {QStringLiteral("G_Name"), QStringLiteral("名称"), 2, {}}};

    // The cases run in order and their preparations stay in place. The template written in the
    // second case serves the third and fourth, and the index added in the fourth refuses G001 in
    // sheet row 4.
    const struct {
        const char* name;
        std::function<void()> prepare;
        QString file;
        const char* code;
        const char* detail;
    } cases[] = {
        {"no template", [] {}, sheetFile, "9163", "Exel\\B_Goods.qxl"},
        {"not a workbook", [&] { writeTemplate(goodsTemplate(), columns); }, file("text.xlsx"), "9160", "text.xlsx"},
        {"beyond the format", [] {}, file("huge.xlsx"), "9161", "huge.xlsx"},
        {"a row the table refuses",
         [&] { serverSql(QStringLiteral("create unique index UX_TestGoodsCode on B_Goods(G_ID)")); },
         sheetFile, "9162", "第4行，“编号”列：与已有的记录重复"},
    };
    const qint64 goods = serverValue(QStringLiteral("select count(*) from B_Goods")).toLongLong();
    for (const auto& c : cases) {
        c.prepare();
        client.ui.prompter->prompts.clear();
        auto exchange = window();
        exchange->importFile().setText(c.file);
        EXPECT_FALSE(exchange->ImportFromExcel()) << c.name;
        // Each failure gives one message: the code's text, a line break, then either the file name
        // or the row, column and reason.
        EXPECT_EQ(messages(), QStringList{message(c.code) + u'\n' + QString::fromUtf8(c.detail)}) << c.name;
    }
    // None of the cases kept a row, not even N1 and N2 before the refused one.
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from B_Goods")).toLongLong(), goods);
}

TEST_F(ExchangeWindow, SampleSheetAndTemplateDesignerShortcut)
{
    auto exchange = window();
    exchange->show();
    // Without a sample workbook, the button names the file it looked for.
    click(*exchange, "bsSkinSpeedButton1");
    EXPECT_EQ(messages(), QStringList{message("9166") + QStringLiteral("\nExel\\B_Goods.xlsx")});
    // A sample saved as .xls in the writable home is opened by the same button, even though the
    // message above names .xlsx.
    const QString sample = Home::pathForWriting(QStringLiteral("Exel/B_Goods.xls"));
    writeRows(sample, {{QStringLiteral("编号")}});
    click(*exchange, "bsSkinSpeedButton1");
    EXPECT_EQ(client.ui.opener->opened, QList<QUrl>{QUrl::fromLocalFile(sample)});

    // The window must be active for the Ctrl+F2 shortcut to reach it.
    QApplication::setActiveWindow(exchange.get());
    QTest::keyClick(exchange.get(), Qt::Key_F2, Qt::ControlModifier);
    EXPECT_EQ(client.ui.runner->shown, QStringList{"FrmSet"});
    // A workstation without the data file has no designer.
    ASSERT_TRUE(QFile::rename(databasePath(), databasePath() + QStringLiteral(".away")));
    QTest::keyClick(exchange.get(), Qt::Key_F2, Qt::ControlModifier);
    // The file is renamed back before checking, so a failed expectation cannot leave the database
    // file away for later tests.
    ASSERT_TRUE(QFile::rename(databasePath() + QStringLiteral(".away"), databasePath()));
    EXPECT_EQ(client.ui.runner->shown, QStringList{"FrmSet"});
}

TEST_F(ExchangeWindow, ListWindowsOpenItWithTheirGridAndTable)
{
    installExcelExchange(client.session, client.dm);
    TestIncomeList list(client.session, client.dm);
    list.show();
    bool checked = false;
    // Runs when the exchange dialog is shown and checks what the list window passed: its table,
    // its grid, an export-only page set, and itself as parent.
    client.ui.runner->scripts << [&](QDialog& dialog) {
        auto& exchange = static_cast<TFrmExcelInOut&>(dialog);
        EXPECT_EQ(exchange.TableName, QStringLiteral("B_InCome"));
        EXPECT_EQ(exchange.SourceGrid.data(), &list.Grid());
        EXPECT_FALSE(exchange.pages().isTabVisible(1)) << "a document list exports only";
        EXPECT_EQ(exchange.parentWidget(), &list);
        checked = true;
    };
    list.findChild<QToolButton*>(QStringLiteral("sptExcel"))->click();
    registerExcelExchange({});
    EXPECT_TRUE(checked);
    // The dialog was shown exactly once.
    EXPECT_EQ(client.ui.runner->shown, QStringList{"FrmExcelInOut"});
}

TEST_F(ExchangeWindow, Screenshot)
{
    installChineseDesktop(*qApp);
    auto exchange = window();
    exchange->show();
    exchange->pages().setCurrentIndex(1);
    // This path only appears in the field for the picture; no file is read.
    exchange->importFile().setText(QStringLiteral("/home/前台/商品资料.xlsx"));
    // Waits until the window is on screen, so grab() has painted content.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(exchange.get()));
    const QImage image = exchange->grab().toImage();
    EXPECT_EQ(exchange->windowTitle(), QStringLiteral("Excel导入导出"));
    const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    // Without KV_SCREENSHOT_DIR the test only checks the title and keeps no image.
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        ASSERT_TRUE(image.save(QDir(folder).filePath(QStringLiteral("kvdesk-excel.png")), "PNG"));
    }
}

} // namespace
