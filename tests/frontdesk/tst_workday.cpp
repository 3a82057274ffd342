// The start of business and the technician state board without their windows.
#include "frontdesk/ReminderTestSupport.h"
#include "frontdesk/workday/BusinessStart.h"
#include "frontdesk/workday/TechnicianBoard.h"

using namespace kv;
using namespace kv::test;

namespace {

class BusinessStartTest : public ReservationTest {
protected:
    void SetUp() override
    {
        ReservationTest::SetUp();
        addRoom(QStringLiteral("A01"), QStringLiteral("包厢"), 2, QStringLiteral("YD0002"));
        addRoom(QStringLiteral("A02"), QStringLiteral("包厢"), 3);
        addRoom(QStringLiteral("A03"), QStringLiteral("包厢"), 1, QStringLiteral("XF0001"));
        addRoom(QStringLiteral("A04"), QStringLiteral("包厢"), 3, {}, QStringLiteral("一分店"));
        addTechnician(QStringLiteral("J001"), QStringLiteral("上钟"));
        addTechnician(QStringLiteral("J002"), QStringLiteral("停工"));
        addOrder({QStringLiteral("YD0001"), FixedNow.addDays(-1), 1, {}, 0});
        addOrder({QStringLiteral("YD0002"), FixedNow.addDays(-1), 1, {}, 1});
        addOrder({QStringLiteral("YD0003"), FixedNow.addSecs(60), 1, {}, 0});
        addOrder({QStringLiteral("YD0004"), FixedNow.addSecs(-60), 1, {}, 0, QStringLiteral("一分店")});
    }

    BusinessStart start{session(), client.dm};
};

} // namespace

TEST_F(BusinessStartTest, AnOpenBillOfAnyBranchRefusesAndChangesNothing)
{
    addOpenBill(QStringLiteral("XF0009"), QStringLiteral("B01"), QStringLiteral("一分店"));
    EXPECT_EQ(start.run(), BusinessStart::Outcome::BillOpen);
    EXPECT_EQ(roomState(QStringLiteral("A02")), 3);
    EXPECT_EQ(orderState(QStringLiteral("YD0001")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from B_Emp where EStatus='空闲'")), 0);
}

TEST_F(BusinessStartTest, ResetsTechniciansOverdueOrdersAndTheRoomsOfTheBranch)
{
    addOpenBill(QStringLiteral("XF0008"), QStringLiteral("A03"), Branch, true);   // settled
    QList<std::tuple<int, int, int>> steps;
    EXPECT_EQ(start.run([&](int step, int done, int total) { steps.append({step, done, total}); }),
              BusinessStart::Outcome::Done);

    EXPECT_EQ(column(QStringLiteral("select EStatus from B_Emp order by EID")), (QStringList{"空闲", "空闲"}));
    EXPECT_EQ(orderState(QStringLiteral("YD0001")), 2);
    EXPECT_EQ(serverValue(QStringLiteral("select OStatus from D_XFOrder where ONO='YD0001'")).toString(), QStringLiteral("取消"));
    EXPECT_EQ(orderState(QStringLiteral("YD0002")), 1) << "an arranged order is left to the board";
    EXPECT_EQ(orderState(QStringLiteral("YD0003")), 0) << "not yet due";
    EXPECT_EQ(orderState(QStringLiteral("YD0004")), 2) << "the reservations of every branch";
    for (const char* room : {"A01", "A02", "A03"}) {
        EXPECT_EQ(roomState(QString::fromLatin1(room)), 0) << room;
        EXPECT_FALSE(roomBill(QString::fromLatin1(room)).isValid()) << room;
    }
    EXPECT_EQ(roomState(QStringLiteral("A04"), QStringLiteral("一分店")), 3) << "only this branch's rooms";
    EXPECT_EQ(steps, (QList<std::tuple<int, int, int>>{{1, 1, 2}, {1, 2, 2}, {2, 1, 2}, {2, 2, 2}}));
}

// The check and the resets are one server transaction: a failure midway leaves the day as it was.
TEST_F(BusinessStartTest, AFailureMidwayChangesNothing)
{
    const auto before = [this] {
        return column(QStringLiteral("select EID || EStatus from B_Emp order by EID"))
               + column(QStringLiteral("select ONO || OType from D_XFOrder order by ONO"))
               + column(QStringLiteral("select R_ID || RStatus from B_XFRoom order by R_ID"));
    };
    const QStringList stored = before();
    EXPECT_THROW(start.run([](int step, int, int) {
                     if (step == 2)
                         throw remote::RemoteError(remote::ErrorKind::ConnectionLostDuringCall, QStringLiteral("cut"));
                 }),
                 remote::RemoteError);
    EXPECT_EQ(before(), stored);
    EXPECT_EQ(start.run(), BusinessStart::Outcome::Done) << "no transaction was left open";
}

namespace {

class TechnicianBoardTest : public ReservationTest {
protected:
    void SetUp() override
    {
        ReservationTest::SetUp();
        addTechnician(QStringLiteral("J001"), QStringLiteral("上钟"));
        addTechnician(QStringLiteral("J002"), QString());
        addTechnician(QStringLiteral("J003"), QStringLiteral("空闲"));
        addTechnician(QStringLiteral("J004"), QStringLiteral("休假"));
        serverSql(QStringLiteral("insert into B_Emp(EID,EName,EFD,isJS) values('M001','王经理',?,0)"), {Branch});
    }

    QStringList listed(int tag)
    {
        QStringList result;
        for (const TechnicianEntry& entry : board.technicians(tag))
            result << entry.caption() + u'/' + entry.state + u'/' + QString::number(entry.picture);
        return result;
    }

    TechnicianBoard board{session(), client.dm};
};

} // namespace

TEST_F(TechnicianBoardTest, AnEmptyStateIsFreeInTheListAndUnderTheFreeFilter)
{
    EXPECT_EQ(listed(TechnicianBoard::AllStates),
              (QStringList{"[J001]技师J001/上钟/1", "[J002]技师J002/空闲/0", "[J003]技师J003/空闲/0", "[J004]技师J004/休假/4"}));
    EXPECT_EQ(listed(0), (QStringList{"[J002]技师J002/空闲/0", "[J003]技师J003/空闲/0"}));
    EXPECT_EQ(listed(1), QStringList{"[J001]技师J001/上钟/1"});
    EXPECT_TRUE(listed(3).isEmpty());
}

TEST_F(TechnicianBoardTest, SettingAStateWritesItsWord)
{
    board.setState(QStringLiteral("J002"), 3);
    EXPECT_EQ(listed(3), QStringList{"[J002]技师J002/停工/3"});
    board.setState(QStringLiteral("J002"), 9);
    EXPECT_EQ(listed(3), QStringList{"[J002]技师J002/停工/3"}) << "no word for tag 9";
}

TEST_F(TechnicianBoardTest, RunningServicesAreTheUnendedLinesWithATechnicianInThisBranchsOpenBills)
{
    addOpenBill(QStringLiteral("XF1"), QStringLiteral("A01"));
    addOpenBill(QStringLiteral("XF2"), QStringLiteral("A02"), Branch, true);
    addOpenBill(QStringLiteral("XF3"), QStringLiteral("A01"), QStringLiteral("一分店"));
    const qint64 running = addService(QStringLiteral("XF1"), QStringLiteral("A01"), 60, 10, QStringLiteral("J001"));
    const qint64 waiting = addService(QStringLiteral("XF1"), QStringLiteral("A01"), 60, -1, QStringLiteral("J002"));
    addService(QStringLiteral("XF1"), QStringLiteral("A01"), 60, 10);
    addService(QStringLiteral("XF2"), QStringLiteral("A02"), 60, 10, QStringLiteral("J003"));
    addService(QStringLiteral("XF3"), QStringLiteral("A01"), 60, 10, QStringLiteral("J003"), "1", QStringLiteral("一分店"));
    const qint64 ended = addService(QStringLiteral("XF1"), QStringLiteral("A01"), 60, 70, QStringLiteral("J003"));
    serverSql(QStringLiteral("update D_XFDetail set EndDate=? where Aut_ID=?"), {FixedNow, ended});

    board.loadRunningServices();
    QList<qint64> lines;
    for (board.runningServices().first(); !board.runningServices().eof(); board.runningServices().next())
        lines << board.runningServices().field(QStringLiteral("Aut_ID")).asInteger();
    EXPECT_EQ(lines, (QList<qint64>{running, waiting}));
}
