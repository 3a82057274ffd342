// The windows of reservations, the start of business and the technician board, and the board's
// reminder panel, driven as the operator drives them.
#include "frontdesk/ReminderTestSupport.h"
#include "frontdesk/board/UBaseRoomStatus.h"
#include "frontdesk/reservations/UBaseRoomOrder.h"
#include "frontdesk/reservations/UBaseRoomOrderEdit.h"
#include "frontdesk/reservations/UBaseRoomSelect.h"
#include "frontdesk/workday/UBaseRoomJSEmp.h"
#include "frontdesk/workday/UBaseYYKS.h"
#include "framework/shell/CommandDispatcher.h"
#include "framework/grids/DateEdit.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

using namespace kv;
using namespace kv::test;

namespace {

// Fixture around the reservations list window. Each test adds its orders first and calls open()
// afterwards, since showing the window already loads the rows that shown() reads.
class OrderListTest : public ReservationTest {
protected:
    // Walks the list's dataset from first to eof and collects each ONO in dataset order. It leaves
    // the cursor past the last row.
    QStringList shown()
    {
        QStringList numbers;
        ClientDataset& rows = list->TCD();
        for (rows.first(); !rows.eof(); rows.next())
            numbers << rows.field(QStringLiteral("ONO")).asString();
        return numbers;
    }

    // Rewrites the booking time (ODate) directly on the server, because the date given to addOrder
    // is the arrival. Tests use it to set the two times apart.
    void takenAt(const QString& number, const QDateTime& taken)
    {
        serverSql(QStringLiteral("update D_XFOrder set ODate=? where ONO=?"), {taken, number});
    }

    // Uses command tag 3010, the number the main frame runs for the reservations list in the
    // screen tests. Showing the window loads the default period of today and tomorrow.
    void open()
    {
        list = std::make_unique<TFrmBaseRoomOrder>(session(), client.dm);
        list->setProperty(CommandTagProperty, 3010);
        list->show();
    }

    std::unique_ptr<TFrmBaseRoomOrder> list;
};

} // namespace

// Booking times are YD1 3 March 23:59:59, YD2 4 March 00:00, YD3 29 February and YD4 2 March. For
// 1–3 March by booking, only YD1 falls in: the end date takes in its whole day but not the next
// midnight. By arrival, YD2 (3 March 23:59) is alone, as YD1 arrives 10 March and YD3 4 March.
TEST_F(OrderListTest, ThePeriodTakesInTheWholeLastDayByBookingOrByArrival)
{
    const QDate first(2024, 3, 1);
    addOrder({QStringLiteral("YD1"), QDateTime(QDate(2024, 3, 10), QTime(12, 0))});
    addOrder({QStringLiteral("YD2"), QDateTime(QDate(2024, 3, 3), QTime(23, 59))});
    addOrder({QStringLiteral("YD3"), QDateTime(QDate(2024, 3, 4), QTime(9, 0))});
    // The trailing argument puts YD4 in branch 一分店, so it stays out of both lists although both
    // its times fall in the period.
    addOrder({QStringLiteral("YD4"), QDateTime(QDate(2024, 3, 2), QTime(9, 0)), 1, {}, 0, QStringLiteral("一分店")});
    takenAt(QStringLiteral("YD1"), QDateTime(QDate(2024, 3, 3), QTime(23, 59, 59)));
    takenAt(QStringLiteral("YD2"), QDateTime(QDate(2024, 3, 4), QTime(0, 0)));
    takenAt(QStringLiteral("YD3"), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)));
    takenAt(QStringLiteral("YD4"), QDateTime(QDate(2024, 3, 2), QTime(8, 0)));
    open();
    // Before any change, the period runs from FixedNow's date to the next day.
    EXPECT_EQ(list->BeginDate().date(), FixedNow.date());
    EXPECT_EQ(list->EndDate().date(), FixedNow.date().addDays(1));

    list->BeginDate().setDate(first);
    list->EndDate().setDate(QDate(2024, 3, 3));
    list->load();
    EXPECT_EQ(shown(), QStringList{"YD1"}) << "taken on 3 March at 23:59:59; other branches are not listed";
    list->setPeriodByArrival(true);
    list->load();
    EXPECT_EQ(shown(), QStringList{"YD2"}) << "arriving on 3 March";
}

// One order is added per state 0 to 4. The grid colours state 3 red and state 4 blue and leaves
// every other row's text colour unset (an invalid QColor). Each row's state is read by index
// through row(), so the check does not depend on how the list sorts them.
TEST_F(OrderListTest, VoidRowsAreRedAndFinishedRowsBlue)
{
    for (int state = 0; state <= 4; ++state)
        addOrder({QStringLiteral("YD%1").arg(state), FixedNow.addSecs(3600), 1, {}, state});
    // The update has no where clause, so all five bookings get FixedNow and fall inside the
    // default period.
    serverSql(QStringLiteral("update D_XFOrder set ODate=?"), {FixedNow});
    open();
    ASSERT_EQ(shown().size(), 5);
    for (int row = 0; row < 5; ++row) {
        const int state = list->TCD().row(row).field(QStringLiteral("OType")).asInteger();
        const QColor color = list->Grid().rowColors(row).text;
        SCOPED_TRACE(state);
        if (state == 3)
            EXPECT_EQ(color, QColor(Qt::red));
        else if (state == 4)
            EXPECT_EQ(color, QColor(Qt::blue));
        else
            EXPECT_FALSE(color.isValid());
    }
}

// Room A01 is added in state 2 against YD1. Once the deletion is confirmed, it must remove the
// order, set A01 back to 0 and leave the list empty.
TEST_F(OrderListTest, DeletingAReservationFreesItsRoomsAfterTheQuestion)
{
    addRoom(QStringLiteral("A01"), QStringLiteral("包厢"), 2, QStringLiteral("YD1"));
    addOrder({QStringLiteral("YD1"), FixedNow.addSecs(3600), 1, {}, 1});
    serverSql(QStringLiteral("update D_XFOrder set ODate=?"), {FixedNow});
    open();
    list->deleteCurrent();   // answered No
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFOrder")), 1);
    // Queues a Yes for the next question, so the second deletion goes through where the first got
    // No.
    client.ui.prompter->answers << true;
    list->deleteCurrent();
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFOrder")), 0);
    EXPECT_EQ(roomState(QStringLiteral("A01")), 0);
    EXPECT_TRUE(shown().isEmpty());
    // Question 1034 is asked for both attempts, the refused one and the confirmed one.
    EXPECT_EQ(questions(), (QStringList{message("1034"), message("1034")}));
}

namespace {

// Fixture for the reservation editor and room picker: two room types, free rooms A01 and A02, and
// A03 in state 1 on bill XF1, which the picker leaves out for today's date.
class OrderEditorTest : public ReservationTest {
protected:
    void SetUp() override
    {
        ReservationTest::SetUp();
        serverSql(QStringLiteral("insert into B_BaseType(BType,TID,TName) values('房间类型','01','包厢'),('房间类型','02','大厅')"));
        addRoom(QStringLiteral("A01"));
        addRoom(QStringLiteral("A02"));
        addRoom(QStringLiteral("A03"), QStringLiteral("包厢"), 1, QStringLiteral("XF1"));
    }

    // Opens the editor on a record's Aut_ID, or on a new reservation with -1.
    std::unique_ptr<TFrmBaseRoomOrderEdit> editor(qint64 autId)
    {
        auto window = std::make_unique<TFrmBaseRoomOrderEdit>(session(), client.dm);
        window->setEditAutId(autId);
        window->show();
        return window;
    }
};

} // namespace

// A new reservation hides btnVoid. The first ok, with no name, is refused with 2090 and focus goes
// to OName; the focus check is waived when the window is not the active one. After name, phone and
// 14:07, ok gives 2092 without saving. With 20:15 and two rooms it saves.
TEST_F(OrderEditorTest, OkChecksSavesAndKeepsTheEditorOpenWithVoidAndFinish)
{
    auto window = editor(-1);
    EXPECT_FALSE(child<QWidget>(*window, "btnVoid").isVisible());
    window->ok();
    EXPECT_EQ(messages(), QStringList{message("2090")});
    EXPECT_TRUE(child<QLineEdit>(*window, "OName").hasFocus() || !window->isActiveWindow());

    setText(*window, "OName", QStringLiteral("陈先生"));
    setText(*window, "OTel", QStringLiteral("13800000000"));
    child<QTimeEdit>(*window, "OOTime").setTime(QTime(14, 7));
    window->ok();
    EXPECT_EQ(messages().last(), message("2092"));

    child<QTimeEdit>(*window, "OOTime").setTime(QTime(20, 15));
    // The picker runs as a modal dialog, so its steps are queued as a script the UI runner plays
    // when it opens. Items are selected 1 then 0, yet ORooms reads A01;A02;, so the text follows
    // list order rather than selection order, and OMNum takes the room count 2.
    client.ui.runner->scripts << [](QDialog& dialog) {
        auto& picker = static_cast<TFrmBaseRoomSelect&>(dialog);
        QListWidget& rooms = *picker.roomList();
        ASSERT_EQ(rooms.count(), 2) << "A03 is in use today";
        rooms.item(1)->setSelected(true);
        rooms.item(0)->setSelected(true);
        picker.ok();
    };
    window->pickRooms();
    EXPECT_EQ(child<QLineEdit>(*window, "ORooms").text(), QStringLiteral("A01;A02;"));
    EXPECT_EQ(child<QLineEdit>(*window, "OMNum").text(), QStringLiteral("2"));
    window->ok();
    EXPECT_EQ(messages().last(), message("1029"));
    // After saving, Saved is set and the editor stays open, now offering btnVoid.
    EXPECT_TRUE(window->Saved);
    EXPECT_TRUE(child<QWidget>(*window, "btnVoid").isVisible());
    EXPECT_EQ(serverValue(QStringLiteral("select ORooms from D_XFOrder where OName='陈先生'")).toString(), QStringLiteral("A01;A02;"));
    // OOTime is stored as a fraction of a day. 20:15 is 1215/1440 = 0.84375, and multiplying by
    // 1440 gives back 1215 minutes.
    EXPECT_EQ(serverValue(QStringLiteral("select OOTime from D_XFOrder where OName='陈先生'")).toDouble() * 1440, 20 * 60 + 15);

    click(*window, "btnVoid");
    // Voiding sets OType 3, the state the list draws red.
    EXPECT_EQ(serverValue(QStringLiteral("select OType from D_XFOrder where OName='陈先生'")).toInt(), 3);
}

// Each field takes only what its column holds: the name its 20 characters, the advance payment
// only an amount.
TEST_F(OrderEditorTest, TheFieldsTakeOnlyWhatTheirColumnsHold)
{
    auto window = editor(-1);
    QLineEdit& name = child<QLineEdit>(*window, "OName");
    QLineEdit& advance = child<QLineEdit>(*window, "OPay");
    QLineEdit& persons = child<QLineEdit>(*window, "OMNum");
    name.clear();
    // Of the 21 characters typed, only 20 stay.
    QTest::keyClicks(&name, QString(21, u'x'));
    advance.clear();
    QTest::keyClicks(&advance, QStringLiteral("abc"));
    persons.clear();
    // The persons field takes digits only, so "2x" leaves 2.
    QTest::keyClicks(&persons, QStringLiteral("2x"));

    EXPECT_EQ(name.text(), QString(20, u'x'));
    // The advance field accepts nothing of "abc".
    EXPECT_EQ(advance.text(), QString());
    EXPECT_EQ(persons.text(), QStringLiteral("2"));
    // A decimal amount is accepted whole.
    QTest::keyClicks(&advance, QStringLiteral("150.5"));
    EXPECT_EQ(advance.text(), QStringLiteral("150.5"));
}

// An order in state 1 opens with btnOK and btnRooms disabled. btnFinish sets it to state 4, the
// state the list draws blue, and reports only 1029.
TEST_F(OrderEditorTest, AnArrangedReservationCannotBeChangedOnlyClosed)
{
    const qint64 autId = addOrder({QStringLiteral("YD0009"), FixedNow.addSecs(3600), 1, {}, 1});
    auto window = editor(autId);
    EXPECT_FALSE(child<QWidget>(*window, "btnOK").isEnabled());
    EXPECT_FALSE(child<QWidget>(*window, "btnRooms").isEnabled());
    EXPECT_TRUE(child<QWidget>(*window, "btnFinish").isVisible());
    EXPECT_EQ(child<QLineEdit>(*window, "ONO").text(), QStringLiteral("YD0009"));
    click(*window, "btnFinish");
    EXPECT_EQ(orderState(QStringLiteral("YD0009")), 4);
    EXPECT_EQ(messages(), QStringList{message("1029")});
}

TEST_F(OrderEditorTest, ThePickerRefusesOkWithoutARoom)
{
    // The picker is made for the day after FixedNow (2024-03-06) and order YD1. A03's use today
    // does not block that date, so all three rooms are offered on the first tab.
    TFrmBaseRoomSelect picker(session(), client.dm, FixedNow.date().addDays(1), QStringLiteral("YD1"));
    picker.show();
    EXPECT_EQ(picker.tabs()->count(), 3);
    EXPECT_EQ(picker.roomList()->count(), 3) << "rooms in use today are offered for tomorrow";
    // Tab 2 holds no room, so ok finds nothing selected: the dialog stays open and selectedRooms
    // stays empty.
    picker.selectTab(2);
    EXPECT_EQ(picker.roomList()->count(), 0);
    picker.ok();
    EXPECT_TRUE(picker.isVisible());
    EXPECT_TRUE(picker.selectedRooms().isEmpty());
    EXPECT_TRUE(child<QGroupBox>(picker, "GroupBox1").title().endsWith(QStringLiteral("  -->预订时间 【2024-03-06】")));
}

// With bill XF1 open on A03, ok is refused with 2095, the window stays and A03 stays in state 1.
// Once every bill master's isFinish is set to -1, the same ok reports 2096, accepts the dialog,
// fills the gauge to its maximum and returns A03 to state 0.
TEST_F(OrderEditorTest, TheStartOfBusinessRefusesWhileABillIsOpenAndShowsItsProgress)
{
    addTechnician(QStringLiteral("J001"), QStringLiteral("上钟"));
    addOpenBill(QStringLiteral("XF1"), QStringLiteral("A03"));
    TFrmBaseYYKS window(session(), client.dm);
    window.show();
    window.ok();
    EXPECT_EQ(messages(), QStringList{message("2095")});
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(roomState(QStringLiteral("A03")), 1);

    serverSql(QStringLiteral("update D_XFMaster set isFinish=-1"));
    window.ok();
    EXPECT_EQ(messages().last(), message("2096"));
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(window.gauge()->value(), window.gauge()->maximum());
    EXPECT_EQ(roomState(QStringLiteral("A03")), 0);
}

// J002 has no state and is listed as 空闲 in column 2, with column 0 showing the code in brackets
// before the name. setSelectedState(3) writes 停工 to the server at once but leaves the row's text
// alone. loadTechnicians(3) then lists only the technicians in that state, here J002 alone.
TEST_F(OrderEditorTest, TheTechnicianBoardSetsTheSelectedTechniciansState)
{
    addTechnician(QStringLiteral("J001"), QStringLiteral("上钟"));
    addTechnician(QStringLiteral("J002"), QString());
    TFrmBaseRoomJSEmp window(session(), client.dm);
    window.show();
    QStandardItemModel& list = *window.technicians();
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.item(1, 0)->text(), QStringLiteral("[J002]技师J002"));
    EXPECT_EQ(list.item(1, 2)->text(), QStringLiteral("空闲"));

    // Making row 1 current picks J002 for setSelectedState.
    child<QAbstractItemView>(window, "LV").setCurrentIndex(list.index(1, 0));
    window.setSelectedState(3);
    EXPECT_EQ(serverValue(QStringLiteral("select EStatus from B_Emp where EID='J002'")).toString(), QStringLiteral("停工"));
    EXPECT_EQ(list.item(1, 2)->text(), QStringLiteral("空闲")) << "the text waits for the next reload";
    window.loadTechnicians(3);
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.item(0, 2)->text(), QStringLiteral("停工"));
    // Switching the view style there and back has no check; it only has to run through.
    window.setViewStyle(3);
    window.setViewStyle(1);
}

namespace {

// Fixture for the board's reminders: a 30-minute lead, free room A01, and A02 in use on bill XF1
// with a service by J001. Reservation YD0001 is due in ten minutes on the occupied A02. The
// consumption and reservation-editor tiles are replaced by recording factories before the board is
// built, since the board takes the tiles in its constructor.
class BoardReminderTest : public ReservationTest {
protected:
    void SetUp() override
    {
        ReservationTest::SetUp();
        session().OrderLeadMinutes = 30;
        addRoom(QStringLiteral("A01"));
        addRoom(QStringLiteral("A02"), QStringLiteral("包厢"), 1, QStringLiteral("XF1"));
        addOpenBill(QStringLiteral("XF1"), QStringLiteral("A02"));
        addService(QStringLiteral("XF1"), QStringLiteral("A02"), 60, 70, QStringLiteral("J001"));
        // conflict keeps YD0001's Aut_ID, which the reservation editor request must carry.
        conflict = addOrder({QStringLiteral("YD0001"), FixedNow.addSecs(600), 1, QStringLiteral("A02;")});
        for (const QString& windowClass : {tile::Consumption, tile::ReservationEditor}) {
            // Each factory records its window class and request and returns a bare OpenedWindow,
            // so no real consumption or editor window is built.
            tiles.add(windowClass, [this, windowClass](QWidget*, const TileRequest& request) -> TFrmBase* {
                opened.append({windowClass, request});
                return new OpenedWindow;
            });
        }
        window = std::make_unique<TFrmBaseRoomStatus>(session(), client.dm, tiles);
        window->resize(1200, 800);
        window->show();
    }

    // An empty window of both base types that a factory can return in place of the real one.
    struct OpenedWindow : TFrmBase, TileWindow {};
    struct Opened {
        QString windowClass;
        TileRequest request;
    };

    qint64 conflict = 0;
    TileWindows tiles{session()};
    // opened lists the requests in the order the tiles were run.
    QList<Opened> opened;
    std::unique_ptr<TFrmBaseRoomStatus> window;
};

} // namespace

// Showing the board runs one pass. It lists two reminders, 到钟 for A02's service and 矛盾订单 for
// YD0001, brings the reminder page (index 1) to the front, shows one technician row on A02, and
// starts the clock text with FixedNow. Opening reminder 0 runs the consumption tile for room A02
// and bill XF1; reminder 1 runs the reservation editor on conflict.
TEST_F(BoardReminderTest, ShowingTheBoardRunsThePassAndListsItsReminders)
{
    BoardReminders& reminders = window->reminders();
    QTreeWidget& list = *reminders.reminderList();
    ASSERT_EQ(list.topLevelItemCount(), 2);
    EXPECT_EQ(list.topLevelItem(0)->text(0), QStringLiteral("到钟"));
    EXPECT_EQ(list.topLevelItem(1)->text(0), QStringLiteral("矛盾订单"));
    EXPECT_EQ(reminders.leftPages()->currentIndex(), 1) << "the reminder page is shown";
    ASSERT_EQ(reminders.technicianList()->topLevelItemCount(), 1);
    EXPECT_EQ(reminders.technicianList()->topLevelItem(0)->text(2), QStringLiteral("A02"));
    EXPECT_TRUE(reminders.clock()->text().startsWith(QStringLiteral("Time: 2024-03-05 14:07:09")));

    // Making the first reminder current fills the detail text with its room and consumption.
    list.setCurrentItem(list.topLevelItem(0));
    EXPECT_TRUE(reminders.detail()->toPlainText().startsWith(QStringLiteral("房间(房号):A02\n消费:[足疗60分钟] \n")));

    reminders.openReminder(0);
    reminders.openReminder(1);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.at(0).windowClass, tile::Consumption);
    EXPECT_EQ(opened.at(0).request.roomId, QStringLiteral("A02"));
    EXPECT_EQ(opened.at(0).request.billNo, QStringLiteral("XF1"));
    EXPECT_EQ(opened.at(1).windowClass, tile::ReservationEditor);
    EXPECT_EQ(opened.at(1).request.recordAutId, conflict);
}

// Moving YD0001 to the free A01 removes the conflict. The loop ticks from the count already made
// up to TicksBetweenPasses inclusive; each tick returns false and leaves A01 at 0. The next tick
// returns true, runs the pass, marks A01 reserved (2) and counts it, and todayOrders then holds
// the one order with OType 1.
TEST_F(BoardReminderTest, TheTimedPassArrangesAndTheBoardShowsTheReservedRoom)
{
    serverSql(QStringLiteral("update D_XFOrder set ORooms='A01;'"));
    RefreshCycle& cycle = window->reminders().cycle();
    for (int tick = cycle.tickCount(); tick <= RefreshCycle::TicksBetweenPasses; ++tick)
        EXPECT_FALSE(cycle.tick());
    // Room 0 of the board is taken here to be A01.
    EXPECT_EQ(window->board().RoomList().at(0).RStatus, 0);
    EXPECT_TRUE(cycle.tick());
    EXPECT_EQ(window->board().RoomList().at(0).RStatus, 2);
    EXPECT_EQ(window->board().counters().reserved, 1);
    ClientDataset& today = window->reminders().pass().todayOrders();
    ASSERT_EQ(today.recordCount(), 1);
    EXPECT_EQ(today.field(QStringLiteral("OType")).asInteger(), 1);
}
