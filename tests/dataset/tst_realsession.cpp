// The dataset against the real data module in the same process, over a fresh company database:
// what the fake module cannot show (generated keys, table defaults, where-all location of money
// and dates, the nested bill apply and a transaction rolled back in the database).
#include "dataset/ClientDataset.h"
#include "dataset/DatasetTransaction.h"

#include "appserver/InProcessTransport.h"
#include "common/TempHome.h"
#include "schema/CompanyDatabase.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

class RealSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        schema::CompanyDatabaseOptions options;
        options.adminPassword = QStringLiteral("开门123");
        schema::createCompanyDatabase(home.path(QStringLiteral("Data/VIZuvo.db")), options);
        server::SessionOptions session;
        session.databasePath = home.path(QStringLiteral("Data/VIZuvo.db"));
        session.logFolder = home.root();
        session.busyTimeoutMs = 300;
        connection.connectTo(std::make_unique<server::InProcessTransport>(session));
    }

    ClientDataset* dataset(const QString& provider, const QString& sql)
    {
        auto* result = new ClientDataset(&owner);
        result->setConnection(&connection);
        result->setProviderName(provider);
        result->open(sql);
        return result;
    }

    qint64 count(const QString& sql)
    {
        return dataset(QStringLiteral("DPSQL"), sql)->field(0).asInteger();
    }

    test::TempHome home;
    remote::Connection connection;
    QObject owner;
};

} // namespace

TEST_F(RealSession, InsertModifyAndDeleteRoundTripThroughTheTable)
{
    ClientDataset* goods = dataset(QStringLiteral("DPSQL1"), QStringLiteral("select * from B_Goods where 1<>1"));
    EXPECT_TRUE(goods->hasField(QStringLiteral("s_price")));
    goods->append();
    goods->field("G_ID").setAsString("A01");
    goods->field("G_Name").setAsString("可乐");
    goods->field("S_Price").setAsString("3.3333");
    goods->post();
    ASSERT_EQ(goods->applyUpdates(), 0) << goods->lastErrors().join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(goods->field("AG_ID").asInteger(), 0) << "the generated key came back";
    EXPECT_FALSE(goods->field("isCH").isNull()) << "the table default came back";

    // Where-all finds the row again by every value as stored, money included.
    goods->edit();
    goods->field("S_Price").setAsString("4");
    goods->post();
    ASSERT_EQ(goods->applyUpdates(), 0) << goods->lastErrors().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from B_Goods where S_Price=4 and G_Name='可乐'")), 1);

    goods->deleteRecord();
    ASSERT_EQ(goods->applyUpdates(), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from B_Goods")), 0);
}

// A change elsewhere to the column this edit writes refuses it; the edit stays for another try.
TEST_F(RealSession, RowChangedElsewhereFailsAndKeepsTheEdit)
{
    ClientDataset* goods = dataset(QStringLiteral("DPSQL1"), QStringLiteral("select * from B_Goods where 1<>1"));
    goods->append();
    goods->field("G_ID").setAsString("A01");
    goods->post();
    ASSERT_EQ(goods->applyUpdates(), 0);

    connection.execute(QStringLiteral("DPSQL"), QStringLiteral("update B_Goods set S_Price=7 where G_ID='A01'"));
    goods->edit();
    goods->field("S_Price").setAsString("5");
    goods->post();
    EXPECT_EQ(goods->applyUpdates(), 1);
    EXPECT_EQ(goods->lastErrors().size(), 1);
    EXPECT_EQ(goods->changeCount(), 1);
    EXPECT_EQ(goods->field("S_Price").asString(), QStringLiteral("5"));
}

TEST_F(RealSession, BillWithRoomsIsInsertedInOneApplyAndItsRoomsReplaced)
{
    ClientDataset* bills = dataset(QStringLiteral("DSPXF"), QStringLiteral("Select * from D_XFMaster where 1<>1"));
    ClientDataset* rooms = bills->detail(QStringLiteral("QueryXFMasterRoom"));
    const auto addRoom = [&](const char* room) {
        rooms->append();
        rooms->field("BNo").setAsString("XF001");
        rooms->field("R_ID").setAsString(QString::fromLatin1(room));
        rooms->field("XFMnum").setAsInteger(1);
        rooms->post();
    };
    bills->append();
    bills->field("BNo").setAsString("XF001");
    bills->field("R_ID").setAsString("A8");
    bills->field("XFMnum").setAsInteger(2);
    bills->field("OpenDate").setValue(QDate(2024, 5, 1));
    bills->field("XFBeginDate").setValue(QDateTime(QDate(2024, 5, 1), QTime(20, 15)));
    bills->post();
    addRoom("01");
    addRoom("02");
    ASSERT_EQ(bills->applyUpdates(), 0) << bills->lastErrors().join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(bills->field("Aut_ID").asInteger(), 0);
    EXPECT_EQ(bills->field("GType").asInteger(), -1) << "the table default of an open bill";
    EXPECT_GT(rooms->field("Aut_ID").asInteger(), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFMaster where BNo='XF001'")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFMasterRoom where BNo='XF001'")), 2);

    // Edit mode: the bill's rooms come nested, all of them are replaced.
    bills->open(QStringLiteral("Select * from D_XFMaster where BNo='XF001'"));
    ASSERT_EQ(rooms->recordCount(), 2);
    while (!rooms->isEmpty())
        rooms->deleteRecord();
    for (const char* room : {"01", "02", "03"})
        addRoom(room);
    ASSERT_EQ(bills->applyUpdates(), 0) << bills->lastErrors().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFMasterRoom where BNo='XF001'")), 3);
    EXPECT_EQ(rooms->recordCount(), 3);
}

TEST_F(RealSession, RolledBackTransactionLeavesNothingStoredAndEveryChangeInTheDatasets)
{
    ClientDataset* goods = dataset(QStringLiteral("DPSQL1"), QStringLiteral("select * from B_Goods where 1<>1"));
    goods->append();
    goods->field("G_ID").setAsString("A01");
    goods->post();
    ASSERT_EQ(goods->applyUpdates(), 0);
    ClientDataset* second = dataset(QStringLiteral("DPSQL2"), QStringLiteral("select * from B_Goods"));

    goods->append();
    goods->field("G_ID").setAsString("B02");
    goods->post();
    second->edit();
    second->field("G_Name").setAsString("Cola");
    second->post();
    connection.execute(QStringLiteral("DPSQL"), QStringLiteral("update B_Goods set G_Name='Pepsi' where G_ID='A01'"));
    {
        DatasetTransaction transaction(connection);
        ASSERT_EQ(transaction.apply(*goods), 0);
        ASSERT_EQ(transaction.apply(*second), 1) << "the row changed since it was read";
        transaction.rollback();
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from B_Goods where G_ID='B02'")), 0);
    EXPECT_EQ(goods->changeCount(), 1);

    second->cancelUpdates();
    second->refresh();
    {
        DatasetTransaction transaction(connection);
        ASSERT_EQ(transaction.apply(*goods), 0);
        transaction.commit();
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from B_Goods where G_ID='B02'")), 1);
    EXPECT_EQ(goods->changeCount(), 0);
    EXPECT_GT(goods->field("AG_ID").asInteger(), 0);
}
