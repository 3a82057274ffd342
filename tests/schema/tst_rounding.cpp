#include "SchemaTestSupport.h"

#include <sqlite3.h>

#include <cmath>

using namespace kv;
using namespace kv::db;
using kv::test::CompanyDatabaseTest;
using kv::test::scalar;

namespace {

struct WholeCase {
    double written;
    qint64 stored;
};

// Jet stores a fraction in an integer column rounded half to even.
const WholeCase kWholeCases[] = {
    {12.5, 12}, {13.5, 14}, {0.5, 0}, {1.5, 2}, {-2.5, -2}, {-3.5, -4}, {12.4999, 12}, {12.5001, 13}, {-0.4, 0},
    {7.0, 7},
};

struct MoneyCase {
    double written;
    double stored;
};

// Money keeps four decimals, halves away from zero.
const MoneyCase kMoneyCases[] = {
    {1.23456, 1.2346}, {-1.23456, -1.2346}, {0.1 + 0.2, 0.3}, {2.5, 2.5}, {100.0 / 8, 12.5}, {0.00004, 0.0},
};

} // namespace

TEST_F(CompanyDatabaseTest, TenSubtractionsOfOneTenthLeaveExactlyZero)
{
    Database database = createAndOpen();
    database.exec(u"INSERT INTO P_VIP (P_VIP, VIPMoney) VALUES ('V1', 1)");
    for (int i = 0; i < 10; ++i)
        database.prepare(u"update P_VIP set VIPMoney=VIPMoney-0.1").execute();
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM P_VIP WHERE VIPMoney=0").toInt(), 1);
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM P_VIP WHERE VIPMoney>0").toInt(), 0);
}

TEST_F(CompanyDatabaseTest, FractionsInIntegerColumnsAreRoundedHalfToEven)
{
    Database database = createAndOpen();
    database.exec(u"INSERT INTO D_XFDetail (BNo) VALUES ('B1')");
    for (const WholeCase& c : kWholeCases) {
        SCOPED_TRACE(c.written);
        // Both ways a client writes: an update of the column, and an insert.
        database.prepare(u"UPDATE D_XFDetail SET TotalTime=?").bind(1, c.written).execute();
        const QVariant updated = scalar(database, "SELECT TotalTime FROM D_XFDetail WHERE BNo='B1'");
        EXPECT_EQ(updated.metaType(), QMetaType::fromType<qint64>());
        EXPECT_EQ(updated.toLongLong(), c.stored);
        database.prepare(u"INSERT INTO D_XFDetail (BNo, UseTime) VALUES ('B2', ?)").bind(1, c.written).execute();
        EXPECT_EQ(scalar(database, "SELECT UseTime FROM D_XFDetail WHERE BNo='B2'").toLongLong(), c.stored);
        database.exec(u"DELETE FROM D_XFDetail WHERE BNo='B2'");
    }
}

TEST_F(CompanyDatabaseTest, MoneyIsStoredToFourDecimals)
{
    Database database = createAndOpen();
    for (const MoneyCase& c : kMoneyCases) {
        SCOPED_TRACE(c.written);
        database.prepare(u"INSERT INTO B_InCome (IO_ID, IMoney) VALUES ('I1', ?)").bind(1, c.written).execute();
        EXPECT_EQ(scalar(database, "SELECT IMoney FROM B_InCome").toDouble(), c.stored);
        database.exec(u"DELETE FROM B_InCome");
    }
}

// Jet's True is -1, whatever non-zero value a writer gives; NULL is false.
TEST_F(CompanyDatabaseTest, BooleansAreStoredAsZeroOrMinusOne)
{
    Database database = createAndOpen();
    const struct {
        QVariant written;
        qint64 stored;
    } cases[] = {{1, -1}, {-1, -1}, {5, -1}, {0.5, -1}, {true, -1}, {0, 0}, {false, 0}, {QVariant(), 0}};
    for (const auto& [written, stored] : cases) {
        SCOPED_TRACE(written.toString().toStdString());
        database.prepare(u"INSERT INTO B_Goods (G_ID, isCH) VALUES ('G1', ?)").bind(1, written).execute();
        EXPECT_EQ(scalar(database, "SELECT isCH FROM B_Goods WHERE G_ID='G1'"), QVariant(stored));
        database.prepare(u"UPDATE B_Goods SET isStore=? WHERE G_ID='G1'").bind(1, written).execute();
        EXPECT_EQ(scalar(database, "SELECT isStore FROM B_Goods WHERE G_ID='G1'"), QVariant(stored));
        database.exec(u"DELETE FROM B_Goods");
    }
    // A table whose only rule is its booleans gets the triggers too.
    database.exec(u"INSERT INTO B_BaseType (BType, TName, isFD) VALUES ('x', 'y', 2)");
    EXPECT_EQ(scalar(database, "SELECT isFD FROM B_BaseType WHERE BType='x'"), QVariant(qint64(-1)));
}

TEST_F(CompanyDatabaseTest, RoundingCoversInsertSelectAndLeavesOtherValuesAlone)
{
    Database database = createAndOpen();
    database.exec(u"INSERT INTO D_XFDetail (BNo, YPrice, Amount, Discount) VALUES ('B1', 10, 3, 0.333);"
                  u"INSERT INTO D_YW (YID, Total, KID, Remark) SELECT BNo, YPrice*Amount*Discount, 2.5, 'x' "
                  u"FROM D_XFDetail;");
    EXPECT_EQ(scalar(database, "SELECT Total FROM D_YW").toDouble(), 9.99);
    EXPECT_EQ(scalar(database, "SELECT KID FROM D_YW").toLongLong(), 2);
    // NULL stays NULL and a whole number keeps its integer storage.
    database.exec(u"INSERT INTO P_VIP (P_VIP, VIPMoney, VIPRecord) VALUES ('V2', NULL, 5)");
    EXPECT_FALSE(scalar(database, "SELECT VIPMoney FROM P_VIP WHERE P_VIP='V2'").isValid());
    EXPECT_EQ(scalar(database, "SELECT VIPRecord FROM P_VIP WHERE P_VIP='V2'").toDouble(), 5.0);
}

TEST_F(CompanyDatabaseTest, ADateWrittenAsTextIsRefused)
{
    Database database = createAndOpen();
    try {
        database.exec(u"INSERT INTO D_XFLog (BNo, HappenTime) VALUES ('B1', '2024-05-01 10:00:00')");
        FAIL() << "a date stored as text was accepted";
    } catch (const DbError& error) {
        EXPECT_TRUE(error.isConstraint()) << error.message().toStdString();
    }
    database.exec(u"INSERT INTO D_XFLog (BNo, HappenTime) VALUES ('B1', 45413.5)");
    EXPECT_THROW(database.exec(u"UPDATE D_XFLog SET HappenTime='today'"), DbError);
    EXPECT_EQ(scalar(database, "SELECT HappenTime FROM D_XFLog").toDouble(), 45413.5);
}

// The triggers use built-in SQL only and end by themselves, so the file works from the sqlite3
// tool too, where recursive triggers may be on.
TEST_F(CompanyDatabaseTest, RoundingWorksOnAPlainConnection)
{
    createAndOpen();
    sqlite3* plain = nullptr;
    ASSERT_EQ(sqlite3_open_v2(databasePath().toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const char* script = "PRAGMA recursive_triggers=ON;"
                         "INSERT INTO P_VIP (P_VIP, VIPMoney) VALUES ('V1', 1);"
                         "UPDATE P_VIP SET VIPMoney=VIPMoney-0.1;"
                         "UPDATE P_VIP SET VIPMoney=VIPMoney-0.2;"
                         "INSERT INTO D_XFDetail (TotalTime) VALUES (13.5);";
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(plain, script, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(plain);

    Database database = Database::open(databasePath());
    EXPECT_EQ(scalar(database, "SELECT VIPMoney FROM P_VIP").toDouble(), 0.7);
    EXPECT_EQ(scalar(database, "SELECT TotalTime FROM D_XFDetail").toLongLong(), 14);
}
