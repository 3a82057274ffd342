// A cash checkout of a bill with 50 lines through KVServer, from the settle key until the
// settled bill is on screen again, next to the same statements run with the SQLite C API in one
// process. And what the save key costs: the checkout and a save of 20 bill lines (one server
// transaction: begin, the apply, the commit) with the key every save carries, against the same
// without it.
#include "BenchDesk.h"
#include "OffscreenBench.h"
#include "SqliteReading.h"

#include "common/TempHome.h"
#include "common/server/TestServer.h"

#include "dataset/DatasetTransaction.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "frontdesk/checkout/CheckoutBill.h"
#include "text/JetDate.h"


#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace kv;

namespace {

// Lines on the bill, each with its own G_ID.
constexpr int BillLines = 50;
const QString BillNo = QStringLiteral("XF0001");
// A fixed moment. The session's clock returns it, so each checkout sees the same time.
const QDateTime Now(QDate(2024, 3, 5), QTime(21, 0));

using bench::exec;

// Lays out one room, its bill master, the master-room row and the 50 lines, all under BillNo. The
// bill begins 150 minutes before Now, which is the RTime the SQLite steps write.
void layOutBill(db::Database& database)
{
    exec(database, QStringLiteral("insert into B_XFRoom(R_ID,R_Name,RStatus,BNo,EFD) values('A01','包厢A01',1,?,'总店')"), {BillNo});
    exec(database,
         QStringLiteral("insert into D_XFMaster(BNo,R_ID,Discount,XFBeginDate,TPrice,JFType,XFMnum,MPrice,InITotal,MinTotal,"
                        "isFinish,EFD) values(?,'A01',1,?,88,'按时消费',3,10,0,0,0,'总店')"),
         {BillNo, Now.addSecs(-150 * 60)});
    exec(database, QStringLiteral("insert into D_XFMasterRoom(BNo,R_ID,Discount,XFMnum) values(?,'A01',1,3)"), {BillNo});
    db::Statement line = database.prepare(
        QStringLiteral("insert into D_XFDetail(BNo,R_ID,G_ID,G_Name,S_Price,YPrice,Amount,Discount,Total,isCH,EFD) "
                       "values(?,'A01',?,'绿茶',?,?,2,1,?,0,'总店')"));
    for (int row = 0; row < BillLines; ++row) {
        // Prices cycle from 5 to 11. With Amount 2 the total is twice the price; row 3, for
        // example, costs 8 and totals 16.
        const double price = 5 + row % 7;
        line.bindAll({BillNo, QStringLiteral("G%1").arg(row), price, price, price * 2});
        line.execute();
    }
}

// Opens the bill again, as it was before the settlement.
void reopenBill(db::Database& database)
{
    // Sets back what the settlement changes. The bill and its room row become unfinished with
    // GType -1, and the room is busy with the bill again, so each iteration settles the same open
    // bill.
    exec(database, QStringLiteral("update D_XFMaster set isFinish=0,GType=-1 where BNo=?"), {BillNo});
    exec(database, QStringLiteral("update D_XFMasterRoom set isFinish=0,GType=-1 where BNo=?"), {BillNo});
    exec(database, QStringLiteral("update B_XFRoom set RStatus=1,BNo=? where R_ID='A01'"), {BillNo});
}

struct Fixture {
    Fixture()
    {
        {
            // Scoped so that this handle closes before the client side is set up.
            db::Database database = server.openDatabase();
            layOutBill(database);
        }
        // dm is made current before session. The socket connection to the test server opens before
        // the session's fields are set.
        dm.makeCurrent();
        session.makeCurrent();
        session.InstallDefaultFiles();
        dm.SocketCon().connectTo(QStringLiteral("127.0.0.1"), server.port());
        session.BranchID = QStringLiteral("总店");
        session.UserName = QStringLiteral("前台收银");
        session.UserAutID = 1;
        session.ShiftAutID = 1;
        session.ShiftUserAutID = 1;
        // Every time the session reads comes from Now.
        session.setClock([] { return Now; });
        // Answers the payment prompt at once: accepted, with the same payment way that the SQLite
        // steps write to GWay.
        session.dialogs().askGathReturn = [](Money) {
            return GathReturnAnswer{true, QString(), QString(), QStringLiteral("现金"), QString()};
        };
    }

    // session is declared after dm because it is built with a pointer to it.
    test::TestServer server;
    test::TempHome home;
    TDM dm;
    TCanYinPublic session{&dm};
};

Fixture* fixture = nullptr;

// The session's saves carry their keys; for the figures without, the connection sends none.
class SaveKeys {
public:
    // With false, the constructor turns the keys off; with true, it leaves the connection as it
    // is.
    explicit SaveKeys(bool on)
    {
        if (!on)
            fixture->dm.SocketCon().enableSaveKeys({});
    }
    // Whichever way the object was built, this installs a key source returning the bench origin,
    // so the next benchmark starts with keys on.
    ~SaveKeys()
    {
        fixture->dm.SocketCon().enableSaveKeys([] { return remote::SaveOrigin{QStringLiteral("bench"), QStringLiteral("01")}; });
    }
    SaveKeys(const SaveKeys&) = delete;
    SaveKeys& operator=(const SaveKeys&) = delete;
};

void cashCheckout(benchmark::State& state, bool keys)
{
    const SaveKeys saveKeys(keys);
    db::Database database = fixture->server.openDatabase();
    for (auto _ : state) {
        // The bill is reopened and the checkout window built and shown with timing paused. The
        // timed part is settle, plus the window's teardown at the end of the iteration.
        state.PauseTiming();
        reopenBill(database);
        frontdesk::CheckoutBill checkout(fixture->session, fixture->dm.SocketCon(), {});
        checkout.BillNo = BillNo;
        checkout.show();
        state.ResumeTiming();
        // A checkout that does not settle fails the benchmark.
        if (!checkout.settle(frontdesk::SettlementKind::Cash))
            state.SkipWithError("not settled");
    }
}

void CashCheckoutThroughServer(benchmark::State& state)
{
    cashCheckout(state, true);
}

void CashCheckoutWithoutSaveKey(benchmark::State& state)
{
    cashCheckout(state, false);
}

// 20 new lines of the bill saved in one server transaction, as the consumption window's F4 saves.
void twentyLineSave(benchmark::State& state, bool keys)
{
    const SaveKeys saveKeys(keys);
    db::Database database = fixture->server.openDatabase();
    for (auto _ : state) {
        state.PauseTiming();
        // The lines written here have G_IDs N0 to N19, while the laid-out bill's lines start with
        // G, so this leaves the bill itself untouched.
        exec(database, QStringLiteral("delete from D_XFDetail where G_ID like 'N%'"), {});
        ClientDataset lines;
        lines.setConnection(&fixture->dm.SocketCon());
        // An empty read that gives the dataset the table's fields.
        lines.open(QStringLiteral("select * from D_XFDetail where 1<>1"));
        for (int row = 0; row < 20; ++row) {
            lines.append();
            lines.field(QStringLiteral("BNo")).setAsString(BillNo);
            lines.field(QStringLiteral("R_ID")).setAsString(QStringLiteral("A01"));
            lines.field(QStringLiteral("G_ID")).setAsString(QStringLiteral("N%1").arg(row));
            lines.field(QStringLiteral("G_Name")).setAsString(QStringLiteral("矿泉水"));
            lines.field(QStringLiteral("YPrice")).setAsMoney(Money::fromWhole(8));
            lines.field(QStringLiteral("Amount")).setAsMoney(Money::fromWhole(2));
            // 8 × 2 = 16, matching YPrice and Amount.
            lines.field(QStringLiteral("Total")).setAsMoney(Money::fromWhole(16));
            lines.post();
        }
        state.ResumeTiming();
        DatasetTransaction transaction(fixture->dm.SocketCon());
        // A nonzero result from apply fails the benchmark.
        if (transaction.apply(lines) != 0)
            state.SkipWithError("not saved");
        transaction.commit();
    }
}

void TwentyLineSaveWithSaveKey(benchmark::State& state)
{
    twentyLineSave(state, true);
}

void TwentyLineSaveWithoutSaveKey(benchmark::State& state)
{
    twentyLineSave(state, false);
}

// The statements of the same checkout: the recalculation, the settlement writes in one
// transaction, and reading the settled bill back.
void CashCheckoutWithSqliteApi(benchmark::State& state)
{
    db::Database database = fixture->server.openDatabase();
    // One statement with its parameters in binding order.
    struct Step {
        QString sql;
        QVariantList params;
    };
    // GathDate is bound as the fixed moment in Jet days.
    const double now = toJetDays(Now);
    // Fifteen steps: BEGIN IMMEDIATE, the reads and updates of the recalculation and settlement,
    // COMMIT, then six reads of the settled bill.
    const std::vector<Step> steps = {
        {QStringLiteral("BEGIN IMMEDIATE"), {}},
        {QStringLiteral("Select * from D_XFMaster where isFinish=false and BNo=?"), {BillNo}},
        {QStringLiteral("select Aut_ID,YPrice,S_Price,Amount,Total,isCH from D_XFDetail where BNo=?"), {BillNo}},
        {QStringLiteral("Update D_XFMaster set RTotal=?,RTime=?,XFTotal=?,Total=?,GTotal=?,YHTotal=? where BNo=? and R_ID=?"),
         {220.0, 150, 1000.0, 1000.0, 1000.0, 0.0, BillNo, QStringLiteral("A01")}},
        {QStringLiteral("select Aut_ID,isFinish,GTotal,Total,CriedCardTotal from D_XFMaster where BNo=?"), {BillNo}},
        {QStringLiteral("Update D_XFMaster set isFinish=true,GType=?,GathUser=?,GathDate=?,BCAut_ID=?,GTotal=?,GWay=? "
                        "where BNo=? and isFinish=false"),
         {0, QStringLiteral("前台收银"), now, 1, 1000.0, QStringLiteral("现金"), BillNo}},
        {QStringLiteral("Update D_XFMasterRoom set isFinish=true,GType=-1 where BNo=?"), {BillNo}},
        {QStringLiteral("Update B_XFRoom set RStatus=0,BNo=NULL where (EFD=?) and BNo=?"), {QStringLiteral("总店"), BillNo}},
        {QStringLiteral("COMMIT"), {}},
        {QStringLiteral("Select * from D_XFMaster where BNo=?"), {BillNo}},
        {QStringLiteral("Select * from D_XFMasterRoom where BNo=?"), {BillNo}},
        {QStringLiteral("Select * from D_XFMasterRoom where isFinish=true and BNo=?"), {BillNo}},
        {QStringLiteral("Select * from D_XFDetail where BNo=?"), {BillNo}},
        {QStringLiteral("select Distinct R_ID from D_XFDetail where BNo=? and R_ID not in "
                        "(select R_ID from D_XFMasterRoom where BNo=?)"),
         {BillNo, BillNo}},
        {QStringLiteral("Select * from D_XFLog where BNo=? and (R_ID=?)"), {BillNo, QStringLiteral("A01")}},
    };
    std::vector<QByteArray> texts;
    for (const Step& step : steps)
        texts.push_back(step.params.isEmpty() ? step.sql.toUtf8() : database.translateJet(step.sql).toUtf8());
    for (auto _ : state) {
        state.PauseTiming();
        reopenBill(database);
        state.ResumeTiming();
        for (std::size_t i = 0; i < steps.size(); ++i) {
            sqlite3_stmt* statement = nullptr;
            // Each statement is prepared inside the timing, once per iteration.
            sqlite3_prepare_v2(database.handle(), texts[i].constData(), -1, &statement, nullptr);
            for (int p = 0; p < steps[i].params.size(); ++p) {
                const QVariant& value = steps[i].params[p];
                // Binding follows the value's type, and SQLite numbers parameters from 1. Integers
                // such as the RTime of 150 fall through to the last branch.
                if (value.typeId() == QMetaType::QString) {
                    const QByteArray text = value.toString().toUtf8();
                    // SQLITE_TRANSIENT makes SQLite copy the text before the local byte array goes
                    // out of scope.
                    sqlite3_bind_text(statement, p + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                } else if (value.typeId() == QMetaType::Double) {
                    sqlite3_bind_double(statement, p + 1, value.toDouble());
                } else {
                    sqlite3_bind_int64(statement, p + 1, value.toLongLong());
                }
            }
            // Every step, writes included, goes through readAllRows before it is finalized.
            bench::readAllRows(statement);
            sqlite3_finalize(statement);
        }
    }
}

// MeasureProcessCPUTime adds the CPU time of the whole process for the server and save benchmarks,
// while UseRealTime keeps the wall-clock figure.
BENCHMARK(CashCheckoutWithSqliteApi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(CashCheckoutThroughServer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);
BENCHMARK(CashCheckoutWithoutSaveKey)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);
BENCHMARK(TwentyLineSaveWithSaveKey)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);
BENCHMARK(TwentyLineSaveWithoutSaveKey)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    // The two entries ending in true repeat the save-key pairs, whose benchmarks are all
    // registered with process CPU time.
    return bench::runOffscreenWithRatios(argc, argv, fixture,
                               std::vector<bench::Ratio>{
        {"Cash checkout of 50 lines", "CashCheckoutThroughServer", "CashCheckoutWithSqliteApi", "SQLite C API"},
        {"Cash checkout, save key", "CashCheckoutThroughServer", "CashCheckoutWithoutSaveKey", "without the key"},
        {"20-line save, save key", "TwentyLineSaveWithSaveKey", "TwentyLineSaveWithoutSaveKey", "without the key"},
        {"Cash checkout, save key", "CashCheckoutThroughServer", "CashCheckoutWithoutSaveKey", "without the key", 1, true},
        {"20-line save, save key", "TwentyLineSaveWithSaveKey", "TwentyLineSaveWithoutSaveKey", "without the key", 1, true},
    }, "Ratios");
}
