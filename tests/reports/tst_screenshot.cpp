// Renders a shipped report over the demo rows, as a grid and as its bar chart. With
// KV_SCREENSHOT_DIR set, the pictures are written there (docs/screenshots keeps them):
//   KV_SCREENSHOT_DIR=docs/screenshots build/tests/reports/tst_reports --gtest_filter='ReportScreenshot.*'
#include "reports/ReportTestSupport.h"

#include "framework/grids/DataGrid.h"
#include "framework/grids/DateEdit.h"
#include "framework/reports/ReportChart.h"
#include "framework/reports/URep.h"
#include "ui/ChineseDesktop.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTabWidget>
#include <QTest>

#include <memory>

using namespace kv;
using namespace kv::test;

namespace {

class ReportScreenshot : public ReportSessionTest {
protected:
    // The shipped report in its viewer, at a desk's size, run over the last seven days.
    std::unique_ptr<TFrmRep> runOverTheDemoWeek(const QString& tag)
    {
        installChineseDesktop(*qApp);
        auto viewer = std::make_unique<TFrmRep>(client.session, client.dm, shippedReport(tag));
        viewer->resize(1180, 680);
        viewer->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
        // The viewer maximises itself when activated; the offscreen screen is smaller than a desk's.
        QCoreApplication::processEvents();
        viewer->showNormal();
        viewer->resize(1180, 680);
        viewer->BeginDate().setDate(QDate::currentDate().addDays(-7));
        viewer->EndDate().setDate(QDate::currentDate());
        viewer->find();
        return viewer;
    }

    void save(const QImage& image, const char* name)
    {
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 7) {
            for (int x = 0; x < image.width(); x += 7)
                colours.insert(image.pixel(x, y));
        }
        EXPECT_GT(colours.size(), 10);
        const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        ASSERT_TRUE(image.save(QDir(folder).filePath(QString::fromLatin1(name)), "PNG"));
    }
};

TEST_F(ReportScreenshot, TakingsByDayAsAGridAndAsABarChart)
{
    const auto shown = runOverTheDemoWeek(QStringLiteral("103"));
    TFrmRep& viewer = *shown;
    ASSERT_EQ(viewer.TCD().recordCount(), 7);
    viewer.Grid().view()->selectRow(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer.Grid().footerText(0), QStringLiteral("7"));
    save(viewer.grab().toImage(), "kvdesk-report.png");

    viewer.Pages().setCurrentIndex(1);
    viewer.chooseLabelColumn(QStringLiteral("营业日期"));
    viewer.chooseValueColumn(QStringLiteral("实收金额"));
    viewer.showChart(ChartKind::VerticalBar);
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer.Chart().series().values.size(), 7);
    save(viewer.grab().toImage(), "kvdesk-report-chart.png");
}

// The crosstab of the catalogue: a column per branch of the demo week's takings, beside the day
// and its total, each summed under the grid.
TEST_F(ReportScreenshot, TakingsByDayAndBranchAsACrosstab)
{
    const auto shown = runOverTheDemoWeek(QStringLiteral("107"));
    TFrmRep& viewer = *shown;
    ASSERT_EQ(viewer.TCD().recordCount(), 7);
    QStringList titles;
    for (const DataGridColumn& column : viewer.Grid().columns())
        titles << column.title;
    EXPECT_EQ(titles.join(u'|').toStdString(), "营业日期|合计|一分店|总店");
    viewer.Grid().view()->selectRow(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer.Grid().footerText(0), QStringLiteral("7"));
    EXPECT_FALSE(viewer.Grid().footerText(2).isEmpty());
    // Both branches together are the day's total.
    const QString totals = viewer.Grid().footerText(1);
    EXPECT_FALSE(totals.isEmpty());
    save(viewer.grab().toImage(), "kvdesk-report-crosstab.png");
}

} // namespace
