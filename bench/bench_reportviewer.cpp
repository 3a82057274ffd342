// What the report viewer costs: a report over 100 000 bill lines grouped by day, run through the
// viewer (composition, the server's translator and guard, the dataset, the grid painted) against
// the same statement through the SQLite C API in one process; and the chart page of a 1 000-row
// result painted from the rows already loaded, against the query that loaded them.
#include "OffscreenBench.h"
#include "SqliteReading.h"

#include "common/CountingTransport.h"
#include "common/ScriptedInteraction.h"
#include "common/server/TestServer.h"

#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/grids/DataGrid.h"
#include "framework/grids/DateEdit.h"
#include "framework/reports/ReportChart.h"
#include "framework/reports/URep.h"
#include "remote/SocketTransport.h"
#include "text/JetDate.h"
#include "text/Money.h"

#include <QImage>
#include <QTabWidget>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace kv;

namespace {

constexpr int Lines = 100000;
constexpr int LinesPerBill = 10;
constexpr int Days = 365;
const QDate FirstDay(2024, 1, 1);

// Takings by day over the bill lines, as a site would define it.
ReportDefinition takingsByDay()
{
    // The `order` text carries the `group by` as well as the `order by`, so the viewer must append
    // it after the `where` part for the grouped statement to be valid.
    ReportDefinition report;
    report.frmName = QStringLiteral("RepBenchDay");
    report.tag = QStringLiteral("901");
    report.name = QStringLiteral("每日消费明细汇总");
    report.rid = QStringLiteral("BENCH1");
    report.sql0 = QStringLiteral("select Format(M.GathDate,'yyyy-mm-dd') as GathDay,count(*) as LineCount,"
                                 "sum(D.Amount) as SumAmount,sum(D.Total) as SumTotal "
                                 "from D_XFDetail D inner join D_XFMaster M on D.XFAut_ID=M.Aut_ID");
    report.where = QStringLiteral("M.isFinish=true");
    report.dateField = QStringLiteral("M.GathDate");
    report.order = QStringLiteral("group by Format(M.GathDate,'yyyy-mm-dd') order by Format(M.GathDate,'yyyy-mm-dd')");
    return report;
}

// One row per bill of the first 1 000 bills: a result the chart draws a bar per row of.
ReportDefinition firstBills()
{
    // No date field is set, so only the `where` on Aut_ID limits the rows. The benchmarks expect
    // exactly 1 000, which holds while Aut_ID follows the insertion order of the 10 000 bills from
    // 1.
    ReportDefinition report;
    report.frmName = QStringLiteral("RepBenchBills");
    report.tag = QStringLiteral("902");
    report.name = QStringLiteral("单据金额");
    report.rid = QStringLiteral("BENCH2");
    report.sql0 = QStringLiteral("select BNo,GTotal from D_XFMaster");
    report.where = QStringLiteral("Aut_ID<=1000");
    report.order = QStringLiteral("order by BNo");
    return report;
}

void insertBills(db::Database& database)
{
    // One transaction around all 110 000 inserts, committed at the end, so they are not each
    // committed on their own.
    db::Transaction transaction(database);
    // Both statements are prepared once and rebound for every row. isFinish is always 1, so every
    // bill passes the report's `M.isFinish=true` filter.
    db::Statement bill = database.prepare(
        u"insert into D_XFMaster(BNo,R_ID,OpenDate,GathDate,isFinish,GType,GTotal,Total,XFTotal,EFD) "
        u"values(?,?,?,?,1,0,?,?,?,'总店')");
    db::Statement line = database.prepare(
        u"insert into D_XFDetail(BNo,XFAut_ID,R_ID,G_ID,G_Name,YPrice,Amount,Discount,Total,EFD) "
        u"values(?,?,?,?,?,?,?,1,?,'总店')");
    // Lines / LinesPerBill gives 10 000 bills. Their numbers modulo Days reach every day from 0 to
    // 364, so the grouped report has exactly 365 rows.
    for (int number = 0; number < Lines / LinesPerBill; ++number) {
        // Zero-padding to eight digits keeps text order equal to bill order, e.g. bill 42 becomes
        // XF00000042. Rooms cycle through A00 to A19.
        const QString billNo = QStringLiteral("XF%1").arg(number, 8, 10, QLatin1Char('0'));
        const QString room = QStringLiteral("A%1").arg(number % 20, 2, 10, QLatin1Char('0'));
        // Bill 400 is settled 35 days after FirstDay (400 % 365) at 18:40 (18 + 400 % 5, 400 %
        // 60). It is opened two hours earlier.
        const QDateTime settled(FirstDay.addDays(number % Days), QTime(18 + number % 5, number % 60));
        // A bill's total is ten lines of 150000 units each, so the master agrees with the sum of
        // its lines.
        const Money total = Money::fromUnits(qint64(LinesPerBill) * 150000);
        bill.bindAll({billNo, room, toJetDays(settled.addSecs(-7200)), toJetDays(settled), QVariant::fromValue(total),
                      QVariant::fromValue(total), QVariant::fromValue(total)});
        bill.execute();
        // The row id of the bill just inserted links its lines through XFAut_ID, the column the
        // report joins to M.Aut_ID.
        const qint64 billId = database.lastInsertRowId();
        for (int i = 0; i < LinesPerBill; ++i) {
            const Money price = Money::fromUnits(150000);
            // Goods G000 to G009 repeat in every bill. Amount is 1 and Total equals the price, so
            // a day's SumAmount equals its LineCount.
            line.bindAll({billNo, billId, room, QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0')),
                          QStringLiteral("商品%1").arg(i), QVariant::fromValue(price), 1, QVariant::fromValue(price)});
            line.execute();
        }
    }
    transaction.commit();
}

struct Fixture {
    Fixture()
    {
        // The rows are written straight into the server's database before any client connects.
        db::Database database = server.openDatabase();
        insertBills(database);
        dm.makeCurrent();
        auto socket = std::make_unique<remote::SocketTransport>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), server.port(), 10000);
        // CountingTransport wraps the socket and increments `requests` on each request.
        // PaintChartOfThousandRows compares that count before and after painting.
        dm.SocketCon().connectTo(std::make_unique<test::CountingTransport>(std::move(socket), requests));
        dm.openGridSettings();
        session.makeCurrent();
        session.InstallDefaultFiles();
        session.interaction() = ui.interaction();
        session.UserIsSys = true;
        // The first run writes the column settings and fills the page cache; it belongs to no benchmark.
        TFrmRep first(session, dm, takingsByDay());
        first.show();
        runFullYear(first);
        first.LoadGridColumns();
    }

    static void runFullYear(TFrmRep& viewer)
    {
        // FirstDay to FirstDay plus 365 days covers every settlement day, since those run from day
        // 0 to day 364.
        viewer.BeginDate().setDate(FirstDay);
        viewer.EndDate().setDate(FirstDay.addDays(Days));
        viewer.find();
    }

    test::TestServer server;
    int requests = 0;   // every request the client's data module sends to the server
    TDM dm;
    // Members are constructed in declaration order. So the server exists before the constructor
    // body opens it, and dm exists before session takes its address.
    TCanYinPublic session{&dm};
    test::ScriptedInteraction ui;
};

// Null until main passes it to bench::runOffscreenWithRatios; every benchmark dereferences it
// without a check.
Fixture* fixture = nullptr;

void RunReportInViewer(benchmark::State& state)
{
    // Each benchmark builds its own viewer on the shared session and data module, so the fixture's
    // one-time run stays outside the timing.
    TFrmRep viewer(fixture->session, fixture->dm, takingsByDay());
    viewer.resize(1200, 700);
    viewer.show();
    for (auto _ : state) {
        Fixture::runFullYear(viewer);
        // `grab()` makes the viewer paint its grid. Passing one pixel to DoNotOptimize keeps the
        // image from being dropped. The row count then catches a report that ran but grouped
        // wrongly.
        benchmark::DoNotOptimize(viewer.grab().toImage().pixel(10, 10));
        if (viewer.TCD().recordCount() != Days)
            state.SkipWithError("wrong row count");
    }
}

void RunStatementWithSqliteApi(benchmark::State& state)
{
    // A direct handle on the same database, bypassing socket, translator and dataset.
    db::Database database = fixture->server.openDatabase();
    TFrmRep viewer(fixture->session, fixture->dm, takingsByDay());
    viewer.show();
    viewer.BeginDate().setDate(FirstDay);
    viewer.EndDate().setDate(FirstDay.addDays(Days));
    // The statement the viewer composes for the same date range, translated once outside the loop.
    // Only prepare, stepping and finalize are timed.
    const QByteArray sql = database.translateJet(viewer.statementFor({})).toUtf8();
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(database.handle(), sql.constData(), -1, &statement, nullptr);
        const int rows = bench::readAllRows(statement);
        sqlite3_finalize(statement);
        if (rows != Days)
            state.SkipWithError("wrong row count");
    }
}

void RunThousandRowReport(benchmark::State& state)
{
    TFrmRep viewer(fixture->session, fixture->dm, firstBills());
    viewer.show();
    for (auto _ : state) {
        // Only the query runs here, without painting. main divides the chart benchmark by this
        // one.
        viewer.find();
        if (viewer.TCD().recordCount() != 1000)
            state.SkipWithError("wrong row count");
    }
}

// The chart page of the open 1 000-row result: columns chosen, kind switched, painted; nothing
// may reach the server meanwhile.
void PaintChartOfThousandRows(benchmark::State& state)
{
    TFrmRep viewer(fixture->session, fixture->dm, firstBills());
    viewer.resize(1200, 700);
    viewer.show();
    const int requestsBeforeRun = fixture->requests;
    viewer.find();
    // Proves the counter moves; otherwise the unchanged count checked after the loop would pass
    // without meaning anything.
    if (fixture->requests == requestsBeforeRun)
        state.SkipWithError("the requests to the server are not counted");
    viewer.LoadGridColumns();
    viewer.LoadGridColumns();
    // The second page of Pages is made current, so the chart is visible when grabbed.
    viewer.Pages().setCurrentIndex(1);
    // The baseline is taken after all setup requests, so only requests made during the iterations
    // count against it.
    const int requestsBefore = fixture->requests;
    bool pie = false;
    for (auto _ : state) {
        viewer.chooseLabelColumn(QStringLiteral("BNo"));
        viewer.chooseValueColumn(QStringLiteral("GTotal"));
        viewer.showChart(pie ? ChartKind::Pie : ChartKind::VerticalBar);
        // Alternating the kind means two consecutive iterations never draw the same chart.
        pie = !pie;
        benchmark::DoNotOptimize(viewer.Chart().grab().toImage().pixel(10, 10));
    }
    // Checked once after the loop. Any request during the iterations, or a series without one
    // value per row, marks the run as failed.
    if (fixture->requests != requestsBefore || viewer.Chart().series().values.size() != 1000)
        state.SkipWithError("the chart asked the server again or lost rows");
}

// UseRealTime measures wall-clock time, which includes waiting on the server that the benchmark
// thread's CPU time would miss.
BENCHMARK(RunReportInViewer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(RunStatementWithSqliteApi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(RunThousandRowReport)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(PaintChartOfThousandRows)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    // Each Ratio gives a title, the measured benchmark, the benchmark it is divided by and the
    // divisor's label. Here the viewer is set against the SQLite API, and the chart painting
    // against the query that loaded its rows.
    return bench::runOffscreenWithRatios(argc, argv, fixture,
                               std::vector<bench::Ratio>{
        {"Report of 100 000 lines by day", "RunReportInViewer", "RunStatementWithSqliteApi", "SQLite C API"},
        {"Chart page of 1 000 rows", "PaintChartOfThousandRows", "RunThousandRowReport", "its query"},
    }, "Ratios (wall-clock time)");
}
