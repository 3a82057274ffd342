// The main-database kinds 1 and 3 on the run's PostgreSQL cluster: the catalogue DARUzurovo with
// 0, 1 or 2 main sets, the venue database VoskDB101 with and without the file "net", and import
// statements that only read.
#include "common/TempHome.h"
#include "common/postgres/PostgresSupport.h"
#include "framework/connection/NetSettings.h"
#include "pg/Identifiers.h"
#include "schema/AccountSetSchema.h"
#include "schema/CompanySchema.h"
#include "schema/PgDdl.h"
#include "settings/SettingsStore.h"
#include "sms/MainDatabase.h"
#include "sms/PostgresLink.h"
#include "text/IniFile.h"
#include "settings/Home.h"
#include "sms/SmsSettings.h"

#include <QFile>

using namespace kv;
using namespace kv::sms;
using namespace kv::test;

namespace {

// Renames the P_VIP columns to the CID, CName, CType, CSex, CTel and CRemark names that
// readContacts reads, in Aut_ID order.
const QString MembersSql = QStringLiteral("select P_VIP as CID, VIPName as CName, VIPType as CType, VIPSex as CSex, "
                                          "VIPMobile as CTel, VIPRemark as CRemark from P_VIP order by Aut_ID");

void writeKind(int kind)
{
    // The kind is written as Type in the DBType section of the settings file in the test home.
    IniFile ini(Home::pathForWriting(QString::fromUtf16(SettingsFileName)));
    ASSERT_TRUE(ini.writeString(QStringLiteral("DBType"), QStringLiteral("Type"), QString::number(kind)));
}

// P_VIP as the company schema declares it, with two members.
void addMembers(pg::Connection& database)
{
    // The table is built from the company schema's own DDL, so its columns match what the program
    // expects of P_VIP.
    const schema::Table* members = schema::findTable(schema::companyTables(), u"P_VIP");
    ASSERT_NE(members, nullptr);
    for (const QString& statement : schema::pgSchemaStatements({*members}))
        database.execute(statement);
    // Only four columns are filled; VIPType and VIPRemark are left to their defaults.
    database.execute(QStringLiteral("insert into P_VIP (P_VIP, VIPName, VIPSex, VIPMobile) values "
                                    "('V1', '张三', '男', '13900000001'), ('V2', '李四', '女', '13900000002')"));
}

// A database of a fixed name, made afresh and dropped at the end.
class NamedDatabase {
public:
    explicit NamedDatabase(QString name) : m_name(std::move(name))
    {
        // Dropping first lets a database left behind by an earlier run not break the create; the
        // destructor drops it again at the end.
        dropDatabase(m_name);
        connectPostgres().execute(QStringLiteral("create database ") + pg::quoteIdentifier(m_name));
    }
    ~NamedDatabase() { dropDatabase(m_name); }
    pg::Connection connect() const { return connectPostgres(m_name); }

private:
    QString m_name;
};

class SmsPostgres : public PostgresTest {
protected:
    void SetUp() override
    {
        PostgresTest::SetUp();
        // Points the seams at the SMS module's PostgreSQL connect, so connectMainDatabase reaches
        // the real cluster.
        seams.connectPostgres = &sms::connectPostgres;
    }

    // ServerIP as "host,port", the superuser as LoginName/Pwd.
    void pointKindOneAtTheCluster()
    {
        const pg::ConnectionValues cluster = postgresValues();
        // The cluster's host and port go into ServerIP joined by a comma.
        net::write(QStringLiteral("ServerIP"), cluster.host + u',' + cluster.port);
        net::write(QStringLiteral("LoginName"), cluster.user);
        net::write(QStringLiteral("Pwd"), cluster.password);
    }

    TempHome home;
    MainDatabaseSeams seams;
};

} // namespace

TEST_F(SmsPostgres, KindOneNeedsExactlyOneMainSet)
{
    writeKind(1);
    pointKindOneAtTheCluster();
    NamedDatabase catalogue(QString::fromUtf16(schema::AccountCatalogueName));
    pg::Connection accounts = catalogue.connect();
    for (const QString& statement : schema::accountCatalogueStatements())
        accounts.execute(statement);
    ScratchDatabase mainSet;
    pg::Connection members = mainSet.connect();
    addMembers(members);
    ScratchDatabase otherSet;

    // With no row in Account the failure is the same multiple-main-sets message as with two, so
    // only exactly one main set passes.
    EXPECT_EQ(connectMainDatabase(1, seams).failure, QStringLiteral("多个主帐套，不可以使用，系统退出！"));   // none

    // Only the row with is_Pos=1 counts as the main set; the second database is listed with
    // is_Pos=0 and is ignored.
    accounts.execute(QStringLiteral("insert into Account (A_Name, DBName, is_Pos) values ('main', $1, 1), ('old', $2, 0)"),
                     {mainSet.name(), otherSet.name()});
    const MainConnection main = connectMainDatabase(1, seams);
    ASSERT_TRUE(main.failure.isEmpty()) << main.failure.toStdString();
    const QList<SourceContact> contacts = main.database->readContacts(MembersSql);
    ASSERT_EQ(contacts.size(), 2);
    EXPECT_EQ(contacts.at(0).id, QStringLiteral("V1"));
    EXPECT_EQ(contacts.at(1).name, QStringLiteral("李四"));
    EXPECT_EQ(contacts.at(1).tel, QStringLiteral("13900000002"));
    // An import statement cannot change the main set.
    EXPECT_THROW(main.database->readContacts(QStringLiteral("delete from P_VIP returning P_VIP")), ImportError);
    EXPECT_THROW(main.database->readContacts(QStringLiteral("select 1 as CID; delete from P_VIP")), ImportError);
    EXPECT_EQ(members.query(QStringLiteral("select count(*) from P_VIP")).integer(0, u"count"), 2);
    // The same connection still reads after the refusals.
    EXPECT_EQ(main.database->readContacts(MembersSql).size(), 2);   // the session goes on after a refusal

    accounts.execute(QStringLiteral("update Account set is_Pos=1"));
    EXPECT_EQ(connectMainDatabase(1, seams).failure, QStringLiteral("多个主帐套，不可以使用，系统退出！"));   // two

    net::write(QStringLiteral("Pwd"), QStringLiteral("wrong"));
    // A wrong password gives its own failure text, different from the one for a bad main-set
    // count.
    EXPECT_EQ(connectMainDatabase(1, seams).failure, QStringLiteral("无法连接数据库，系统退出！"));
}

TEST_F(SmsPostgres, KindThreeReachesTheVenueDatabaseWithOrWithoutTheNetFile)
{
    writeKind(3);
    NamedDatabase venue(QStringLiteral("VoskDB101"));
    pg::Connection database = venue.connect();
    addMembers(database);
    const pg::ConnectionValues cluster = postgresValues();

    // Without "net": the local socket, as the system's user (here the cluster's superuser).
    {
        // The scoped variables send the connection through the cluster's socket folder, port and
        // user, and are restored at the end of the block.
        ScopedVariable socket("PGHOST", postgresCluster().folder.toUtf8());
        ScopedVariable port("PGPORT", QByteArray::number(postgresCluster().port));
        ScopedVariable user("PGUSER", cluster.user.toUtf8());
        const MainConnection main = connectMainDatabase(3, seams);
        ASSERT_TRUE(main.failure.isEmpty()) << main.failure.toStdString();
        EXPECT_EQ(main.database->readContacts(MembersSql).size(), 2);
    }

    // An empty file named net in the home is enough to switch kind 3 to the server, user and
    // password stored under the settings key.
    QFile net(home.path(QStringLiteral("net")));
    ASSERT_TRUE(net.open(QIODevice::WriteOnly));
    net.close();
    SettingsKey key = SettingsKey::open(QStringLiteral("SOFTWARE\\Microsoft\\vk"));
    key.writeString(QStringLiteral("DBServer"), cluster.host + u',' + cluster.port);
    key.writeString(QStringLiteral("DBUser"), cluster.user);
    key.writeString(QStringLiteral("DBPWD"), cluster.password);
    const MainConnection main = connectMainDatabase(3, seams);
    ASSERT_TRUE(main.failure.isEmpty()) << main.failure.toStdString();
    EXPECT_EQ(main.database->readContacts(MembersSql).value(0).name, QStringLiteral("张三"));

    key.writeString(QStringLiteral("DBPWD"), QStringLiteral("wrong"));
    // With the file present, a wrong DBPWD fails with the cannot-connect-server text, not the kind
    // 1 database text.
    EXPECT_EQ(connectMainDatabase(3, seams).failure, QStringLiteral("无法连接服务器，系统退出！"));
}
