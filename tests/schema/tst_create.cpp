#include "SchemaTestSupport.h"

#include "schema/CompanySchema.h"
#include "schema/DatabaseFile.h"
#include "schema/DemoRows.h"
#include "schema/SeedRows.h"
#include "schema/TypeKinds.h"
#include "scramble/Scramble.h"

#include <QDir>
#include <QFile>

using namespace kv;
using namespace kv::db;
using namespace kv::schema;
using kv::test::column;
using kv::test::CompanyDatabaseTest;
using kv::test::scalar;

namespace {

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

CompanyDatabaseOptions withPassword(const QString& password)
{
    CompanyDatabaseOptions options;
    options.adminPassword = password;
    return options;
}

} // namespace

TEST_F(CompanyDatabaseTest, RefusesToReplaceAnExistingFile)
{
    const QString path = databasePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("live data");
    existing.close();

    EXPECT_THROW(createCompanyDatabase(path, withPassword(QStringLiteral("pw"))), CreateError);
    EXPECT_THROW(createRepairTemplate(path), CreateError);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("live data"));
    EXPECT_EQ(filesIn(QFileInfo(path).path()), QStringList{QStringLiteral("VIZuvo.db")});
}

TEST_F(CompanyDatabaseTest, AFailureHalfWayLeavesNoFile)
{
    const QString path = databasePath();
    EXPECT_THROW(createDatabaseFile(path,
                                    [](Database& database) {
                                        database.exec(u"CREATE TABLE T (x LONG_INT)");
                                        database.exec(u"INSERT INTO NoSuchTable VALUES (1)");
                                    }),
                 DbError);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(filesIn(QFileInfo(path).path()).isEmpty());
}

TEST_F(CompanyDatabaseTest, RefusesAPasswordNobodyCouldLogInWith)
{
    EXPECT_THROW(createCompanyDatabase(databasePath(), withPassword(QString())), CreateError);
    // A character the password store cannot hold would not read back.
    EXPECT_THROW(createCompanyDatabase(databasePath(), withPassword(QStringLiteral("pw\U0001F600"))), CreateError);
    EXPECT_FALSE(QFileInfo::exists(databasePath()));
}

TEST_F(CompanyDatabaseTest, RepairTemplateIsTheSchemaWithTheCarryOverList)
{
    const QString path = m_home.path(QStringLiteral("template/KVTemplate"));
    createRepairTemplate(path);
    Database database = Database::open(path);
    EXPECT_EQ(database.catalog().tables().size(), companyTables().size());
    const QVariantList listed = column(database, "SELECT TableName FROM S_UpgradeTable");
    EXPECT_EQ(listed.size(), companyTables().size() - 1);
    for (const Table& table : companyTables()) {
        if (table.name == u"S_UpgradeTable")
            continue;
        EXPECT_TRUE(listed.contains(table.name)) << table.name.toStdString();
    }
    // The seed rows and nothing else: the repair fills each table from the old file, and a table
    // the old file lacks keeps its seed rows.
    qsizetype seeded = 0;
    for (const SeedTable& seed : companySeedRows()) {
        EXPECT_EQ(scalar(database, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(seed.table)).toInt(), seed.rows.size())
            << seed.table.toStdString();
        seeded += seed.rows.size();
    }
    EXPECT_EQ(scalar(database, "SELECT IIT FROM S_Sys").toInt(), DatabaseEdition);
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM B_User").toInt(), 0);   // no operator, no password
    EXPECT_GT(seeded, 0);
}

TEST_F(CompanyDatabaseTest, DemoDatabaseHoldsAWorkingSite)
{
    Database database = createAndOpen(true);
    EXPECT_EQ(column(database, "SELECT DISTINCT JFType FROM B_XFRoom ORDER BY JFType"),
              (QVariantList{QStringLiteral("按时消费"), QStringLiteral("按次消费")}));
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM B_Goods WHERE UseTime>0").toInt(), 9);
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM B_Goods WHERE UseTime=0 AND isStore<>0").toInt(), 14);
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM B_Emp WHERE isJS<>0").toInt(), 3);
    // The catalogues: every kind of the type dictionary has entries; a manager in each branch.
    EXPECT_EQ(scalar(database, "SELECT count(DISTINCT BType) FROM B_BaseType").toInt(), TypeKindCount);
    EXPECT_EQ(column(database, "SELECT EFD FROM B_Emp WHERE isManger<>0 AND EPW<>'' ORDER BY EID"),
              (QVariantList{QStringLiteral("总店"), QStringLiteral("一分店")}));
    EXPECT_EQ(scalar(database, "SELECT CompanyName FROM B_AccountInf").toString(), QStringLiteral("示范休闲会所"));
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM B_BaseType WHERE BType='分店资料'").toInt(), 2);

    // The member card: stored value and points, valid for a year from today, with its voucher. Its
    // balance is what its vouchers put on it less what its booked sales took; its points earned are
    // those it was made with, those of its points vouchers and those of its sales.
    db::Statement card = database.prepare(
        u"SELECT VIPMoney, VIPRecord, EndDate - JoinDate, typeof(JoinDate), "
        u"(SELECT total(SJMoney) FROM P_VIPMoney WHERE PAut_ID=V.Aut_ID) + "
        u"(SELECT total(SJMoney) FROM P_VIPDHRecord WHERE PAut_ID=V.Aut_ID) - "
        u"(SELECT total(Total) FROM D_YW WHERE VIPAut_ID=V.Aut_ID AND BID=1 AND isCal<>0), "
        u"120 + (SELECT total(P_Record) FROM P_VIPRecord WHERE PAut_ID=V.Aut_ID) + "
        u"(SELECT total(JRecord) FROM D_YW WHERE VIPAut_ID=V.Aut_ID AND BID=1 AND isCal<>0) "
        u"FROM P_VIP V WHERE P_VIP='V0001'");
    ASSERT_TRUE(card.step());
    EXPECT_DOUBLE_EQ(card.value(0).toDouble(), card.value(4).toDouble());
    EXPECT_DOUBLE_EQ(card.value(1).toDouble(), card.value(5).toDouble());
    EXPECT_LT(card.value(0).toDouble(), 500.0) << "the demo's sales spent some of it";
    EXPECT_DOUBLE_EQ(card.value(2).toDouble(), 365.0);
    EXPECT_NE(card.value(3).toString(), QStringLiteral("text"));
    EXPECT_EQ(scalar(database, "SELECT sum(P_Money) FROM P_VIPMoney WHERE PRemark='制卡初始金额' AND "
                               "PAut_ID=(SELECT Aut_ID FROM P_VIP WHERE P_VIP='V0001')")
                  .toDouble(),
              500.0);

    // The front-desk operator logs in with the chosen password and may use only some commands.
    const QString stored = scalar(database, QStringLiteral("SELECT U_PWD FROM B_User WHERE U_ID='%1' AND isSys=0")
                                                .arg(QString::fromUtf16(DemoOperatorCode)))
                               .toString();
    EXPECT_EQ(unscramblePassword(stored), QString::fromUtf16(kv::test::TestPassword));
    const int commands = scalar(database, "SELECT count(*) FROM S_Model").toInt();
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM B_UserRight").toInt(), commands);
    EXPECT_EQ(column(database, "SELECT isUse<>0 FROM B_UserRight WHERE MTag IN ('3009', '1004') ORDER BY MTag"),
              (QVariantList{0, 1}));
    EXPECT_GT(scalar(database, "SELECT count(*) FROM B_UserRPRight WHERE isUse<>0").toInt(), 0);
}
