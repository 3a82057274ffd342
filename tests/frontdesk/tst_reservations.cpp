// Reservations without their windows: the editor's defaults, checks, void and finish with the
// rooms they free, deleting, the room picker's offer, and the list's period.
#include "frontdesk/ReminderTestSupport.h"
#include "frontdesk/reservations/ReservationEditing.h"
#include "frontdesk/reservations/Reservations.h"
#include "frontdesk/reservations/RoomPicking.h"

using namespace kv;
using namespace kv::test;

// Entries are split at semicolons, trimmed, and empty pieces dropped, so " A01 ;;B02" gives two
// codes. Joining puts a semicolon after every code, and a room's number is the bare order number
// for the first room and order-n for the nth.
TEST(RoomList, CodesEachEndWithASemicolon)
{
    EXPECT_EQ(parseRoomList(QStringLiteral("A01;A02;")), (QStringList{"A01", "A02"}));
    EXPECT_EQ(parseRoomList(QStringLiteral("A01")), QStringList{"A01"});
    EXPECT_EQ(parseRoomList(QStringLiteral(" A01 ;;B02")), (QStringList{"A01", "B02"}));
    EXPECT_TRUE(parseRoomList(QString()).isEmpty());
    EXPECT_EQ(joinRoomList({QStringLiteral("A01"), QStringLiteral("A02"), QStringLiteral("B01")}), QStringLiteral("A01;A02;B01;"));
    EXPECT_EQ(arrangedRoomNumber(QStringLiteral("YD0001"), 1), QStringLiteral("YD0001"));
    EXPECT_EQ(arrangedRoomNumber(QStringLiteral("YD0001"), 3), QStringLiteral("YD0001-3"));
}

namespace {

// Adds the two room types the editor and the picker read. 大厅 is inserted first, yet the picker's
// tabs below list 包厢 before it.
class ReservationEditingTest : public ReservationTest {
protected:
    void SetUp() override
    {
        ReservationTest::SetUp();
        serverSql(QStringLiteral("insert into B_BaseType(BType,TID,TName) values('房间类型','02','大厅'),('房间类型','01','包厢')"));
    }

    // Fills the guest name and telephone, the two fields save otherwise refuses.
    void fillGuest()
    {
        editing.order().field(QStringLiteral("OName")).setAsString(QStringLiteral("陈先生"));
        editing.order().field(QStringLiteral("OTel")).setAsString(QStringLiteral("13800000000"));
    }

    ReservationEditing editing{session(), client.dm};
};

} // namespace

// FixedNow 14:07:09 plus two hours is 16:07:09, and the proposal lands on 16:08:00. Saving stores
// this branch in EFD, and saving again without edits gives Unchanged.
TEST_F(ReservationEditingTest, ANewReservationIsProposedAboutTwoHoursAhead)
{
    ASSERT_TRUE(editing.open(-1));
    ClientDataset& order = editing.order();
    const QString number = order.field(QStringLiteral("ONO")).asString();
    EXPECT_TRUE(number.startsWith(QStringLiteral("YD"))) << number.toStdString();
    EXPECT_EQ(order.field(QStringLiteral("OOTime")).asDateTime().time(), QTime(16, 8, 0));
    EXPECT_EQ(editing.arrivalDay(), FixedNow.date());
    EXPECT_EQ(order.field(QStringLiteral("OMNum")).asInteger(), 1);
    EXPECT_TRUE(order.field(QStringLiteral("isAuto")).asBoolean());
    EXPECT_EQ(order.field(QStringLiteral("OStatus")).asString(), QStringLiteral("在订"));
    EXPECT_EQ(order.field(QStringLiteral("ORType")).asString(), QStringLiteral("包厢"));
    EXPECT_EQ(order.field(QStringLiteral("OpenUser")).asString(), QStringLiteral("前台收银"));
    EXPECT_FALSE(editing.isSaved());
    EXPECT_TRUE(editing.isEditable());

    fillGuest();
    EXPECT_EQ(editing.save(), ReservationEditing::Outcome::Saved);
    EXPECT_TRUE(editing.isSaved());
    EXPECT_EQ(serverValue(QStringLiteral("select EFD from D_XFOrder where ONO=?"), {number}).toString(), Branch);
    EXPECT_EQ(editing.orderNo(), number);
    EXPECT_EQ(editing.save(), ReservationEditing::Outcome::Unchanged);
}

// Every row sets all four fields, so nothing carries over from the row before. Each refusal must
// leave the table empty, and a name of only a space counts as no name.
TEST_F(ReservationEditingTest, OkRefusesWhatCannotBeBooked)
{
    ASSERT_TRUE(editing.open(-1));
    const struct {
        const char* why;
        QString name;
        QString telephone;
        QTime time;
        int persons;
        ReservationEditing::Outcome outcome;
    } cases[] = {
        {"no name", QStringLiteral(" "), QStringLiteral("1"), QTime(18, 0), 1, ReservationEditing::Outcome::NoName},
        {"no telephone", QStringLiteral("陈"), QString(), QTime(18, 0), 1, ReservationEditing::Outcome::NoTelephone},
        {"arrival now", QStringLiteral("陈"), QStringLiteral("1"), FixedNow.time(), 1, ReservationEditing::Outcome::NotInFuture},
        {"no persons", QStringLiteral("陈"), QStringLiteral("1"), QTime(18, 0), 0, ReservationEditing::Outcome::NoPersons},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.why);
        editing.order().field(QStringLiteral("OName")).setAsString(row.name);
        editing.order().field(QStringLiteral("OTel")).setAsString(row.telephone);
        editing.order().field(QStringLiteral("OOTime")).setValue(row.time);
        editing.order().field(QStringLiteral("OMNum")).setAsInteger(row.persons);
        EXPECT_EQ(editing.save(), row.outcome);
        EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFOrder")), 0);
    }
    EXPECT_EQ(ReservationEditing::messageCode(ReservationEditing::Outcome::NotInFuture), QStringLiteral("2092"));
}

// At 22:30:10 the proposed time becomes 00:31 while the arrival day stays today. The combined
// arrival is therefore in the past and save refuses until ODTime is moved to tomorrow.
TEST_F(ReservationEditingTest, AReservationMadeLateInTheEveningProposesATimeOkRefuses)
{
    session().setClock([] { return QDateTime(FixedNow.date(), QTime(22, 30, 10)); });
    ASSERT_TRUE(editing.open(-1));
    EXPECT_EQ(editing.order().field(QStringLiteral("OOTime")).asDateTime().time(), QTime(0, 31, 0));
    EXPECT_EQ(editing.arrivalDay(), FixedNow.date());
    fillGuest();
    EXPECT_EQ(editing.save(), ReservationEditing::Outcome::NotInFuture);
    editing.order().field(QStringLiteral("ODTime")).setAsDateTime(QDateTime(FixedNow.date().addDays(1), QTime(0, 0)));
    EXPECT_EQ(editing.save(), ReservationEditing::Outcome::Saved);
}

// Picking rooms sets the persons to the number of rooms and stores them joined as a list.
TEST_F(ReservationEditingTest, PickedRoomsSetThePersonsAndTheRoomList)
{
    ASSERT_TRUE(editing.open(-1));
    editing.setRooms({QStringLiteral("A01"), QStringLiteral("A02"), QStringLiteral("B01")});
    EXPECT_EQ(editing.order().field(QStringLiteral("OMNum")).asInteger(), 3);
    EXPECT_EQ(editing.order().field(QStringLiteral("ORooms")).asString(), QStringLiteral("A01;A02;B01;"));
}

// Runs both paths on fresh data. Void gives state 3 and finish gives 4, both set isFinish, and
// both free only the order's rooms still held at state 2; A02, opened for a bill, and A03, another
// order's, are untouched.
TEST_F(ReservationEditingTest, VoidingOrFinishingAnArrangedReservationFreesItsReservedRooms)
{
    for (const bool voiding : {true, false}) {
        SCOPED_TRACE(voiding ? "void" : "finish");
        serverSql(QStringLiteral("delete from D_XFOrder"));
        serverSql(QStringLiteral("delete from B_XFRoom"));
        addRoom(QStringLiteral("A01"), QStringLiteral("包厢"), 2, QStringLiteral("YD0005"));
        addRoom(QStringLiteral("A02"), QStringLiteral("包厢"), 1, QStringLiteral("YD0005-2"));
        addRoom(QStringLiteral("A03"), QStringLiteral("包厢"), 2, QStringLiteral("YD0006"));
        const qint64 autId = addOrder({QStringLiteral("YD0005"), FixedNow.addSecs(3600), 2, {}, 1});
        // An arranged order opens read-only.
        ASSERT_TRUE(editing.open(autId));
        EXPECT_FALSE(editing.isEditable());
        EXPECT_EQ(voiding ? editing.voidOrder() : editing.finish(), ReservationEditing::Outcome::Saved);
        EXPECT_EQ(orderState(QStringLiteral("YD0005")), voiding ? 3 : 4);
        EXPECT_EQ(serverValue(QStringLiteral("select OStatus from D_XFOrder where ONO='YD0005'")).toString(),
                  voiding ? QStringLiteral("作废") : QStringLiteral("完成"));
        EXPECT_NE(serverValue(QStringLiteral("select isFinish from D_XFOrder where ONO='YD0005'")).toInt(), 0);
        EXPECT_EQ(roomState(QStringLiteral("A01")), 0);
        EXPECT_EQ(roomState(QStringLiteral("A02")), 1) << "a room opened for a bill stays in use";
        EXPECT_EQ(roomState(QStringLiteral("A03")), 2);
    }
}

// Deleting also frees rooms held under a suffixed number such as -2. A second delete finds no row
// and returns false.
TEST_F(ReservationEditingTest, DeletingAReservationFreesItsReservedRooms)
{
    addRoom(QStringLiteral("A01"), QStringLiteral("包厢"), 2, QStringLiteral("YD0007-2"));
    const qint64 autId = addOrder({QStringLiteral("YD0007"), FixedNow.addSecs(3600), 2, {}, 1});
    EXPECT_TRUE(deleteReservation(client.dm.SocketCon(), autId));
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFOrder")), 0);
    EXPECT_EQ(roomState(QStringLiteral("A01")), 0);
    EXPECT_FALSE(deleteReservation(client.dm.SocketCon(), autId));
}

namespace {

// A01 is free today but listed by tomorrow's YD0003; A02 is in use; A03 is listed by booked
// YD0001; A04 is listed by arranged YD0002; B01 is a hall; B02 belongs to another branch.
class RoomPickingTest : public ReservationEditingTest {
protected:
    void SetUp() override
    {
        ReservationEditingTest::SetUp();
        addRoom(QStringLiteral("A01"));
        addRoom(QStringLiteral("A02"), QStringLiteral("包厢"), 1, QStringLiteral("XF1"));
        addRoom(QStringLiteral("A03"));
        addRoom(QStringLiteral("A04"));
        addRoom(QStringLiteral("B01"), QStringLiteral("大厅"));
        addRoom(QStringLiteral("B02"), QStringLiteral("大厅"), 0, {}, QStringLiteral("一分店"));
        addOrder({QStringLiteral("YD0001"), FixedNow.addSecs(3600), 1, QStringLiteral("A03;")});
        addOrder({QStringLiteral("YD0002"), FixedNow.addSecs(3600), 1, QStringLiteral("A04;"), 1});
        addOrder({QStringLiteral("YD0003"), FixedNow.addDays(1), 1, QStringLiteral("A01;")});
    }
};

} // namespace

// A room listed by another booked reservation of the picked day is withheld, unless it is the
// editing order's own. A04 is still offered because its order is already arranged. Tomorrow A01 is
// withheld for YD0003, while A02, in use today, is offered.
TEST_F(RoomPickingTest, RoomsOfOtherBookedReservationsOfTheDayAreNotOffered)
{
    RoomPicking today(session(), client.dm, FixedNow.date(), QStringLiteral("YD0009"));
    EXPECT_EQ(today.tabs(), (QStringList{"全部显示", "包厢", "大厅"}));
    EXPECT_EQ(today.offeredRooms(RoomPicking::AllTab), (QStringList{"A01", "A04", "B01"}))
        << "A02 is in use today, A03 booked by another reservation, A04's reservation is arranged";
    EXPECT_EQ(today.offeredRooms(QStringLiteral("大厅")), QStringList{"B01"});
    EXPECT_EQ(today.dayCaption(), QStringLiteral("  -->预订时间 【2024-03-05】"));

    RoomPicking ownList(session(), client.dm, FixedNow.date(), QStringLiteral("YD0001"));
    EXPECT_EQ(ownList.offeredRooms(QStringLiteral("包厢")), (QStringList{"A01", "A03", "A04"}));

    RoomPicking tomorrow(session(), client.dm, FixedNow.date().addDays(1), QStringLiteral("YD0009"));
    EXPECT_EQ(tomorrow.offeredRooms(QStringLiteral("包厢")), (QStringList{"A02", "A03", "A04"}))
        << "rooms in use today are offered for a later day";
}
