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
