// What a reload of the technician board costs with 200 technicians, 300 waiting and 500 running
// services (and the drinks of the same bills around them): the board's three reads through
// KVServer on 127.0.0.1 next to the same SELECTs through the SQLite C API in one process, then
// the tiles: their texts and places alone, and the board's window building its tile buttons.
#include "OffscreenBench.h"
#include "SqliteReading.h"

#include "common/server/TestServer.h"

#include "db/Database.h"
#include "framework/session/UDM.h"
#include "techboard/BoardTiles.h"
#include "techboard/UMain.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDateTime>

using namespace kv;

namespace {

constexpr int Technicians = 200;
constexpr int Waiting = 300;
constexpr int Running = 500;
constexpr int Bills = 400;
const QString Branch = QStringLiteral("总店");

// The board's own statements: the technicians as TechnicianBoard reads them, the services as
// ServiceBoard does.
const QString TechnicianSql = QStringLiteral("Select EID,EName,EStatus,Sex from B_Emp where isJS=true and EFD=? order by EID");

void fill(db::Database& database)
{
    db::Transaction transaction(database);
    db::Statement technician = database.prepare(
        u"insert into B_Emp(EID,EName,EFD,EStatus,Sex,isJS) values(?,?,?,?,?,-1)");
    for (int i = 0; i < Technicians; ++i) {
        technician.bindAll({QStringLiteral("J%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("技师%1").arg(i), Branch,
                            i % 4 == 0 ? QStringLiteral("空闲") : QStringLiteral("上钟"),
                            i % 2 ? QStringLiteral("女") : QStringLiteral("男")});
        technician.execute();
    }
    const QDateTime begin = QDateTime::currentDateTime().addSecs(-40 * 60);
    db::Statement bill = database.prepare(u"insert into D_XFMaster(BNo,R_ID,XFBeginDate,isFinish,EFD) values(?,?,?,0,?)");
    db::Statement line = database.prepare(
        u"insert into D_XFDetail(BNo,R_ID,G_ID,G_Name,YPrice,Amount,Discount,Total,UseTime,EID,EName,BeginDate,EFD) "
        "values(?,?,?,?,100,1,1,100,?,?,?,?,?)");
    const auto addLine = [&](int billIndex, const QString& item, int minutes, const QVariant& technicianCode,
                             const QVariant& started) {
        line.bindAll({QStringLiteral("XF%1").arg(billIndex, 5, 10, QLatin1Char('0')), QStringLiteral("R%1").arg(billIndex),
                      QStringLiteral("S001"), item, minutes, technicianCode,
                      technicianCode.isValid() ? QVariant(QStringLiteral("技师")) : QVariant(), started, Branch});
        line.execute();
    };
    for (int i = 0; i < Bills; ++i) {
        bill.bindAll({QStringLiteral("XF%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("R%1").arg(i), begin, Branch});
        bill.execute();
        addLine(i, QStringLiteral("矿泉水"), 0, {}, {});
        addLine(i, QStringLiteral("绿茶"), 0, {}, {});
    }
    for (int i = 0; i < Waiting; ++i)
        addLine(i % Bills, QStringLiteral("全身按摩90分钟"), 90, {}, {});
    for (int i = 0; i < Running; ++i)
        addLine(i % Bills, QStringLiteral("足疗60分钟"), 60, QStringLiteral("J%1").arg(i % Technicians, 4, 10, QLatin1Char('0')),
                begin.addSecs(i));
    transaction.commit();
}

struct Fixture {
    Fixture()
    {
        {
            db::Database database = server.openDatabase();
            fill(database);
        }
        dm.SocketCon().connectTo(QStringLiteral("127.0.0.1"), server.port());
        dm.openGridSettings();
        window = std::make_unique<techboard::TFrmMain>(dm);
        window->session().BranchID = Branch;
        window->resize(1280, 800);
        window->show();
        // The first reload fills the page cache; it belongs to no benchmark.
        window->board().reload();
        if (window->board().waiting().size() != Waiting || window->board().running().size() != Running
            || window->board().technicians().size() != Technicians)
            qFatal("the board did not read the services it was given");
    }

    test::TestServer server;
    TDM dm;
    std::unique_ptr<techboard::TFrmMain> window;
};

Fixture* fixture = nullptr;

void ReloadThroughServer(benchmark::State& state)
{
    for (auto _ : state)
        fixture->window->board().reload();
}
BENCHMARK(ReloadThroughServer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same three SELECTs, translated once as the server does, prepared, bound and stepped.
void ReloadWithSqliteApi(benchmark::State& state)
{
    db::Database database = fixture->server.openDatabase();
    QList<QByteArray> statements;
    for (const QString& jet : {TechnicianSql, techboard::ServiceBoard::waitingStatement(),
                               techboard::ServiceBoard::runningStatement()})
        statements << database.translateJet(jet).toUtf8();
    const QByteArray branch = Branch.toUtf8();
    for (auto _ : state) {
        int rows = 0;
        for (const QByteArray& sql : statements) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(database.handle(), sql.constData(), -1, &statement, nullptr);
            sqlite3_bind_text(statement, 1, branch.constData(), int(branch.size()), SQLITE_TRANSIENT);
            rows += bench::readAllRows(statement);
            sqlite3_finalize(statement);
        }
        if (rows != Technicians + Waiting + Running)
            state.SkipWithError("rows missing");
    }
}
BENCHMARK(ReloadWithSqliteApi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The texts and places of every tile of a reload, in the boxes of a 1280 x 800 board.
void TileLayout(benchmark::State& state)
{
    const techboard::ServiceBoard& board = fixture->window->board();
    for (auto _ : state) {
        int number = 0;
        for (const techboard::ServiceLine& line : board.waiting()) {
            benchmark::DoNotOptimize(techboard::waitingTileText(number + 1, line));
            benchmark::DoNotOptimize(techboard::tileRect(number++, 950, 450, techboard::WaitingRows));
        }
        number = 0;
        for (const techboard::ServiceLine& line : board.running()) {
            benchmark::DoNotOptimize(techboard::runningTileText(line));
            benchmark::DoNotOptimize(techboard::tileRect(number++, 950, 220, techboard::RunningRows));
        }
    }
}
BENCHMARK(TileLayout)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The window showing what the board read: the technician list and 800 tile buttons made and
// placed (the event loop, which releases the buttons of the last showing and paints, runs between
// rounds as it does between reloads).
void TilesOnScreen(benchmark::State& state)
{
    for (auto _ : state) {
        fixture->window->showBoard();
        state.PauseTiming();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(TilesOnScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return bench::runOffscreenWithRatios(
        argc, argv, fixture,
        std::vector<bench::Ratio>{
            {"Board reload", "ReloadThroughServer", "ReloadWithSqliteApi", "SQLite C API"},
            {"Tile texts and places", "TileLayout", "ReloadThroughServer", "the reload"},
            {"Tile buttons on screen", "TilesOnScreen", "ReloadThroughServer", "the reload"},
        },
        "Ratios");
}
