// What a list window costs over 100 000 rows: opening it (query, dataset, model, grid settings,
// first paint offscreen) against reading the same rows with the SQLite C API in one process, and a
// title-click sort and a footer refresh against the opening. Each pair is reported as a ratio.
#include "BenchDesk.h"
#include "OffscreenBench.h"

#include "appserver/InProcessTransport.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/grids/ListWindow.h"
#include "text/JetDate.h"
#include "text/Money.h"

#include <QHeaderView>
#include <QImage>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

using namespace kv;

namespace {

constexpr int Rows = 100000;
const QString ListSql = QStringLiteral("select * from B_InCome");

// A journal list as the back office opens it: every row, money footers.
class BenchList : public ListWindow {
public:
    BenchList(TCanYinPublic& session, TDM& dm) : ListWindow(session, dm, config())
    {
        setObjectName(QStringLiteral("FrmBenchInCome"));
        setWindowTitle(QStringLiteral("收入支出管理"));
        resize(1200, 700);
    }

    static Config config()
    {
        Config config;
        config.table = QStringLiteral("B_InCome");
        config.idField = QStringLiteral("IO_ID");
        config.columns = {{QStringLiteral("IO_ID"), QStringLiteral("单号"), 130},
                          {QStringLiteral("IO_Date"), QStringLiteral("日期"), 90},
                          {QStringLiteral("IOContent"), QStringLiteral("项目"), 90},
                          {QStringLiteral("IOWay"), QStringLiteral("方式"), 70},
                          {QStringLiteral("IMoney"), QStringLiteral("收入"), 80},
                          {QStringLiteral("OMoney"), QStringLiteral("支出"), 80},
                          {QStringLiteral("SMoney"), QStringLiteral("余额"), 80},
                          {QStringLiteral("Remark"), QStringLiteral("备注"), 140},
                          {QStringLiteral("Operator"), QStringLiteral("操作员"), 80}};
        for (int column : {4, 5, 6}) {
            config.columns[column].money = true;
            config.columns[column].footer = FooterKind::Sum;
        }
        config.columns[0].footer = FooterKind::Count;
        return config;
    }

protected:
    std::unique_ptr<TFrmBase> createEditor(const QVariant&) override { return nullptr; }
};

void insertJournal(db::Database& database)
{
    const QStringList contents = {QStringLiteral("房租"), QStringLiteral("水电"), QStringLiteral("营业收入"),
                                  QStringLiteral("办公用品"), QStringLiteral("员工餐费"), QStringLiteral("维修"),
                                  QStringLiteral("广告"), QStringLiteral("杂费")};
    db::Transaction transaction(database);
    db::Statement insert = database.prepare(
        u"insert into B_InCome(IO_ID,IO_Date,IOFD,IOWay,IOContent,IMoney,OMoney,SMoney,Remark,Operator) "
        u"values(?,?,?,?,?,?,?,?,?,?)");
    for (int row = 0; row < Rows; ++row) {
        const Money income = Money::fromUnits(qint64(row % 977) * 1234);
        const Money expense = Money::fromUnits(qint64(row % 613) * 2500);
        insert.bindAll({QStringLiteral("SZ%1").arg(row, 8, 10, QLatin1Char('0')),
                        toJetDays(QDate(2020, 1, 1).addDays(row % 1500)), QStringLiteral("总店"),
                        row % 3 == 0 ? QStringLiteral("转账") : QStringLiteral("现金"), contents[row % contents.size()],
                        QVariant::fromValue(income), QVariant::fromValue(expense),
                        QVariant::fromValue(income - expense),
                        row % 4 == 0 ? QVariant() : QVariant(QStringLiteral("第%1笔").arg(row)),
                        QStringLiteral("系统管理员")});
        insert.execute();
    }
    transaction.commit();
}

// The server with the journal, and a client session over its socket.
struct Fixture {
    Fixture()
    {
        db::Database database = server.openDatabase();
        insertJournal(database);
        // The first list writes the grid settings and fills the page cache; it belongs to no benchmark.
        BenchList first(desk.session, desk.dm);
        first.show();
    }

    test::TestServer server;
    bench::DeskSession desk{server};
};

Fixture* fixture = nullptr;

void openList(benchmark::State& state, TDM& dm)
{
    for (auto _ : state) {
        BenchList list(fixture->desk.session, dm);
        list.show();
        benchmark::DoNotOptimize(list.grab().toImage().pixel(10, 10));
        if (list.TCD().recordCount() != Rows)
            state.SkipWithError("wrong row count");
    }
}

void OpenListThroughServer(benchmark::State& state)
{
    openList(state, fixture->desk.dm);
}

// The same window with the data module in the process: the server's share without the socket.
void OpenListInProcess(benchmark::State& state)
{
    TDM local;
    server::SessionOptions options;
    options.databasePath = fixture->server.databasePath();
    options.logFolder = fixture->server.logFolder();
    local.SocketCon().connectTo(std::make_unique<server::InProcessTransport>(options));
    local.openGridSettings();
    openList(state, local);
}

// The data path alone: the list's rows read into a client dataset through the server.
void OpenDatasetThroughServer(benchmark::State& state)
{
    for (auto _ : state) {
        ClientDataset rows;
        rows.setConnection(&fixture->desk.dm.SocketCon());
        rows.setProviderName(QStringLiteral("PBBL"));
        rows.open(ListSql);
        if (rows.recordCount() != Rows)
            state.SkipWithError("wrong row count");
    }
}

// The grid's own share: a grid with the list's columns over rows already read, shown and painted.
void ShowGridOverReadRows(benchmark::State& state)
{
    ClientDataset rows;
    rows.setConnection(&fixture->desk.dm.SocketCon());
    rows.open(ListSql);
    for (auto _ : state) {
        DataGrid grid;
        grid.setColumns(BenchList::config().columns);
        grid.setDataset(&rows);
        grid.resize(1000, 600);
        grid.show();
        benchmark::DoNotOptimize(grid.grab().toImage().pixel(10, 10));
    }
}

// The C API reading every value in its stored type: the floor of any list.
void ReadWithSqliteApi(benchmark::State& state)
{
    bench::readJetWithSqliteApi(state, fixture->server, ListSql, Rows);
}

// A click on a column title of the open list, and the grid painted again.
void sortByTitle(benchmark::State& state, const char* field)
{
    BenchList list(fixture->desk.session, fixture->desk.dm);
    list.show();
    DataGrid& grid = list.Grid();
    const int column = grid.columnOfField(QString::fromLatin1(field));
    for (auto _ : state) {
        grid.toggleSort(column);
        grid.view()->viewport()->repaint();
    }
}

// The dataset's own sort, without the grid.
void sortDataset(benchmark::State& state, const char* field)
{
    ClientDataset rows;
    rows.setConnection(&fixture->desk.dm.SocketCon());
    rows.open(ListSql);
    bool descending = false;
    for (auto _ : state) {
        rows.sortBy(QString::fromLatin1(field), descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        descending = !descending;
    }
}

void SortTextInDataset(benchmark::State& state)
{
    sortDataset(state, "IOContent");
}

void SortTextColumn(benchmark::State& state)
{
    sortByTitle(state, "IOContent");
}

void SortMoneyColumn(benchmark::State& state)
{
    sortByTitle(state, "IMoney");
}

// A change of one amount, after which the footer's sums and count are taken again.
void RefreshFooter(benchmark::State& state)
{
    BenchList list(fixture->desk.session, fixture->desk.dm);
    list.show();
    DataGrid& grid = list.Grid();
    ClientDataset& rows = list.TCD();
    rows.first();
    qint64 units = 0;
    for (auto _ : state) {
        rows.edit();
        rows.field(QStringLiteral("IMoney")).setAsMoney(Money::fromUnits(++units));
        rows.post();
        for (int column = 0; column < grid.columnCount(); ++column)
            benchmark::DoNotOptimize(grid.footerText(column));
    }
}

BENCHMARK(OpenListThroughServer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(OpenListInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(OpenDatasetThroughServer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(ShowGridOverReadRows)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(ReadWithSqliteApi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(SortTextColumn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(SortTextInDataset)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(SortMoneyColumn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(RefreshFooter)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return bench::runOffscreenWithRatios(argc, argv, fixture,
                               std::vector<bench::Ratio>{
        {"List open of 100 000 rows", "OpenListThroughServer", "ReadWithSqliteApi", "SQLite C API"},
        {"List open, data module in process", "OpenListInProcess", "ReadWithSqliteApi", "SQLite C API"},
        {"Dataset open alone", "OpenDatasetThroughServer", "ReadWithSqliteApi", "SQLite C API"},
        {"Grid over read rows", "ShowGridOverReadRows", "ReadWithSqliteApi", "SQLite C API"},
        {"Title sort, text", "SortTextColumn", "OpenListThroughServer", "list open"},
        {"Title sort, money", "SortMoneyColumn", "OpenListThroughServer", "list open"},
        {"Dataset sort alone, text", "SortTextInDataset", "OpenListThroughServer", "list open"},
        {"Footer refresh", "RefreshFooter", "OpenListThroughServer", "list open"},
    }, "Ratios (wall-clock time)");
}
