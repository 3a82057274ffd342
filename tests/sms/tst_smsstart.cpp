// The SMS program's start: its own database, the modem, the main database of each kind and the
// branding; and how it ends.
#include "SmsTestSupport.h"

#include "settings/SettingsStore.h"
#include "sms/SmsTexts.h"
#include "sms/windows/USet.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

using namespace kv;
using namespace kv::sms;
using namespace kv::test;

namespace {

std::function<void(QDialog&)> fillAndSave(const QString& port, const QString& baud, const QString& centre)
{
    // Captured by value, so the strings live as long as the script, which fills port, baud and
    // centre and then clicks save.
    return [=](QDialog& dialog) {
        dialog.findChild<QComboBox*>(QStringLiteral("cbPort"))->setCurrentText(port);
        dialog.findChild<QComboBox*>(QStringLiteral("cbBaud"))->setCurrentText(baud);
        dialog.findChild<QLineEdit*>(QStringLiteral("edCentre"))->setText(centre);
        dialog.findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
    };
}

// PostgreSQL as the kinds 1 and 3 see it: every connection is recorded, the catalogue answers
// with as many main sets as asked, and a database answers the import with one member.
struct FakePostgres {
    // Every connection attempt, refused ones too, since values are recorded before the refusal
    // check.
    QList<PgConnectionValues> connections;
    // Rows the catalogue query returns.
    int mainSets = 1;
    // Databases whose connection throws.
    QStringList refusedDatabases;

    class Session : public PgSession {
    public:
        // Holds the server by reference, so a session must not outlive its FakePostgres.
        Session(FakePostgres& server, QString database) : m_server(server), m_database(std::move(database)) {}
        PgRows queryReadOnly(const QString& sql) override
        {
            // Any query containing Account is answered as the catalogue: one row per main set,
            // named tovcrm_main0, tovcrm_main1 and so on, each with is_pos 1.
            if (sql.contains(QStringLiteral("Account"))) {
                PgRows rows{{QStringLiteral("dbname"), QStringLiteral("is_pos")}, {}};
                for (int i = 0; i < m_server.mainSets; ++i)
                    rows.rows << QStringList{QStringLiteral("tovcrm_main%1").arg(i), QStringLiteral("1")};
                return rows;
            }
            // Any other query returns one member whose name is the database the session was opened
            // on, so a test can tell which database answered.
            return {{QStringLiteral("cid"), QStringLiteral("cname"), QStringLiteral("ctype"), QStringLiteral("csex"),
                     QStringLiteral("ctel"), QStringLiteral("cremark")},
                    {{QStringLiteral("V1"), m_database, QString(), QString(), QStringLiteral("13600000001"), QString()}}};
        }

    private:
        FakePostgres& m_server;
        QString m_database;
    };

    MainDatabaseSeams seams()
    {
        // Records the values, throws runtime_error for a refused database, or else opens a Session
        // on the requested one.
        return {[this](const PgConnectionValues& values) -> std::unique_ptr<PgSession> {
            connections << values;
            if (refusedDatabases.contains(values.database))
                throw std::runtime_error("connection refused");
            return std::make_unique<Session>(*this, values.database);
        }};
    }
};

} // namespace

TEST(SmsStart, WithoutSettingsTheDialogComesFirstAndClosingItEndsTheProgram)
{
    TempHome home;
    // With no settings firstShow opens the settings dialog; no script is queued, so it closes
    // without saving.
    SmsProgram program;
    EXPECT_FALSE(program.window().firstShow());
    EXPECT_EQ(program.desktop.runner->shown, QStringList{QStringLiteral("FrmSet")});
    EXPECT_EQ(program.desktop.prompter->messages(), QStringList{QStringLiteral("无法连接数据库，系统退出！")});
    // The program ends with code 1 and no settings file is left behind.
    EXPECT_EQ(program.endedWith, 1);
    EXPECT_FALSE(SmsSettings::exists());
}

TEST(SmsStart, SavedSettingsInitialiseTheModemAndConnectKindZero)
{
    TestServer server(demoServerOptions(QStringLiteral("site-key")));
    // The KV values point at the demo server with the matching key.
    pointAtServer(QStringLiteral("KV"), QStringLiteral("KVAccessKey"), server.port(), QStringLiteral("site-key"));
    SmsProgram program;
    // Fills FrmSet when it opens, so the save supplies the modem values.
    program.desktop.runner->scripts << fillAndSave(QStringLiteral("COM3"), QStringLiteral("9600"), QStringLiteral("+8613800100500"));
    ASSERT_TRUE(program.window().firstShow()) << program.desktop.prompter->texts().join(u'|').toStdString();
    // The modem was initialised once, with the saved values as "port,baud,centre".
    EXPECT_EQ(program.modem.inits, QStringList{QStringLiteral("COM3,9600,+8613800100500")});
    EXPECT_TRUE(program.main->modemConnected());
    EXPECT_EQ(program.main->modemStateText(), QStringLiteral("设备连接成功!"));
    EXPECT_EQ(program.main->connectionKind(), 0);
    ASSERT_NE(program.main->mainDatabase(), nullptr);
    EXPECT_EQ(program.main->mainDatabase()->readContacts(MembersSql).value(0).tel, QStringLiteral("13900000001"));
    EXPECT_FALSE(program.endedWith);
}

TEST(SmsStart, EachSocketKindReadsItsOwnValueSetAndAccessKey)
{
    TestServer server(demoServerOptions(QStringLiteral("site-key")));
    const struct {
        int kind;
        const char* prefix;
        const char* accessKeyName;
        const char* provider;
    } kinds[] = {{0, "KV", "KVAccessKey", "DPSQL"}, {2, "crm", "crmAccessKey", "PQuery"}, {4, "", "FBAccessKey", "PQuery"}};
    for (const auto& row : kinds) {
        SCOPED_TRACE(row.kind);
        EXPECT_EQ(socketValueSet(row.kind).provider, QString::fromLatin1(row.provider));
        writeSmsSet({.kind = QString::number(row.kind), .statements = {}});
        // Another kind's values are not this kind's.
        for (const auto& other : kinds) {
            if (other.kind != row.kind)
                pointAtServer(QString::fromLatin1(other.prefix), QString::fromLatin1(other.accessKeyName), server.port(),
                              QStringLiteral("site-key"));
        }
        pointAtServer(QString::fromLatin1(row.prefix), QString::fromLatin1(row.accessKeyName), server.port(),
                      QStringLiteral("wrong-key"));
        EXPECT_EQ(connectMainDatabase(row.kind, {}).failure, QStringLiteral("无法连接服务器，系统退出！"));

        pointAtServer(QString::fromLatin1(row.prefix), QString::fromLatin1(row.accessKeyName), server.port(),
                      QStringLiteral("site-key"));
        const MainConnection main = connectMainDatabase(row.kind, {});
        ASSERT_TRUE(main.failure.isEmpty()) << main.failure.toStdString();
        // As many contacts as the demo server has members.
        EXPECT_EQ(main.database->readContacts(MembersSql).size(), demoMemberNames(server).size());
        // Import statements only read.
        EXPECT_THROW(main.database->readContacts(QStringLiteral("delete from P_VIP")), ImportError);
        // Clearing every NetType leaves no kind set up before the next row points its own.
        for (const auto& other : kinds)
            net::write(QString::fromLatin1(other.prefix) + QStringLiteral("NetType"), QString());
    }
}

TEST(SmsStart, SocketKindsFailLikeAnUnreachableServer)
{
    TempHome home;
    writeSmsSet({});
    const struct {
        const char* intent;
        const char* mode;
        const char* port;
    } cases[] = {
        {"a port that is no number", "One", "21a"},
        {"a port out of range", "One", "70000"},
        {"no mode", "", "211"},
        {"nobody listens", "One", "1"},
    };
    // A port with a letter, one above 65535, no mode and a port where nothing listens all give the
    // server failure and no database.
    for (const auto& row : cases) {
        net::write(QStringLiteral("KVNetType"), QString::fromLatin1(row.mode));
        net::write(QStringLiteral("KVFBPort"), QString::fromLatin1(row.port));
        net::write(QStringLiteral("KVoneFBServer"), QStringLiteral("127.0.0.1"));
        const MainConnection main = connectMainDatabase(0, {});
        EXPECT_EQ(main.failure, QStringLiteral("无法连接服务器，系统退出！")) << row.intent;
        EXPECT_EQ(main.database, nullptr);
    }
}

TEST(SmsStart, KindSevenRunsWithoutAMainDatabase)
{
    TempHome home;
    writeSmsSet({.kind = QStringLiteral("7"), .statements = {}});
    SmsProgram program;
    ASSERT_TRUE(program.window().firstShow());
    EXPECT_EQ(program.main->mainDatabase(), nullptr);
    EXPECT_TRUE(program.main->modemConnected());
    EXPECT_TRUE(program.desktop.runner->shown.isEmpty());
    EXPECT_TRUE(program.desktop.prompter->texts().isEmpty());
}

TEST(SmsStart, KindOneTakesTheOneMainSetOfTheCatalogue)
{
    TempHome home;
    writeSmsSet({.kind = QStringLiteral("1"), .statements = {}});
    net::write(QStringLiteral("LoginName"), QStringLiteral("sa"));
    // A quote, semicolon and equals sign, to show the password reaches the connection unchanged.
    net::write(QStringLiteral("Pwd"), QStringLiteral("p'w;d=x"));
    const struct {
        const char* intent;
        const char* serverIp;
        int mainSets;
        const char* failure;   // empty: connected
        const char* host;
        const char* port;
    } cases[] = {
        {"one main set", "10.0.0.5", 1, "", "10.0.0.5", ""},
        {"host and port", "10.0.0.5,5433", 1, "", "10.0.0.5", "5433"},
        {"a named instance is dropped", "db.local\\SQLEXPRESS,5432", 1, "", "db.local", "5432"},
        {"no main set", "10.0.0.5", 0, "多个主帐套，不可以使用，系统退出！", "10.0.0.5", ""},
        {"two main sets", "10.0.0.5", 2, "多个主帐套，不可以使用，系统退出！", "10.0.0.5", ""},
        {"no server", "", 1, "无法连接数据库，系统退出！", nullptr, nullptr},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.intent);
        net::write(QStringLiteral("ServerIP"), QString::fromLatin1(row.serverIp));
        // A new fake per case, so connections holds only this case's attempts.
        FakePostgres postgres;
        postgres.mainSets = row.mainSets;
        const MainConnection main = connectMainDatabase(1, postgres.seams());
        EXPECT_EQ(main.failure, QString::fromUtf8(row.failure));
        if (!row.host) {
            EXPECT_TRUE(postgres.connections.isEmpty());
            continue;
        }
        ASSERT_FALSE(postgres.connections.isEmpty());
        // The first connection goes to the catalogue database with the stored login.
        const PgConnectionValues catalogue = postgres.connections.first();
        EXPECT_EQ(catalogue.host, QString::fromLatin1(row.host));
        EXPECT_EQ(catalogue.port, QString::fromLatin1(row.port));
        EXPECT_EQ(catalogue.user, QStringLiteral("sa"));
        EXPECT_EQ(catalogue.password, QStringLiteral("p'w;d=x"));   // as stored, one value of its own
        EXPECT_EQ(catalogue.database, QStringLiteral("DARUzurovo"));
        if (main.failure.isEmpty()) {
            // On success a second connection follows, to the one main set.
            ASSERT_EQ(postgres.connections.size(), 2);
            EXPECT_EQ(postgres.connections.last().database, QStringLiteral("tovcrm_main0"));
            EXPECT_EQ(main.database->readContacts(QStringLiteral("select ...")).value(0).name, QStringLiteral("tovcrm_main0"));
        }
    }
    // The main set itself refuses.
    net::write(QStringLiteral("ServerIP"), QStringLiteral("10.0.0.5"));
    FakePostgres postgres;
    postgres.refusedDatabases << QStringLiteral("tovcrm_main0");
    // A refused main set gives the database failure, not the server one.
    EXPECT_EQ(connectMainDatabase(1, postgres.seams()).failure, QStringLiteral("无法连接数据库，系统退出！"));
}

TEST(SmsStart, KindThreeUsesTheNetValuesOnlyWithTheNetFile)
{
    TempHome home;
    writeSmsSet({.kind = QStringLiteral("3"), .statements = {}});
    // Server, user and password stored under the vk key.
    SettingsKey key = SettingsKey::open(QStringLiteral("SOFTWARE\\Microsoft\\vk"));
    key.writeString(QStringLiteral("DBServer"), QStringLiteral("venue-db"));
    key.writeString(QStringLiteral("DBUser"), QStringLiteral("venue"));
    key.writeString(QStringLiteral("DBPWD"), QStringLiteral("secret"));

    FakePostgres local;
    // Without a net file in the home only the database name is set; host, port, user and password
    // stay empty.
    ASSERT_TRUE(connectMainDatabase(3, local.seams()).failure.isEmpty());
    EXPECT_EQ(local.connections, (QList<PgConnectionValues>{{{}, {}, {}, {}, QStringLiteral("VoskDB101")}}));

    // An empty file named net is enough to use the stored server values.
    QFile net(home.path(QStringLiteral("net")));
    ASSERT_TRUE(net.open(QIODevice::WriteOnly));
    net.close();
    FakePostgres remote;
    ASSERT_TRUE(connectMainDatabase(3, remote.seams()).failure.isEmpty());
    EXPECT_EQ(remote.connections, (QList<PgConnectionValues>{{QStringLiteral("venue-db"), {}, QStringLiteral("venue"),
                                                              QStringLiteral("secret"), QStringLiteral("VoskDB101")}}));

    FakePostgres down;
    down.refusedDatabases << QStringLiteral("VoskDB101");
    // Here a refused database gives the server failure.
    EXPECT_EQ(connectMainDatabase(3, down.seams()).failure, QStringLiteral("无法连接服务器，系统退出！"));
}

TEST(SmsStart, UnusableLocalFilesEndTheProgram)
{
    const struct {
        const char* intent;
        const char* blocked;   // made a folder, so it cannot be opened as a database
        const char* message;
    } cases[] = {
        {"send list database", "Data/Mobile.db", "无法连接短信数据库，系统退出！"},
        {"branding database", "tmp/Temp.db", "数据库连接失败，系统退出！"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.intent);
        TempHome home;
        writeSmsSet({.kind = QStringLiteral("7"), .statements = {}});
        // Making the path a folder keeps the file from opening.
        ASSERT_TRUE(QDir().mkpath(home.path(QString::fromLatin1(row.blocked))));
        SmsProgram program;
        EXPECT_FALSE(program.window().firstShow());
        EXPECT_EQ(program.desktop.prompter->messages(), QStringList{QString::fromUtf8(row.message)});
        // Each case shows its own message and ends with code 1.
        EXPECT_EQ(program.endedWith, 1);
    }
}

TEST(SmsStart, AModemThatFailsShowsItAndOpensTheSettings)
{
    TempHome home;
    writeSmsSet({.kind = QStringLiteral("7"), .statements = {}});
    SmsProgram program;
    // SIM not ready fails the modem's initialisation; firstShow still succeeds, shows the failure
    // and opens FrmSet.
    program.modem.initResult = devices::SmsInitSimNotReady;
    ASSERT_TRUE(program.window().firstShow());
    EXPECT_FALSE(program.main->modemConnected());
    EXPECT_EQ(program.main->modemStateText(), QStringLiteral("设备连接失败!"));
    EXPECT_EQ(program.desktop.runner->shown, QStringList{QStringLiteral("FrmSet")});
}

TEST(SmsStart, ClosingWhileSendingHidesTheWindowInstead)
{
    TempHome home;
    writeSmsSet({.kind = QStringLiteral("7"), .statements = {}});
    SmsProgram program;
    ASSERT_TRUE(program.window().firstShow());
    program.main->show();
    program.main->setSending(true);
    // While sending, close is refused and the window goes to the tray without ending the program.
    EXPECT_FALSE(program.main->close());
    EXPECT_TRUE(program.main->isInTray());
    EXPECT_FALSE(program.endedWith);
    program.main->restoreFromTray();
    EXPECT_TRUE(program.main->isVisible());
    program.main->setSending(false);
    // Once sending is off, close succeeds and the program ends with 0.
    EXPECT_TRUE(program.main->close());
    EXPECT_EQ(program.endedWith, 0);
}
