// What the quantity on hand costs: 10 000 stock goods in 10 branches over 1 000 000 stock document
// lines and 500 000 bill lines, computed by the server's one statement and read into the client's
// dataset through KVServer, against the same statement through the SQLite C API in one process:
// every goods of every branch, one branch (a node of the window's tree) and the over-maximum
// alarms.
#include "BenchDesk.h"
#include "BenchRatios.h"

#include "common/server/TestServer.h"
#include "dataset/ClientDataset.h"
#include "stock/StockOnHand.h"

#include <benchmark/benchmark.h>

using namespace kv;

namespace {

constexpr int Goods = 10000;
constexpr int Branches = 10;
constexpr int DocumentLines = 1000000;
constexpr int BillLines = 500000;
constexpr int LinesPerBill = 5;
const QString OneBranch = QStringLiteral("分店3");

QString counting(int rows)
{
    return QStringLiteral("with recursive n(i) as (select 0 union all select i+1 from n where i<%1) ").arg(rows - 1);
}

// Branch 0 is the head office, the others 分店1 to 分店9.
QString branchOf(const QString& index)
{
    return QStringLiteral("case when (%1)=0 then '总店' else '分店'||(%1) end").arg(index);
}

// The rows are made by single statements of our own (a counting CTE), not row by row, so the data
// of a run is ready in seconds. Every tenth goods has a maximum, every tenth a minimum; a ninth of
// the document lines leave the store, a few have a kind without direction; every eleventh bill
// line was sold before its goods came under stock control.
void fillDatabase(db::Database& database)
{
    const QString goods = QString::number(Goods);
    const QString branches = QString::number(Branches);
    db::Transaction transaction(database);
    const auto run = [&](const QString& sql) { database.prepare(sql).execute(); };
    run(counting(Goods)
        + QStringLiteral("insert into B_Goods(AG_ID,G_ID,G_Name,GType,TypeName,MarkName,G_Unit,G_BarCode,G_PY,I_Price,S_Price,"
                         "isStore,MaxStoreNum,MinStoreNum) select i+1,printf('G%05d',i),'商品'||i,'商品','类别'||(i%20),"
                         "'品牌'||(i%30),'瓶',printf('69%011d',i),'SP'||(i%997),1.5,5,-1,"
                         "case when i%10=0 then 400 else 0 end,case when i%10=5 then 50 else 0 end from n"));
    run(counting(DocumentLines)
        + QStringLiteral("insert into D_YWStore(AG_ID,G_ID,YID,YDate,Amount,YPrice,Total,IOType,BillType,EFD,BID) "
                         "select i%") + goods + QStringLiteral("+1,printf('G%05d',i%") + goods
        + QStringLiteral("),printf('JH%08d',i/20),45000+i/5000,(i%7)+1,1.5,((i%7)+1)*1.5,"
                         "case when i%9=0 then -1 when i%97=0 then 0 else 1 end,'采购进货',")
        + branchOf(QStringLiteral("i/") + goods + u'%' + branches)
        + QStringLiteral(",case when i%9=0 then 2 else 0 end from n"));
    run(counting(BillLines / LinesPerBill)
        + QStringLiteral("insert into D_XFMaster(BNo,EFD,isFinish,GType) select printf('XF%08d',i),")
        + branchOf(QStringLiteral("i%") + branches) + QStringLiteral(",-1,0 from n"));
    run(counting(BillLines)
        + QStringLiteral("insert into D_XFDetail(BNo,AG_ID,G_ID,Amount,YPrice,Total,isStore,EFD) select printf('XF%08d',i/")
        + QString::number(LinesPerBill) + QStringLiteral("),(i*7)%") + goods + QStringLiteral("+1,printf('G%05d',(i*7)%")
        + goods + QStringLiteral("),(i%3)+1,5,((i%3)+1)*5,case when i%11=0 then 0 else -1 end,'' from n"));
    transaction.commit();
}

struct Fixture {
    Fixture()
    {
        db::Database database = server.openDatabase();
        fillDatabase(database);
    }

    test::TestServer server;
    std::unique_ptr<remote::Connection> connection = server.connect();
};

Fixture* fixture = nullptr;

void throughServer(benchmark::State& state, const QString& statement, int expectedRows)
{
    for (auto _ : state) {
        ClientDataset rows;
        rows.setConnection(fixture->connection.get());
        rows.open(statement);
        if (rows.recordCount() != expectedRows)
            state.SkipWithError("wrong row count");
    }
}

const QString AllStock = stock::stockListStatement({});
const QString BranchStock = stock::stockListStatement(QStringLiteral("EFD='") + OneBranch + u'\'');
const QString OverMaximum = stock::stockAlarmStatement(stock::StockAlarm::OverMaximum);
constexpr int AllRows = Goods * Branches;
// Every tenth goods has a maximum of 400, which about half of them exceed in some branch; the
// count is read once from the data.
int overMaximumRows = -1;

int countOverMaximum()
{
    if (overMaximumRows < 0) {
        db::Database database = fixture->server.openDatabase();
        db::Statement count = database.prepareJet(QStringLiteral("select count(*) as N from (") + OverMaximum + QStringLiteral(") X"));
        count.step();
        overMaximumRows = count.value(0).toInt();
    }
    return overMaximumRows;
}

void AllStockThroughServer(benchmark::State& state) { throughServer(state, AllStock, AllRows); }
void AllStockWithSqliteApi(benchmark::State& state)
{
    bench::readJetWithSqliteApi(state, fixture->server, AllStock, AllRows);
}
void BranchThroughServer(benchmark::State& state) { throughServer(state, BranchStock, Goods); }
void BranchWithSqliteApi(benchmark::State& state)
{
    bench::readJetWithSqliteApi(state, fixture->server, BranchStock, Goods);
}
void OverMaximumThroughServer(benchmark::State& state) { throughServer(state, OverMaximum, countOverMaximum()); }
void OverMaximumWithSqliteApi(benchmark::State& state)
{
    bench::readJetWithSqliteApi(state, fixture->server, OverMaximum, countOverMaximum());
}

BENCHMARK(AllStockThroughServer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);
BENCHMARK(AllStockWithSqliteApi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);
BENCHMARK(BranchThroughServer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);
BENCHMARK(BranchWithSqliteApi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);
BENCHMARK(OverMaximumThroughServer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);
BENCHMARK(OverMaximumWithSqliteApi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

} // namespace

int main(int argc, char** argv)
{
    return bench::runCoreWithRatios(
        argc, argv, fixture,
        std::vector<bench::Ratio>{
            {"Stock on hand, 100 000 rows", "AllStockThroughServer", "AllStockWithSqliteApi", "SQLite C API"},
            {"One branch, 10 000 rows", "BranchThroughServer", "BranchWithSqliteApi", "SQLite C API"},
            {"Over maximum", "OverMaximumThroughServer", "OverMaximumWithSqliteApi", "SQLite C API"},
        },
        "Ratios (wall-clock time)");
}
