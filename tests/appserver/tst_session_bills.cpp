/*
 * Drives a session through the bill provider kBills, whose packets carry each bill's rooms as a
 * nested dataset in the kRooms field. Helpers build room rows, pull a bill's nested packet and
 * list its room codes. openBill first opens an empty bill query to learn the field layout, then
 * builds one delta that inserts the bill with its rooms nested under it. The tests check that
 * layout, that each bill reads back only the rooms sharing its BNo, that an edit replaces rooms in
 * a single apply, and that one failed room rolls back the bill's own change as well.
 */
#include "SessionTestSupport.h"

#include "appserver/ApplyEngine.h"
#include "appserver/BillProvider.h"

using namespace kv;
using namespace kv::remote;
using namespace kv::test;

namespace {

const QString kBills = QStringLiteral("DSPXF");
const QString kRooms = QStringLiteral("QueryXFMasterRoom");

// The two values a room row needs: the number of the bill it belongs to and its room code, both
// read as Latin-1.
NamedValues room(const char* billNumber, const char* roomCode)
{
    return {{QStringLiteral("BNo"), QString::fromLatin1(billNumber)},
            {QStringLiteral("R_ID"), QString::fromLatin1(roomCode)}};
}

DataPacket roomsOf(const DataPacket& bills, int row)
{
    // The rooms of one bill row travel as a whole DataPacket stored in that row's kRooms field.
    return valueOf(bills, row, kRooms).value<DataPacket>();
}

// The rooms' own empty packet, from the nested field's definition.
DataPacket emptyRooms(const DataPacket& bills)
{
    DataPacket rooms;
    // Callers must pass a packet opened through kBills, because only that packet carries the
    // nested field whose detailFields give the rooms' layout.
    rooms.fields = bills.fields.at(bills.fieldIndex(kRooms)).detailFields;
    return rooms;
}

QStringList roomCodes(const DataPacket& rooms)
{
    // Codes come back in the packet's row order, so comparing them with a list checks the order as
    // well as the members.
    QStringList codes;
    for (int row = 0; row < rooms.rowCount(); ++row)
        codes << valueOf(rooms, row, u"R_ID").toString();
    return codes;
}

class BillSessionTest : public SessionTest {
protected:
    // One apply of a new bill with its rooms, as the bill window saves it.
    void openBill(server::Session& session, const char* billNumber, const QList<const char*>& rooms)
    {
        // The where 1<>1 query returns no rows, only the bill fields and the nested room
        // definition that both deltas below are built on.
        const DataPacket empty = open(session, QStringLiteral("Select * from D_XFMaster where 1<>1"), kBills);
        DeltaBuilder nested(emptyRooms(empty));
        for (const char* code : rooms)
            nested.insert(room(billNumber, code));
        // A single delta holds one inserted bill row with the rooms' delta nested under it, so the
        // server applies the bill and its rooms together.
        const Delta delta = DeltaBuilder(empty)
                                .insert({{QStringLiteral("BNo"), QString::fromLatin1(billNumber)}})
                                .nest(kRooms, nested.delta())
                                .delta();
        const ApplyResult result = apply(session, delta, kBills);
        ASSERT_EQ(result.errorCount, 0);
        ASSERT_EQ(result.rows.size(), 1);
        // Each nested room gets its own outcome under the bill's row; with an empty room list, no
        // outcomes are expected.
        ASSERT_EQ(result.rows[0].details.size(), rooms.size());
        for (const RowOutcome& detail : result.rows[0].details)
            EXPECT_GT(detail.stored.value(0).toLongLong(), 0);   // Aut_ID leads the room fields
    }
};

} // namespace

TEST_F(BillSessionTest, EmptyBillCarriesTheBillAndRoomFields)
{
    const auto session = greeted();
    const DataPacket bills = open(*session, QStringLiteral("Select * from D_XFMaster where 1<>1"), kBills);
    EXPECT_TRUE(bills.isEmpty());
    // There are 31 fields: the bill's columns end with EFD at index 29, and the nested rooms field
    // comes last.
    ASSERT_EQ(bills.fields.size(), 31);
    EXPECT_EQ(bills.fields.front().name, QStringLiteral("Aut_ID"));
    EXPECT_TRUE(bills.fields.front().has(KeyField));
    EXPECT_EQ(bills.fields.at(29).name, QStringLiteral("EFD"));
    EXPECT_EQ(bills.fieldIndex(u"XFTotal"), -1);   // payment columns are filled at checkout
    const FieldDef& nested = bills.fields.back();
    EXPECT_EQ(nested.name, kRooms);
    EXPECT_EQ(int(nested.type), int(FieldType::Dataset));
    ASSERT_EQ(nested.detailFields.size(), 46);
    EXPECT_TRUE(nested.detailFields.front().has(KeyField));
    EXPECT_EQ(nested.detailFields.back().name, QStringLiteral("isCal"));
    // The room fields leave out GWay, just as the bill fields leave out XFTotal.
    for (const FieldDef& field : nested.detailFields)
        EXPECT_NE(field.name, QStringLiteral("GWay"));
}

TEST_F(BillSessionTest, BillAndItsRoomsAreInsertedByOneApply)
{
    const auto session = greeted();
    openBill(*session, "B001", {"R1", "R2"});
    EXPECT_EQ(count(QStringLiteral("D_XFMaster")), 1);
    EXPECT_EQ(count(QStringLiteral("D_XFMasterRoom"), QStringLiteral("BNo = 'B001'")), 2);
}

TEST_F(BillSessionTest, EachBillCarriesItsOwnRooms)
{
    const auto session = greeted();
    openBill(*session, "B001", {"R1", "R2"});
    openBill(*session, "B002", {"R3"});
    // B003 has no rooms. Setting its BNo to null and adding a room with a null BNo shows that,
    // when rooms are gathered by bill number, a null never matches a null.
    openBill(*session, "B003", {});
    execute(*session, QStringLiteral("update D_XFMaster set BNo = null where BNo = 'B003'"));
    execute(*session, QStringLiteral("insert into D_XFMasterRoom (BNo, R_ID) values (null, 'Stray')"));

    const DataPacket bills = open(*session, QStringLiteral("Select * from D_XFMaster order by Aut_ID"), kBills);
    ASSERT_EQ(bills.rowCount(), 3);
    EXPECT_EQ(roomCodes(roomsOf(bills, 0)), QStringList({"R1", "R2"}));
    EXPECT_EQ(roomCodes(roomsOf(bills, 1)), QStringList({"R3"}));
    EXPECT_TRUE(roomsOf(bills, 2).isEmpty());   // no bill number matches no room
    // A filled nested packet carries the same field list as the one taken from the definition.
    EXPECT_EQ(roomsOf(bills, 1).fields, emptyRooms(bills).fields);
}

TEST_F(BillSessionTest, EditingABillReplacesItsRoomsInOneApply)
{
    const auto session = greeted();
    openBill(*session, "B001", {"R1", "R2"});
    const DataPacket bills = open(*session, QStringLiteral("Select * from D_XFMaster where BNo = 'B001'"), kBills);
    const DataPacket rooms = roomsOf(bills, 0);
    // A room changed elsewhere since it was read is still found: rows are located by Aut_ID.
    execute(*session, QStringLiteral("update D_XFMasterRoom set RMemo = 'elsewhere'"));

    DeltaBuilder nested(rooms);
    // Rows 0 and 1 of the rooms read above are removed and two new rooms are inserted, which gives
    // four detail outcomes.
    nested.remove(0).remove(1).insert(room("B001", "R5")).insert(room("B001", "R6"));
    const Delta delta = DeltaBuilder(bills)
                            .modify(0, {{QStringLiteral("Total"), money("88")}})
                            .nest(kRooms, nested.delta())
                            .delta();
    const ApplyResult result = apply(*session, delta, kBills);
    ASSERT_EQ(result.errorCount, 0) << result.rows.value(0).error.toStdString();
    EXPECT_EQ(result.rows[0].details.size(), 4);

    const DataPacket reread = open(*session, QStringLiteral("Select * from D_XFMaster"), kBills);
    EXPECT_EQ(roomCodes(roomsOf(reread, 0)), QStringList({"R5", "R6"}));
    EXPECT_EQ(valueOf(reread, 0, u"Total").value<Money>(), *Money::parse(u"88"));
}

TEST_F(BillSessionTest, FailedRoomUndoesTheWholeBill)
{
    const auto session = greeted();
    openBill(*session, "B001", {"R1"});
    const DataPacket bills = open(*session, QStringLiteral("Select * from D_XFMaster"), kBills);
    // With every room deleted behind the session, the room modify finds no row and fails with the
    // record-changed message.
    execute(*session, QStringLiteral("delete from D_XFMasterRoom"));

    DeltaBuilder nested(roomsOf(bills, 0));
    nested.modify(0, {{QStringLiteral("RMemo"), QStringLiteral("gone")}});
    const Delta delta = DeltaBuilder(bills)
                            .modify(0, {{QStringLiteral("Total"), money("5")}})
                            .nest(kRooms, nested.delta())
                            .delta();
    const ApplyResult result = apply(*session, delta, kBills);
    EXPECT_EQ(result.errorCount, 1);
    ASSERT_EQ(result.rows.size(), 1);
    ASSERT_EQ(result.rows[0].details.size(), 1);
    EXPECT_EQ(result.rows[0].details[0].error, server::RecordChangedMessage);
    // No bill has Total 5, so the bill's own modify was rolled back together with the failed room.
    EXPECT_EQ(count(QStringLiteral("D_XFMaster"), QStringLiteral("Total = 5")), 0);
}

TEST_F(BillSessionTest, BillProviderNeedsEveryBillField)
{
    const auto session = greeted();
    // This select returns only two columns and lacks BCAut_ID among the other bill fields, so the
    // provider refuses it with a server error that names the missing field.
    const ErrorReply error = expectError(
        session->handle(OpenRequest{kBills, QStringLiteral("Select Aut_ID, BNo from D_XFMaster"), {}}),
        ErrorKind::ServerError);
    EXPECT_TRUE(error.message.contains(QStringLiteral("BCAut_ID"))) << error.message.toStdString();
}
