#include "SchemaTestSupport.h"

#include "schema/CompanySchema.h"
#include "schema/TypeKinds.h"
#include "scramble/Scramble.h"

using namespace kv;
using namespace kv::db;
using namespace kv::schema;
using kv::test::column;
using kv::test::CompanyDatabaseTest;
using kv::test::scalar;

TEST_F(CompanyDatabaseTest, CarriesTheEditionTheProgramsCheck)
{
    Database database = createAndOpen();
    EXPECT_EQ(scalar(database, "SELECT IIT FROM S_Sys ORDER BY Aut_ID LIMIT 1").toInt(), DatabaseEdition);
    EXPECT_EQ(DatabaseEdition, 3);
}

TEST_F(CompanyDatabaseTest, NamesEverySettlementKindButTheRoomRowsOfASettledBill)
{
    Database database = createAndOpen();
    EXPECT_EQ(column(database, "SELECT GType FROM S_GathType ORDER BY GType"),
              (QVariantList{-1, 0, 1, 2, 3, 4}));
    EXPECT_EQ(scalar(database, "SELECT GTName FROM S_GathType WHERE GType=4").toString(), QStringLiteral("联合结款"));
    // An open bill is listed as open; a room row settled with its bill (-1) is filtered out by the list.
    database.exec(u"INSERT INTO D_XFMaster (BNo, EFD) VALUES ('B1', '总店');"
                  u"INSERT INTO D_XFMasterRoom (BNo, EFD, GType) VALUES ('B1', '总店', -1);");
    EXPECT_EQ(column(database,
                     "select DD.GTName from (select D.*,G.GTName from (select * from D_XFMaster where EFD='总店' "
                     "union select * from D_XFMasterRoom where EFD='总店' and GType>=0) D "
                     "inner join S_GathType G on D.GType=G.GType) DD"),
              (QVariantList{QStringLiteral("未结账")}));
}

TEST_F(CompanyDatabaseTest, StartsWithTheHeadOfficeAsItsOnlyBranch)
{
    Database database = createAndOpen();
    EXPECT_EQ(typeKindCaption(TypeKind::Branch), QStringLiteral("分店资料"));
    EXPECT_EQ(typeKindCaption(TypeKind::MemberClass), QStringLiteral("会员等级"));
    EXPECT_EQ(typeKindCaptionKey(TypeKind::Branch), QStringLiteral("bsSkinTabControl14"));
    EXPECT_EQ(column(database, "SELECT BType || '|' || TID || '|' || TName || '|' || isFD FROM B_BaseType"),
              (QVariantList{QStringLiteral("分店资料|00|总店|0")}));
}

TEST_F(CompanyDatabaseTest, FieldDictionaryHasTheListsAndTheRowsAddressedByNumber)
{
    Database database = createAndOpen();
    EXPECT_EQ(column(database, "SELECT FieldName || ':' || FieldTitle FROM S_Dit WHERE Aut_ID IN (6, 7) ORDER BY Aut_ID"),
              (QVariantList{QStringLiteral("VCType:供应商"), QStringLiteral("VCType:客户")}));
    EXPECT_EQ(scalar(database, "SELECT FieldTitle FROM S_Dit WHERE FieldName='JFType' ORDER BY Aut_ID").toString(),
              QStringLiteral("按次消费"));
    EXPECT_EQ(scalar(database, "SELECT FieldTitle FROM S_Dit WHERE FieldName='VIPDHRecord' ORDER BY Aut_ID").toString(),
              QStringLiteral("积分换赠品"));
    EXPECT_EQ(column(database, "SELECT FieldTitle FROM S_Dit WHERE FieldName='VIPtype' ORDER BY Aut_ID"),
              (QVariantList{QStringLiteral("储值卡"), QStringLiteral("计次卡"), QStringLiteral("包年卡"),
                            QStringLiteral("积分卡"), QStringLiteral("折扣卡")}));
    EXPECT_EQ(column(database, "SELECT IOType FROM S_Dit WHERE FieldName='Stock' ORDER BY Aut_ID"),
              (QVariantList{1, -1, 1}));
    EXPECT_EQ(column(database, "SELECT IOType FROM S_Dit WHERE FieldName='Store' ORDER BY Aut_ID"),
              (QVariantList{-1, -1, -1}));
    for (const char* list : {"Fall", "Sex", "Marry", "VIPStatus", "VIPUpgrade", "VIPCardType", "Gtype", "POSBC",
                             "VIPMoney", "VIPRecord"})
        EXPECT_GT(scalar(database, QStringLiteral("SELECT count(*) FROM S_Dit WHERE FieldName='%1'").arg(list)).toInt(), 0)
            << list;
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM S_Dit WHERE FieldName='VIPUpgrade' AND FieldTitle='不升级'").toInt(), 1);
}

TEST_F(CompanyDatabaseTest, ListsEveryCommandThatCarriesARight)
{
    Database database = createAndOpen();
    QVariantList expected;
    for (int tag = 1001; tag <= 1006; ++tag)
        expected << QString::number(tag);
    for (int tag = 2001; tag <= 2014; ++tag)
        expected << QString::number(tag);
    for (int tag = 3002; tag <= 3012; ++tag)
        expected << QString::number(tag);
    expected << QStringLiteral("9001");
    EXPECT_EQ(column(database, "SELECT MTag FROM S_Model ORDER BY M_ID"), expected);
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM S_Model WHERE M_ID<>MTag OR MType IS NULL OR MName IS NULL").toInt(), 0);
}

TEST_F(CompanyDatabaseTest, ReportsHaveOneRowPerNumberAndTheirSelectRuns)
{
    Database database = createAndOpen();
    EXPECT_GT(scalar(database, "SELECT count(DISTINCT iClass) FROM S_Rep").toInt(), 0);
    EXPECT_EQ(scalar(database, "SELECT count(*) - count(DISTINCT iTag) FROM S_Rep").toInt(), 0);
    const QVariantList selects = column(database, "SELECT SQL0 || ' where 1<>1 ' || sOrder FROM S_Rep");
    for (const QVariant& select : selects)
        EXPECT_NO_THROW(database.prepareJet(select.toString()).step()) << select.toString().toStdString();
}

TEST_F(CompanyDatabaseTest, SingleRowTablesHaveTheirRow)
{
    Database database = createAndOpen();
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM P_VIPRule").toInt(), 1);
    EXPECT_EQ(scalar(database, "SELECT RecordMoney FROM P_VIPRule").toDouble(), 1.0);
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM B_AccountInf").toInt(), 1);
}

TEST_F(CompanyDatabaseTest, HasOneSystemOperatorWithTheChosenPassword)
{
    Database database = createAndOpen();
    db::Statement user = database.prepare(u"SELECT U_ID, U_PWD, isSys FROM B_User");
    ASSERT_TRUE(user.step());
    EXPECT_EQ(user.value(0).toString(), QString::fromUtf16(AdministratorCode));
    const QString stored = user.value(1).toString();
    EXPECT_NE(stored, QString::fromUtf16(kv::test::TestPassword));
    EXPECT_EQ(unscramblePassword(stored), QString::fromUtf16(kv::test::TestPassword));
    EXPECT_NE(user.value(2).toInt(), 0);
    EXPECT_FALSE(user.step());
}

TEST_F(CompanyDatabaseTest, RepairListNamesEveryOtherTable)
{
    Database database = createAndOpen();
    QVariantList expected;
    for (const Table& table : companyTables())
        if (table.name != u"S_UpgradeTable")
            expected << table.name;
    EXPECT_EQ(column(database, "SELECT TableName FROM S_UpgradeTable ORDER BY rowid"), expected);
}
