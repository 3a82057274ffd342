// What a workstation's refresh of the room board and its save of 20 bill lines cost while four other
// workstations save bills of 20 lines in a loop, through KVServer on 127.0.0.1. The board's
// refresh reads the rooms with the selected tile's bill and runs the reminder pass, which writes
// the minutes of running services; the save changes the discount of 20 lines of one bill in one
// server transaction and recalculates the bill, as the checkout's discount does. The figures of
// one build against another are compared as ratios in docs/performance.md.
#include "BenchDesk.h"
#include "BoardRooms.h"
#include "BillLines.h"
#include "OffscreenBench.h"

#include "dataset/DatasetTransaction.h"
#include "frontdesk/board/RoomBoard.h"
#include "frontdesk/board/RoomTileView.h"
#include "frontdesk/reminders/ReminderPass.h"
#include "text/JetDate.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

using namespace kv;
using bench::billOf;
using bench::roomCode;

namespace {

constexpr int Rooms = 300;
constexpr int LinesPerBill = 20;
constexpr int OtherDesks = 4;
constexpr int BoardWidth = 1180;
constexpr int SelectedTile = 150;
const QString Branch = QStringLiteral("总店");
const QString SavedBill = QStringLiteral("XF0151");
const QDateTime Now(QDate(2024, 3, 5), QTime(21, 0));

// Every odd room is in use with a bill of 20 lines; every fifth bill has a service running.
void fillDatabase(db::Database& database)
{
    db::Transaction transaction(database);
    db::Statement room = database.prepare(
        u"insert into B_XFRoom(R_ID,R_Name,RType,RFloor,MNum,TPrice,MPrice,MinTotal,RStatus,BNo,JFType,InITotal,RTime,EFD) "
        u"values(?,?,'包厢','一楼',4,88,0,100,?,?,'按时消费',0,0,?)");
    db::Statement bill = database.prepare(
        u"insert into D_XFMaster(BNo,OpenDate,XFBeginDate,R_ID,RType,JFType,XFMnum,TPrice,Discount,isFinish,EFD) "
        u"values(?,?,?,?,'包厢','按时消费',1,88,1,0,?)");
    db::Statement person = database.prepare(
        u"insert into D_XFMasterRoom(BNo,R_ID,XFMnum,Discount,isFinish,GType,EFD) values(?,?,1,1,0,-1,?)");
    db::Statement line = database.prepare(
        u"insert into D_XFDetail(BNo,XFAut_ID,R_ID,G_ID,G_Name,S_Price,YPrice,Amount,Discount,Total,isCH,UseTime,"
        u"BeginDate,TotalTime,EFD) values(?,?,?,?,?,12.5,12.5,2,1,25,0,?,?,0,?)");
    const double opened = toJetDays(Now.addSecs(-90 * 60));
    for (int number = 1; number <= Rooms; ++number) {
        const bool inUse = number % 2 == 1;
        const QString code = roomCode(number);
        room.bindAll({code, QStringLiteral("包厢") + code, inUse ? 1 : 0, inUse ? QVariant(billOf(number)) : QVariant(), Branch});
        room.execute();
        if (!inUse)
            continue;
        bill.bindAll({billOf(number), opened, opened, code, Branch});
        bill.execute();
        const qint64 header = database.lastInsertRowId();
        person.bindAll({billOf(number), code, Branch});
        person.execute();
        for (int i = 0; i < LinesPerBill; ++i) {
            const bool service = i == 0 && number % 10 == 1;
            line.bindAll({billOf(number), header, code, QStringLiteral("G%1").arg(i), QStringLiteral("青岛啤酒%1").arg(i),
                          service ? 60 : 0, service ? QVariant(opened) : QVariant(), Branch});
            line.execute();
        }
    }
    transaction.commit();
}

// Four workstations, each on a thread and connection of its own, saving a bill of 20 new lines
// (one apply, each line inserted and read back) until stopped.
class SavingDesks {
public:
    explicit SavingDesks(quint16 port)
    {
        remote::Connection probe;
        probe.connectTo(QStringLiteral("127.0.0.1"), port);
        const QList<remote::FieldDef> fields =
            probe.open(QStringLiteral("DPSQL"), QStringLiteral("select * from D_XFDetail where 1<>1")).fields;
        for (int desk = 0; desk < OtherDesks; ++desk) {
            m_threads.emplace_back([this, port, fields, desk] {
                remote::Connection connection;
                connection.connectTo(QStringLiteral("127.0.0.1"), port);
                const remote::Delta delta = bench::insertDelta(fields, QStringLiteral("W%1").arg(desk), LinesPerBill);
                while (!m_stop.load())
                    connection.apply(QStringLiteral("DPSQL1"), delta);
            });
        }
    }
    ~SavingDesks()
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }
    SavingDesks(const SavingDesks&) = delete;
    SavingDesks& operator=(const SavingDesks&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

struct Fixture {
    Fixture()
    {
        db::Database database = server.openDatabase();
        fillDatabase(database);
        desk.session.BranchID = Branch;
        desk.session.setClock([] { return Now; });
    }

    test::TestServer server;
    bench::DeskSession desk{server};
};

Fixture* fixture = nullptr;

void BoardRefreshBesideFourSavingDesks(benchmark::State& state)
{
    RoomBoard board(fixture->desk.session, fixture->desk.dm);
    RoomTileModel tiles;
    const int columns = layoutTiles(BoardWidth, 1).columns;
    board.LoadRooms(RoomFilter::all(), columns);
    TileLayout layout = layoutTiles(BoardWidth, board.RoomCount());
    board.selectCell(layout, SelectedTile / columns, SelectedTile % columns);
    const SavingDesks others(fixture->server.port());
    for (auto _ : state) {
        board.LoadRooms(RoomFilter::all(), columns);
        layout = layoutTiles(BoardWidth, board.RoomCount());
        tiles.setTiles(board.RoomList(), layout);
        board.selectCell(layout, SelectedTile / columns, SelectedTile % columns);
        ReminderPass(fixture->desk.session, fixture->desk.dm).updateRunningTimes();
        if (board.RoomCount() != Rooms)
            state.SkipWithError("wrong rows");
    }
}

// The discount of the bill's 20 lines changed between 0.9 and 0.8 and saved in one server
// transaction, then the bill recalculated.
void TwentyLineSaveBesideFourSavingDesks(benchmark::State& state)
{
    remote::Connection& server = fixture->desk.dm.SocketCon();
    ClientDataset lines;
    lines.setConnection(&server);
    lines.setProviderName(QStringLiteral("DPSQL3"));
    const SavingDesks others(fixture->server.port());
    bool high = false;
    for (auto _ : state) {
        state.PauseTiming();
        lines.open(QStringLiteral("select * from D_XFDetail where BNo=?"), {SavedBill});
        high = !high;
        const Money rate = Money::fromUnits(high ? 9000 : 8000);
        for (lines.first(); !lines.eof(); lines.next()) {
            lines.edit();
            lines.field(QStringLiteral("Discount")).setAsMoney(rate);
            lines.field(QStringLiteral("Total")).setAsMoney(Money::fromUnits(250000) * rate);
            lines.post();
        }
        state.ResumeTiming();
        DatasetTransaction transaction(server);
        if (transaction.apply(lines) != 0)
            state.SkipWithError("not saved");
        server.execute(QStringLiteral("DPSQL1"), QStringLiteral("Update D_XFMaster set Discount=? where BNo=?"),
                       {QVariant::fromValue(rate), SavedBill});
        transaction.commit();
        fixture->desk.session.RecalcBill(SavedBill);
    }
}

BENCHMARK(BoardRefreshBesideFourSavingDesks)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(TwentyLineSaveBesideFourSavingDesks)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    return bench::runOffscreenWithRatios(argc, argv, fixture, {}, "");
}
