// The room board's refresh pass: running times and the reminder lists, the automatic arrangement
// of reservations with its claims against other workstations, the lapse, today's reservations,
// and the one-second cycle that drives it.
#include "frontdesk/ReminderTestSupport.h"
#include "frontdesk/reminders/RefreshCycle.h"
#include "frontdesk/reminders/ReminderPass.h"

using namespace kv;
using namespace kv::test;

namespace {

// Fixture for the reminder pass. It sets both the lead and the lapse window to 30 minutes, which
// the boundary cases below are measured against.
class ReminderPassTest : public ReservationTest {
protected:
    void SetUp() override
    {
        ReservationTest::SetUp();
        // An automatic order becomes due once now reaches its arrival minus these minutes. So with
        // 30, an arrival at 14:37:09 is due at FixedNow.
        session().OrderLeadMinutes = 30;
        session().OrderExpireMinutes = 30;
    }

    // Collects the titles of only the reminders of one kind, keeping their order, so a check is
    // not thrown off by reminders of other kinds.
    QStringList titles(const QList<Reminder>& reminders, Reminder::Kind kind)
    {
        QStringList result;
        for (const Reminder& reminder : reminders) {
            if (reminder.kind == kind)
                result << reminder.title;
        }
        return result;
    }

    // Built from the fixture's session at construction. A later test changes the session's minutes
    // after this point and expects the pass to follow them.
    ReminderPass pass{session(), client.dm};
};

} // namespace

// A service is time-up only when its minutes run more than five past its booked time. The booked
// time is 60 here, so 66 minutes (6 over) qualifies and 65 (exactly 5 over) does not. Services on
// a settled bill, on another branch's bill, or already ended are also left out.
TEST_F(ReminderPassTest, AServiceIsTimeUpOnlyMoreThanFiveMinutesOverItsTime)
{
    addOpenBill(QStringLiteral("XF1"), QStringLiteral("A01"));
    addOpenBill(QStringLiteral("XF2"), QStringLiteral("A02"), Branch, true);
    addOpenBill(QStringLiteral("XF3"), QStringLiteral("A01"), QStringLiteral("一分店"));
    // Judging by the checks below, the fourth argument becomes TotalTime and the fifth is the
    // technician; 66 against a 60-minute service is six minutes over.
    const qint64 over = addService(QStringLiteral("XF1"), QStringLiteral("A01"), 60, 66, QStringLiteral("J001"));
    const qint64 onTime = addService(QStringLiteral("XF1"), QStringLiteral("A01"), 60, 65);
    addService(QStringLiteral("XF2"), QStringLiteral("A02"), 60, 90);   // settled bill
    addService(QStringLiteral("XF3"), QStringLiteral("A01"), 60, 90, {}, "1", QStringLiteral("一分店"));
    const qint64 ended = addService(QStringLiteral("XF1"), QStringLiteral("A01"), 60, 120);
    // Giving the service an end date freezes it, so updateRunningTimes must leave its TotalTime at
    // 60 rather than recompute it.
    serverSql(QStringLiteral("update D_XFDetail set EndDate=?,TotalTime=60 where Aut_ID=?"), {FixedNow, ended});

    // Running minutes are recomputed from each open service's start. The start 13:01:09 to
    // FixedNow (14:07:09) gives the 66 checked next.
    pass.updateRunningTimes();
    EXPECT_EQ(serverValue(QStringLiteral("select TotalTime from D_XFDetail where Aut_ID=?"), {over}).toInt(), 66);
    EXPECT_EQ(serverValue(QStringLiteral("select TotalTime from D_XFDetail where Aut_ID=?"), {onTime}).toInt(), 65);
    EXPECT_EQ(serverValue(QStringLiteral("select TotalTime from D_XFDetail where Aut_ID=?"), {ended}).toInt(), 60)
        << "an ended service keeps its minutes";

    // Only the over-time service on this branch's open bill survives every filter, hence exactly
    // one reminder.
    const QList<Reminder> reminders = pass.timeUpServices();
    ASSERT_EQ(reminders.size(), 1);
    const Reminder& reminder = reminders.first();
    EXPECT_EQ(reminder.kindText(), QStringLiteral("到钟"));
    EXPECT_EQ(reminder.title, QStringLiteral("A01 [足疗60分钟]"));
    EXPECT_EQ(reminder.caption, QStringLiteral("XF1"));
    EXPECT_EQ(reminder.key, QStringLiteral("A01"));
    // Detail fields are separated by carriage returns, and the elapsed minutes at the end are the
    // value just written by updateRunningTimes.
    EXPECT_EQ(reminder.detail, QStringLiteral("房间(房号):A01\r消费:[足疗60分钟] \r开始时间:2024-03-05 13:01:09 \r"
                                              "消费时长:60\r已用时间:66"));
}

// An elapsed value of -1 marks a service not yet started. The one added with the extra "0"
// argument drops out of the waiting list, and only a running service with a technician counts as
// busy.
TEST_F(ReminderPassTest, WaitingServicesWithAnAmountAndBusyTechniciansAreListed)
{
    addOpenBill(QStringLiteral("XF1"), QStringLiteral("A01"));
    addService(QStringLiteral("XF1"), QStringLiteral("A01"), 60, -1, QStringLiteral("J002"));
    addService(QStringLiteral("XF1"), QStringLiteral("A01"), 60, -1, QStringLiteral("J003"), "0");
    addService(QStringLiteral("XF1"), QStringLiteral("A01"), 60, 10, QStringLiteral("J001"));
    addService(QStringLiteral("XF1"), QStringLiteral("A01"), 60, 10);   // running without a technician

    const QList<Reminder> waiting = pass.waitingServices();
    EXPECT_EQ(titles(waiting, Reminder::Kind::Waiting), QStringList{QStringLiteral("A01 [足疗60分钟] 工号【J002】")});
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting.first().detail, QStringLiteral("房间(房号):A01\r消费:[足疗60分钟] \r \r服务员: 技师J002\r工  号: J002"));

    const QList<BusyTechnician> busy = pass.busyTechnicians();
    ASSERT_EQ(busy.size(), 1);
    EXPECT_EQ(busy.first().EID, QStringLiteral("J001"));
    EXPECT_EQ(busy.first().EName, QStringLiteral("技师J001"));
    EXPECT_EQ(busy.first().R_ID, QStringLiteral("A01"));
}

// Free rooms of this branch are taken in code order, whatever order they were added in. A03 is in
// use, A04 has state 3 and A00 belongs to another branch, which leaves A01, A02, A05 and B01. The
// first three go to the three persons, and B01 keeps state 0.
TEST_F(ReminderPassTest, AnOrderWithoutRoomsTakesTheFirstFreeRoomsNumberedInCodeOrder)
{
    for (const char* code : {"B01", "A05", "A02", "A01"})
        addRoom(QString::fromLatin1(code));
    addRoom(QStringLiteral("A03"), QStringLiteral("包厢"), 1, QStringLiteral("XF1"));
    addRoom(QStringLiteral("A04"), QStringLiteral("包厢"), 3);
    addRoom(QStringLiteral("A00"), QStringLiteral("包厢"), 0, {}, QStringLiteral("一分店"));
    // Arrival 20 minutes ahead lies inside the 30-minute lead, so this single pass finds the order
    // due.
    addOrder({QStringLiteral("YD0001"), FixedNow.addSecs(20 * 60), 3});

    const PassResult result = pass.run();
    EXPECT_EQ(result.arranged, 1);
    EXPECT_TRUE(result.reminders.isEmpty());
    // The first room carries the bare order number and later rooms get -2, -3 appended.
    EXPECT_EQ(roomsHolding(QStringLiteral("YD0001")),
              (QStringList{"A01=YD0001", "A02=YD0001-2", "A05=YD0001-3"}));
    EXPECT_EQ(orderState(QStringLiteral("YD0001")), 1);
    EXPECT_EQ(serverValue(QStringLiteral("select OStatus from D_XFOrder where ONO='YD0001'")).toString(), QStringLiteral("安排"));
    EXPECT_EQ(roomState(QStringLiteral("B01")), 0);
}

// Each row is an order the pass cannot fully arrange. It must produce exactly one conflict
// reminder and claim no room at all, not even the free A01 or A03.
TEST_F(ReminderPassTest, AnOrderThatCannotBeArrangedIsAConflictAndReservesNothing)
{
    addRoom(QStringLiteral("A01"));
    addRoom(QStringLiteral("A02"), QStringLiteral("包厢"), 1, QStringLiteral("XF1"));
    addRoom(QStringLiteral("A03"));
    const struct {
        const char* why;
        QString rooms;
        int persons;
        QString title;
    } cases[] = {
        {"a listed room in use", QStringLiteral("A01;A02;"), 2, QStringLiteral("宾客[刘女士] 电话【13700000003】")},
        {"fewer rooms listed than persons", QStringLiteral("A01;"), 2, QStringLiteral("宾客[刘女士] 电话【13700000003】")},
        {"fewer free rooms than persons", QString(), 3, QStringLiteral(" 宾客[刘女士] 电话【13700000003】")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.why);
        // Clearing orders between rows keeps an earlier row's order from being counted in this
        // row's pass.
        serverSql(QStringLiteral("delete from D_XFOrder"));
        const qint64 autId = addOrder({QStringLiteral("YD0002"), FixedNow.addSecs(10 * 60), row.persons, row.rooms});
        const PassResult result = pass.run();
        ASSERT_EQ(result.reminders.size(), 1);
        const Reminder& conflict = result.reminders.first();
        EXPECT_EQ(conflict.kindText(), QStringLiteral("矛盾订单"));
        // When no rooms are listed the title starts with a space, as the third row expects.
        EXPECT_EQ(conflict.title, row.title);
        // The conflict's caption is the order's Aut_ID, not its number.
        EXPECT_EQ(conflict.caption, QString::number(autId));
        EXPECT_EQ(conflict.key, QStringLiteral("YD0002"));
        EXPECT_EQ(conflict.detail, QStringLiteral("订单单号:YD0002\r消费类型:[包厢] \r到达时间: 14:17:09\r人  数: %1\r安  排: %2")
                                       .arg(row.persons)
                                       .arg(row.rooms));
        EXPECT_TRUE(result.showReminderPage);
        // Arrangement is all-or-nothing: a failed row leaves no room holding the order and the
        // order stays at state 0.
        EXPECT_TRUE(roomsHolding(QStringLiteral("YD0002")).isEmpty());
        EXPECT_EQ(orderState(QStringLiteral("YD0002")), 0);
    }
}

// A listed room keeps its place in the list when numbered: A02 comes first and gets the bare
// number, A01 second gets -2. roomsHolding reports them in code order.
TEST_F(ReminderPassTest, ListedRoomsAreReservedInTheOrderOfTheList)
{
    addRoom(QStringLiteral("A01"));
    addRoom(QStringLiteral("A02"));
    addOrder({QStringLiteral("YD0003"), FixedNow.addSecs(10 * 60), 2, QStringLiteral("A02;A01;")});
    pass.run();
    EXPECT_EQ(roomsHolding(QStringLiteral("YD0003")), (QStringList{"A01=YD0003-2", "A02=YD0003"}));
}

// The due window has no lower bound but a sharp upper one. Exactly 30 minutes ahead is due, one
// second more is not, and yesterday's arrival is still due. Manual, already arranged or
// other-branch orders never are.
TEST_F(ReminderPassTest, AnOrderIsDueOnceItsArrivalLessTheLeadMinutesHasCome)
{
    addRoom(QStringLiteral("A01"));
    const struct {
        const char* why;
        QDateTime arrival;
        bool automatic;
        int state;
        QString branch;
        bool due;
    } cases[] = {
        {"exactly the lead ahead", FixedNow.addSecs(30 * 60), true, 0, Branch, true},
        {"a second beyond the lead", FixedNow.addSecs(30 * 60 + 1), true, 0, Branch, false},
        {"arrival yesterday evening", QDateTime(FixedNow.date().addDays(-1), QTime(23, 0)), true, 0, Branch, true},
        {"tomorrow at midnight", QDateTime(FixedNow.date().addDays(1), QTime(0, 0)), true, 0, Branch, false},
        {"not automatic", FixedNow, false, 0, Branch, false},
        {"already arranged", FixedNow, true, 1, Branch, false},
        {"another branch", FixedNow, true, 0, QStringLiteral("一分店"), false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.why);
        serverSql(QStringLiteral("delete from D_XFOrder"));
        addOrder({QStringLiteral("YD0004"), row.arrival, 1, {}, row.state, row.branch, row.automatic});
        EXPECT_EQ(pass.dueOrders().size(), row.due ? 1 : 0);
    }
}

// YD0005 arrived 31 minutes ago, past the 30-minute lapse, so it becomes state 3. Only its rooms
// still held at state 2 under its own numbers are freed. A03, opened meanwhile, stays in use;
// A04's YD00051 is a different order, not a suffix; and A05 is another branch's.
TEST_F(ReminderPassTest, TheLapseFreesEveryRoomStillReservedForTheOrder)
{
    addRoom(QStringLiteral("A01"), QStringLiteral("包厢"), 2, QStringLiteral("YD0005"));
    addRoom(QStringLiteral("A02"), QStringLiteral("包厢"), 2, QStringLiteral("YD0005-2"));
    addRoom(QStringLiteral("A03"), QStringLiteral("包厢"), 1, QStringLiteral("YD0005-3"));   // opened meanwhile
    addRoom(QStringLiteral("A04"), QStringLiteral("包厢"), 2, QStringLiteral("YD00051"));
    addRoom(QStringLiteral("A05"), QStringLiteral("包厢"), 2, QStringLiteral("YD0005-2"), QStringLiteral("一分店"));
    addOrder({QStringLiteral("YD0005"), FixedNow.addSecs(-31 * 60), 3, {}, 1});
    addOrder({QStringLiteral("YD00051"), FixedNow.addSecs(-29 * 60), 1, {}, 1});

    // Returns the count of orders lapsed; YD00051, 29 minutes past, is not yet one.
    EXPECT_EQ(pass.lapseOrders(), 1);
    EXPECT_EQ(orderState(QStringLiteral("YD0005")), 3);
    EXPECT_EQ(serverValue(QStringLiteral("select OStatus from D_XFOrder where ONO='YD0005'")).toString(), QStringLiteral("作废"));
    EXPECT_EQ(orderState(QStringLiteral("YD00051")), 1) << "its time has not passed yet";
    EXPECT_EQ(roomState(QStringLiteral("A01")), 0);
    EXPECT_FALSE(roomBill(QStringLiteral("A01")).isValid());
    EXPECT_EQ(roomState(QStringLiteral("A02")), 0);
    EXPECT_EQ(roomState(QStringLiteral("A03")), 1);
    EXPECT_EQ(roomBill(QStringLiteral("A03")).toString(), QStringLiteral("YD0005-3"));
    EXPECT_EQ(roomState(QStringLiteral("A04")), 2);
    EXPECT_EQ(roomState(QStringLiteral("A05"), QStringLiteral("一分店")), 2);
}

// With both windows at zero, an order arriving now is due and already lapsed, so one run arranges
// it and then voids it, leaving both rooms free again.
TEST_F(ReminderPassTest, WithoutLeadAndLapseMinutesADueOrderIsArrangedAndVoidedInOnePass)
{
    session().OrderLeadMinutes = 0;
    session().OrderExpireMinutes = 0;
    addRoom(QStringLiteral("A01"));
    addRoom(QStringLiteral("A02"));
    addOrder({QStringLiteral("YD0006"), FixedNow, 2});
    const PassResult result = pass.run();
    EXPECT_EQ(result.arranged, 1);
    EXPECT_EQ(result.lapsed, 1);
    EXPECT_EQ(orderState(QStringLiteral("YD0006")), 3);
    EXPECT_EQ(roomState(QStringLiteral("A01")), 0);
    EXPECT_EQ(roomState(QStringLiteral("A02")), 0);
}

// Planning and claiming are separate steps. A room taken in between makes arrange report
// RoomTaken, release the room it had already claimed, and leave the order unarranged.
TEST_F(ReminderPassTest, ARoomOpenedBetweenReadAndClaimIsNotTakenAndNothingIsArranged)
{
    addRoom(QStringLiteral("A01"));
    addRoom(QStringLiteral("A02"));
    addOrder({QStringLiteral("YD0007"), FixedNow, 2});
    const QList<DueOrder> due = pass.dueOrders();
    ASSERT_EQ(due.size(), 1);
    const QStringList rooms = pass.plannedRooms(due.first());
    ASSERT_EQ(rooms, (QStringList{"A01", "A02"}));

    serverSql(QStringLiteral("update B_XFRoom set RStatus=1,BNo='XF0009' where R_ID='A02'"));
    EXPECT_EQ(pass.arrange(due.first(), rooms), ReminderPass::Arrangement::RoomTaken);
    EXPECT_EQ(roomState(QStringLiteral("A01")), 0) << "the claim of the first room was undone";
    EXPECT_EQ(roomBill(QStringLiteral("A02")).toString(), QStringLiteral("XF0009"));
    EXPECT_EQ(orderState(QStringLiteral("YD0007")), 0);
}

// Both workstations plan from the same read. The one that writes first arranges; the other gets
// AlreadyClaimed and writes nothing, so only two rooms end up held.
TEST_F(ReminderPassTest, TwoWorkstationsPassingAtOnceArrangeTheOrderOnce)
{
    for (const char* code : {"A01", "A02", "A03", "A04"})
        addRoom(QString::fromLatin1(code));
    addOrder({QStringLiteral("YD0008"), FixedNow, 2});
    SecondWorkstation other(server);
    other.session.OrderLeadMinutes = 30;
    ReminderPass otherPass(other.session, other.dm);

    // Both read the due order and plan its rooms before either writes.
    const QList<DueOrder> mine = pass.dueOrders();
    const QList<DueOrder> theirs = otherPass.dueOrders();
    ASSERT_EQ(mine.size(), 1);
    ASSERT_EQ(theirs.size(), 1);
    const QStringList myRooms = pass.plannedRooms(mine.first());
    const QStringList theirRooms = otherPass.plannedRooms(theirs.first());
    EXPECT_EQ(otherPass.arrange(theirs.first(), theirRooms), ReminderPass::Arrangement::Arranged);
    EXPECT_EQ(pass.arrange(mine.first(), myRooms), ReminderPass::Arrangement::AlreadyClaimed);

    EXPECT_EQ(roomsHolding(QStringLiteral("YD0008")), (QStringList{"A01=YD0008", "A02=YD0008-2"}));
    EXPECT_EQ(count(QStringLiteral("select count(*) from B_XFRoom where RStatus=2")), 2);
    // A later run sees the order at state 1, so it is neither due nor reported as a conflict.
    EXPECT_TRUE(pass.run().reminders.isEmpty()) << "an arranged order is no conflict";
}

// Today's list covers this branch's orders at state 0 or 1 arriving from midnight through
// 23:59:59. A voided order, tomorrow's midnight arrival, yesterday's order and the other branch's
// are left out.
TEST_F(ReminderPassTest, TodaysOrdersAreThoseOfThisBranchStillBookedOrArranged)
{
    addOrder({QStringLiteral("YD0010"), QDateTime(FixedNow.date(), QTime(0, 0)), 1, {}, 0});
    addOrder({QStringLiteral("YD0011"), QDateTime(FixedNow.date(), QTime(23, 59, 59)), 1, {}, 1});
    addOrder({QStringLiteral("YD0012"), FixedNow, 1, {}, 3});
    addOrder({QStringLiteral("YD0013"), QDateTime(FixedNow.date().addDays(1), QTime(0, 0)), 1, {}, 0});
    addOrder({QStringLiteral("YD0014"), FixedNow.addDays(-1), 1, {}, 0});
    addOrder({QStringLiteral("YD0015"), FixedNow, 1, {}, 0, QStringLiteral("一分店")});
    pass.loadTodayOrders();
    QStringList numbers;
    // The dataset is walked with its own cursor, from first until eof.
    for (pass.todayOrders().first(); !pass.todayOrders().eof(); pass.todayOrders().next())
        numbers << pass.todayOrders().field(QStringLiteral("ONO")).asString();
    EXPECT_EQ(numbers, (QStringList{"YD0010", "YD0011"}));
}

// The clock callback runs on every tick, while the pass runs first on tick 182 and then every 181
// ticks: 182, 363, 544.
TEST(RefreshCycle, TheFirstTimedPassComesOnTick182ThenEvery181)
{
    QList<int> passTicks;
    int ticks = 0;
    int clockShown = 0;
    RefreshCycle cycle([&] { passTicks << ticks; }, [&] { ++clockShown; });
    for (ticks = 1; ticks <= 182 + 2 * 181; ++ticks)
        cycle.tick();
    EXPECT_EQ(passTicks, (QList<int>{182, 363, 544}));
    EXPECT_EQ(clockShown, 182 + 2 * 181);
}

// A pass that throws lets the exception out of tick, yet the timer runs again and the cycle is no
// longer marked busy. A runNow asked for during a pass returns false instead of nesting.
TEST(RefreshCycle, AFailedPassRestartsTheTimerAndAPassNeverRunsInsideItself)
{
    int passes = 0;
    bool fail = true;
    RefreshCycle* self = nullptr;
    RefreshCycle cycle(
        [&] {
            ++passes;
            if (fail) {
                // Checked only in the first, timer-driven pass, because the later pass comes from
                // runNow.
                EXPECT_FALSE(self->timer().isActive()) << "the timer is stopped while a timed pass runs";
            }
            EXPECT_FALSE(self->runNow()) << "a refresh asked for during the pass does not run";
            if (fail)
                throw std::runtime_error("server gone");
        },
        {});
    self = &cycle;
    cycle.start();
    // 181 quiet ticks, so the next tick is the 182nd, which starts the first timed pass.
    for (int tick = 1; tick < 182; ++tick)
        cycle.tick();
    EXPECT_THROW(cycle.tick(), std::runtime_error);
    EXPECT_EQ(passes, 1);
    EXPECT_TRUE(cycle.timer().isActive());
    EXPECT_FALSE(cycle.isRunningPass());
    fail = false;
    EXPECT_TRUE(cycle.runNow());
    EXPECT_EQ(passes, 2);
}
