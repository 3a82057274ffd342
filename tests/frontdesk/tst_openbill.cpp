// Opening a bill: the header and per-person rows, the claim of every listed room, reservations,
// two workstations on one room, bill numbers found taken, and editing an open bill.
#include "frontdesk/FrontDeskTestSupport.h"
#include "frontdesk/openbill/BillOpening.h"
#include "frontdesk/openbill/UBaseRoomOpenBill.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>

using namespace kv;
using namespace kv::test;

namespace {

using Outcome = BillOpening::Outcome;

// The fixture gives each test a freshly prepared front desk with six rooms, and one BillOpening
// bound to the test session and the client's dm; tests that need a second workstation or an edit
// build their own BillOpening.
class OpenBillTest : public FrontDeskTest {
protected:
    void SetUp() override
    {
        FrontDeskTest::SetUp();
        // A01 to A04 take addRoom's defaults and serve as free rooms of one type, which is why
        // opening A01 offers exactly the other three as free rooms.
        for (const char* room : {"A01", "A02", "A03", "A04"})
            addRoom(QString::fromLatin1(room));
        // A05 gets state 1 and bill XF-OTHER, so the tests treat it as in use; B01 is free but of
        // another room type.
        addRoom(QStringLiteral("A05"), QStringLiteral("包厢"), 1, QStringLiteral("XF-OTHER"));
        addRoom(QStringLiteral("B01"), QStringLiteral("大厅"));
    }

    // Initialised when the fixture object is constructed, which gtest does before SetUp, so no
    // room exists yet when it is built.
    BillOpening opening{session(), client.dm};

    // Ordering by Aut_ID returns rows in insertion order, so a room repeated in the result shows
    // which room took each extra person.
    QStringList rowRooms(const QString& billNo)
    {
        return column(QStringLiteral("select R_ID from D_XFMasterRoom where BNo=? order by Aut_ID"), {billNo});
    }
};

} // namespace

TEST_F(OpenBillTest, AddedRoomsGiveOneRowEachAndAreAllInUse)
{
    ASSERT_TRUE(opening.startNew(QStringLiteral("A01"), QString()));
    // A05 is in use and B01 is of another type, so only A02 to A04 remain; the main room A01 is
    // not offered.
    EXPECT_EQ(opening.freeRooms(), (QStringList{"A02", "A03", "A04"})) << "free rooms of the type, in code order";
    opening.addRoom(QStringLiteral("A02"));
    opening.addRoom(QStringLiteral("A03"));
    // Each listed room counts one person by default, so the main room plus two added rooms gives
    // 3.
    EXPECT_EQ(opening.header().field("XFMnum").asInteger(), 3);
    EXPECT_EQ(opening.header().field("Total").asMoney(), money("120")) << "3 x (10 + 30)";

    ASSERT_EQ(opening.save(), Outcome::Saved);

    // The number is already held after startNew (see the taken-number test), and save writes the
    // header and rows under it.
    const QString bill = opening.billNo();
    EXPECT_FALSE(bill.isEmpty());
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFMaster where BNo=?"), {bill}), 1);
    EXPECT_EQ(rowRooms(bill), (QStringList{"A01", "A02", "A03"}));
    // Each of the three rows holds one person and 40, the per-person share of the header's 120,
    // with GType -1 and the session's branch in EFD.
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFMasterRoom where BNo=? and Total=40 and XFMnum=1 "
                                   "and GType=-1 and EFD=?"),
                    {bill, Branch}),
              3);
    // Every listed room is claimed: state 1 and its bill set to the new number; A04, offered but
    // never added, stays free.
    for (const char* room : {"A01", "A02", "A03"}) {
        EXPECT_EQ(roomState(QString::fromLatin1(room)), 1) << room;
        EXPECT_EQ(roomBill(QString::fromLatin1(room)).toString(), bill) << room;
    }
    EXPECT_EQ(roomState(QStringLiteral("A04")), 0);
    EXPECT_EQ(serverValue(QStringLiteral("select OpenUser from D_XFMaster where BNo=?"), {bill}).toString(),
              QStringLiteral("前台收银"));
    EXPECT_FALSE(serverValue(QStringLiteral("select isFinish from D_XFMaster where BNo=?"), {bill}).toBool());
}

// Five persons over two listed rooms: one row each for A01 and A04, then the three persons left
// over each get a row on the main room A01.
TEST_F(OpenBillTest, PersonsBeyondTheListTakeTheMainRoom)
{
    ASSERT_TRUE(opening.startNew(QStringLiteral("A01"), QString()));
    opening.addRoom(QStringLiteral("A04"));
    opening.setPersons(5);
    ASSERT_EQ(opening.save(), Outcome::Saved);
    EXPECT_EQ(rowRooms(opening.billNo()), (QStringList{"A01", "A04", "A01", "A01", "A01"}));
    EXPECT_EQ(serverValue(QStringLiteral("select XFMnum from D_XFMaster where BNo=?"), {opening.billNo()}).toInt(), 5);
}

TEST_F(OpenBillTest, NoPersonsWritesNothing)
{
    ASSERT_TRUE(opening.startNew(QStringLiteral("A01"), QString()));
    opening.setPersons(0);
    // Zero persons is refused before any write, so no header appears and A01 is not claimed.
    EXPECT_EQ(opening.save(), Outcome::NoPersons);
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFMaster")), 0);
    EXPECT_EQ(roomState(QStringLiteral("A01")), 0);
}

TEST_F(OpenBillTest, RoomsAddedByCodeMustBeFreeRoomsOfThisBranch)
{
    // C01 is free (state 0) but belongs to the branch 一分店, not this session's branch.
    addRoom(QStringLiteral("C01"), QStringLiteral("包厢"), 0, {}, QStringLiteral("一分店"));
    ASSERT_TRUE(opening.startNew(QStringLiteral("A01"), QString()));
    const struct {
        const char* code;
        bool added;
    } cases[] = {
        {"", false},      {"A05", false},    // in use
        {"C01", false},   // another branch
        {"A01", false},   // already listed
        {"A'1", false},   // no such room; the quote goes to the server as data
        {"B01", true},    // free, of another type
        {" A02 ", true},  {"B01", false},   // listed by now
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.code);
        // Each code is tried in order, so the second B01 fails only because the first one was
        // accepted; " A02 " succeeds, so the code is trimmed before lookup.
        EXPECT_EQ(opening.addRoomByCode(QString::fromUtf8(row.code)), row.added);
    }
    // Only the two accepted codes were added, in the order they were accepted, after the main
    // room.
    EXPECT_EQ(opening.billRooms(), (QStringList{"A01", "B01", "A02"}));
    EXPECT_FALSE(opening.freeRooms().contains(QStringLiteral("A02")));
    // Removing the main room is ignored, while B01 is removed and the person count follows the
    // list down to 2.
    opening.removeRoom(QStringLiteral("A01"));   // the main room stays
    opening.removeRoom(QStringLiteral("B01"));
    EXPECT_EQ(opening.billRooms(), (QStringList{"A01", "A02"}));
    EXPECT_EQ(opening.header().field("XFMnum").asInteger(), 2);
}

TEST_F(OpenBillTest, ARoomThatIsNeitherFreeNorReservedIsNotOpened)
{
    // State 3 is neither free (0) nor reserved (2); startNew returns false for it, for the in-use
    // A05 and for the unknown X99.
    addRoom(QStringLiteral("A09"), QStringLiteral("包厢"), 3);
    EXPECT_FALSE(opening.startNew(QStringLiteral("A05"), QString()));
    EXPECT_FALSE(opening.startNew(QStringLiteral("A09"), QString()));
    EXPECT_FALSE(opening.startNew(QStringLiteral("X99"), QString()));
}

TEST_F(OpenBillTest, AReservedRoomTakesTheReservationNumberAndCompletesIt)
{
    // Both rooms are reserved (state 2) under YD0007, so opening A01 with that number lists A02
    // too and the bill takes the reservation number instead of drawing one.
    serverSql(QStringLiteral("update B_XFRoom set RStatus=2,BNo='YD0007' where R_ID in ('A01','A02')"));
    addReservation(QStringLiteral("YD0007"));
    addReservation(QStringLiteral("YD0008"));

    ASSERT_TRUE(opening.startNew(QStringLiteral("A01"), QStringLiteral("YD0007")));
    EXPECT_EQ(opening.billRooms(), (QStringList{"A01", "A02"})) << "the reservation's other rooms come along";
    ASSERT_EQ(opening.save(), Outcome::Saved);

    EXPECT_EQ(opening.billNo(), QStringLiteral("YD0007"));
    EXPECT_EQ(rowRooms(QStringLiteral("YD0007")), (QStringList{"A01", "A02"}));
    EXPECT_EQ(roomState(QStringLiteral("A02")), 1);
    // The reservation's order moves to OType 4 with status 完成, while the unrelated YD0008 keeps
    // the OType 1 it was given.
    EXPECT_EQ(serverValue(QStringLiteral("select OType from D_XFOrder where ONO='YD0007'")).toInt(), 4);
    EXPECT_EQ(serverValue(QStringLiteral("select OStatus from D_XFOrder where ONO='YD0007'")).toString(),
              QStringLiteral("完成"));
    EXPECT_EQ(serverValue(QStringLiteral("select OType from D_XFOrder where ONO='YD0008'")).toInt(), 1);
}

TEST_F(OpenBillTest, ASecondRoomOfAReservationCompletesTheReservationByItsOwnNumber)
{
    // The room's reservation number carries a -2 part; the bill keeps YD0009-2 as its number, but
    // the order completed is YD0009.
    serverSql(QStringLiteral("update B_XFRoom set RStatus=2,BNo='YD0009-2' where R_ID='A03'"));
    addReservation(QStringLiteral("YD0009"));
    ASSERT_TRUE(opening.startNew(QStringLiteral("A03"), QStringLiteral("YD0009-2")));
    ASSERT_EQ(opening.save(), Outcome::Saved);
    EXPECT_EQ(opening.billNo(), QStringLiteral("YD0009-2"));
    EXPECT_EQ(serverValue(QStringLiteral("select OType from D_XFOrder where ONO='YD0009'")).toInt(), 4);
}

TEST_F(OpenBillTest, AReservedRoomOfAnotherReservationIsNotTaken)
{
    serverSql(QStringLiteral("update B_XFRoom set RStatus=2,BNo='YD0001' where R_ID='A01'"));
    // startNew accepts a reserved room even when the reservation number differs; save then finds
    // the room held by YD0001 and refuses without writing.
    ASSERT_TRUE(opening.startNew(QStringLiteral("A01"), QStringLiteral("YD0002")));
    EXPECT_EQ(opening.save(), Outcome::RoomTaken);
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFMaster")), 0);
    EXPECT_EQ(roomBill(QStringLiteral("A01")).toString(), QStringLiteral("YD0001"));
}

TEST_F(OpenBillTest, TwoWorkstationsOpeningOneRoomLeaveExactlyOneBill)
{
    SecondWorkstation other(server);
    BillOpening second(other.session, other.dm);
    // Both openings start on A01 before either saves, so each has a free main room at start and
    // only the save decides.
    ASSERT_TRUE(opening.startNew(QStringLiteral("A01"), QString()));
    ASSERT_TRUE(second.startNew(QStringLiteral("A01"), QString()));
    opening.addRoom(QStringLiteral("A02"));
    second.addRoom(QStringLiteral("A03"));

    ASSERT_EQ(opening.save(), Outcome::Saved);
    // The second save finds A01 taken and claims nothing: A03 stays free and every row carries the
    // first bill's number.
    EXPECT_EQ(second.save(), Outcome::RoomTaken);

    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFMaster")), 1);
    EXPECT_EQ(column(QStringLiteral("select distinct BNo from D_XFMasterRoom")), QStringList{opening.billNo()});
    EXPECT_EQ(roomBill(QStringLiteral("A01")).toString(), opening.billNo());
    EXPECT_EQ(roomState(QStringLiteral("A03")), 0) << "the loser's other rooms were not claimed either";
}

TEST_F(OpenBillTest, ALaterRoomTakenMeanwhileUndoesTheWholeOpening)
{
    ASSERT_TRUE(opening.startNew(QStringLiteral("A01"), QString()));
    opening.addRoom(QStringLiteral("A02"));
    // A02 is taken by another bill after it was listed; the failed save also gives back A01, which
    // it would have claimed first, and writes no header.
    serverSql(QStringLiteral("update B_XFRoom set RStatus=1,BNo='XF-ELSEWHERE' where R_ID='A02'"));
    EXPECT_EQ(opening.save(), Outcome::RoomTaken);
    EXPECT_EQ(roomState(QStringLiteral("A01")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFMaster")), 0);
    // Without the taken room the bill opens.
    opening.removeRoom(QStringLiteral("A02"));
    // The same opening can save again once the taken room is removed from its list.
    EXPECT_EQ(opening.save(), Outcome::Saved);
    EXPECT_EQ(rowRooms(opening.billNo()), QStringList{"A01"});
}

TEST_F(OpenBillTest, ABillNumberTakenMeanwhileDrawsTheNextNumber)
{
    ASSERT_TRUE(opening.startNew(QStringLiteral("A01"), QString()));
    const QString drawn = opening.billNo();
    // Another header takes the drawn number before save, so save must draw a fresh number rather
    // than fail, and no row is left under the drawn one.
    serverSql(QStringLiteral("insert into D_XFMaster(BNo,R_ID,EFD) values(?,'B01',?)"), {drawn, Branch});

    ASSERT_EQ(opening.save(), Outcome::Saved);

    EXPECT_NE(opening.billNo(), drawn);
    EXPECT_EQ(rowRooms(opening.billNo()), QStringList{"A01"});
    EXPECT_EQ(roomBill(QStringLiteral("A01")).toString(), opening.billNo());
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFMasterRoom where BNo=?"), {drawn}), 0);
}

TEST_F(OpenBillTest, TheDatabaseRefusesASecondBillUnderOneNumber)
{
    serverSql(QStringLiteral("insert into D_XFMaster(BNo,EFD) values('XF1',?)"), {Branch});
    // The header table refuses a second row with one BNo by raising db::DbError, while the rows
    // table accepts several rows under one number.
    EXPECT_THROW(serverSql(QStringLiteral("insert into D_XFMaster(BNo,EFD) values('XF1',?)"), {Branch}), db::DbError);
    EXPECT_NO_THROW(serverSql(QStringLiteral("insert into D_XFMasterRoom(BNo,EFD) values('XF1',?)"), {Branch}));
}

TEST_F(OpenBillTest, TheAllBillDiscountGoesIntoHeaderAndRows)
{
    // With the all-bill discount on, its 0.9 rate is written to the header Discount and to each of
    // the two rows.
    session().AllDiscount = true;
    session().AllDiscountRate = money("0.9");
    ASSERT_TRUE(opening.startNew(QStringLiteral("A01"), QString()));
    opening.addRoom(QStringLiteral("A02"));
    ASSERT_EQ(opening.save(), Outcome::Saved);
    EXPECT_EQ(serverMoney(QStringLiteral("select Discount from D_XFMaster where BNo=?"), {opening.billNo()}), money("0.9"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFMasterRoom where BNo=? and Discount=0.9"), {opening.billNo()}), 2);
}

TEST_F(OpenBillTest, EditingReplacesTheRowsAndMovesTheRoomsItAddsAndDrops)
{
    serverSql(QStringLiteral("update B_XFRoom set RStatus=2,BNo='YD0003' where R_ID='A01'"));
    addReservation(QStringLiteral("YD0003"));
    ASSERT_TRUE(opening.startNew(QStringLiteral("A01"), QStringLiteral("YD0003")));
    opening.addRoom(QStringLiteral("A02"));
    ASSERT_EQ(opening.save(), Outcome::Saved);
    // The order is put back to OType 0 after opening, so the final check can show the edit's save
    // does not complete it again.
    serverSql(QStringLiteral("update D_XFOrder set OType=0,OStatus='在订' where ONO='YD0003'"));

    BillOpening edit(session(), client.dm);
    ASSERT_TRUE(edit.startEdit(QStringLiteral("YD0003")));
    EXPECT_EQ(edit.billRooms(), (QStringList{"A01", "A02"}));
    edit.removeRoom(QStringLiteral("A02"));
    edit.addRoom(QStringLiteral("A03"));
    edit.setPersons(4);
    // The quote in the remark must reach the server as data and be read back unchanged.
    edit.setRemark(QStringLiteral("生日'聚会"));
    ASSERT_EQ(edit.save(), Outcome::Saved);

    // The rows are replaced, not appended: four persons over A01 and A03 give A01, A03, then two
    // more rows on A01, and still one header.
    EXPECT_EQ(rowRooms(QStringLiteral("YD0003")), (QStringList{"A01", "A03", "A01", "A01"}));
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFMaster")), 1);
    // The dropped room A02 is freed and its bill cleared to NULL; the added A03 is claimed under
    // the bill's number.
    EXPECT_EQ(roomState(QStringLiteral("A02")), 0);
    EXPECT_FALSE(roomBill(QStringLiteral("A02")).isValid());
    EXPECT_EQ(roomBill(QStringLiteral("A03")).toString(), QStringLiteral("YD0003"));
    EXPECT_EQ(serverValue(QStringLiteral("select RMemo from D_XFMaster where BNo='YD0003'")).toString(),
              QStringLiteral("生日'聚会"));
    EXPECT_EQ(serverValue(QStringLiteral("select OType from D_XFOrder where ONO='YD0003'")).toInt(), 0)
        << "editing leaves the reservation alone";
}

TEST_F(OpenBillTest, ASettledBillIsNotEditedNorSavedOver)
{
    ASSERT_TRUE(opening.startNew(QStringLiteral("A01"), QString()));
    ASSERT_EQ(opening.save(), Outcome::Saved);
    const QString bill = opening.billNo();

    BillOpening edit(session(), client.dm);
    ASSERT_TRUE(edit.startEdit(bill));
    // The bill is settled between startEdit and save, so save reports BillClosed and leaves the
    // single A01 row as it was.
    serverSql(QStringLiteral("update D_XFMaster set isFinish=-1 where BNo=?"), {bill});
    edit.setPersons(3);
    EXPECT_EQ(edit.save(), Outcome::BillClosed);
    EXPECT_EQ(rowRooms(bill), QStringList{"A01"});

    BillOpening again(session(), client.dm);
    // A settled bill cannot be opened for editing again, nor can an unknown number.
    EXPECT_FALSE(again.startEdit(bill));
    EXPECT_FALSE(again.startEdit(QStringLiteral("XF-NONE")));
}

TEST_F(OpenBillTest, TheWindowSavesWithF4AndReportsSaved)
{
    TileWindows tiles(session());
    tiles.add(tile::OpenBill, [this](QWidget* owner, const TileRequest&) -> TFrmBase* {
        return new TFrmBaseRoomOpenBill(session(), client.dm, owner);
    });
    // The script runs once the dialog is shown: of the three free rooms, row 1 is A03, and adding
    // it raises the persons box to 2 before save is called directly.
    client.ui.runner->scripts << [](QDialog& dialog) {
        auto& free = child<QListWidget>(dialog, "ListView1");
        ASSERT_EQ(free.count(), 3);
        free.setCurrentRow(1);
        click(dialog, "btnAdd");
        EXPECT_EQ(child<QSpinBox>(dialog, "XFMnum").value(), 2);
        EXPECT_EQ(child<QListWidget>(dialog, "ListView2").count(), 2);
        static_cast<TFrmBaseRoomOpenBill&>(dialog).save();
    };
    // The request opens A01; run returns true after the save, the only message shown is 1029, and
    // A03 ends up claimed.
    EXPECT_TRUE(tiles.run(tile::OpenBill, nullptr, {QStringLiteral("A01"), {}, false, -1}));
    EXPECT_EQ(messages(), QStringList{message("1029")});
    EXPECT_EQ(roomState(QStringLiteral("A03")), 1);
}

// A slip of the finger in the opening's boxes is refused where it is typed, with a message that
// names the bound, and the box keeps what it held; the remark keeps the hundred characters it takes.
TEST_F(OpenBillTest, TheWindowRefusesASlipOfTheFingerNamingTheBound)
{
    TileWindows tiles(session());
    tiles.add(tile::OpenBill, [this](QWidget* owner, const TileRequest&) -> TFrmBase* {
        return new TFrmBaseRoomOpenBill(session(), client.dm, owner);
    });
    // Message 9420 takes the box's label and its bound as arguments; 9421 takes only the label.
    const QString tooLarge = message("9420");
    const struct {
        const char* box;
        QString keys;
        QString refusal;
        QString kept;
    } cases[] = {
        {"YJTotal", QStringLiteral("99999999999"), tooLarge.arg(QStringLiteral("金额"), QStringLiteral("99999999")), QStringLiteral("0.00")},
        {"TPrice", QStringLiteral("99999999999"), tooLarge.arg(QStringLiteral("单价"), QStringLiteral("999999")), QStringLiteral("88.00")},
        {"MPrice", QStringLiteral("-5"), message("9421").arg(QStringLiteral("单价")), QStringLiteral("30.00")},
        {"YJTotal", QStringLiteral("500"), QString(), QStringLiteral("500.00")},
    };
    client.ui.runner->scripts << [&](QDialog& dialog) {
        // The dialog is made the active window so setFocus takes effect, which hasFocus then
        // asserts.
        QApplication::setActiveWindow(&dialog);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.box);
            auto& box = child<QDoubleSpinBox>(dialog, c.box);
            auto* text = box.findChild<QLineEdit*>();
            ASSERT_NE(text, nullptr);
            // The message count is taken before typing, so only the messages raised for this box
            // are compared.
            const qsizetype before = messages().size();
            box.setFocus();
            ASSERT_TRUE(box.hasFocus());
            // Selecting all makes the typed keys replace the box's text, so a refused entry must
            // restore the value shown before.
            text->selectAll();
            QTest::keyClicks(&box, c.keys);
            // Events are processed so any refusal raised by the typing is shown before the
            // messages are checked.
            QApplication::processEvents();
            EXPECT_EQ(messages().mid(before), c.refusal.isEmpty() ? QStringList() : QStringList{c.refusal});
            EXPECT_EQ(text->text(), c.kept);
        }
        auto& remark = child<QLineEdit>(dialog, "RMemo");
        // Of 300 typed characters the remark keeps 100 and reports the limit with message 9435,
        // naming the label and 100.
        QTest::keyClicks(&remark, QString(300, u'R'));
        QApplication::processEvents();
        EXPECT_EQ(remark.text(), QString(100, u'R'));
        EXPECT_EQ(messages().last(), message("9435").arg(QStringLiteral("备注")).arg(100));
        // Rejecting closes the dialog without saving.
        dialog.reject();
    };
    tiles.run(tile::OpenBill, nullptr, {QStringLiteral("A01"), {}, false, -1});
    // Four messages in all: the three refusals and the remark's limit; the accepted 500 raised
    // none.
    EXPECT_EQ(messages().size(), 4);
}

TEST_F(OpenBillTest, TheWindowIsNotShownForARoomTakenMeanwhile)
{
    TileWindows tiles(session());
    tiles.add(tile::OpenBill, [this](QWidget* owner, const TileRequest&) -> TFrmBase* {
        return new TFrmBaseRoomOpenBill(session(), client.dm, owner);
    });
    // A05 is in use, so run returns false without showing a dialog, and message 9170 is the only
    // message shown.
    EXPECT_FALSE(tiles.run(tile::OpenBill, nullptr, {QStringLiteral("A05"), {}, false, -1}));
    EXPECT_TRUE(client.ui.runner->shown.isEmpty());
    EXPECT_EQ(messages(), QStringList{message("9170")});
}
