// The room board and the consumption window over the demo data, as KVDesk shows them, and the
// captions of every front desk window. With KV_SCREENSHOT_DIR set, the pictures are written there:
//   KV_SCREENSHOT_DIR=docs/screenshots build/tests/frontdesk/tst_frontdesk --gtest_filter='FrontDeskScreens.*'
#include "client/DeskTestSupport.h"
#include "common/ScreenshotSupport.h"
#include "frontdesk/FrontDeskWindows.h"
#include "framework/grids/DateEdit.h"
#include "frontdesk/TileWindows.h"
#include "frontdesk/board/RoomTileView.h"
#include "frontdesk/board/UBaseRoomStatus.h"
#include "frontdesk/consumption/UBaseRoomXF.h"
#include "frontdesk/consumption/UBaseRoomXFZD.h"
#include "frontdesk/consumption/UBaseRoomXFZS.h"
#include "frontdesk/openbill/UBaseRoomOpenBill.h"
#include "frontdesk/reservations/UBaseRoomOrder.h"
#include "frontdesk/reservations/UBaseRoomOrderEdit.h"
#include "frontdesk/reservations/UBaseRoomSelect.h"
#include "frontdesk/workday/UBaseYYKS.h"
#include "frontdesk/workday/UBaseRoomJSEmp.h"
#include "frontdesk/rooms/UBaseRoom.h"
#include "frontdesk/rooms/UBaseRoomChangeStatus.h"
#include "frontdesk/rooms/UBaseRoomEdit.h"
#include "ui/ChineseDesktop.h"

#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeWidget>

using namespace kv;
using namespace kv::test;

namespace {

// Fixture running a full desk against a test server built from the demo data with the evening
// flag. The front desk windows are registered as the desk starts, and TearDown shuts the main
// frame down.
class FrontDeskScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        installChineseDesktop(*qApp);
        ASSERT_TRUE(startDesk(w, server, QStringLiteral("01"), [this] { registerFrontDeskWindows(w.frmMain); }));
    }

    void TearDown() override { w.frmMain.Shutdown(); }

    // Runs command 3009 and returns the window the dispatcher opened for it, or null if that
    // window is not a room board.
    TFrmBaseRoomStatus* openBoard()
    {
        w.frmMain.RunCommand(3009);
        return qobject_cast<TFrmBaseRoomStatus*>(w.frmMain.commands().openedWindow(3009));
    }

    // The tile index is derived from the room's position in RoomList: row index / columns, column
    // index % columns. With 5 columns, index 7 becomes row 1, column 2. The asserts then confirm
    // that the board's current room is the one asked for, and they fail if no room had that code.
    void selectRoom(TFrmBaseRoomStatus& board, const QString& room)
    {
        const QList<TRoomStatus>& rooms = board.board().RoomList();
        for (int index = 0; index < rooms.size(); ++index) {
            if (rooms.at(index).R_ID != room)
                continue;
            const TileLayout layout = board.grid()->tiles().layout();
            board.grid()->setCurrentIndex(board.grid()->tiles().index(index / layout.columns, index % layout.columns));
        }
        ASSERT_NE(board.board().current(), nullptr);
        ASSERT_EQ(board.board().current()->R_ID, room);
    }

    // Demo options with demoFrontDeskEvening set, the data every count in these tests relies on.
    static TestServerOptions eveningServer()
    {
        TestServerOptions options = demoServer();
        options.demoFrontDeskEvening = true;
        return options;
    }

    ProgramName programName{DeskProgramName};
    TestServer server{eveningServer()};
    MainWindow w;
};

} // namespace

// The board opens maximized and hides the navigation until it is closed. Over the evening demo it
// counts 15 rooms, 4 in use, 1 reserved and 1 out of service. For the selected A01, the preview
// holds 3 lines and 2 rows.
TEST_F(FrontDeskScreens, TheBoardShowsEveryStateOfTheDemoRooms)
{
    TFrmBaseRoomStatus* board = openBoard();
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(board->mdiSubWindow()->isMaximized());
    EXPECT_FALSE(w.frmMain.isNavigationShown()) << "the board takes the whole frame";
    selectRoom(*board, QStringLiteral("A01"));
    // Pending events run before the counters are read and the frame is grabbed.
    QApplication::processEvents();

    const RoomCounters& counters = board->board().counters();
    EXPECT_EQ(counters.total, 15);
    EXPECT_EQ(counters.inUse, 4);
    EXPECT_EQ(counters.reserved, 1);
    EXPECT_EQ(counters.outOfService, 1);
    EXPECT_EQ(board->board().previewLines().recordCount(), 3);
    EXPECT_EQ(board->board().previewRows().recordCount(), 2);

    const QImage picture = withTitleBar(w.frmMain.grab().toImage(), w.frmMain.windowTitle());
    EXPECT_TRUE(showsSomething(picture));
    save(picture, "kvdesk-board.png");

    board->close();
    EXPECT_TRUE(w.frmMain.isNavigationShown());
}

// The consumption window of A01 runs modally, so the script does the work inside it. It returns
// line G001, adds S002 without saving and moves to the first line before grabbing. picture stays
// null if the script never ran.
TEST_F(FrontDeskScreens, TheConsumptionWindowOfARoomInUse)
{
    TFrmBaseRoomStatus* board = openBoard();
    ASSERT_NE(board, nullptr);
    selectRoom(*board, QStringLiteral("A01"));
    // The return asks for a reason and a number; both prompts are answered here without an
    // operator.
    w.session().dialogs().askReason = [](int) { return QStringLiteral("客人要求;"); };
    w.session().dialogs().inputNumber = [](bool, Money) { return QStringLiteral("1"); };
    QImage picture;
    w.ui.runner->scripts << [&picture](QDialog& dialog) {
        auto& window = static_cast<TFrmBaseRoomXF&>(dialog);
        window.resize(1060, 420);
        // A return (red) and a service not saved yet (blue) beside the saved lines.
        ASSERT_TRUE(window.bill().lines().locate(QStringLiteral("G_ID"), QStringLiteral("G001")));
        ASSERT_TRUE(window.bill().returnLine());
        ASSERT_TRUE(window.bill().addGoods(QStringLiteral("S002")));
        window.bill().lines().first();
        QApplication::processEvents();
        picture = withTitleBar(window.grab().toImage(), window.windowTitle());
    };
    board->openSelected();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(showsSomething(picture));
    save(picture, "kvdesk-consumption.png");
}

// The caption file is read before any window opens, and again after every front desk window and
// the move window on bill XF0001 have been shown. Each old line is removed once from the new text,
// so any line left over was appended while the windows showed their captions, duplicates included.
TEST_F(FrontDeskScreens, EveryCaptionOfTheFrontDeskIsInTheCaptionFile)
{
    TCanYinPublic& session = w.session();
    TDM& dm = w.dm;
    QFile captions(session.iniPath(QStringLiteral("language.cs")));
    ASSERT_TRUE(captions.open(QIODevice::ReadOnly));
    const QByteArray before = captions.readAll();
    captions.close();

    TFrmBaseRoomStatus* board = openBoard();
    ASSERT_NE(board, nullptr);
    QList<std::function<TFrmBase*()>> windows = {
        [&] { return new TFrmBaseRoomOpenBill(session, dm); },
        [&] { return new TFrmBaseRoomXF(session, dm); },
        [&] { return new TFrmBaseRoomChangeStatus(session, dm); },
        [&] { return new TFrmBaseRoom(session, dm); },
        [&] { return new TFrmBaseRoomEdit(session, dm); },
        [&] { return new TFrmBaseRoomXFZS(session, dm, 0); },
        [&] { return new TFrmBaseRoomOrder(session, dm); },
        [&] { return new TFrmBaseRoomOrderEdit(session, dm); },
        [&] { return new TFrmBaseRoomSelect(session, dm, QDate::currentDate(), QStringLiteral("YD0009")); },
        [&] { return new TFrmBaseYYKS(session, dm); },
        [&] { return new TFrmBaseRoomJSEmp(session, dm); },
    };
    for (const auto& make : windows) {
        // Each window is shown, then destroyed at the end of its iteration.
        std::unique_ptr<TFrmBase> window(make());
        window->show();
    }
    // TFrmBaseRoomXFZD is built on an open bill, so XF0001 is opened first.
    ConsumptionBill bill(session, dm);
    ASSERT_TRUE(bill.open(QStringLiteral("XF0001")));
    TFrmBaseRoomXFZD move(session, bill);
    move.show();

    ASSERT_TRUE(captions.open(QIODevice::ReadOnly));
    QStringList added = QString::fromLocal8Bit(captions.readAll()).split(u'\n');
    for (const QString& line : QString::fromLocal8Bit(before).split(u'\n'))
        added.removeOne(line);
    EXPECT_TRUE(added.isEmpty()) << "captions missing from the file were added to it: " << added.join(u' ').toStdString();
}

TEST_F(FrontDeskScreens, TheRoomsMasterListsTheDemoRooms)
{
    // The demo's front-desk operator has no right to the rooms master; the window is opened as
    // the dispatcher opens it after the right check.
    auto* rooms = qobject_cast<TFrmBaseRoom*>(w.frmMain.commands().openWindow(2008));
    ASSERT_NE(rooms, nullptr);
    // There are 16 rows, with every branch included.
    EXPECT_EQ(rooms->TCD().recordCount(), 16) << "the rooms of every branch";
    EXPECT_TRUE(rooms->mdiSubWindow()->isMaximized());
    QApplication::processEvents();
    const QImage picture = withTitleBar(w.frmMain.grab().toImage(), w.frmMain.windowTitle());
    EXPECT_TRUE(showsSomething(picture));
    save(picture, "kvdesk-rooms.png");
}

// Command 3010 opens the reservations list maximized. With the period starting yesterday, it holds
// the demo's 4 reservations, and the tree shows one node for all plus the two room types.
TEST_F(FrontDeskScreens, TheReservationsOfTheDemoEvening)
{
    w.frmMain.RunCommand(3010);
    auto* list = qobject_cast<TFrmBaseRoomOrder*>(w.frmMain.commands().openedWindow(3010));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->mdiSubWindow()->isMaximized());
    // The demo took its reservations within the last two hours: shortly after midnight, yesterday.
    list->BeginDate().setDate(QDate::currentDate().addDays(-1));
    list->load();
    EXPECT_EQ(list->TCD().recordCount(), 4) << "the reservations of the demo";
    EXPECT_EQ(list->TV().topLevelItemCount(), 3) << "分类: all, and the two room types";
    QApplication::processEvents();
    const QImage picture = withTitleBar(w.frmMain.grab().toImage(), w.frmMain.windowTitle());
    EXPECT_TRUE(showsSomething(picture));
    save(picture, "kvdesk-reservations.png");
}

// Command 3012 runs the technician board as a modal dialog. The row count and the picture are
// therefore taken by the script while it is open, and checked after RunCommand returns.
TEST_F(FrontDeskScreens, TheTechnicianBoardOfTheDemoEvening)
{
    QImage picture;
    int technicians = 0;
    w.ui.runner->scripts << [&](QDialog& dialog) {
        auto& board = static_cast<TFrmBaseRoomJSEmp&>(dialog);
        technicians = board.technicians()->rowCount();
        QApplication::processEvents();
        picture = withTitleBar(board.grab().toImage(), board.windowTitle());
    };
    w.frmMain.RunCommand(3012);
    EXPECT_EQ(technicians, 3);
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(showsSomething(picture));
    save(picture, "kvdesk-technicians.png");
}
