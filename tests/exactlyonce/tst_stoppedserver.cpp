// The kvserver program stopped (SIGSTOP) the moment it committed a top-up and answered it, and
// continued (SIGCONT) while the operator, told that the outcome is being checked, has the settings
// dialog in front: the top-up window learns that the server kept the top-up and is done; opened
// again, it shows the balance of one top-up.
#include "client/MainWindowFixture.h"
#include "common/server/SaveRequests.h"

#include "framework/connection/ServerConnection.h"
#include "framework/session/ExceptionHandler.h"
#include "members/MemberWindows.h"
#include "members/UBaseVIPMoney.h"
#include "common/FreePort.h"
#include "db/Database.h"
#include "schema/CompanyDatabase.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <csignal>

using namespace kv;
using namespace kv::test;

namespace {

// A company database with one stored-value card, and the settings of a server on a free port,
// in a folder of their own; made before the workstation's home, which the test then works in.
struct ServerSite {
    ServerSite()
    {
        QDir().mkpath(QFileInfo(databasePath()).absolutePath());
        schema::CompanyDatabaseOptions options;
        options.adminPassword = QStringLiteral("test-admin");
        schema::createCompanyDatabase(databasePath(), options);
        db::Database database = db::Database::open(databasePath());
        database.exec(u"INSERT INTO P_VIP(P_VIP,VIPName,VIPType,VIPStatus,VIPMoney,EFD) VALUES('V1','会员V1','储值卡','正常使用',1000,'总店')");
        SettingsKey::open(QStringLiteral("SOFTWARE\\Tarnel\\Socket Server\\Settings"), true, home.settingsFile())
            .writeString(QStringLiteral("Port"), QString::number(port));
    }

    QString databasePath() const { return home.path(QStringLiteral("Data/VIZuvo.db")); }

    TempHome home;
    quint16 port = freePort();
};

class StoppedServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        server.start(QStringLiteral(KV_KVSERVER_PATH), {QStringLiteral("--service"), QStringLiteral("--home"), site.home.root(),
                                                         QStringLiteral("--settings"), site.home.settingsFile()});
        ASSERT_TRUE(server.waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor([this] {
            remote::Connection probe;
            try {
                probe.connectTo(QStringLiteral("127.0.0.1"), site.port);
                return true;
            } catch (const remote::RemoteError&) {
                return false;
            }
        }, 15000));
        proxy = proxyBefore(site.port);

        session().UserID = QStringLiteral("01");
        session().UserAutID = 1;
        session().UserName = QStringLiteral("前台收银");
        session().BranchID = QStringLiteral("总店");
        session().ShiftAutID = 7;
        session().ShiftUserAutID = 1;
        session().dialogs().printWithTemplate = [](const PrintRequest&) {};
        members::installMemberDialogs(session(), client.dm);
        useServer(proxy->port());
        net::write(QString::fromLatin1(net::CallTimeout), QStringLiteral("1"));
        ASSERT_TRUE(connection.ConnectServer());
    }

    void TearDown() override
    {
        ::kill(pid_t(server.processId()), SIGCONT);
        server.terminate();
        if (!server.waitForFinished(10000))
            server.kill();
    }

    TCanYinPublic& session() { return client.session; }
    QString message(const char* code) { return session().GetMessageText(QStringLiteral("china"), QString::fromLatin1(code)); }
    qint64 value(const QString& sql)
    {
        db::Database database = db::Database::open(site.databasePath());
        db::Statement statement = database.prepare(sql);
        return statement.step() ? statement.value(0).toLongLong() : -1;
    }

    ServerSite site;   // before the workstation's home
    ClientSession client;
    QProcess server;
    std::unique_ptr<InterposingProxy> proxy;
    ExceptionHandler handler{client.session, [] {}};
    ServerConnection connection{client.session, client.dm, handler, nullptr};
};

} // namespace

TEST_F(StoppedServer, ATopUpKeptAsTheServerStoppedIsKeptOnceAndToldSo)
{
    const qint64 card = value(QStringLiteral("select Aut_ID from P_VIP where P_VIP='V1'"));
    const pid_t serverPid = pid_t(server.processId());
    // The settings dialog comes up while the server is still stopped: it is continued, and the
    // operator confirms the settings as they are.
    client.ui.runner->scripts << [&](QDialog& dialog) {
        ::kill(serverPid, SIGCONT);
        enterSettings(QString::number(proxy->port()))(dialog);
    };
    {
        members::TFrmBaseVIPMoney window(session(), client.dm);
        window.MemberAutID = card;
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        window.paidBox()->setFocus();
        QTest::keyClicks(window.paidBox(), QStringLiteral("300"));
        proxy->cutNext(isSave, InterposingProxy::Cut::HoldAnswer, [serverPid] { ::kill(serverPid, SIGSTOP); });
        QTest::mouseClick(window.okButton(), Qt::LeftButton);

        const QStringList shown = client.ui.prompter->messages();
        EXPECT_EQ(shown.value(0), message("9372")) << "until the server answers, the outcome is being checked";
        EXPECT_EQ(shown.value(1), message("9370"));
        EXPECT_EQ(shown.value(2), message("1029"));
        EXPECT_FALSE(shown.contains(message("1030")));
        EXPECT_TRUE(window.saved());
        EXPECT_EQ(window.shownValue(QStringLiteral("VIPMoney")), QStringLiteral("1300.00"));
    }

    members::TFrmBaseVIPMoney again(session(), client.dm);
    again.MemberAutID = card;
    again.show();
    EXPECT_EQ(again.shownValue(QStringLiteral("VIPMoney")), QStringLiteral("1300.00"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from P_VIPMoney")), 1);
}
