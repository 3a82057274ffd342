// The report viewer over the demo database: composing and running, the columns from the
// workstation's settings (copied down from the server the first time), the chart, the outputs.
#include "reports/ReportTestSupport.h"

#include "common/CountingTransport.h"

#include "framework/grids/DataGrid.h"
#include "framework/grids/DateEdit.h"
#include "framework/grids/FilterPanel.h"
#include "framework/reports/ReportChart.h"
#include "framework/reports/ReportColumns.h"
#include "framework/reports/URep.h"

#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QTimeEdit>

using namespace kv;
using namespace kv::test;

namespace {

// Drives the report viewer window through the calls a user's actions make: opening it, setting the
// period and the filter panel, running it with find or confirm, editing columns, charting and
// exporting. Each test opens a TFrmRep over a shipped report definition, sometimes altered first.
// It then checks the opened dataset, the grid's visible titles, the workstation's stored rows
// counted by report name, and the messages raised. Column rows are copied into the workstation's
// store when the viewer opens, or made from a run's result fields, and accept writes the order and
// widths back. The chart reads only rows already loaded, and a counting transport confirms that
// painting it sends no request.
class ViewerTest : public ReportSessionTest {
protected:
    // Builds the viewer from the shipped definition with that tag and shows it; the caller owns
    // the window, which closes when the pointer goes.
    std::unique_ptr<TFrmRep> open(const QString& tag)
    {
        auto viewer = std::make_unique<TFrmRep>(client.session, client.dm, shippedReport(tag));
        viewer->show();
        return viewer;
    }

    QStringList titles(const TFrmRep& viewer)
    {
        QStringList result;
        // Walks the columns in display order, so a moved or hidden column is listed as the user
        // sees it, not as it is stored.
        for (int index : viewer.Grid().visibleColumnsInOrder())
            result << viewer.Grid().column(index).title;
        return result;
    }
};

TEST_F(ViewerTest, OpensWithoutRunningAndCopiesTheServersColumnsDown)
{
    // The report's stored rows are counted before opening, so the later count of 5 can only come
    // from the copy the viewer makes while opening.
    ASSERT_EQ(localCount(QStringLiteral("RepYY003")), 0);
    auto viewer = open(QStringLiteral("103"));
    // Opening must not run the query: the dataset stays closed until find or confirm.
    EXPECT_FALSE(viewer->TCD().isOpen());
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("每日营业额"));
    EXPECT_TRUE(viewer->hasPeriodBar());
    // By default the period starts on the first day of the current month.
    EXPECT_EQ(viewer->BeginDate().date(), QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
    EXPECT_EQ(localCount(QStringLiteral("RepYY003")), 5);
    EXPECT_EQ(titles(*viewer), (QStringList{"营业日期", "单数", "消费金额", "优惠金额", "实收金额"}));
    // Of the five titles, one is offered for the label axis and the other four as values.
    EXPECT_EQ(viewer->XAxis().count(), 1);
    EXPECT_EQ(viewer->XAxis().itemText(0), QStringLiteral("营业日期"));
    EXPECT_EQ(viewer->YAxis().count(), 4);
    // Buttons show words, not component names, in a home whose caption file lacks the viewer.
    EXPECT_EQ(child<QWidget>(*viewer, "sptOpen").property("text").toString(), QStringLiteral("查询"));
    // The caption file never renames the report, also when the caption editor applies it.
    client.session.WriteIniText(QStringLiteral("language.cs"), QStringLiteral("FrmRep"), QStringLiteral("caption"),
                                QStringLiteral("别的报表"));
    // Called through the base class, the way the caption editor applies a caption file; the FrmRep
    // caption written just above must still leave the report's own name as the title.
    static_cast<TFrmBase&>(*viewer).ApplyCaptions();
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("每日营业额"));
}

TEST_F(ViewerTest, FindIgnoresThePanelAndOkTakesItQuotesIncluded)
{
    auto viewer = open(QStringLiteral("101"));
    // Thirty days back covers the demo bills; the BNo editor is found by its field inside the
    // filter group box.
    viewer->BeginDate().setDate(QDate::currentDate().addDays(-30));
    viewer->EndDate().setDate(QDate::currentDate());
    auto* number = qobject_cast<QLineEdit*>(filterEditor(viewer->GBFilter(), QStringLiteral("BNo")));
    ASSERT_NE(number, nullptr);
    // An apostrophe inside the value checks that the filter text is quoted by doubling and not cut
    // short.
    number->setText(QStringLiteral("O'Brien"));

    viewer->find();
    ASSERT_TRUE(viewer->TCD().isOpen());
    EXPECT_EQ(viewer->TCD().recordCount(), 28);   // a week of four rooms' bills
    // Find runs the report's own statement, so nothing typed in the panel reaches the command.
    EXPECT_FALSE(viewer->TCD().commandText().contains(QStringLiteral("Brien")));

    viewer->confirm();
    ASSERT_TRUE(viewer->TCD().isOpen());
    // Confirm takes the panel: the single quote appears doubled inside the like pattern, no bill
    // number matches, and the run gives 0 rows without any message.
    EXPECT_EQ(viewer->infoText(), QStringLiteral("BNo like '%O''Brien%'"));
    EXPECT_EQ(viewer->TCD().recordCount(), 0);
    EXPECT_TRUE(messages().isEmpty());

    number->clear();
    viewer->confirm();   // an empty panel is the same statement as Find
    EXPECT_EQ(viewer->TCD().recordCount(), 28);
}

TEST_F(ViewerTest, ABranchOperatorSeesOnlyTheBranchsRows)
{
    auto viewer = open(QStringLiteral("101"));
    viewer->BeginDate().setDate(QDate::currentDate().addDays(-30));
    // The branch is set after opening and still applies, so it is read at each run; 7 of the 28
    // rows belong to that branch.
    client.session.BranchFilter = QStringLiteral("一分店");
    viewer->find();
    EXPECT_EQ(viewer->TCD().recordCount(), 7);   // B02 only
    // The branch reaches the command as an EFD condition wrapped in parentheses.
    EXPECT_TRUE(viewer->TCD().commandText().contains(QStringLiteral("(EFD='一分店')")));
}

TEST_F(ViewerTest, AStatementTheServerRefusesIsShownAndTheWindowStays)
{
    ReportDefinition report = shippedReport(QStringLiteral("202"));
    // Selecting a column the table lacks makes the server refuse the statement.
    report.sql0 = QStringLiteral("select NoSuchColumn from P_VIP");
    TFrmRep viewer(client.session, client.dm, report);
    viewer.show();
    // Report 202 has no period, so no date bar is built.
    EXPECT_FALSE(viewer.hasPeriodBar());
    viewer.find();
    // The refused run leaves the dataset closed, raises exactly one message and keeps the window
    // open.
    EXPECT_FALSE(viewer.TCD().isOpen());
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(viewer.isVisible());
}

TEST_F(ViewerTest, WithoutRowsAnywhereTheResultsFieldsBecomeRowsAndClosingSavesOrderAndWidths)
{
    ReportDefinition report = shippedReport(QStringLiteral("202"));
    // A report name with no stored rows anywhere, so there is nothing to copy down.
    report.frmName = QStringLiteral("RepNew");
    {
        TFrmRep viewer(client.session, client.dm, report);
        viewer.show();
        viewer.reject();   // nothing to save: no rows were made
    }
    EXPECT_EQ(localCount(QStringLiteral("RepNew")), 0);

    TFrmRep viewer(client.session, client.dm, report);
    viewer.show();
    viewer.find();
    // Once a run has a result, reloading the columns stores one row per result field, 8 in all.
    viewer.LoadGridColumns();   // as after the column editor
    EXPECT_EQ(localCount(QStringLiteral("RepNew")), 8);
    // The VIPMoney row records its field type as 2.
    EXPECT_EQ(localValue(QStringLiteral("select DataType from dit_Grid where TableName='RepNew' and FileName='VIPMoney'")).toInt(), 2);
    viewer.LoadGridColumns();
    ASSERT_EQ(viewer.Grid().columnCount(), 8);
    // The column moved from 0 to 2 and the widened column are what accept must persist.
    viewer.Grid().moveColumn(0, 2);
    DataGridColumn name = viewer.Grid().column(1);
    name.width = 177;
    viewer.Grid().setColumn(1, name);
    viewer.accept();
    // P_VIP, dragged from the first place, is saved with ShowOrder 2, and VIPName with width 177.
    EXPECT_EQ(localValue(QStringLiteral("select ShowOrder from dit_Grid where TableName='RepNew' and FileName='P_VIP'")).toInt(), 2);
    EXPECT_EQ(localValue(QStringLiteral("select GridWidth1 from dit_Grid where TableName='RepNew' and FileName='VIPName'")).toInt(), 177);
}

// The column editor closed without saving still leaves the grid showing what the settings hold:
// the first time, the result's fields made into rows.
TEST_F(ViewerTest, TheColumnsAreReadAgainWhateverTheColumnEditorAnswered)
{
    ReportDefinition report = shippedReport(QStringLiteral("202"));
    report.frmName = QStringLiteral("RepNew");
    TFrmRep viewer(client.session, client.dm, report);
    viewer.show();
    viewer.find();
    ASSERT_EQ(localCount(QStringLiteral("RepNew")), 0);

    for (int time = 0; time < 2; ++time) {
        // Each pass queues a script that rejects the editor as soon as editColumns shows it.
        client.ui.runner->scripts << [](QDialog& editor) { editor.reject(); };
        viewer.editColumns();
    }

    // The editor was shown both times; even though it was rejected, the grid was reloaded and the
    // 8 rows exist.
    EXPECT_EQ(client.ui.runner->shown.size(), 2);
    EXPECT_EQ(localCount(QStringLiteral("RepNew")), 8);
    EXPECT_EQ(viewer.Grid().columnCount(), 8);
}

TEST_F(ViewerTest, FootersFollowTheRowsSumsAndCounts)
{
    // A becomes a label title only and is not among the grid's columns, so the grid's list starts
    // with B.
    const ReportColumnLayout layout = reportColumnLayout({
        {1, QStringLiteral("A"), QStringLiteral("甲"), {}, 1, 50, 1, true, true, false, false, true, false, true},
        {2, QStringLiteral("B"), QStringLiteral("乙"), QStringLiteral("自定"), 0, 60, 2, true, true, false, false, true, true, false},
        {3, QStringLiteral("C"), QStringLiteral("丙"), {}, 2, 70, 2, true, true, false, false, true, true, true},
        {4, QStringLiteral("D"), QStringLiteral("丁"), {}, 3, 70, 2, false, true, false, false, true, true, false},
    });
    ASSERT_EQ(layout.columns.size(), 3);
    EXPECT_EQ(layout.columns[0].field, QStringLiteral("B"));
    // B's custom title replaces its plain title in the grid, while the value list still offers it
    // as 乙.
    EXPECT_EQ(layout.columns[0].title, QStringLiteral("自定"));
    EXPECT_EQ(layout.columns[0].footer, FooterKind::Sum);
    EXPECT_EQ(layout.columns[1].footer, FooterKind::Count);
    EXPECT_EQ(layout.columns[2].footer, FooterKind::Count);   // a count wins over a sum
    EXPECT_EQ(layout.labelTitles, QStringList{"甲"});
    EXPECT_EQ(layout.valueTitles, (QStringList{"乙", "丙"}));   // hidden rows are not offered
}

TEST_F(ViewerTest, TheChartTakesTheLoadedRowsAndItsColumnsByTitle)
{
    auto viewer = open(QStringLiteral("105"));
    viewer->BeginDate().setDate(QDate::currentDate().addDays(-30));
    viewer->find();
    // Four rooms have finished bills in the period, one row each.
    ASSERT_EQ(viewer->TCD().recordCount(), 4);
    viewer->chooseLabelColumn(QStringLiteral("房台"));
    viewer->chooseValueColumn(QStringLiteral("实收金额"));
    const ChartSeries series = viewer->Chart().series();
    EXPECT_EQ(series.labels, (QStringList{"A01", "A02", "B01", "B02"}));
    double total = 0;
    for (double value : series.values)
        total += value;
    // The chart's values add up to the server's total of finished bills, so each loaded row feeds
    // one value and none is counted twice.
    EXPECT_DOUBLE_EQ(total, serverValue(QStringLiteral("select sum(GTotal) from D_XFMaster where isFinish<>0")).toDouble());

    // The chart shows the rows as loaded: new rows on the server wait for the next run.
    serverSql(QStringLiteral("update D_XFMaster set GTotal=0"));
    // After the server's totals are zeroed, picking another value column still shows positive
    // amounts, because they come from the rows already loaded.
    viewer->chooseValueColumn(QStringLiteral("消费金额"));
    viewer->showChart(ChartKind::Pie);
    EXPECT_GT(viewer->Chart().series().values.value(0), 0);
    viewer->chooseLabelColumn(QStringLiteral("没有这一列"));   // no row: nothing changes
    EXPECT_EQ(viewer->Chart().series().labels.size(), 4);
}

// A crosstab's branch columns follow the data at every run, beside its stored rows, and the chart
// offers them; they are never stored.
TEST_F(ViewerTest, ACrosstabShowsTheColumnsItsDataGivesAtEveryRun)
{
    auto viewer = open(QStringLiteral("107"));
    viewer->BeginDate().setDate(QDate::currentDate().addDays(-30));
    viewer->find();
    // After the two stored rows comes one column per branch found in the data.
    EXPECT_EQ(titles(*viewer), (QStringList{"营业日期", "合计", "一分店", "总店"}));
    serverSql(QStringLiteral("update D_XFMaster set EFD='二分店' where R_ID='B01'"));
    viewer->find();
    // Moving room B01 to a third branch adds a column at the next run, with no column edit.
    EXPECT_EQ(titles(*viewer), (QStringList{"营业日期", "合计", "二分店", "一分店", "总店"}));
    viewer->LoadGridColumns();   // as after the column editor
    // Reloading the stored settings keeps the data's columns beside them.
    EXPECT_EQ(titles(*viewer), (QStringList{"营业日期", "合计", "二分店", "一分店", "总店"}));
    viewer->chooseLabelColumn(QStringLiteral("营业日期"));
    viewer->chooseValueColumn(QStringLiteral("二分店"));
    EXPECT_GT(viewer->Chart().series().values.value(0), 0);
    viewer->accept();
    // Only the two stored rows are saved; the branch columns are not.
    EXPECT_EQ(localCount(QStringLiteral("RepYY007")), 2);
}

// Bars and slices are coloured; the axes, grid lines and texts are not.
bool hasColouredPixel(const QImage& image)
{
    // Scans every pixel and stops at the first whose HSV saturation passes 100 on Qt's 0 to 255
    // scale; greys and black have saturation 0.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).hsvSaturation() > 100)
                return true;
        }
    }
    return false;
}

TEST_F(ViewerTest, PaintingTheChartPageAsksTheServerNothing)
{
    int requests = 0;
    server::SessionOptions options;
    options.databasePath = databasePath();
    options.logFolder = client.home.root();
    // The connection is replaced by an in-process server wrapped so that each request adds one to
    // the local counter.
    client.dm.SocketCon().connectTo(
        std::make_unique<CountingTransport>(std::make_unique<server::InProcessTransport>(options), requests));
    auto viewer = open(QStringLiteral("105"));
    // A fixed size gives the grabbed image room for bars and slices.
    viewer->resize(900, 500);
    viewer->BeginDate().setDate(QDate::currentDate().addDays(-30));
    const int beforeRun = requests;
    viewer->find();
    ASSERT_EQ(viewer->TCD().recordCount(), 4);
    const int afterRun = requests;
    ASSERT_GT(afterRun, beforeRun);   // the count sees the viewer's query

    // The chart's page is made current before painting.
    viewer->Pages().setCurrentIndex(1);
    viewer->chooseLabelColumn(QStringLiteral("房台"));
    viewer->chooseValueColumn(QStringLiteral("实收金额"));
    for (ChartKind kind : {ChartKind::VerticalBar, ChartKind::HorizontalBar, ChartKind::Pie}) {
        viewer->showChart(kind);
        // Each kind must draw at least one saturated pixel; if it does not, the kind's number is
        // printed.
        EXPECT_TRUE(hasColouredPixel(viewer->Chart().grab().toImage())) << int(kind);
    }
    EXPECT_EQ(viewer->Chart().series().values.size(), 4);
    // Drawing three kinds of chart sent no request beyond those of the run.
    EXPECT_EQ(requests, afterRun);
}

TEST_F(ViewerTest, ExcelExportWritesTheChosenNameAndOpensIt)
{
    auto viewer = open(QStringLiteral("103"));
    viewer->BeginDate().setDate(QDate::currentDate().addDays(-30));
    viewer->find();
    // The save dialog answers with a name that has no extension; the viewer adds .xlsx.
    client.ui.files->name = client.home.path(QStringLiteral("每日营业额"));
    viewer->exportExcel();
    const QString written = client.home.path(QStringLiteral("每日营业额.xlsx"));
    EXPECT_TRUE(QFile::exists(written));
    ASSERT_EQ(client.ui.opener->opened.size(), 1);
    // The written file is handed to the opener exactly once, as a local file URL.
    EXPECT_EQ(client.ui.opener->opened[0].toLocalFile(), written);

    client.ui.files->name = client.home.path(QStringLiteral("no/such/folder/x.xlsx"));
    viewer->exportExcel();
    // Writing into a folder that does not exist raises message 9121 and opens nothing more.
    EXPECT_EQ(messages().last(), message("9121"));
    EXPECT_EQ(client.ui.opener->opened.size(), 1);
}

} // namespace
