// What a refresh of the room board costs through KVServer against the same reads with the SQLite
// C API in one process: 300 rooms, half of them in use, with 3 000 open bill lines in all. A
// refresh reads the rooms into tiles and the selected tile's bill into the preview, in one round
// trip.
#include "BoardRooms.h"
#include "OffscreenBench.h"
#include "SqliteReading.h"

#include "common/server/TestServer.h"

#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "frontdesk/board/RoomBoard.h"
#include "frontdesk/board/RoomTileView.h"


#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace kv;
using bench::billOf;
using bench::roomCode;

namespace {

constexpr int Rooms = 300;
constexpr int LinesPerBill = 20;
constexpr int BoardWidth = 1180;
const QString Branch = QStringLiteral("总店");
const QString SelectedRoom = QStringLiteral("R151");
const QString SelectedBill = QStringLiteral("XF0151");
constexpr int SelectedTile = 150;   // R151 in code order

// Every odd room is in use with a bill of 20 lines and two persons.
void fillDatabase(db::Database& database)
{
    db::Transaction transaction(database);
    db::Statement room = database.prepare(
        u"insert into B_XFRoom(R_ID,R_Name,RType,RFloor,MNum,TPrice,MPrice,MinTotal,RStatus,BNo,JFType,InITotal,RTime,EFD) "
        u"values(?,?,?,?,4,88,0,100,?,?,'按时消费',0,0,?)");
    db::Statement bill = database.prepare(
        u"insert into D_XFMaster(BNo,OpenDate,XFBeginDate,R_ID,RType,JFType,XFMnum,TPrice,Discount,OpenUser,EFD) "
        u"values(?,45400,45400.8,?,'包厢','按时消费',2,88,1,'前台收银',?)");
    db::Statement person = database.prepare(
        u"insert into D_XFMasterRoom(BNo,OpenDate,XFBeginDate,R_ID,RType,XFMnum,GType,EFD) values(?,45400,45400.8,?,'包厢',1,-1,?)");
    db::Statement line = database.prepare(
        u"insert into D_XFDetail(BNo,XFAut_ID,R_ID,AG_ID,GType,G_ID,G_Name,G_Unit,S_Price,YPrice,Amount,Discount,Total,"
        u"UseTime,OpenUser,isStore,EFD) values(?,?,?,?,'酒水饮料',?,?,'瓶',12.5,12.5,2,1,25,0,'前台收银',-1,?)");
    for (int number = 1; number <= Rooms; ++number) {
        const bool inUse = number % 2 == 1;
        const QString code = roomCode(number);
        room.bindAll({code, QStringLiteral("包厢") + code, number % 3 ? QStringLiteral("包厢") : QStringLiteral("大厅"),
                      QStringLiteral("%1楼").arg(number / 100 + 1), inUse ? 1 : 0, inUse ? QVariant(billOf(number)) : QVariant(),
                      Branch});
        room.execute();
        if (!inUse)
            continue;
        bill.bindAll({billOf(number), code, Branch});
        bill.execute();
        const qint64 header = database.lastInsertRowId();
        for (int i = 0; i < 2; ++i) {
            person.bindAll({billOf(number), code, Branch});
            person.execute();
        }
        for (int i = 0; i < LinesPerBill; ++i) {
            line.bindAll({billOf(number), header, code, i + 1, QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0')),
                          QStringLiteral("青岛啤酒%1").arg(i), Branch});
            line.execute();
        }
    }
    transaction.commit();
}

struct Fixture {
    Fixture()
    {
        db::Database database = server.openDatabase();
        fillDatabase(database);
        dm.SocketCon().connectTo(QStringLiteral("127.0.0.1"), server.port());
        session.BranchID = Branch;
    }

    test::TestServer server;
    TDM dm;
    TCanYinPublic session{&dm};
};

Fixture* fixture = nullptr;

// The board's reads and the tile model, as the F5 refresh runs them with a tile selected: the
// remembered cell is selected again, and its bill came with the rooms.
void BoardRefreshThroughServer(benchmark::State& state)
{
    RoomBoard board(fixture->session, fixture->dm);
    RoomTileModel tiles;
    const int columns = layoutTiles(BoardWidth, 1).columns;
    board.LoadRooms(RoomFilter::all(), columns);
    TileLayout layout = layoutTiles(BoardWidth, board.RoomCount());
    board.selectCell(layout, SelectedTile / columns, SelectedTile % columns);
    for (auto _ : state) {
        board.LoadRooms(RoomFilter::all(), columns);
        layout = layoutTiles(BoardWidth, board.RoomCount());
        tiles.setTiles(board.RoomList(), layout);
        if (!board.selectCell(layout, SelectedTile / columns, SelectedTile % columns) || !board.takePreviewReadWithRooms())
            state.SkipWithError("the preview was not read with the rooms");
        if (board.RoomCount() != Rooms || board.previewLines().recordCount() != LinesPerBill
            || board.previewHeader().field(QStringLiteral("BNo")).asString() != SelectedBill)
            state.SkipWithError("wrong rows");
    }
}

int readAll(db::Database& database, const QByteArray& sql, const QVariantList& params)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database.handle(), sql.constData(), -1, &statement, nullptr);
    for (int i = 0; i < params.size(); ++i) {
        const QByteArray text = params.at(i).toString().toUtf8();
        sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    const int rows = bench::readAllRows(statement);
    sqlite3_finalize(statement);
    return rows;
}

// The same three statements as the board sends, translated once as the server does, then
// prepared, bound and stepped with the C API, every value in its stored type, in one read
// transaction as the server runs them.
void BoardRefreshWithSqliteApi(benchmark::State& state)
{
    db::Database database = fixture->server.openDatabase();
    const QString bill = QStringLiteral("(select BNo from B_XFRoom where (EFD=?) and R_ID=? and BNo<>'')");
    const QByteArray rooms = database.translateJet(
        QStringLiteral("Select R_ID,RType,R_Name,RStatus,BNo,MNum,MR_ID from B_XFRoom where (EFD=?) order by R_ID")).toUtf8();
    const QByteArray header = database.translateJet(
        QStringLiteral("Select m.BNo,m.XFBeginDate,m.JFType,m.R_ID as BillRoom,r.R_ID from D_XFMaster m "
                       "left join D_XFMasterRoom r on r.BNo=m.BNo where m.BNo=%1 order by r.Aut_ID").arg(bill)).toUtf8();
    const QByteArray lines = database.translateJet(
        QStringLiteral("Select * from D_XFDetail where BNo=%1 and R_ID in (select R_ID from D_XFMaster where BNo=%1)").arg(bill))
        .toUtf8();
    for (auto _ : state) {
        sqlite3_exec(database.handle(), "BEGIN", nullptr, nullptr, nullptr);
        const int roomRows = readAll(database, rooms, {Branch});
        readAll(database, header, {Branch, SelectedRoom});
        const int lineRows = readAll(database, lines, {Branch, SelectedRoom, Branch, SelectedRoom});
        sqlite3_exec(database.handle(), "COMMIT", nullptr, nullptr, nullptr);
        if (roomRows != Rooms || lineRows != LinesPerBill)
            state.SkipWithError("wrong row count");
    }
}

BENCHMARK(BoardRefreshThroughServer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BoardRefreshWithSqliteApi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return bench::runOffscreenWithRatios(argc, argv, fixture,
                                {{"Board refresh, 300 rooms", "BoardRefreshThroughServer", "BoardRefreshWithSqliteApi",
                                  "SQLite C API"}},
                                "Ratios (server / direct, wall-clock time)");
}
