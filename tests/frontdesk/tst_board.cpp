// The room board: the layout of the tiles, the menu per state, loading and narrowing with the
// counters, the colours in RoomColor.ini, the bill preview and the commands on a tile.
#include "framework/grids/DataGrid.h"
#include "framework/grids/UBaseGridCol.h"
#include "common/CountingTransport.h"
#include "frontdesk/FrontDeskTestSupport.h"
#include "frontdesk/board/RoomTileView.h"
#include "frontdesk/board/UBaseRoomStatus.h"
#include "frontdesk/reminders/BoardReminders.h"
#include "frontdesk/rooms/UBaseRoomChangeStatus.h"
#include "text/IniFile.h"

#include "appserver/InProcessTransport.h"

#include <QAction>
#include <QColorDialog>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTableView>

using namespace kv;
using namespace kv::test;

// The cases fit columns = width / 98 in integer division, and rows = rooms / columns rounded up.
// For example, 1077 / 98 gives 10 columns, so 11 rooms need 2 rows, while 1078 gives 11 columns
// and 1 row. A width under 98 gives no columns, and no rooms give no columns either, even at 980.
TEST(TileLayout, ColumnsFollowTheGridWidthAndRowsHoldEveryRoom)
{
    const struct {
        int width;
        int rooms;
        int columns;
        int rows;
    } cases[] = {
        {980, 23, 10, 3},  // ten columns of 101 overhang 980 a little, as the board always did
        {980, 20, 10, 2},  {980, 1, 10, 1},   {97, 5, 0, 0},  // narrower than one step: no tiles
        {98, 5, 1, 5},     {980, 0, 0, 0},    {1078, 11, 11, 1}, {1077, 11, 10, 2},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.width << " px, " << row.rooms << " rooms");
        const TileLayout layout = layoutTiles(row.width, row.rooms);
        EXPECT_EQ(layout.columns, row.columns);
        EXPECT_EQ(layout.rows, row.rows);
    }
}

TEST(TileLayout, CellsBeyondTheLastRoomAreBlank)
{
    // 980 px and 23 rooms give 10 columns and 3 rows.
    const TileLayout layout = layoutTiles(980, 23);
    EXPECT_EQ(layout.tileAt(0, 0, 23), 0);
    // tileAt(row, column, count) is row × columns + column: row 1, column 4 is tile 14, and row 2,
    // column 2 is tile 22.
    EXPECT_EQ(layout.tileAt(1, 4, 23), 14);
    EXPECT_EQ(layout.tileAt(2, 2, 23), 22);
    // Row 2 from column 3 on would be tiles 23 to 29, past the 23 rooms, so each of those cells is
    // blank (-1).
    for (int column = 3; column < 10; ++column)
        EXPECT_EQ(layout.tileAt(2, column, 23), -1) << column;
    EXPECT_EQ(layout.tileAt(3, 0, 23), -1);
    // A column past the tenth, or a negative row, is blank even where row × columns + column would
    // land on a room.
    EXPECT_EQ(layout.tileAt(0, 10, 23), -1);
    EXPECT_EQ(layout.tileAt(-1, 0, 23), -1);
}

// State 1 is the only state with bill commands. Opening is enabled for states 0, 1 and 2, the
// room-state command for 0, 2 and 3, and reservation information only for 2. A state outside
// these, such as 7, enables none of the four.
TEST(TileMenu, EachStateEnablesItsCommands)
{
    const struct {
        int state;
        bool billCommands;
        bool open;
        bool roomState;
        bool reservation;
    } cases[] = {
        {0, false, true, true, false},
        {1, true, true, false, false},
        {2, false, true, true, true},
        {3, false, false, true, false},
        {7, false, false, false, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.state);
        const TileMenu menu = menuForState(row.state);
        EXPECT_EQ(menu.billCommands, row.billCommands);
        EXPECT_EQ(menu.open, row.open);
        EXPECT_EQ(menu.roomState, row.roomState);
        EXPECT_EQ(menu.reservationInformation, row.reservation);
    }
}

TEST(ReservationNumbers, ATileAfterTheFirstBelongsToTheNumberWithoutItsSuffix)
{
    // A final dash followed by digits, with text before the dash, is cut off to give a second
    // number after the tile's own. Only the last suffix goes, so YD-0001-12 falls back to YD-0001.
    EXPECT_EQ(reservationNumbersOfTile(QStringLiteral("YD0001-2")), (QStringList{"YD0001-2", "YD0001"}));
    EXPECT_EQ(reservationNumbersOfTile(QStringLiteral("YD0001")), QStringList{"YD0001"});
    EXPECT_EQ(reservationNumbersOfTile(QStringLiteral("YD-0001-12")), (QStringList{"YD-0001-12", "YD-0001"}));
    // A suffix that is not digits, or a dash with nothing before it, leaves the tile with its own
    // number only.
    EXPECT_EQ(reservationNumbersOfTile(QStringLiteral("YD-A")), QStringList{"YD-A"});
    EXPECT_EQ(reservationNumbersOfTile(QStringLiteral("-2")), QStringList{"-2"});
}

TEST(RoomColors, StoredColoursAreInTheDesktopOrderBlueGreenRed)
{
    // The stored value packs red in the low byte, green in the next and blue in the third. So
    // (0x12, 0x34, 0x56) gives 0x563412, and fromStoredColor unpacks it the same way.
    EXPECT_EQ(toStoredColor(QColor(255, 0, 0)), 255);
    EXPECT_EQ(toStoredColor(QColor(0, 0, 255)), 0xff0000);
    EXPECT_EQ(toStoredColor(QColor(0x12, 0x34, 0x56)), 0x563412);
    EXPECT_EQ(fromStoredColor(0x563412), QColor(0x12, 0x34, 0x56));
    // A negative stored value gives an invalid colour instead of unpacked bytes.
    EXPECT_FALSE(fromStoredColor(-2147483643).isValid()) << "a system colour of the old desktop";
}

namespace {

// Six rooms are laid out. Five are in the session's branch, with states 0, 1, 2, 3 and 1, and B03
// is in another branch. A02 and B02 both hold bill XF1, and A03 holds the reservation number
// YD1-2. The two room types and two floors in B_BaseType feed the board's tabs.
class BoardTest : public FrontDeskTest {
protected:
    void SetUp() override
    {
        FrontDeskTest::SetUp();
        addRoom(QStringLiteral("A01"));
        addRoom(QStringLiteral("A02"), QStringLiteral("包厢"), 1, QStringLiteral("XF1"));
        addRoom(QStringLiteral("A03"), QStringLiteral("包厢"), 2, QStringLiteral("YD1-2"));
        addRoom(QStringLiteral("B01"), QStringLiteral("大厅"), 3, {}, Branch, QStringLiteral("一楼"));
        addRoom(QStringLiteral("B02"), QStringLiteral("大厅"), 1, QStringLiteral("XF1"), Branch, QStringLiteral("一楼"));
        addRoom(QStringLiteral("B03"), QStringLiteral("大厅"), 0, {}, QStringLiteral("一分店"), QStringLiteral("一楼"));
        serverSql(QStringLiteral("insert into B_BaseType(BType,TID,TName) values('房间类型','01','包厢'),"
                                 "('房间类型','02','大厅'),('楼层','01','一楼'),('楼层','02','二楼')"));
    }

    // Connects a data module to a session of the server's file in this process, counting its
    // requests.
    void countRequests(TDM& dm, int& requests)
    {
        // Each request goes through a CountingTransport wrapped around an in-process session on
        // the server's own data file, so a test can count the requests a load makes. The log
        // folder is the client's home.
        server::SessionOptions options;
        options.databasePath = server.databasePath();
        options.logFolder = client.home.root();
        dm.SocketCon().connectTo(std::make_unique<CountingTransport>(std::make_unique<server::InProcessTransport>(options), requests));
    }

    QStringList codes() const
    {
        QStringList result;
        for (const TRoomStatus& tile : board.RoomList())
            result << tile.R_ID;
        return result;
    }

    // The board shares the session and the client data module, so its loads see the rows laid out
    // in SetUp.
    RoomBoard board{session(), client.dm};
};

// A tile window that records what it was opened with and reports a change when told to.
class RecordingTileWindow : public TFrmBase, public TileWindow {
public:
    explicit RecordingTileWindow(bool saves) : m_saves(saves) {}
    // prepare sets Saved to the value given to the constructor and returns true, so the window
    // goes ahead. Whether the board reloads afterwards depends on that flag.
    bool prepare() override
    {
        Saved = m_saves;
        return true;
    }

private:
    bool m_saves = false;
};

// One entry per window the factory built, holding the class asked for and the request the board
// passed.
struct OpenedWindow {
    QString windowClass;
    TileRequest request;
};

} // namespace

TEST_F(BoardTest, AllRoomsOfTheBranchLoadInCodeOrderAndAreCounted)
{
    board.LoadRooms();
    // B03 belongs to another branch and is left out; the other rooms come ordered by code.
    EXPECT_EQ(codes(), (QStringList{"A01", "A02", "A03", "B01", "B02"}));
    const RoomCounters& counters = board.counters();
    // Counted by state: A01 is free, A02 and B02 are in use, A03 is reserved and B01 is out of
    // service, 5 in total.
    EXPECT_EQ(counters.total, 5);
    EXPECT_EQ(counters.free, 1);
    EXPECT_EQ(counters.inUse, 2);
    EXPECT_EQ(counters.reserved, 1);
    EXPECT_EQ(counters.outOfService, 1);
    EXPECT_EQ(board.RoomList().at(2).BNo, QStringLiteral("YD1-2"));
}

TEST_F(BoardTest, NarrowingKeepsTheCountersOfTheLastFullLoad)
{
    board.LoadRooms();
    const struct {
        RoomFilter filter;
        QStringList rooms;
    } cases[] = {
        {RoomFilter::byType(QStringLiteral("大厅")), {"B01", "B02"}},
        {RoomFilter::byFloor(QStringLiteral("二楼")), {"A01", "A02", "A03"}},
        {RoomFilter::byState(1), {"A01", "A02", "B02"}},
        {RoomFilter::byCode(QStringLiteral(" a03 ")), {"A03"}},
        {RoomFilter::byCode(QStringLiteral("B03")), {}},   // another branch's room
        {RoomFilter::byCode(QStringLiteral("x' or '1'='1")), {}},
        {RoomFilter::byCode(QString()), {"A01", "A02", "A03", "B01", "B02"}},
    };
    // A01 turns in use on the server after the full load. Each narrowed load below therefore shows
    // it in use, while the counters taken at the full load stay at 2.
    serverSql(QStringLiteral("update B_XFRoom set RStatus=1 where R_ID='A01'"));
    for (const auto& row : cases) {
        board.LoadRooms(row.filter);
        EXPECT_EQ(codes(), row.rooms);
        // An empty code filter has kind All, which the check after the loop relies on: as the last
        // case it recounts A01, bringing in-use to 3.
        if (row.filter.kind != RoomFilter::Kind::All) {
            EXPECT_EQ(board.counters().inUse, 2) << "counters stay as the last full load counted them";
        }
    }
    EXPECT_EQ(board.counters().inUse, 3) << "the full load counts again";
}

TEST_F(BoardTest, ABlankCellResetsTheSelectionAndAReloadSelectsTheSameCellAgain)
{
    board.LoadRooms();
    // 300 / 98 gives 3 columns, and the 5 rooms fill 2 rows. The second row holds B01 and B02 and
    // a blank third cell.
    const TileLayout layout = layoutTiles(300, board.RoomCount());   // 3 columns, 2 rows
    // Cell (1, 0) is tile 1 × 3 + 0 = 3, which is B01. The board remembers the cell itself, not
    // the room.
    ASSERT_TRUE(board.selectCell(layout, 1, 0));
    EXPECT_EQ(board.current()->R_ID, QStringLiteral("B01"));
    EXPECT_EQ(board.savedCell(layout), std::make_optional(std::pair{1, 0}));
    // A reload drops the current tile but keeps the remembered cell, for the view to select again.
    board.LoadRooms();
    EXPECT_EQ(board.current(), nullptr) << "the view selects the remembered cell again";
    EXPECT_TRUE(board.savedCell(layout).has_value());
    // Cell (1, 2) is tile 5, past the last room. The selection fails, and both the current tile
    // and the remembered cell are cleared.
    EXPECT_FALSE(board.selectCell(layout, 1, 2));
    EXPECT_EQ(board.current(), nullptr);
    EXPECT_FALSE(board.savedCell(layout).has_value());
}

TEST_F(BoardTest, TheReservationOfASecondRoomIsFoundByTheNumberWithoutItsSuffix)
{
    addReservation(QStringLiteral("YD1"));
    // Only YD1 exists, so the tile number YD1-2 falls back to it.
    const qint64 reservation = serverValue(QStringLiteral("select Aut_ID from D_XFOrder where ONO='YD1'")).toLongLong();
    EXPECT_EQ(board.reservationAutId(QStringLiteral("YD1-2")), reservation);
    EXPECT_EQ(board.reservationAutId(QStringLiteral("YD1")), reservation);
    addReservation(QStringLiteral("YD1-2"));
    // Once an order numbered YD1-2 exists, it is found before the shortened number.
    EXPECT_NE(board.reservationAutId(QStringLiteral("YD1-2")), reservation) << "a number of its own comes first";
    EXPECT_FALSE(board.reservationAutId(QStringLiteral("YD9")).has_value());
    // Room lookups stay within the session's branch.
    EXPECT_TRUE(board.roomAutId(QStringLiteral("A01")).has_value());
    EXPECT_FALSE(board.roomAutId(QStringLiteral("B03")).has_value()) << "another branch's room";
}

TEST_F(BoardTest, ThePreviewShowsTheBillOfEveryRoomItHolds)
{
    // XF1 has A02 as its main room, per-person rows for A02 and B02, and a line on each room.
    serverSql(QStringLiteral("insert into D_XFMaster(BNo,R_ID,XFMnum,JFType,EFD) values('XF1','A02',2,'按时消费',?)"), {Branch});
    serverSql(QStringLiteral("insert into D_XFMasterRoom(BNo,R_ID,EFD) values('XF1','A02',?),('XF1','B02',?)"), {Branch, Branch});
    serverSql(QStringLiteral("insert into D_XFDetail(BNo,R_ID,G_Name,Amount,EFD) values('XF1','A02','茶',1,?)"), {Branch});
    // Lines of another room of the bill are not the main room's: the preview leaves them out.
    serverSql(QStringLiteral("insert into D_XFDetail(BNo,R_ID,G_Name,Amount,EFD) values('XF1','B02','烟',1,?)"), {Branch});
    for (const char* tileBill : {"XF1"}) {
        board.ShowBillPreview(QString::fromLatin1(tileBill));
        // The preview holds one line, A02's, and two rows, one per room of the bill, with B02
        // second.
        EXPECT_EQ(board.previewLines().recordCount(), 1);
        EXPECT_EQ(board.previewRows().recordCount(), 2);
        EXPECT_EQ(board.previewHeader().field("JFType").asString(), QStringLiteral("按时消费"));
    }
    EXPECT_EQ(board.previewRows().row(1).field(QStringLiteral("R_ID")).asString(), QStringLiteral("B02"));

    // A bill whose per-person rows are missing still shows its header and lines, with no rows.
    serverSql(QStringLiteral("delete from D_XFMasterRoom where BNo='XF1'"));
    board.ShowBillPreview(QStringLiteral("XF1"));
    EXPECT_EQ(board.previewHeader().field("BNo").asString(), QStringLiteral("XF1"));
    EXPECT_EQ(board.previewLines().recordCount(), 1);
    EXPECT_TRUE(board.previewRows().isEmpty());

    // An empty bill number empties all three preview datasets.
    board.ShowBillPreview(QString());
    EXPECT_TRUE(board.previewLines().isEmpty());
    EXPECT_TRUE(board.previewRows().isEmpty());
    EXPECT_TRUE(board.previewHeader().isEmpty());
}

namespace {

// Registers a recording factory for each of the eleven window classes a tile opens, then builds
// the board window on them. Each factory call logs the class and request, runs whileOpen to mimic
// a save made while the window is open, and returns a window whose Saved flag follows the
// fixture's saves.
class BoardWindowTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        for (const QString& windowClass :
             {tile::OpenBill, tile::Consumption, tile::Checkout, tile::BillInformation, tile::ChangeRoom, tile::BillChange,
              tile::MergeBills, tile::SplitBill, tile::RoomEditor, tile::ReservationEditor, tile::RoomState}) {
            tiles.add(windowClass, [this, windowClass](QWidget*, const TileRequest& request) -> TFrmBase* {
                opened.append({windowClass, request});
                if (whileOpen)
                    whileOpen();
                return new RecordingTileWindow(saves);
            });
        }
        window = std::make_unique<TFrmBaseRoomStatus>(session(), client.dm, tiles);
        // This size gives the grid more than five cells, which the blank-cell checks need.
        window->resize(1200, 800);
        window->show();
    }

    // Selects the tile of a room as a click would.
    void select(const QString& room)
    {
        // The tile index becomes a cell through the grid's column count; for example, index 4 at
        // 10 columns is row 0, column 4. Setting the view's current index is what selects the
        // board's tile.
        const int index = int(codes(window->board()).indexOf(room));
        ASSERT_GE(index, 0) << room.toStdString();
        const TileLayout layout = window->grid()->tiles().layout();
        window->grid()->setCurrentIndex(window->grid()->tiles().index(index / layout.columns, index % layout.columns));
        ASSERT_EQ(window->board().current()->R_ID, room);
    }

    static QStringList codes(const RoomBoard& board)
    {
        QStringList result;
        for (const TRoomStatus& tile : board.RoomList())
            result << tile.R_ID;
        return result;
    }

    // Finds a menu entry by object name and reads whether it is enabled.
    bool enabled(const char* action) { return child<QAction>(*window->contextMenu(), action).isEnabled(); }

    TileWindows tiles{session()};
    QList<OpenedWindow> opened;
    std::function<void()> whileOpen;   // what the window stores while it is open
    bool saves = false;
    std::unique_ptr<TFrmBaseRoomStatus> window;
};

} // namespace

TEST_F(BoardWindowTest, TheContextMenuFollowsTheSelectedTile)
{
    // Before any tile is selected, the window has no context menu attached.
    EXPECT_FALSE(window->isContextMenuAttached());
    const struct {
        const char* room;
        bool checkout;
        bool open;
        bool roomState;
        bool reservation;
    } cases[] = {{"A01", false, true, true, false},
                 {"A02", true, true, false, false},
                 {"A03", false, true, true, true},
                 {"B01", false, false, true, false}};
    // The rooms cover the four states of menuForState: A01 free, A02 in use, A03 reserved and B01
    // out of service.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.room);
        select(QString::fromLatin1(row.room));
        EXPECT_TRUE(window->isContextMenuAttached());
        // The five bill entries follow the in-use state together.
        for (const char* billCommand : {"PMGath", "PMEditOpen", "PMChangeRID", "PMChangeBill", "PMHBBill"})
            EXPECT_EQ(enabled(billCommand), row.checkout) << billCommand;
        EXPECT_EQ(enabled("PMOpen"), row.open);
        EXPECT_EQ(enabled("PMRIDStatus"), row.roomState);
        EXPECT_EQ(enabled("PMOrderINF"), row.reservation);
        // Room data stays enabled in every one of these states.
        EXPECT_TRUE(enabled("PMRoomInf"));
    }
    EXPECT_FALSE(child<QAction>(*window->contextMenu(), "PMCFBill").isVisible()) << "the split entry is hidden";

    // A blank cell after the last tile detaches the menu.
    const TileLayout layout = window->grid()->tiles().layout();
    // Having more cells than rooms makes the last cell, at index rows × columns − 1, blank.
    ASSERT_GT(layout.columns * layout.rows, 5);
    window->grid()->setCurrentIndex(window->grid()->tiles().index(layout.rows - 1, layout.columns - 1));
    EXPECT_FALSE(window->isContextMenuAttached());
    EXPECT_EQ(window->board().current(), nullptr);
}

TEST_F(BoardWindowTest, OpeningActsByTheTileState)
{
    select(QStringLiteral("A01"));
    // Four opens are made. Free A01 and reserved A03 both open the bill-opening window, in-use A02
    // opens the consumption window with its bill, and out-of-service B01 opens nothing, hence
    // three entries.
    window->openSelected();
    select(QStringLiteral("A03"));
    window->openSelected();
    select(QStringLiteral("A02"));
    window->openSelected();
    select(QStringLiteral("B01"));
    window->openSelected();

    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened.at(0).windowClass, tile::OpenBill);
    EXPECT_EQ(opened.at(0).request.roomId, QStringLiteral("A01"));
    EXPECT_TRUE(opened.at(0).request.billNo.isEmpty());
    EXPECT_EQ(opened.at(1).windowClass, tile::OpenBill);
    EXPECT_EQ(opened.at(1).request.billNo, QStringLiteral("YD1-2")) << "a reserved room's bill takes the reservation number";
    EXPECT_EQ(opened.at(2).windowClass, tile::Consumption);
    EXPECT_EQ(opened.at(2).request.billNo, QStringLiteral("XF1"));
}

TEST_F(BoardWindowTest, WindowsThatSavedReloadTheBoardAndOthersDoNot)
{
    select(QStringLiteral("A01"));
    // The server changes A01 after the board loaded, so the board's copy still shows the room free
    // until a reload.
    serverSql(QStringLiteral("update B_XFRoom set RStatus=1,BNo='XF9' where R_ID='A01'"));
    window->openSelected();   // nothing saved: the tile stays as it was
    EXPECT_EQ(window->board().RoomList().at(0).RStatus, 0);
    // With saves set, the window reports a change and the board reloads, picking up state 1.
    saves = true;
    window->openSelected();
    EXPECT_EQ(window->board().RoomList().at(0).RStatus, 1);
    EXPECT_EQ(window->board().current()->R_ID, QStringLiteral("A01")) << "the selection survives the reload";
}

// The consumption window reports no change to the board (it reloads no rooms), yet the preview
// shows the lines it saved once it closes.
TEST_F(BoardWindowTest, ThePreviewShowsWhatAWindowSavedOnceItCloses)
{
    serverSql(QStringLiteral("insert into D_XFMaster(BNo,R_ID,XFMnum,JFType,EFD) values('XF1','A02',2,'按时消费',?)"), {Branch});
    serverSql(QStringLiteral("insert into D_XFMasterRoom(BNo,R_ID,EFD) values('XF1','A02',?)"), {Branch});
    select(QStringLiteral("A02"));
    ASSERT_TRUE(window->board().previewLines().isEmpty());
    // The line is inserted while the consumption window is open. After it closes, the preview must
    // show the line even though the board reloads no rooms.
    whileOpen = [this] {
        serverSql(QStringLiteral("insert into D_XFDetail(BNo,R_ID,G_Name,Amount,EFD) values('XF1','A02','茶',1,?)"), {Branch});
    };

    window->openSelected();

    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().windowClass, tile::Consumption);
    EXPECT_EQ(window->board().previewLines().recordCount(), 1);
    // The BNo label shows the bill of the preview.
    EXPECT_EQ(child<QLabel>(*window, "BNo").text(), QStringLiteral("XF1"));
}

TEST_F(BoardWindowTest, TheBillCommandsOpenTheirWindowsForTheTilesRoomAndBill)
{
    // Each command comes with the window class it must open and whether it asks for edit mode;
    // only editing the open bill does.
    const struct {
        void (TFrmBaseRoomStatus::*command)();
        QString windowClass;
        bool editMode;
    } commands[] = {{&TFrmBaseRoomStatus::checkout, tile::Checkout, false},
                    {&TFrmBaseRoomStatus::billInformation, tile::BillInformation, false},
                    {&TFrmBaseRoomStatus::editOpenBill, tile::OpenBill, true},
                    {&TFrmBaseRoomStatus::changeRoom, tile::ChangeRoom, false},
                    {&TFrmBaseRoomStatus::changeBill, tile::BillChange, false},
                    {&TFrmBaseRoomStatus::mergeBills, tile::MergeBills, false},
                    {&TFrmBaseRoomStatus::splitBill, tile::SplitBill, false}};
    for (const auto& row : commands) {
        SCOPED_TRACE(row.windowClass.toStdString());
        // opened is cleared for each command, so each check counts that command's windows alone.
        opened.clear();
        select(QStringLiteral("A02"));
        (window.get()->*row.command)();
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened.at(0).windowClass, row.windowClass);
        EXPECT_EQ(opened.at(0).request.roomId, QStringLiteral("A02"));
        EXPECT_EQ(opened.at(0).request.billNo, QStringLiteral("XF1"));
        EXPECT_EQ(opened.at(0).request.editMode, row.editMode);

        select(QStringLiteral("A01"));   // a free room has no bill to act on
        (window.get()->*row.command)();
        EXPECT_EQ(opened.size(), 1);
    }
    // Refusing on a free room shows no message for any of the commands.
    EXPECT_TRUE(messages().isEmpty());

    // A window whose library is not registered says so.
    TileWindows none(session());
    EXPECT_FALSE(none.run(tile::Checkout, window.get(), {QStringLiteral("A02"), QStringLiteral("XF1")}));
    EXPECT_EQ(messages(), QStringList{message("9101")});
}

TEST_F(BoardWindowTest, RoomDataAndReservationInformationOpenTheirRecords)
{
    // Only YD1 is stored, so A03's number YD1-2 is found through its shortened form.
    addReservation(QStringLiteral("YD1"));
    select(QStringLiteral("A03"));
    window->reservationInformation();
    window->roomData();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.at(0).windowClass, tile::ReservationEditor);
    // The reservation editor gets the order's Aut_ID and the room editor gets the room's Aut_ID.
    EXPECT_EQ(opened.at(0).request.recordAutId,
              serverValue(QStringLiteral("select Aut_ID from D_XFOrder where ONO='YD1'")).toLongLong());
    EXPECT_EQ(opened.at(1).windowClass, tile::RoomEditor);
    EXPECT_EQ(opened.at(1).request.recordAutId,
              serverValue(QStringLiteral("select Aut_ID from B_XFRoom where R_ID='A03'")).toLongLong());
    select(QStringLiteral("A01"));
    window->reservationInformation();   // not reserved: nothing
    EXPECT_EQ(opened.size(), 2);
}

namespace {

// What the preview holds: the header's rows and the lines, in their order.
QStringList previewOf(RoomBoard& board)
{
    // Each header row becomes BNo, BillRoom and R_ID, and each line becomes BNo, R_ID and G_Name,
    // so two previews compare as lists. An empty field leaves a trailing space, as in "header XF2
    // A01 ".
    QStringList shown;
    const ClientDataset& header = board.previewHeader();
    for (int row = 0; row < header.recordCount(); ++row) {
        const RowView view = header.row(row);
        shown << QStringLiteral("header %1 %2 %3")
                     .arg(view.field(QStringLiteral("BNo")).asString(), view.field(QStringLiteral("BillRoom")).asString(),
                          view.field(QStringLiteral("R_ID")).asString());
    }
    const ClientDataset& lines = board.previewLines();
    for (int row = 0; row < lines.recordCount(); ++row) {
        const RowView view = lines.row(row);
        shown << QStringLiteral("line %1 %2 %3")
                     .arg(view.field(QStringLiteral("BNo")).asString(), view.field(QStringLiteral("R_ID")).asString(),
                          view.field(QStringLiteral("G_Name")).asString());
    }
    return shown;
}

// Adds XF1 with per-person rows for A02 and B02 and a line on each room. Adds XF2 on A01 with one
// line and no per-person rows. The window's module is then switched to the counting connection and
// the board is loaded once.
class BoardRefreshTest : public BoardWindowTest {
protected:
    void SetUp() override
    {
        BoardWindowTest::SetUp();
        serverSql(QStringLiteral("insert into D_XFMaster(BNo,R_ID,XFMnum,JFType,EFD) values('XF1','A02',2,'按时消费',?)"), {Branch});
        serverSql(QStringLiteral("insert into D_XFMasterRoom(BNo,R_ID,EFD) values('XF1','A02',?),('XF1','B02',?)"), {Branch, Branch});
        serverSql(QStringLiteral("insert into D_XFDetail(BNo,R_ID,G_Name,Amount,EFD) values('XF1','A02','茶',1,?),"
                                 "('XF1','B02','烟',1,?)"),
                  {Branch, Branch});
        serverSql(QStringLiteral("insert into D_XFMaster(BNo,R_ID,XFMnum,JFType,EFD) values('XF2','A01',1,'按次消费',?)"), {Branch});
        serverSql(QStringLiteral("insert into D_XFDetail(BNo,R_ID,G_Name,Amount,EFD) values('XF2','A01','果盘',1,?)"), {Branch});
        // The window's requests from now on pass through a counter.
        countRequests(client.dm, requests);
        window->LoadRooms();
    }

    // The preview of a tile read alone, on a connection of its own.
    QStringList previewReadAlone(const QString& billNo)
    {
        // A second workstation with its own connection and board, so nothing the window holds can
        // leak into the comparison.
        SecondWorkstation other(server);
        RoomBoard reader(other.session, other.dm);
        reader.ShowBillPreview(billNo);
        return previewOf(reader);
    }

    int requests = 0;
};

const QStringList NoPreview;
// XF1 as the preview shows it: a header row for each of its two rooms, and only the main room
// A02's line.
const QStringList TeaOfXF1{"header XF1 A02 A02", "header XF1 A02 B02", "line XF1 A02 茶"};

} // namespace

// The rooms and the bill of the tile selected again come in one request, and the preview is what
// reading that tile's bill alone shows; when the remembered cell holds another room than before,
// that room's bill is read after the rooms, as a click would read it.
TEST_F(BoardRefreshTest, ARefreshReadsTheRoomsAndThePreviewOfTheTileSelectedAgainInOneRequest)
{
    // Requests are counted for the refresh alone. The count is 1 when the remembered cell still
    // holds the selected room, and 2 when the room in that cell changed, since that room's bill is
    // read after the rooms. When no tile is selected after the refresh, the preview stays at XF1
    // from the earlier selection of A02.
    const struct {
        const char* why;
        const char* selected;   // before the refresh; null: none
        const char* change;     // our own SQL between the two refreshes; null: none
        RoomFilter filter;
        const char* selectedAfter;   // null: none
        std::optional<QStringList> preview;   // none: only as read alone
        int requests;
    } cases[] = {
        {"a free tile", "A01", nullptr, RoomFilter::all(), "A01", NoPreview, 1},
        {"the main room of a bill", "A02", nullptr, RoomFilter::all(), "A02", TeaOfXF1, 1},
        {"another room of the bill shows the main room's lines", "B02", nullptr, RoomFilter::all(), "B02", TeaOfXF1, 1},
        {"a bill opened on the tile since", "A01", "update B_XFRoom set RStatus=1,BNo='XF2' where R_ID='A01'",
         RoomFilter::all(), "A01", QStringList{"header XF2 A01 ", "line XF2 A01 果盘"}, 1},
        {"the tile checked out since", "B02", "update B_XFRoom set RStatus=0,BNo=NULL where R_ID='B02'", RoomFilter::all(),
         "B02", NoPreview, 1},
        {"a tile with an empty bill number", "A02", "update B_XFRoom set BNo='' where R_ID='A02'", RoomFilter::all(), "A02",
         NoPreview, 1},
        {"the room gone: the next room takes its cell", "A02", "delete from B_XFRoom where R_ID='A02'", RoomFilter::all(),
         "A03", NoPreview, 2},
        {"another room of the same code in the branch", "A02",
         "insert into B_XFRoom(R_ID,R_Name,RStatus,BNo,EFD) values('A02','二号',1,'XF2','总店')", RoomFilter::all(), "A02",
         std::nullopt, 2},
        {"the room filtered out, another in its cell", "A01", nullptr, RoomFilter::byCode(QStringLiteral("A03")), "A03",
         NoPreview, 2},
        {"the room filtered out, its cell blank", "A02", nullptr, RoomFilter::byCode(QStringLiteral("A03")), nullptr,
         TeaOfXF1, 1},
        {"no tile selected", nullptr, nullptr, RoomFilter::all(), nullptr, TeaOfXF1, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.why);
        // Each case starts from the same board. A01 and A02 are recreated, free and in use on XF1,
        // B02 is put back on XF1, and the selection is reset and the rooms loaded, since earlier
        // cases delete, change or filter these rooms.
        serverSql(QStringLiteral("delete from B_XFRoom where R_ID in ('A01','A02') and EFD=?"), {Branch});
        addRoom(QStringLiteral("A01"));
        addRoom(QStringLiteral("A02"), QStringLiteral("包厢"), 1, QStringLiteral("XF1"));
        serverSql(QStringLiteral("update B_XFRoom set RStatus=1,BNo='XF1' where R_ID='B02'"));
        window->ResetSelection();
        window->LoadRooms();
        // Selecting A02 first makes XF1 the preview, which the cases ending with no selection must
        // still show.
        select(QStringLiteral("A02"));   // the preview shows XF1 unless a tile of another bill is selected
        if (row.selected) {
            select(QString::fromLatin1(row.selected));
        } else {
            // The last cell is blank because the grid has more cells than rooms, so selecting it
            // leaves no tile selected.
            const TileLayout layout = window->grid()->tiles().layout();
            window->grid()->setCurrentIndex(window->grid()->tiles().index(layout.rows - 1, layout.columns - 1));
            ASSERT_EQ(window->board().current(), nullptr);
        }
        if (row.change)
            serverSql(QString::fromUtf8(row.change));

        requests = 0;
        window->LoadRooms(row.filter);

        EXPECT_EQ(requests, row.requests);
        const TRoomStatus* tile = window->board().current();
        ASSERT_EQ(tile ? tile->R_ID : QString(), QString::fromLatin1(row.selectedAfter));
        const QStringList shown = previewOf(window->board());
        if (tile) {
            // Whatever the tile, its preview must equal the same bill read alone on another
            // connection.
            EXPECT_EQ(shown, previewReadAlone(tile->BNo));
        }
        if (row.preview) {
            EXPECT_EQ(shown, *row.preview);
        }
        // The bill shown is the second word of the first header entry, or empty when the preview
        // has no header; the BNo label must match it.
        const QString shownBill = shown.isEmpty() || !shown.first().startsWith(QStringLiteral("header"))
            ? QString() : shown.first().section(u' ', 1, 1);
        EXPECT_EQ(child<QLabel>(*window, "BNo").text(), shownBill);

        // Selecting another room after the refresh must cost one request, so a preview read along
        // with the rooms is not reused for a different tile.
        if (tile && window->board().RoomCount() > 1) {
            const QString other = tile->R_ID == QStringLiteral("A01") ? QStringLiteral("A03") : QStringLiteral("A01");
            requests = 0;
            select(other);
            EXPECT_EQ(requests, 1) << "a click after the refresh reads its tile's bill";
        }
    }
}

TEST_F(BoardTest, TheFirstLoadReadsTheEmptyPreviewWithTheRooms)
{
    int requests = 0;
    TDM counted;
    // The fresh board runs on its own counted module, so only its requests are counted.
    countRequests(counted, requests);
    client.dm.makeCurrent();
    RoomBoard fresh(session(), counted);
    requests = 0;
    // The first load reads the rooms and opens the preview datasets, empty, in one request.
    fresh.LoadRooms(RoomFilter::all(), 10);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(fresh.RoomCount(), 5);
    EXPECT_TRUE(fresh.previewLines().isOpen());
    EXPECT_TRUE(previewOf(fresh).isEmpty());
    // With no tile selected, no preview was read with the rooms, so there is nothing to take.
    EXPECT_FALSE(fresh.takePreviewReadWithRooms()) << "no tile was selected";
    fresh.LoadRooms(RoomFilter::all(), 10);
    EXPECT_EQ(requests, 2) << "later loads without a selection read the rooms alone";
}

TEST_F(BoardWindowTest, TabsAndStateBoxesNarrowTheGridButNotTheCounters)
{
    // Tab 0 shows all rooms and the other two tabs are the room types. The state box then shows
    // the in-use rooms of both types, so it replaces the tab's narrowing rather than adding to it.
    // The sum and in-use labels keep the full load's 5 and 2.
    QTabBar* tabs = window->tabs();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("全部显示"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("大厅"));
    window->selectTab(2);
    EXPECT_EQ(codes(window->board()), (QStringList{"B01", "B02"}));
    window->selectStateBox(2);
    EXPECT_EQ(codes(window->board()), (QStringList{"A02", "B02"}));
    EXPECT_EQ(child<QLabel>(*window, "lblRoomSum").text(), QStringLiteral("5"));
    EXPECT_EQ(child<QLabel>(*window, "lblRoomUse").text(), QStringLiteral("2"));
    // Grouping 1 turns the tabs into floors. B03 is on the same floor but stays out as another
    // branch's room.
    window->setGrouping(1);
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("一楼"));
    window->selectTab(1);
    EXPECT_EQ(codes(window->board()), (QStringList{"B01", "B02"}));
}

TEST_F(BoardWindowTest, AColourChosenIsStoredInDesktopOrderAndUsedAtTheNextOpening)
{
    const QString file = session().iniPath(QStringLiteral("RoomColor.ini"));
    // The scripted dialog picks (0x10, 0x20, 0xf0) and accepts it.
    client.ui.runner->scripts << [](QDialog& dialog) {
        static_cast<QColorDialog&>(dialog).setCurrentColor(QColor(0x10, 0x20, 0xf0));
        dialog.accept();
    };
    window->chooseStateColor(1);
    EXPECT_EQ(window->legendColors().at(1), QColor(0x10, 0x20, 0xf0));
    // Closing writes the legend to RoomColor.ini, with legend entry n under key P(n+1). Legend 1
    // lands in P2 as 0xf02010 in the stored byte order, and legend 0 keeps its default's stored
    // value in P1.
    window->close();
    EXPECT_EQ(IniFile(file).readString(QStringLiteral("RoomColor"), QStringLiteral("P2")), QString::number(0xf02010));
    EXPECT_EQ(IniFile(file).readString(QStringLiteral("RoomColor"), QStringLiteral("P1")),
              QString::number(toStoredColor(defaultRoomColors().at(0))));

    // P3 is blanked, so the next window reads an empty value for legend 2.
    IniFile(file).writeString(QStringLiteral("RoomColor"), QStringLiteral("P3"), QString());
    TFrmBaseRoomStatus again(session(), client.dm, tiles);
    again.show();
    EXPECT_EQ(again.legendColors().at(1), QColor(0x10, 0x20, 0xf0));
    EXPECT_EQ(again.legendColors().at(2), QColor(Qt::black)) << "an empty value counts as 0";
    // The grid's state colours also take the colours read from the file.
    EXPECT_EQ(again.grid()->stateColors().at(1), QColor(0x10, 0x20, 0xf0));
}

TEST_F(BoardWindowTest, ThePreviewLinesAndTodaysReservationsFollowTheWorkstationsColumnSettings)
{
    const QString key = QStringLiteral("FrmBaseRoomStatus");
    // Reads one column of the dit_Grid row for a grid key and a field, or returns a null QVariant
    // when there is no such row.
    auto storedUnder = [this](const QString& gridKey, const char* column, const char* field) {
        db::Statement read = client.dm.DBDitCon().prepare(
            QStringLiteral("select %1 from dit_Grid where TableName=? and FileName=?").arg(QLatin1String(column)));
        read.bindAll({gridKey, QString::fromLatin1(field)});
        return read.step() ? read.value(0) : QVariant();
    };
    auto stored = [&](const char* column, const char* field) { return storedUnder(key, column, field); };
    EXPECT_EQ(stored("ShowOrder", "EndDate").toInt(), 10) << "the first opening records the grid's design";

    // The scripted column editor must be opened on the window's key. It hides GType in the first
    // column set and saves.
    client.ui.runner->scripts << [key](QDialog& dialog) {
        auto& editor = static_cast<TFrmBaseGridCol&>(dialog);
        EXPECT_EQ(editor.TableName(), key);
        ASSERT_TRUE(editor.rows().locate(QStringLiteral("FileName"), QStringLiteral("GType")));
        editor.rows().edit();
        editor.rows().field(QStringLiteral("isShow1")).setAsBoolean(false);
        editor.save();
    };
    child<QAction>(*window, "PMGField").trigger();
    DataGrid& lines = *window->lineGrid();
    EXPECT_FALSE(lines.column(lines.columnOfField(QStringLiteral("GType"))).visible) << "saved settings show at once";

    // Widths set on the line grid and on today's reservation grid are written when the window
    // closes. The second is stored under the window key with DBGridEh1 appended.
    lines.view()->setColumnWidth(lines.columnOfField(QStringLiteral("G_Name")), 177);
    DataGrid& today = *window->reminders().todayOrdersGrid();
    today.view()->setColumnWidth(today.columnOfField(QStringLiteral("ORooms")), 133);
    window->close();
    EXPECT_EQ(stored("GridWidth1", "G_Name").toInt(), 177);
    EXPECT_EQ(stored("isShow1", "GType").toInt(), 0);
    EXPECT_EQ(storedUnder(key + QStringLiteral("DBGridEh1"), "GridWidth1", "ORooms").toInt(), 133);
}

TEST_F(BoardWindowTest, TheStateDialogNeverTakesARoomInUse)
{
    // A03 is reserved; freeing it saves and resets its state to 0.
    TFrmBaseRoomChangeStatus dialog(session(), client.dm);
    dialog.RoomID = QStringLiteral("A03");
    dialog.show();
    click(dialog, "btnFree");
    EXPECT_TRUE(dialog.Saved);
    EXPECT_EQ(roomState(QStringLiteral("A03")), 0);
    EXPECT_EQ(roomBill(QStringLiteral("A03")).toString(), QString()) << "the reservation number is cleared to empty text";

    TFrmBaseRoomChangeStatus inUse(session(), client.dm);
    inUse.RoomID = QStringLiteral("A02");
    inUse.show();
    // A02 is in use, so stopping it is refused with message 9172. Saved stays false, and the state
    // and bill are left as they were.
    click(inUse, "btnStop");
    EXPECT_FALSE(inUse.Saved);
    EXPECT_EQ(roomState(QStringLiteral("A02")), 1);
    EXPECT_EQ(roomBill(QStringLiteral("A02")).toString(), QStringLiteral("XF1"));
    EXPECT_EQ(messages(), QStringList{message("9172")});

    // B03 exists only in another branch; stopping it must leave that branch's row at state 0.
    TFrmBaseRoomChangeStatus otherBranch(session(), client.dm);
    otherBranch.RoomID = QStringLiteral("B03");
    otherBranch.show();
    click(otherBranch, "btnStop");
    EXPECT_EQ(roomState(QStringLiteral("B03"), QStringLiteral("一分店")), 0);
}
