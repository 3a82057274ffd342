/*
 * Drives one session through an in-process transport: a hello, an insert, and an open whose money,
 * date, empty, null and nested-packet values are checked. It then applies a delta with a nested
 * room detail and checks what was stored. Finally it closes the transport inside an open
 * transaction and checks that the transaction's delete was undone and that later calls fail as a
 * lost connection.
 */
#include "SessionTestSupport.h"

#include "appserver/InProcessTransport.h"

using namespace kv;
using namespace kv::remote;
using namespace kv::test;
using server::InProcessTransport;

// Every call crosses the wire encoding, so what the session answers must survive it.
TEST_F(SessionTest, InProcessTransportCarriesCallsThroughTheWireForm)
{
    InProcessTransport transport(options());
    ASSERT_TRUE(transport.isOpen());
    expectReply<HelloReply>(transport.call(HelloRequest{}));
    // Four decimal places of money, a #-delimited date literal and an empty CName, each of which
    // must come back unchanged.
    expectReply<ExecuteReply>(transport.call(ExecuteRequest{
        QStringLiteral("DPSQL"),
        QStringLiteral("insert into D_XFMaster (BNo, Total, OpenDate, CName) values ('B1', 12.3456, #2024-05-01 10:20:30#, '')"),
        {}}));
    const DataPacket bills = expectReply<OpenReply>(
        transport.call(OpenRequest{QStringLiteral("DSPXF"), QStringLiteral("Select * from D_XFMaster"), {}})).packet;
    ASSERT_EQ(bills.rowCount(), 1);
    EXPECT_EQ(valueOf(bills, 0, u"Total").value<Money>(), *Money::parse(u"12.3456"));
    EXPECT_EQ(valueOf(bills, 0, u"OpenDate").toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30)));
    // An empty string stays a valid value, while a column that was never written (P_VIP) stays
    // invalid.
    EXPECT_TRUE(valueOf(bills, 0, u"CName").isValid());
    EXPECT_FALSE(valueOf(bills, 0, u"P_VIP").isValid());
    EXPECT_TRUE(valueOf(bills, 0, u"QueryXFMasterRoom").canConvert<DataPacket>());

    // The room detail delta is built on the nested field's own fields, taken from the last field
    // of the bill packet.
    DeltaBuilder rooms(DataPacket{bills.fields.back().detailFields, {}});
    rooms.insert({{QStringLiteral("BNo"), QStringLiteral("B1")}, {QStringLiteral("R_ID"), QStringLiteral("R1")}});
    const Delta delta = DeltaBuilder(bills)
                            .modify(0, {{QStringLiteral("Total"), money("1.5")}})
                            .nest(QStringLiteral("QueryXFMasterRoom"), rooms.delta())
                            .delta();
    const ApplyResult result = expectReply<ApplyReply>(transport.call(ApplyRequest{QStringLiteral("DSPXF"), delta, 0})).result;
    ASSERT_EQ(result.errorCount, 0);
    ASSERT_EQ(result.rows.size(), 1);
    // The stored row is read at the bill packet's own column index for Total.
    EXPECT_EQ(result.rows[0].stored.at(bills.fieldIndex(u"Total")).value<Money>(), *Money::parse(u"1.5"));
    ASSERT_EQ(result.rows[0].details.size(), 1);
    // The inserted room row comes back as one detail whose first stored value is a positive
    // number.
    EXPECT_GT(result.rows[0].details[0].stored.value(0).toLongLong(), 0);

    // Closing is the end of the connection: its transaction goes with it.
    expectReply<TransactionReply>(transport.call(TransactionRequest{TransactionOp::Begin}));
    expectReply<ExecuteReply>(transport.call(ExecuteRequest{QStringLiteral("DPSQL"), QStringLiteral("delete from D_XFMaster"), {}}));
    transport.close();
    EXPECT_FALSE(transport.isOpen());
    // The delete ran inside the transaction that closing ended, so the one bill remains.
    EXPECT_EQ(count(QStringLiteral("D_XFMaster")), 1);
    // After close, a call must throw a RemoteError of kind ConnectionLost. If it returns an answer
    // instead, the test fails.
    try {
        transport.call(OpenRequest{QStringLiteral("DPSQL"), QStringLiteral("select * from B_User"), {}});
        ADD_FAILURE() << "a closed transport answered";
    } catch (const RemoteError& error) {
        EXPECT_EQ(int(error.kind()), int(ErrorKind::ConnectionLost));
    }
}
