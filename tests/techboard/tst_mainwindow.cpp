// KVTech's main window over the demo evening: the start without a login, the tiles and their
// clicks, the technician list, options behind a system operator's login, complete captions, a lost
// connection, and the picture of the board. With KV_SCREENSHOT_DIR set, the picture is written there:
//   KV_SCREENSHOT_DIR=docs/screenshots build/tests/techboard/tst_techboard --gtest_filter='TechScreens.*'
#include "business/BusinessTestSupport.h"
#include "client/DeskTestSupport.h"
#include "common/ScreenshotSupport.h"
#include "members/UBaseVIPSearch.h"
#include "techboard/TileButton.h"
#include "techboard/UBaseJSOpe.h"
#include "techboard/UMain.h"
#include "ui/ChineseDesktop.h"

#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace kv;
using namespace kv::test;

namespace {

// Enter in a dialog, wherever the focus is.
void typeAndEnter(QDialog& dialog, const char* box, const QString& text)
{
    setText(dialog, box, text);
    static_cast<TFrmBase&>(dialog).enterPressed(dialog.focusWidget());
}

class TechMainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        installChineseDesktop(*qApp);
        dm.makeCurrent();
        frmMain.session().interaction() = ui.interaction();
        useServer(server.port());
        frmMain.resize(1280, 800);
        frmMain.show();
        ASSERT_TRUE(frmMain.FormShow()) << ui.prompter->texts().join(u'|').toStdString();
        frmMain.session().CardInputMode = 1;   // the lookup opens on the code box
        frmMain.Timer1Timer();
    }

    void TearDown() override
    {
        if (!frmMain.isEnding())
            frmMain.Shutdown();
    }

    TCanYinPublic& session() { return frmMain.session(); }
    QString message(const char* code) { return session().GetMessageText(QStringLiteral("china"), QString::fromLatin1(code)); }

    QVariant stored(const QString& sql)
    {
        db::Database database = server.openDatabase();
        db::Statement statement = database.prepare(sql);
        return statement.step() ? statement.value(0) : QVariant();
    }

    // The technician the next lookup finds by the code typed.
    void atTheBoard(const QString& code)
    {
        ui.runner->scripts << [code](QDialog& dialog) { typeAndEnter(dialog, "Edit1", code); };
    }

    static QString firstLine(const QAbstractButton* tile) { return tile->text().section(u'\n', 0, 0); }

    // The server first: its home must not replace the workstation's.
    TestServer server{eveningDemoServer()};
    TempHome home;
    TDM dm;
    techboard::TFrmMain frmMain{dm};
    ScriptedInteraction ui;
};

} // namespace

TEST_F(TechMainWindow, StartsWithoutALoginAndShowsTheBranchsBoard)
{
    EXPECT_TRUE(ui.runner->shown.isEmpty()) << "no login at start";
    EXPECT_TRUE(frmMain.windowTitle().contains(QCoreApplication::applicationName()));
    EXPECT_EQ(frmMain.connectionStatus(), QStringLiteral("正常联网状态"));
    EXPECT_EQ(frmMain.technicianIcons()->count(), 3);
    ASSERT_EQ(frmMain.waitingTiles().size(), 1);
    ASSERT_EQ(frmMain.runningTiles().size(), 1);
    EXPECT_TRUE(frmMain.waitingTiles().first()->text().contains(QStringLiteral("全身按摩90分钟")));
    EXPECT_TRUE(frmMain.runningTiles().first()->text().contains(QStringLiteral("[J001]  技师小李")));
    EXPECT_TRUE(firstLine(frmMain.waitingTiles().first()).endsWith(QStringLiteral("A02")));
    EXPECT_EQ(frmMain.board().cycle().TimerTicks, 0) << "the first tick reloaded";
    EXPECT_TRUE(frmMain.board().cycle().bFirstTickDone);
    EXPECT_TRUE(frmMain.Timer1()->isActive());
}

TEST_F(TechMainWindow, TilesStartAndEndServicesForTheTechnicianAtTheBoard)
{
    atTheBoard(QStringLiteral("J002"));
    frmMain.waitingTiles().first()->click();
    EXPECT_TRUE(frmMain.waitingTiles().isEmpty());
    ASSERT_EQ(frmMain.runningTiles().size(), 2);
    EXPECT_EQ(stored(QStringLiteral("select EStatus from B_Emp where EID='J002'")).toString(), QStringLiteral("上钟"));

    // The technician box: "-A01" by the wrong technician, then by the right one.
    atTheBoard(QStringLiteral("J002"));
    frmMain.technicianBox()->setText(QStringLiteral("-A01"));
    frmMain.technicianEntered();
    EXPECT_EQ(ui.prompter->messages(), QStringList{message("2101")});
    EXPECT_TRUE(frmMain.technicianBox()->text().isEmpty());
    atTheBoard(QStringLiteral("J001"));
    frmMain.technicianBox()->setText(QStringLiteral("-A01"));
    frmMain.technicianEntered();
    ASSERT_EQ(frmMain.runningTiles().size(), 1);
    EXPECT_TRUE(frmMain.runningTiles().first()->text().contains(QStringLiteral("J002")));
    EXPECT_EQ(stored(QStringLiteral("select EStatus from B_Emp where EID='J001'")).toString(), QStringLiteral("空闲"));
    EXPECT_TRUE(frmMain.statusNote().isEmpty());
}

TEST_F(TechMainWindow, TheTechnicianListByStateAndInFourViews)
{
    frmMain.showTechnicians(1);
    ASSERT_EQ(frmMain.technicianIcons()->count(), 1);
    EXPECT_EQ(frmMain.technicianIcons()->item(0)->text(), QStringLiteral("[J001]技师小李"));
    frmMain.showTechnicians(TechnicianBoard::AllStates);
    EXPECT_EQ(frmMain.technicianIcons()->count(), 3);

    frmMain.selectTechnician(QStringLiteral("J003"));
    for (int mode = 0; mode < 4; ++mode) {
        frmMain.setViewMode(mode);
        EXPECT_EQ(frmMain.selectedTechnician(), QStringLiteral("J003")) << mode;
    }
    EXPECT_TRUE(frmMain.technicianReport()->isVisible());
    EXPECT_EQ(frmMain.technicianReport()->topLevelItem(2)->text(3), QStringLiteral("预订"));
    EXPECT_EQ(frmMain.technicianIcons()->viewMode(), QListView::ListMode);
}

TEST_F(TechMainWindow, OptionsAndCardsNeedASystemOperator)
{
    ui.runner->scripts << [](QDialog& login) {
        setText(login, "edtUserID", QStringLiteral("01"));
        setText(login, "edtPWD", TestPassword);
        click(login, "btnOK");
    };
    frmMain.openOptions();
    EXPECT_EQ(ui.runner->shown, QStringList{"FrmBaseLogin"}) << "an ordinary operator does not get in";

    ui.runner->scripts << [](QDialog& login) {
        setText(login, "edtUserID", QStringLiteral("00"));
        setText(login, "edtPWD", TestPassword);
        click(login, "btnOK");
    };
    frmMain.openOptions();
    EXPECT_EQ(ui.runner->shown, (QStringList{"FrmBaseLogin", "FrmBaseLogin", "FrmSysOption"}));
    EXPECT_EQ(session().UserID, QStringLiteral("00"));
}

// A double click on a technician writes a card, but its login and swipe window open only once the
// double click's own mouse events are over: opened inside them, the swipe window shown after the
// login took no clicks on the desktop.
TEST_F(TechMainWindow, ADoubleClickOnATechnicianOpensTheCardsWindowsAfterTheClick)
{
    frmMain.showTechnicians(TechnicianBoard::AllStates);
    frmMain.selectTechnician(QStringLiteral("J002"));
    QListWidget& icons = *frmMain.technicianIcons();
    ui.runner->scripts << [](QDialog& login) {
        setText(login, "edtUserID", QStringLiteral("00"));
        setText(login, "edtPWD", TestPassword);
        click(login, "btnOK");
    };
    ui.runner->scripts << [](QDialog& swipe) { swipe.reject(); };

    // A widget's double click in the test is press, release, double click, release, as on a desktop.
    const QPoint at = icons.visualItemRect(icons.currentItem()).center();
    QTest::mouseClick(icons.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(icons.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(icons.viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(ui.runner->shown.isEmpty()) << "nothing opens inside the double click";
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.runner->shown, (QStringList{"FrmBaseLogin", "FrmBaseVIPCode"}));
    EXPECT_TRUE(stored(QStringLiteral("select P_Code from B_Emp where EID='J002'")).toString().isEmpty())
        << "closed without a card: nothing written";
}

// Showing every window of KVTech adds no caption to its caption file: each one is shipped.
TEST_F(TechMainWindow, KvTechsCaptionFileHoldsEveryCaptionOfItsWindows)
{
    QFile captions(session().iniPath(QStringLiteral("JSlanguage.cs")));
    ASSERT_TRUE(captions.open(QIODevice::ReadOnly));
    const QByteArray before = captions.readAll();
    captions.close();

    frmMain.ApplyCaptions();
    ui.runner->scripts << [](QDialog& login) {
        setText(login, "edtUserID", QStringLiteral("00"));
        setText(login, "edtPWD", TestPassword);
        click(login, "btnOK");
    };
    frmMain.openOptions();
    session().CardInputMode = 0;
    ui.runner->scripts << [](QDialog& lookup) { dynamic_cast<members::TFrmBaseVIPSearch&>(lookup).Timer1Timer(); };
    frmMain.waitingTiles().first()->click();
    frmMain.board().TCDDetail().first();
    techboard::TFrmBaseJSOpe picker(frmMain.board().TCDDetail());
    picker.show();
    EXPECT_EQ(ui.runner->shown, (QStringList{"FrmBaseLogin", "FrmSysOption", "FrmBaseVIPSearch", "FrmBaseVIPCode"}));

    ASSERT_TRUE(captions.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLocal8Bit(captions.readAll()), QString::fromLocal8Bit(before));
}

TEST_F(TechMainWindow, ALostConnectionEndsTheProgramWith0008AndNoDialog)
{
    QSignalSpy ended(&frmMain, &techboard::TFrmMain::ended);
    server.invoke([](server::AppServer& appServer) { appServer.close(); });

    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, 10000));
    EXPECT_EQ(ui.prompter->texts(), QStringList{message("0008")});
    EXPECT_TRUE(ui.runner->shown.isEmpty()) << "no settings dialog";
    EXPECT_EQ(frmMain.connectionStatus(), QStringLiteral("系统断网"));
    EXPECT_TRUE(frmMain.isEnding());
    EXPECT_FALSE(frmMain.Timer1()->isActive());
}

TEST(TechScreens, TheBoardOverTheDemoEvening)
{
    installChineseDesktop(*qApp);
    const ProgramName programName(QStringLiteral("技师服务系统"));
    TestServer server{eveningDemoServer()};
    TempHome home;
    TDM dm;
    dm.makeCurrent();
    techboard::TFrmMain frmMain{dm};
    ScriptedInteraction ui;
    frmMain.session().interaction() = ui.interaction();
    useServer(server.port());
    frmMain.resize(1280, 800);
    frmMain.show();
    ASSERT_TRUE(frmMain.FormShow());
    frmMain.Timer1Timer();

    const QImage picture = withTitleBar(frmMain.grab().toImage(), frmMain.windowTitle());
    EXPECT_TRUE(showsSomething(picture));
    save(picture, "kvtech-board.png");
    frmMain.Shutdown();
}
