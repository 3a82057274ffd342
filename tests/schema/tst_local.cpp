#include "SchemaTestSupport.h"

#include "schema/LocalDatabases.h"
#include "settings/Home.h"

#include <QDir>
#include <QFile>

using namespace kv;
using namespace kv::db;
using namespace kv::schema;
using kv::test::column;
using kv::test::scalar;
using kv::test::TempHome;

TEST(LocalDatabases, AreCreatedWithTheirSeedRows)
{
    TempHome home;
    EXPECT_EQ(ensureLocalDatabases(), (QStringList{QStringLiteral("Report\\dit.mdb"), QStringLiteral("tmp\\Temp.db")}));

    Database grid = Database::open(home.path(QStringLiteral("Report/dit.mdb")));
    for (const char* table : {"dit_Grid", "Dit_BillID", "B_AccountInf", "B_XSName"})
        EXPECT_NE(grid.catalog().table(QString::fromLatin1(table)), nullptr) << table;
    EXPECT_EQ(column(grid, "SELECT TableName FROM Dit_BillID ORDER BY TableName"),
              (QVariantList{"InCome", "Record", "Sale", "Stock", "Store", "VCInCome", "VIPDH", "VIPInCome",
                            "XFMaster", "XFOrder"}));
    // Every kind starts at 0 with a prefix of its own.
    EXPECT_EQ(scalar(grid, "SELECT count(DISTINCT Prex) FROM Dit_BillID WHERE LastID=0").toInt(), 10);
    EXPECT_EQ(scalar(grid, "SELECT count(*) FROM B_AccountInf").toInt(), 1);
    EXPECT_EQ(scalar(grid, "SELECT count(*) FROM B_XSName").toInt(), 54);
    EXPECT_EQ(scalar(grid, "SELECT X FROM B_XSName ORDER BY uTime DESC").toString(), QStringLiteral("王"));
    EXPECT_EQ(scalar(grid, "SELECT count(*) FROM B_XSName WHERE PY='w'").toInt(), 3);

    Database branding = Database::open(home.path(QStringLiteral("tmp/Temp.db")));
    EXPECT_EQ(scalar(branding, "SELECT count(*) FROM DBOEM").toInt(), 1);
    EXPECT_FALSE(scalar(branding, "SELECT Title FROM DBOEM").toString().isEmpty());
    EXPECT_NE(branding.catalog().table(u"UpGradeTable"), nullptr);
}

TEST(LocalDatabases, AreFoundUnderAFolderSpelledInAnotherCase)
{
    TempHome home;
    ASSERT_TRUE(QDir(home.root()).mkpath(QStringLiteral("REPORT")));
    ASSERT_TRUE(QDir(home.root()).mkpath(QStringLiteral("Tmp")));
    QFile existing(home.path(QStringLiteral("Tmp/temp.DB")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    // The existing branding file is used as it is; the grid database goes into the existing folder.
    EXPECT_EQ(ensureLocalDatabases(), QStringList{QStringLiteral("Report\\dit.mdb")});
    EXPECT_TRUE(QFileInfo::exists(home.path(QStringLiteral("REPORT/dit.mdb"))));
    EXPECT_EQ(QFileInfo(home.path(QStringLiteral("Tmp/temp.DB"))).size(), 0);
    EXPECT_EQ(QDir(home.root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("REPORT"), QStringLiteral("Tmp")}));

    // A second run finds both and creates nothing.
    EXPECT_TRUE(ensureLocalDatabases().isEmpty());
}

TEST(TransferDatabases, AreMadeWhenMissingWithTheCompanyStorageRules)
{
    TempHome home;
    EXPECT_EQ(ensureTransferDatabases(), (QStringList{QStringLiteral("Data\\Branch.db"), QStringLiteral("sysinit.db"),
                                                      QStringLiteral("imglist.sys")}));
    EXPECT_TRUE(ensureTransferDatabases().isEmpty());

    Database settings = Database::open(home.path(QStringLiteral("sysinit.db")));
    for (const char* table : {"sysinf", "downupTable", "downupTableField"})
        EXPECT_NE(settings.catalog().table(QString::fromLatin1(table)), nullptr) << table;
    EXPECT_EQ(scalar(settings, "SELECT count(*) FROM sysinf").toInt(), 1);
    // Every schedule off, at the shortest interval the editor offers.
    EXPECT_EQ(scalar(settings, "SELECT isBase + isVIP + isStock + isPS + isSale + isStore FROM sysinf").toInt(), 0);
    EXPECT_EQ(scalar(settings, "SELECT StroeNum FROM sysinf").toInt(), 3);
    EXPECT_TRUE(scalar(settings, "SELECT upVIPHistoreyDate FROM sysinf").isNull());

    // The branch's tables round money and keep Jet's booleans as the company database does.
    Database branch = Database::open(home.path(QStringLiteral("Data/Branch.db")));
    branch.exec(u"INSERT INTO L_SaleOutDetail (O_ID, Price, isPresent) VALUES ('PS1', 1.23456, 1)");
    EXPECT_EQ(scalar(branch, "SELECT Price FROM L_SaleOutDetail").toDouble(), 1.2346);
    EXPECT_EQ(scalar(branch, "SELECT isPresent FROM L_SaleOutDetail").toInt(), -1);
    // Keys ignore letter case, as the head office's do.
    branch.exec(u"INSERT INTO L_FD (L_ID, L_Name) VALUES ('FD01', '一分店')");
    EXPECT_THROW(branch.exec(u"INSERT INTO L_FD (L_ID, L_Name) VALUES ('fd01', '二分店')"), DbError);
    EXPECT_NE(Database::open(home.path(QStringLiteral("imglist.sys"))).catalog().table(u"imglist"), nullptr);
}
