// The bill windows as KVDesk runs them over the demo data: the tile windows of moves, merges and
// splits opened from the board's registry, the business bill list with its colours, printing,
// export, reopening and checkout, the cashier shift window, and their captions. With
// KV_SCREENSHOT_DIR set, the pictures are written there:
//   KV_SCREENSHOT_DIR=docs/screenshots build/tests/billmoves/tst_billmoves --gtest_filter='BillScreens.*'
#include "client/DeskTestSupport.h"
#include "common/ScreenshotSupport.h"
#include "framework/grids/DateEdit.h"
#include "framework/grids/ExcelExchange.h"
#include "framework/printing/SeedTemplates.h"
#include "framework/printing/UPrintDesign.h"
#include "frontdesk/BillWindows.h"
#include "frontdesk/FrontDeskWindows.h"
#include "frontdesk/TileWindows.h"
#include "frontdesk/billlist/UBaseRoomYYBill.h"
#include "frontdesk/checkout/CheckoutWindows.h"
#include "frontdesk/billmoves/UBaseRoomBillChange.h"
#include "frontdesk/billmoves/UBaseRoomBillInf.h"
#include "frontdesk/billmoves/UBaseRoomCFBill.h"
#include "frontdesk/billmoves/UBaseRoomChange.h"
#include "frontdesk/billmoves/UBaseRoomHBBill.h"
#include "frontdesk/shift/UBasePosBC.h"
#include "schema/DemoTakings.h"
#include "ui/ChineseDesktop.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

using namespace kv;
using namespace kv::frontdesk;
using namespace kv::test;

namespace {

// The text the session's network-address source returns in SetUp.
const QString Workstation = QStringLiteral("00-1A-2B-3C-4D-5E");

// The page texts of the template a request names, as the print window lays them out.
QString printedTexts(TCanYinPublic& session, const PrintRequest& request)
{
    // The seed templates are installed first so the request's template number can be found.
    installSeedTemplates(session);
    TFrmPrintDesign window(session);
    window.setRequest(request);
    window.PrepareForForm(request.templateNumber);
    window.show();
    // Loading in Load mode lays the pages out so their texts can be read.
    window.ShowOrPrint(TFrmPrintDesign::ShowMode::Load);
    const report::PageModel& pages = window.pages();
    // A layout warning fails the calling test but does not stop this function.
    EXPECT_TRUE(pages.warnings.isEmpty()) << pages.warnings.join(u'\n').toStdString();
    // Only the first page's texts are joined, so a contains check sees only that page; with no
    // pages the result is empty.
    return pages.pages.empty() ? QString() : pages.pages.front().texts().join(u' ');
}

class BillScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs before any window is created, so every window uses the Chinese desktop set up on
        // qApp.
        installChineseDesktop(*qApp);
        {
            // The braces end the Database object's life before useServer points the client at the
            // server.
            db::Database database = server.openDatabase();
            schema::writeDemoTakings(database);
        }
        useServer(server.port());
        // A fixed size gives the screenshots the same frame every run.
        w.frmMain.resize(1280, 800);
        w.frmMain.show();
        w.session().setNetMacSource([] { return Workstation; });
        registerFrameworkWindows(w.frmMain);
        // The tile registry from registerFrontDeskWindows is needed by the checkout and bill
        // registrations, so it must come first.
        tiles = &registerFrontDeskWindows(w.frmMain);
        registerCheckoutWindow(*tiles, w.session(), w.frmMain.dm());
        registerBillWindows(w.frmMain, *tiles);
        // The login seam logs in as user 01 without a dialog and returns true so FormShow goes on.
        w.frmMain.seams().login = [](TFrmMain& main) {
            logInAs(main.session(), main.dm().SocketCon(), QStringLiteral("01"));
            return true;
        };
        ASSERT_TRUE(w.frmMain.FormShow());
    }

    void TearDown() override { w.frmMain.Shutdown(); }

    QVariant stored(const QString& sql, const QVariantList& params = {}) { return storedValue(server, sql, params); }
    QString openBillOf(const QString& room)
    {
        // A room with no open bill gives a null value, whose text is empty; the tests check for
        // that.
        return stored(QStringLiteral("select BNo from D_XFMaster where R_ID=? and isFinish=0"), {room}).toString();
    }
    QStringList messages() const { return w.ui.prompter->messages(); }

    ProgramName programName{DeskProgramName};
    // Members initialise in declaration order, so the demo server exists before the MainWindow.
    TestServer server{eveningDemoServer()};
    MainWindow w;
    TileWindows* tiles = nullptr;
};

// What the program registers: every window the board opens for a tile.
TEST_F(BillScreens, EveryWindowTheBoardOpensIsRegistered)
{
    for (const QString& windowClass :
         {tile::OpenBill, tile::Consumption, tile::Checkout, tile::BillInformation, tile::ChangeRoom, tile::BillChange,
          tile::MergeBills, tile::SplitBill, tile::RoomState, tile::RoomEditor, tile::ReservationEditor})
        EXPECT_TRUE(tiles->has(windowClass)) << windowClass.toStdString();
}

TEST_F(BillScreens, TheBoardsTileCommandsOpenTheMoveWindows)
{
    const QString bill = openBillOf(QStringLiteral("A01"));
    ASSERT_FALSE(bill.isEmpty());
    const TileRequest tile{QStringLiteral("A01"), bill};

    // The runner gives each dialog the next queued script. The dynamic_cast to a reference throws
    // std::bad_cast if another window class opens.
    w.ui.runner->scripts << [](QDialog& dialog) {
        auto& window = dynamic_cast<TFrmBaseRoomBillInf&>(dialog);
        EXPECT_EQ(window.TCDMaster.recordCount(), 1);
        EXPECT_GT(window.TCDDetail.recordCount(), 0);
    };
    // The information window returns false, unlike the moves below that return true.
    EXPECT_FALSE(tiles->run(tile::BillInformation, &w.frmMain, tile));

    w.ui.runner->scripts << [](QDialog& dialog) {
        auto& window = dynamic_cast<TFrmBaseRoomChange&>(dialog);
        window.edtRID->setText(QStringLiteral("A04"));
        window.confirm();
    };
    EXPECT_TRUE(tiles->run(tile::ChangeRoom, &w.frmMain, tile));
    EXPECT_EQ(stored(QStringLiteral("select R_ID from D_XFMaster where BNo=?"), {bill}).toString(), QStringLiteral("A04"));
    // After the room change the bill's header room is A04, so the later tiles are asked for A04.
    const TileRequest moved{QStringLiteral("A04"), bill};

    const QString other = openBillOf(QStringLiteral("B03"));
    ASSERT_FALSE(other.isEmpty());
    w.ui.prompter->answers = {true};
    w.ui.runner->scripts << [other](QDialog& dialog) {
        auto& window = dynamic_cast<TFrmBaseRoomHBBill&>(dialog);
        // The merge candidate is picked by the list entry containing other's bill number; exactly
        // one must match.
        QList<QListWidgetItem*> found = window.ListBox2->findItems(other, Qt::MatchContains);
        ASSERT_EQ(found.size(), 1);
        window.ListBox2->setCurrentItem(found.first());
        window.confirm();
    };
    EXPECT_TRUE(tiles->run(tile::MergeBills, &w.frmMain, moved));
    EXPECT_NE(stored(QStringLiteral("select isFinish from D_XFMaster where BNo=?"), {other}).toInt(), 0);

    const QString target = openBillOf(QStringLiteral("A02"));
    const int targetLines = stored(QStringLiteral("select count(*) from D_XFDetail where BNo=?"), {target}).toInt();
    // moveWholeRoom opens a second dialog. Its script is queued from inside the first so it is the
    // next one run, and it finds the room field and the OK button by object name.
    w.ui.runner->scripts << [this](QDialog& dialog) {
        auto& window = dynamic_cast<TFrmBaseRoomBillChange&>(dialog);
        w.ui.runner->scripts << [](QDialog& move) {
            move.findChild<QLineEdit*>(QStringLiteral("edtRID"))->setText(QStringLiteral("A02"));
            move.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        };
        window.moveWholeRoom();
    };
    EXPECT_FALSE(tiles->run(tile::BillChange, &w.frmMain, moved));
    // The target's line count only has to grow; the exact lines are covered by the move tests.
    EXPECT_GT(stored(QStringLiteral("select count(*) from D_XFDetail where BNo=?"), {target}).toInt(), targetLines);

    w.ui.prompter->answers = {true};
    w.ui.runner->scripts << [](QDialog& dialog) {
        auto& window = dynamic_cast<TFrmBaseRoomCFBill&>(dialog);
        // Row 0 of the split list is taken. After the split B03, which the merge brought onto
        // bill, is held by a different bill and has state 1.
        ASSERT_GT(window.ListBox1->count(), 0);
        window.ListBox1->setCurrentRow(0);
        window.splitOff();
        window.confirm();
    };
    EXPECT_TRUE(tiles->run(tile::SplitBill, &w.frmMain, moved));
    EXPECT_NE(stored(QStringLiteral("select BNo from B_XFRoom where R_ID='B03'")).toString(), bill);
    EXPECT_EQ(stored(QStringLiteral("select RStatus from B_XFRoom where R_ID='B03'")).toInt(), 1);
}

TEST_F(BillScreens, TheBillListShowsThePastWeekColouredByKind)
{
    // Command 3011 opens the bill list maximised over the whole frame, hiding the navigation. Its
    // dates default to today and tomorrow.
    auto* list = qobject_cast<TFrmBaseRoomYYBill*>(w.frmMain.commands().openWindow(3011));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->mdiSubWindow()->isMaximized());
    EXPECT_FALSE(w.frmMain.isNavigationShown()) << "the list takes the whole frame";
    EXPECT_EQ(list->DateBegin->date(), QDate::currentDate());
    EXPECT_EQ(list->DateEnd->date(), QDate::currentDate().addDays(1));

    list->DateBegin->setDate(QDate::currentDate().addDays(-7));
    list->DateEnd->setDate(QDate::currentDate());
    // RBDD is checked and the period widened to the past week before findByFilter runs the query.
    list->RBDD->setChecked(true);
    list->findByFilter();
    ClientDataset& rows = list->TCD();
    // The list must hold exactly the settled bills whose EFD is 总店.
    EXPECT_EQ(rows.recordCount(),
              stored(QStringLiteral("select count(*) from D_XFMaster where isFinish<>0 and EFD='总店'")).toInt());
    EXPECT_GE(rows.recordCount(), 14) << "this branch's rooms settled on each of seven evenings";

    // The 分类 tree groups the bills by room type within the period.
    const int all = rows.recordCount();
    // Choosing the 包厢 node narrows the rows; the top-level node brings back all of them.
    const QList<QTreeWidgetItem*> boxes = list->TV().findItems(QStringLiteral("包厢"), Qt::MatchExactly);
    ASSERT_EQ(boxes.size(), 1);
    list->chooseTreeNode(boxes.first());
    EXPECT_GT(rows.recordCount(), 0);
    EXPECT_LT(rows.recordCount(), all);
    list->chooseTreeNode(list->TV().topLevelItem(0));
    EXPECT_EQ(rows.recordCount(), all);
    // The colours match billRowColour: kind 1 shows the palette's Highlight and kind 3 red.
    ASSERT_TRUE(rows.locate(QStringLiteral("GType"), 1));
    EXPECT_EQ(list->Grid().rowColors(rows.currentRow()).text, list->palette().color(QPalette::Highlight));
    ASSERT_TRUE(rows.locate(QStringLiteral("GType"), 3));
    EXPECT_EQ(list->Grid().rowColors(rows.currentRow()).text, QColor(Qt::red));
    rows.first();
    QApplication::processEvents();
    const QImage picture = withTitleBar(w.frmMain.grab().toImage(), w.frmMain.windowTitle());
    EXPECT_TRUE(showsSomething(picture));
    // save writes the picture only when KV_SCREENSHOT_DIR is set, as the header explains.
    save(picture, "kvdesk-bill-list.png");

    PrintRequest printed;
    // printWithTemplate is replaced so the request is captured instead of printed.
    w.session().dialogs().printWithTemplate = [&printed](const PrintRequest& request) { printed = request; };
    list->print();
    EXPECT_EQ(printed.templateNumber, QStringLiteral("8830093"));
    ASSERT_EQ(printed.datasets.size(), 1u);
    EXPECT_EQ(printed.datasets.front().dataset, &rows);
    // The laid-out first page must contain the current row's bill number; rows.first() above made
    // that the first row.
    EXPECT_TRUE(printedTexts(w.session(), printed).contains(rows.field("BNo").asString()));

    ExcelExchangeRequest exported;
    // The export hook captures a local, so it is cleared again right after the export.
    registerExcelExchange([&exported](const ExcelExchangeRequest& request) { exported = request; });
    list->exportExcel();
    registerExcelExchange({});
    EXPECT_EQ(exported.tableName, QStringLiteral("D_XFMaster"));
    // The list exports D_XFMaster and offers no import.
    EXPECT_FALSE(exported.allowImport);
    list->close();
    // Closing the list brings the navigation back.
    EXPECT_TRUE(w.frmMain.isNavigationShown());
}

TEST_F(BillScreens, AReopenedBillIsSettledAgainFromTheList)
{
    auto* list = qobject_cast<TFrmBaseRoomYYBill*>(w.frmMain.commands().openWindow(3011));
    ASSERT_NE(list, nullptr);
    list->DateBegin->setDate(QDate::currentDate().addDays(-7));
    list->RBDD->setChecked(true);
    list->findByFilter();
    ClientDataset& rows = list->TCD();
    // The first sign-off bill (GType 1) in the period is the one to reopen.
    ASSERT_TRUE(rows.locate(QStringLiteral("GType"), 1));
    const QString bill = rows.field("BNo").asString();
    const QString room = rows.field("R_ID").asString();

    // signOff and the queued yes stand in for the manager's signature and the operator's answer.
    list->signOff = [] { return std::optional<ManagerSignature>(ManagerSignature{QStringLiteral("M001"), QStringLiteral("王经理")}); };
    w.ui.prompter->answers = {true};
    list->reopenCurrent();
    EXPECT_EQ(stored(QStringLiteral("select isFinish from D_XFMaster where BNo=?"), {bill}).toInt(), 0);
    ASSERT_TRUE(rows.locate(QStringLiteral("BNo"), bill));
    // The list's own row is refreshed: the reopened bill now reads 现金收款.
    EXPECT_EQ(rows.field("GTName").asString(), QStringLiteral("现金收款"));

    QStringList opened;
    // openCheckout records the room and bill it is given, and returns false so no checkout window
    // opens.
    list->openCheckout = [&opened](const QString& roomId, const QString& billNo) {
        opened << roomId << billNo;
        return false;
    };
    list->openCurrent();
    EXPECT_EQ(opened, (QStringList{room, bill}));
    list->close();
}

TEST_F(BillScreens, TheShiftIsOpenedAndHandedOverInItsWindow)
{
    // ShiftAutID -1 means no shift is open, so command 3008 opens one.
    ASSERT_EQ(w.session().ShiftAutID, -1);
    w.ui.runner->scripts << [this](QDialog& dialog) {
        auto& window = static_cast<TFrmBasePosBC&>(dialog);
        EXPECT_FALSE(window.btnPrint->isVisible());
        window.cbPOSBC->setCurrentText(QStringLiteral("晚班"));
        // A float of -5 is refused as it is typed, not taken as 5.
        window.edtBCMoney->setText(QStringLiteral("0"));
        window.edtBCMoney->selectAll();
        // Typing "-5" over the selected "0" leaves the text at "0", with one 9421 message naming
        // 备用金.
        QTest::keyClicks(window.edtBCMoney, QStringLiteral("-5"));
        QApplication::processEvents();
        EXPECT_EQ(window.edtBCMoney->text(), QStringLiteral("0"));
        EXPECT_EQ(messages(), QStringList{w.session().GetMessageText(QStringLiteral("china"), QStringLiteral("9421"))
                                              .arg(QStringLiteral("备用金"))});
        window.edtBCMoney->setText(QStringLiteral("300"));
        window.confirm();
    };
    w.frmMain.RunCommand(3008);
    // Confirming with a float of 300 opens the shift and sets its Aut_ID in the session.
    ASSERT_NE(w.session().ShiftAutID, -1);
    const int shift = w.session().ShiftAutID;
    // The past week's takings handed over with this shift, as if they had been settled in it.
    storeSql(server, QStringLiteral("update D_XFMaster set BCAut_ID=? where isFinish=-1"), {shift});

    w.ui.runner->scripts << [this](QDialog& dialog) {
        auto& window = static_cast<TFrmBasePosBC&>(dialog);
        window.resize(460, 640);
        // When a shift is open, the window shows the print button and a summary in Memo1.
        EXPECT_TRUE(window.btnPrint->isVisible());
        EXPECT_TRUE(window.Memo1->toPlainText().contains(QStringLiteral("实际现金:  ")));
        QApplication::processEvents();
        const QImage picture = withTitleBar(window.grab().toImage(), window.windowTitle());
        EXPECT_TRUE(showsSomething(picture));
        save(picture, "kvdesk-shift.png");
        PrintRequest printed;
        w.session().dialogs().printWithTemplate = [&printed](const PrintRequest& request) { printed = request; };
        window.print();
        // The hand-over prints with template 883008, whose first page must contain 实际现金.
        EXPECT_EQ(printed.templateNumber, QStringLiteral("883008"));
        EXPECT_TRUE(printedTexts(w.session(), printed).contains(QStringLiteral("实际现金")));
        window.confirm();
    };
    w.frmMain.RunCommand(3008);
    // Confirming hands the shift over: the session has no shift again, and the stored shift's isJB
    // is set.
    EXPECT_EQ(w.session().ShiftAutID, -1);
    EXPECT_NE(stored(QStringLiteral("select isJB from D_PosBC where Aut_ID=?"), {shift}).toInt(), 0);
}

TEST_F(BillScreens, EveryCaptionOfTheBillWindowsIsInTheCaptionFile)
{
    TCanYinPublic& session = w.session();
    TDM& dm = w.dm;
    // captionLinesAddedBy runs the lambda and returns the caption lines it had to add to the
    // caption file; an empty list means every caption was already there.
    const QStringList added = captionLinesAddedBy(session, [&] {
        QList<std::function<TFrmBase*()>> windows = {
            [&] { return new TFrmBaseRoomBillInf(session, dm); },    [&] { return new TFrmBaseRoomChange(session, dm); },
            [&] { return new TFrmBaseRoomBillChange(session, dm); }, [&] { return new TFrmBaseRoomHBBill(session, dm); },
            [&] { return new TFrmBaseRoomCFBill(session, dm); },     [&] { return new TFrmBasePosBC(session, dm); },
        };
        for (const auto& make : windows) {
            // Each window is shown so its captions are looked up, then destroyed by unique_ptr at
            // the end of the iteration.
            std::unique_ptr<TFrmBase> window(make());
            window->show();
        }
        // The bill list opens through command 3011, like the other list tests, and is closed if
        // the command gives a window.
        if (TFrmBase* list = w.frmMain.commands().openWindow(3011))
            list->close();
    });
    EXPECT_TRUE(added.isEmpty()) << "captions missing from the file were added to it: " << added.join(u'\n').toStdString();
}

} // namespace
