// Connecting KVDesk to its server: the settings dialog, the three modes, the failures by kind, a
// connection lost while running, and the start sequence up to and after the login.
#include "common/FreePort.h"
#include "client/MainWindowFixture.h"
#include "common/server/TestServer.h"
#include "iplookup/IpRegistry.h"
#include "ipregistry/RegistryStandIn.h"
#include "schema/CompanySchema.h"
#include "settings/SettingsStore.h"
#include "text/Gbk.h"
#include "text/IniFile.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <future>
#include <thread>

using namespace kv;
using namespace kv::test;

namespace {

// A peer that answers the hello with bytes of another protocol.
class GarbagePeer {
public:
    GarbagePeer()
    {
        std::promise<quint16> listening;
        auto port = listening.get_future();
        m_thread = std::thread([listening = std::move(listening)]() mutable {
            QTcpServer server;
            server.listen(QHostAddress::LocalHost, 0);
            listening.set_value(server.serverPort());
            if (!server.waitForNewConnection(10000))
                return;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            socket->waitForReadyRead(5000);
            socket->write("HTTP/1.0 400 Bad Request\r\n\r\n");
            socket->waitForBytesWritten(5000);
            socket->waitForDisconnected(5000);
        });
        m_port = port.get();
    }
    ~GarbagePeer() { m_thread.join(); }
    quint16 port() const { return m_port; }

private:
    std::thread m_thread;
    quint16 m_port = 0;
};

void disconnectEveryClient(const TestServer& server)
{
    server.invoke([](server::AppServer& appServer) {
        QList<quint64> ids;
        for (const server::ConnectionInfo& info : appServer.connections())
            ids << info.id;
        appServer.disconnectClients(ids);
    });
}

} // namespace

TEST(ConnectServer, NeverConfiguredShowsTheDialogBeforeAnyConnection)
{
    TestServer server;
    MainWindow w;
    int connectionsWhileAsking = -1;
    w.ui.runner->scripts << [&](QDialog&) { connectionsWhileAsking = server.server().connectionCount(); };

    EXPECT_FALSE(w.frmMain.ConnectServer());

    EXPECT_EQ(connectionsWhileAsking, 0);
    EXPECT_EQ(w.ui.runner->shown, QStringList{QStringLiteral("FrmBaseServerNameProt")});
    EXPECT_TRUE(w.ui.prompter->prompts.isEmpty());
    EXPECT_FALSE(w.dm.SocketCon().isConnected());
}

TEST(ConnectServer, ConfirmedSettingsConnect)
{
    TestServer server;
    MainWindow w;
    w.ui.runner->scripts << enterSettings(QString::number(server.port()));

    ASSERT_TRUE(w.frmMain.ConnectServer());

    EXPECT_TRUE(w.dm.SocketCon().isConnected());
    EXPECT_EQ(w.frmMain.connectionStatus(), QStringLiteral("正常联网状态"));
    EXPECT_EQ(TFrmMain::ReadNetSetting(QStringLiteral("KVNetType")), QStringLiteral("Two"));
    EXPECT_NO_THROW(w.dm.DBDitCon());
    EXPECT_EQ(w.frmMain.branding().version, QStringLiteral("1.0"));
}

TEST(ConnectServer, ModeThreeAsksTheIpRegistryWithCompanyAccountAndPassword)
{
    TestServer server;
    MainWindow w;
    RegistryStandIn registry;
    ASSERT_TRUE(registry.isListening());
    registry.setFallbackAddress("127.0.0.1");
    SettingsKey registryKey = SettingsKey::open(QString::fromLatin1(IpRegistryConfig::settingsKeyPath));
    registryKey.writeString(QStringLiteral("PrimaryHost"), QStringLiteral("127.0.0.1"));
    registryKey.writeString(QStringLiteral("SecondaryHost"), QStringLiteral("127.0.0.1"));
    registryKey.writeString(QStringLiteral("Port"), QString::number(registry.port()));
    TFrmMain::WriteNetSetting(QStringLiteral("KVNetType"), QStringLiteral("Three"));
    TFrmMain::WriteNetSetting(QStringLiteral("KVFBPort"), QString::number(server.port()));
    TFrmMain::WriteNetSetting(QStringLiteral("KVFBServer"), QStringLiteral("account"));
    TFrmMain::WriteNetSetting(QStringLiteral("KVFBPWD"), QStringLiteral("secret"));
    TFrmMain::WriteNetSetting(QStringLiteral("KVFBCompany"), QStringLiteral("示范公司"));

    ASSERT_TRUE(w.frmMain.ConnectServer());

    ASSERT_FALSE(registry.requests().isEmpty());
    const RegistryQuery query = RegistryQuery::parse(registry.requests().first());
    EXPECT_EQ(query.action, "query");
    EXPECT_EQ(fromGbk(query.company), QStringLiteral("示范公司"));
    EXPECT_EQ(query.account, "account");
    EXPECT_EQ(query.password, "secret");
}

TEST(ConnectServer, ProtocolMismatchEndsWithMessage0002)
{
    GarbagePeer peer;
    MainWindow w;
    useServer(peer.port());

    EXPECT_FALSE(w.frmMain.ConnectServer());

    EXPECT_EQ(w.ui.prompter->texts(), QStringList{w.message("0002")});
    EXPECT_TRUE(w.ui.runner->shown.isEmpty());
}

TEST(ConnectServer, CannotConnectAndRefusedShow0003ThenTheDialog)
{
    TestServerOptions keyed;
    keyed.accessKey = QStringLiteral("site-key");
    TestServer refusing(keyed);
    for (const quint16 port : {freePort(), refusing.port()}) {
        SCOPED_TRACE(port);
        MainWindow w;
        useServer(port);

        EXPECT_FALSE(w.frmMain.ConnectServer());

        EXPECT_EQ(w.ui.prompter->texts(), QStringList{w.message("0003")});
        EXPECT_EQ(w.ui.runner->shown, QStringList{QStringLiteral("FrmBaseServerNameProt")});
    }
}

// A workstation that reaches its server over the internet names the server's certificate: with
// the site's it connects over TLS; with another it shows 0003 and the settings dialog, and the
// reason goes to its log.
TEST(ConnectServer, TlsServerIsReachedOnlyWithTheSitesCertificate)
{
    TestServerOptions encrypted;
    encrypted.tls = true;
    TestServer server(encrypted);
    for (const bool sites : {true, false}) {
        SCOPED_TRACE(sites);
        MainWindow w;
        useServer(server.port());
        const QString fingerprint = sites ? server.serverIdentity().fingerprintText() : QStringLiteral("AB").repeated(32);
        TFrmMain::WriteNetSetting(QStringLiteral("KVServerCertificate"), fingerprint);

        EXPECT_EQ(w.frmMain.ConnectServer(), sites);

        EXPECT_EQ(w.dm.SocketCon().isConnected(), sites);
        if (!sites) {
            EXPECT_EQ(w.ui.prompter->texts(), QStringList{w.message("0003")});
            EXPECT_EQ(w.ui.runner->shown, QStringList{QStringLiteral("FrmBaseServerNameProt")});
        }
    }
}

TEST(ConnectServer, RetryAfterTheDialogRunsTheWholeProcedureAgain)
{
    TestServer server;
    MainWindow w;
    useServer(freePort());
    w.ui.runner->scripts << enterSettings(QString::number(server.port()));
    QSignalSpy brandingReads(&w.frmMain, &TFrmMain::brandingLoaded);

    ASSERT_TRUE(w.frmMain.ConnectServer());

    EXPECT_EQ(brandingReads.count(), 2);
    EXPECT_EQ(w.ui.prompter->texts(), QStringList{w.message("0003")});
}

TEST(ConnectServer, AnUnusablePortIsAFailedConnectionNotAnEnd)
{
    MainWindow w;
    useServer(1);
    TFrmMain::WriteNetSetting(QStringLiteral("KVFBPort"), QStringLiteral("21x"));

    EXPECT_FALSE(w.frmMain.ConnectServer());

    EXPECT_EQ(w.ui.prompter->texts(), QStringList{w.message("0003")});
    EXPECT_EQ(w.ui.runner->shown.size(), 1);
}

TEST(ConnectionLost, TheDialogThenMessage0008AndTheEnd)
{
    TestServer server;
    MainWindow w;
    useServer(server.port());
    ASSERT_TRUE(w.frmMain.ConnectServer());
    QSignalSpy ended(&w.frmMain, &TFrmMain::ended);

    disconnectEveryClient(server);

    ASSERT_TRUE(QTest::qWaitFor([&] { return w.frmMain.isEnding(); }, 10000));
    EXPECT_EQ(w.ui.runner->shown, QStringList{QStringLiteral("FrmBaseServerNameProt")});
    EXPECT_EQ(w.ui.prompter->texts(), QStringList{w.message("0008")});
    EXPECT_EQ(w.frmMain.connectionStatus(), QStringLiteral("系统断网"));
    EXPECT_EQ(ended.count(), 1);
}

TEST(ConnectionLost, ConfirmedSettingsReconnect)
{
    TestServer server;
    MainWindow w;
    useServer(server.port());
    ASSERT_TRUE(w.frmMain.ConnectServer());
    w.ui.runner->scripts << enterSettings(QString::number(server.port()));

    disconnectEveryClient(server);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.ui.runner->shown.isEmpty(); }, 10000));
    QTest::qWait(50);
    EXPECT_TRUE(w.dm.SocketCon().isConnected());
    EXPECT_FALSE(w.frmMain.isEnding());
    EXPECT_TRUE(w.ui.prompter->prompts.isEmpty());
}

// ---- the start sequence --------------------------------------------------------------------------

class StartSequence : public ::testing::Test {
protected:
    static TestServerOptions withDemoRows()
    {
        TestServerOptions options;
        options.demoRows = true;
        return options;
    }

    void SetUp() override
    {
        useServer(server.port());
        w.frmMain.seams().login = [this](TFrmMain&) {
            ++logins;
            w.session().UserAutID = 1;
            return loginSucceeds;
        };
    }

    TestServer server{withDemoRows()};
    MainWindow w;
    int logins = 0;
    bool loginSucceeds = true;
};

TEST_F(StartSequence, ReachesTheLoginAndEndsWhenNobodyLogsIn)
{
    loginSucceeds = false;
    QSignalSpy ended(&w.frmMain, &TFrmMain::ended);

    EXPECT_FALSE(w.frmMain.FormShow());

    EXPECT_EQ(logins, 1);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(w.dm.SocketCon().isConnected());
    EXPECT_EQ(w.frmMain.windowTitle(),
              w.frmMain.branding().title + QStringLiteral("   ") + QCoreApplication::applicationName()
                  + QStringLiteral("        Version: 1.0"));
}

TEST_F(StartSequence, AfterLoginLoadsTheSessionAndStartsTheClock)
{
    w.session().WriteClientSetting(QStringLiteral("VIPAlter"), QStringLiteral("true"));
    IniFile options(w.session().iniPath(QStringLiteral("VIPOPT.ini")));
    options.writeString(QStringLiteral("VIPSet"), QStringLiteral("comCarType"), QStringLiteral("1"));
    options.writeString(QStringLiteral("VIPSet"), QStringLiteral("ComCardPort"), QStringLiteral("3"));
    int reminderWindows = 0;
    QList<int> openedPorts;
    QList<int> closedHandles;
    w.frmMain.seams().openMemberReminders = [&](TFrmMain&) { ++reminderWindows; };
    w.frmMain.seams().openCardReader = [&](int port) {
        openedPorts << port;
        return 5;
    };
    w.frmMain.seams().closeCardReader = [&](int handle) { closedHandles << handle; };

    ASSERT_TRUE(w.frmMain.FormShow());

    EXPECT_EQ(w.session().CompanyName, QStringLiteral("示范休闲会所"));
    EXPECT_EQ(w.session().BranchID, QStringLiteral("总店"));
    EXPECT_EQ(w.frmMain.TimerTicks(), 1798);
    EXPECT_TRUE(w.frmMain.Timer1()->isActive());
    EXPECT_TRUE(w.dm.CDS_Dit().isLoaded());
    EXPECT_EQ(reminderWindows, 1);
    EXPECT_EQ(openedPorts, QList<int>{3});
    EXPECT_EQ(w.session().CardReaderHandle, 5);

    w.frmMain.Shutdown();
    EXPECT_EQ(closedHandles, QList<int>{5});
    EXPECT_TRUE(w.ui.prompter->prompts.isEmpty());
}

TEST_F(StartSequence, WrongDatabaseEditionEndsWithMessage0000)
{
    db::Database database = server.openDatabase();
    database.exec(QStringLiteral("update S_Sys set IIT=%1").arg(schema::DatabaseEdition - 1));

    EXPECT_FALSE(w.frmMain.FormShow());

    EXPECT_EQ(logins, 0);
    EXPECT_EQ(w.ui.prompter->texts(), QStringList{w.message("0000")});
    EXPECT_TRUE(w.frmMain.isEnding());
}

TEST_F(StartSequence, AnErrorInAStepIsShownLoggedAndEndsTheProgram)
{
    w.frmMain.seams().login = [](TFrmMain&) -> bool { throw std::runtime_error("login broke"); };

    EXPECT_FALSE(w.frmMain.FormShow());

    ASSERT_EQ(w.ui.prompter->prompts.size(), 1);
    EXPECT_EQ(w.ui.prompter->prompts[0].kind, Prompt::Kind::Error);
    EXPECT_EQ(w.ui.prompter->prompts[0].text, QStringLiteral("login broke"));
    EXPECT_EQ(IniFile(w.session().iniPath(QStringLiteral("errorlog.ini"))).readSection(QStringLiteral("PSetALog")).size(), 1);
    EXPECT_TRUE(w.frmMain.isEnding());
}

// ---- exit -------------------------------------------------------------------------------------------

TEST(Exit, NoToMessage0007KeepsRunning)
{
    MainWindow w;
    QSignalSpy ended(&w.frmMain, &TFrmMain::ended);
    w.ui.prompter->answers = {false};

    EXPECT_FALSE(w.frmMain.close());

    EXPECT_EQ(w.ui.prompter->texts(), QStringList{w.message("0007")});
    EXPECT_EQ(w.ui.prompter->prompts[0].kind, Prompt::Kind::Ask);
    EXPECT_EQ(ended.count(), 0);
    EXPECT_FALSE(w.frmMain.isEnding());
}

TEST(Exit, YesRunsTheMemberCalculationWhenTheWorkstationAsksForIt)
{
    for (const bool calculate : {false, true}) {
        SCOPED_TRACE(calculate);
        MainWindow w;
        IniFile(w.session().iniPath(QStringLiteral("VIPOPT.ini")))
            .writeString(QStringLiteral("VIPSet"), QStringLiteral("bCloseCalc"), calculate ? QStringLiteral("true") : QStringLiteral("false"));
        int calculations = 0;
        w.frmMain.seams().runExitMemberCalculation = [&](TFrmMain&) { ++calculations; };
        QSignalSpy ended(&w.frmMain, &TFrmMain::ended);
        w.ui.prompter->answers = {true};

        EXPECT_TRUE(w.frmMain.close());

        EXPECT_EQ(calculations, calculate ? 1 : 0);
        EXPECT_EQ(ended.count(), 1);
    }
}
