// Losing and getting back the connection to the server under an open KVDesk, with real message
// boxes and real modal dialogs, each running its own event loop as they do for a user: the
// server going away and coming back, a call cut off, and a wrong address typed in 联机信息.
#include "common/FreePort.h"
#include "client/DeskTestSupport.h"
#include "client/DeskUser.h"

#include <QAction>
#include <QSignalSpy>

using namespace kv;
using namespace kv::test;

namespace {

const QString Online = QStringLiteral("正常联网状态");
const QString Offline = QStringLiteral("系统断网");

class ConnectionRecovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The Interaction is reset to its default before FormShow, so the desk's boxes and dialogs
        // are answered by the DeskUser.
        w.session().interaction() = Interaction{};
        useServer(server.port());
        // The login seam skips the login dialog and only sets UserAutID to 1.
        w.frmMain.seams().login = [](TFrmMain& main) {
            main.session().UserAutID = 1;
            return true;
        };
        ASSERT_TRUE(w.frmMain.FormShow());
        ASSERT_EQ(w.frmMain.connectionStatus(), Online);
    }

    void TearDown() override
    {
        // The cut-off test ends the program itself, so Shutdown runs only when the program is not
        // already ending.
        if (!w.frmMain.isEnding())
            w.frmMain.Shutdown();
    }

    // The server stops listening and ends every connection, as when it is stopped.
    void stopServer() const
    {
        server.invoke([](server::AppServer& appServer) { appServer.close(); });
    }

    void startServerAgain() const
    {
        // The port is read before invoke and copied into the lambda, so the server reopens on the
        // port the desk already stores.
        const quint16 port = server.port();
        server.invoke([port](server::AppServer& appServer) {
            server::ListenerSettings listener = appServer.listener();
            listener.port = port;
            appServer.setListener(listener);
            ASSERT_TRUE(appServer.open());
        });
    }

    DeskUser::SettingsScript startServerAndConfirm()
    {
        // The server comes back only while the settings dialog is open, so the desk is seen
        // offline while it asks, and the OK that follows reconnects.
        return [this](TFrmBaseServerNameProt& dialog) {
            startServerAgain();
            click(dialog, "btnOK");
        };
    }

    // A call made in an event handler that the server's end cuts off, and its error handed to the
    // handler every error escaping an event handler reaches.
    void callCutOff()
    {
        try {
            w.dm.SocketCon().open(QStringLiteral("DPSQL"), QStringLiteral("select * from S_Sys"));
            ADD_FAILURE() << "the call was not cut off";
        } catch (const remote::RemoteError& error) {
            // The error must be the cut-off kind, and its text is kept to compare with the box the
            // handler shows.
            EXPECT_EQ(error.kind(), remote::ErrorKind::ConnectionLostDuringCall);
            cutOffText = QString::fromUtf8(error.what());
            w.frmMain.exceptionHandler().handle(error);
        }
    }

    bool answersQueries()
    {
        try {
            w.dm.SocketCon().open(QStringLiteral("DPSQL"), QStringLiteral("select * from S_Sys"));
            return true;
        } catch (const remote::RemoteError&) {
            return false;
        }
    }

    // Settled means no modal widget, whether box or dialog, is still open.
    bool settled() const { return !QApplication::activeModalWidget(); }

    void triggerConnectionSettings()
    {
        auto* item = w.frmMain.findChild<QAction*>(QStringLiteral("mnuConnection"));
        ASSERT_NE(item, nullptr);
        item->trigger();
    }

    TestServer server{demoServer()};
    MainWindow w;
    DeskUser user;
    QString cutOffText;
};

} // namespace

TEST_F(ConnectionRecovery, AServerStartedAgainIsReconnectedAndNothingIsLeftOnScreen)
{
    QString statusWhileAsking;
    user.whileSettingsOpen = [&] { statusWhileAsking = w.frmMain.connectionStatus(); };
    user.settingsScripts << startServerAndConfirm();

    stopServer();

    ASSERT_TRUE(QTest::qWaitFor([&] { return user.settingsDialogsShown == 1 && settled(); }, 10000));
    QTest::qWait(300);
    EXPECT_EQ(statusWhileAsking, Offline);
    EXPECT_EQ(w.frmMain.connectionStatus(), Online);
    EXPECT_TRUE(user.boxes.isEmpty()) << user.boxes.join(u'|').toStdString();
    EXPECT_EQ(user.settingsDialogsShown, 1);
    EXPECT_FALSE(w.frmMain.isEnding());
    EXPECT_TRUE(answersQueries());
}

TEST_F(ConnectionRecovery, AServerStillDownAtTheFirstTryIsReconnectedAtTheNextWithOneDialogAtATime)
{
    // The first dialog is confirmed while the server is still down, which brings one 0003 box; the
    // second dialog starts the server, then confirms.
    user.settingsScripts << [](TFrmBaseServerNameProt& dialog) { click(dialog, "btnOK"); } << startServerAndConfirm();

    stopServer();

    ASSERT_TRUE(QTest::qWaitFor([&] { return user.settingsDialogsShown == 2 && settled(); }, 15000));
    QTest::qWait(300);
    EXPECT_EQ(user.boxes, QStringList{w.message("0003")});
    // Dialogs are shown one after another, never two at once.
    EXPECT_EQ(user.mostSettingsDialogsAtOnce, 1);
    EXPECT_EQ(w.frmMain.connectionStatus(), Online);
    EXPECT_FALSE(w.frmMain.isEnding());
    EXPECT_TRUE(answersQueries());
}

TEST_F(ConnectionRecovery, ACallCutOffShowsItsErrorThenReconnectsWithoutEndingTheProgram)
{
    user.settingsScripts << startServerAndConfirm();
    stopServer();

    callCutOff();

    QTest::qWait(300);
    // The only box is the cut-off error itself, and one settings dialog brings the connection
    // back.
    EXPECT_EQ(user.boxes, QStringList{cutOffText});
    EXPECT_EQ(user.settingsDialogsShown, 1);
    EXPECT_FALSE(w.frmMain.isEnding());
    EXPECT_EQ(w.frmMain.connectionStatus(), Online);
    EXPECT_TRUE(answersQueries());
}

TEST_F(ConnectionRecovery, ACallCutOffEndsTheProgramWith0004OnlyWhenTheConnectionStaysGone)
{
    // No settings script is queued, so the one dialog shown does not bring the server back. The
    // desk then shows 0004, ends and emits ended once, and it stays offline.
    QSignalSpy ended(&w.frmMain, &TFrmMain::ended);
    stopServer();

    callCutOff();

    QTest::qWait(300);
    EXPECT_EQ(user.boxes, (QStringList{cutOffText, w.message("0004")}));
    EXPECT_EQ(user.settingsDialogsShown, 1);
    EXPECT_TRUE(w.frmMain.isEnding());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(w.frmMain.connectionStatus(), Offline);
}

TEST_F(ConnectionRecovery, AWrongAddressInTheSettingsThenTheRightOne)
{
    // A free port has nothing listening, so the first address fails with 0003. The second dialog
    // gives the server's port, which is stored and connected.
    user.settingsScripts << confirmServer(freePort()) << confirmServer(server.port());

    triggerConnectionSettings();

    QTest::qWait(300);
    EXPECT_EQ(user.boxes, QStringList{w.message("0003")});
    EXPECT_EQ(user.settingsDialogsShown, 2);
    EXPECT_EQ(user.mostSettingsDialogsAtOnce, 1);
    EXPECT_EQ(net::read(QStringLiteral("KVFBPort")), QString::number(server.port()));
    EXPECT_EQ(w.frmMain.connectionStatus(), Online);
    EXPECT_FALSE(w.frmMain.isEnding());
    EXPECT_TRUE(answersQueries());
    EXPECT_TRUE(server.waitForConnectionCount(1));
}

TEST_F(ConnectionRecovery, AWrongAddressGivenUpKeepsTheWorkingConnectionAndItsSettings)
{
    const QString workingPort = net::read(QStringLiteral("KVFBPort"));
    // Only the wrong address is scripted; the second dialog is given up. The stored port, the
    // online status and the single server connection stay as they were.
    user.settingsScripts << confirmServer(freePort());

    triggerConnectionSettings();

    QTest::qWait(300);
    EXPECT_EQ(user.boxes, QStringList{w.message("0003")});
    EXPECT_EQ(user.settingsDialogsShown, 2);
    EXPECT_EQ(net::read(QStringLiteral("KVFBPort")), workingPort);
    EXPECT_EQ(w.frmMain.connectionStatus(), Online);
    EXPECT_FALSE(w.frmMain.isEnding());
    EXPECT_TRUE(answersQueries());
    EXPECT_EQ(server.server().connectionCount(), 1);
}
