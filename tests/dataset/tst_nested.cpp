#include "dataset/ClientDataset.h"
#include "dataset/DatasetErrors.h"

#include "DatasetFixtures.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

const QString NoBillSql = QStringLiteral("Select * from D_XFMaster where 1<>1");
const QString TwoBillsSql = QStringLiteral("Select * from D_XFMaster where isFinish=false");

enum MasterColumn { MasterAutId, MasterBNo, Persons, MasterTotal, Rooms };
enum RoomColumn { RoomAutId, RoomBNo, RoomId, RoomTotal };

QList<FieldDef> roomFields()
{
    const QString table = QStringLiteral("D_XFMasterRoom");
    return {autoIdField(table), fieldDef(QStringLiteral("BNo"), FieldType::Text, remote::Nullable, table),
            fieldDef(QStringLiteral("R_ID"), FieldType::Text, remote::Nullable, table),
            fieldDef(QStringLiteral("Total"), FieldType::Money, remote::Nullable, table)};
}

QList<FieldDef> billFields()
{
    const QString table = QStringLiteral("D_XFMaster");
    FieldDef rooms = fieldDef(QStringLiteral("QueryXFMasterRoom"), FieldType::Dataset, remote::Nullable, QString());
    rooms.detailFields = roomFields();
    return {autoIdField(table), fieldDef(QStringLiteral("BNo"), FieldType::Text, remote::Nullable, table),
            fieldDef(QStringLiteral("XFMnum"), FieldType::Integer, remote::Nullable, table),
            fieldDef(QStringLiteral("Total"), FieldType::Money, remote::Nullable, table), rooms};
}

QVariantList roomRow(qint64 id, const QString& bill, const QString& room)
{
    return {QVariant::fromValue(id), bill, room, moneyValue("50")};
}

QVariantList billRow(qint64 id, const QString& bill, const QList<QVariantList>& rooms)
{
    const DataPacket nested(roomFields(), rooms);
    return {QVariant::fromValue(id), bill, QVariant::fromValue(qint64(rooms.size())),
            QVariant::fromValue(Money::fromWhole(50 * rooms.size())), QVariant::fromValue(nested)};
}

class NestedRooms : public ::testing::Test {
protected:
    void SetUp() override
    {
        const DataPacket twoBills(billFields(),
                                  {billRow(7, "XF007", {roomRow(70, "XF007", "01"), roomRow(71, "XF007", "02")}),
                                   billRow(8, "XF008", {roomRow(80, "XF008", "01")})});
        server.module->packets.insert(NoBillSql, emptyPacket(billFields()));
        server.module->packets.insert(TwoBillsSql, twoBills);
        bills.setConnection(&server.connection);
        bills.setProviderName(QStringLiteral("DSPXF"));
    }

    void appendRoom(const QString& bill, const QString& room)
    {
        rooms()->append();
        rooms()->field("BNo").setAsString(bill);
        rooms()->field("R_ID").setAsString(room);
        rooms()->post();
    }

    ClientDataset* rooms() { return bills.detail(QStringLiteral("queryxfmasterroom")); }
    QStringList roomIds()
    {
        QStringList ids;
        for (int row = 0; row < rooms()->recordCount(); ++row)
            ids.append(rooms()->row(row).field("R_ID").asString());
        return ids;
    }

    FakeConnection server;
    ClientDataset bills;
};

} // namespace

TEST_F(NestedRooms, NewBillAndItsRoomsGoInOneApplyAndMergeBack)
{
    bills.open(NoBillSql);
    EXPECT_EQ(rooms()->fieldCount(), 4) << "the nested fields exist before any row";
    EXPECT_TRUE(rooms()->isOpen());
    EXPECT_THROW(rooms()->append(), DatasetStateError) << "no bill row to hold rooms";

    bills.append();
    bills.field("BNo").setAsString("XF009");
    bills.field("XFMnum").setAsInteger(2);
    bills.post();
    appendRoom("XF009", "01");
    appendRoom("XF009", "02");
    EXPECT_EQ(bills.changeCount(), 3);
    EXPECT_TRUE(bills.hasChanges());

    ASSERT_EQ(bills.applyUpdates(0), 0);
    ASSERT_EQ(server.module->applies.size(), 1);
    EXPECT_EQ(server.module->applies[0].provider, QStringLiteral("DSPXF"));
    const Delta& delta = server.module->lastDelta();
    ASSERT_EQ(delta.rows.size(), 1);
    EXPECT_EQ(delta.rows[0].kind, ChangeKind::Insert);
    EXPECT_EQ(delta.rows[0].assigned, (QList<bool>{false, true, true, false, false}));
    ASSERT_EQ(delta.rows[0].details.size(), 1u);
    const Delta& nested = delta.rows[0].details[0];
    EXPECT_EQ(nested.parentField, Rooms);
    QVariantList firstRoom(4);
    firstRoom[RoomBNo] = QStringLiteral("XF009");
    firstRoom[RoomId] = QStringLiteral("01");
    const QList<bool> billAndRoom{false, true, true, false};
    expectRows(nested, {change(ChangeKind::Insert, {}, firstRoom, billAndRoom),
                        change(ChangeKind::Insert, {}, with(firstRoom, RoomId, QStringLiteral("02")), billAndRoom)});

    EXPECT_EQ(bills.field("Aut_ID").asInteger(), 100);
    EXPECT_EQ(rooms()->changeCount(), 0);
    EXPECT_FALSE(bills.hasChanges());
    ASSERT_EQ(rooms()->recordCount(), 2);
    EXPECT_EQ(rooms()->row(0).field("Aut_ID").asInteger(), 101);
    EXPECT_EQ(rooms()->row(1).field("Aut_ID").asInteger(), 102);
}

TEST_F(NestedRooms, ReplacingTheRoomsOfAnOpenBillSendsTheBillAsAModifyOfNothing)
{
    bills.open(TwoBillsSql);
    ASSERT_EQ(roomIds(), (QStringList{"01", "02"}));
    while (!rooms()->isEmpty())
        rooms()->deleteRecord();
    for (const char* room : {"01", "02", "03"})
        appendRoom(QStringLiteral("XF007"), QString::fromLatin1(room));

    ASSERT_EQ(bills.applyUpdates(), 0);
    const Delta& delta = server.module->lastDelta();
    ASSERT_EQ(delta.rows.size(), 1);
    const QVariantList bill =
        with(billRow(7, "XF007", {roomRow(70, "XF007", "01"), roomRow(71, "XF007", "02")}), Rooms, QVariant());
    expectRows(delta, {change(ChangeKind::Modify, bill, bill, QList<bool>(5, false))});
    const Delta& nested = delta.rows[0].details.at(0);
    ASSERT_EQ(nested.rows.size(), 5);
    EXPECT_EQ(nested.rows[0].kind, ChangeKind::Delete);
    EXPECT_EQ(nested.rows[0].original.value(RoomAutId).toLongLong(), 70);
    EXPECT_EQ(nested.rows[1].original.value(RoomAutId).toLongLong(), 71);
    EXPECT_EQ(nested.rows[4].kind, ChangeKind::Insert);
    EXPECT_EQ(nested.rows[4].current.value(RoomId).toString(), QStringLiteral("03"));

    EXPECT_EQ(roomIds(), (QStringList{"01", "02", "03"}));
    EXPECT_EQ(rooms()->row(2).field("Aut_ID").asInteger(), 102);
    EXPECT_EQ(bills.changeCount(), 0);
}

TEST_F(NestedRooms, RoomsFollowTheCurrentBillAndKeepTheirChanges)
{
    bills.open(TwoBillsSql);
    ClientDataset* const detail = rooms();
    int resets = 0;
    QObject::connect(detail, &ClientDataset::viewReset, [&] { ++resets; });

    appendRoom(QStringLiteral("XF007"), QStringLiteral("03"));
    bills.next();
    EXPECT_EQ(roomIds(), QStringList{"01"});
    EXPECT_GE(resets, 1);
    detail->edit();
    detail->field("Total").setAsString("60");   // left unposted: scrolling the bill posts it
    bills.first();
    EXPECT_EQ(roomIds(), (QStringList{"01", "02", "03"}));
    EXPECT_EQ(rooms(), detail) << "one detail dataset per field";

    ASSERT_EQ(bills.applyUpdates(), 0);
    const Delta& delta = server.module->lastDelta();
    ASSERT_EQ(delta.rows.size(), 2) << "each bill carries its own room change";
    EXPECT_EQ(delta.rows[0].original.value(MasterBNo).toString(), QStringLiteral("XF007"));
    EXPECT_EQ(delta.rows[0].details.at(0).rows.at(0).kind, ChangeKind::Insert);
    EXPECT_EQ(delta.rows[1].original.value(MasterBNo).toString(), QStringLiteral("XF008"));
    EXPECT_EQ(delta.rows[1].details.at(0).rows.at(0).kind, ChangeKind::Modify);
}

TEST_F(NestedRooms, FailedApplyKeepsTheRoomChangesAndReportsTheRoomError)
{
    server.module->applyHandler = [](const remote::ApplyRequest&) {
        RowOutcome bill{0, {}, {}, {RowOutcome{0, QStringLiteral("duplicate room"), {}, {}}}};
        return ApplyResult{1, {bill}};
    };
    bills.open(TwoBillsSql);
    appendRoom(QStringLiteral("XF007"), QStringLiteral("01"));
    EXPECT_EQ(bills.applyUpdates(), 1);
    EXPECT_EQ(bills.lastErrors(), QStringList{QStringLiteral("duplicate room")});
    EXPECT_EQ(rooms()->changeCount(), 1);
    EXPECT_EQ(rooms()->recordCount(), 3);
}

TEST_F(NestedRooms, DeletingABillDeletesItsRoomsBeforeIt)
{
    bills.open(TwoBillsSql);
    appendRoom(QStringLiteral("XF007"), QStringLiteral("03"));   // never saved: simply dropped
    rooms()->first();
    rooms()->edit();
    rooms()->field("Total").setAsString("70");   // pending while the bill goes
    bills.deleteRecord();
    EXPECT_EQ(roomIds(), QStringList{"01"}) << "the next bill's rooms";
    EXPECT_EQ(bills.changeCount(), 3);

    ASSERT_EQ(bills.applyUpdates(), 0);
    const Delta& delta = server.module->lastDelta();
    ASSERT_EQ(delta.rows.size(), 1);
    EXPECT_EQ(delta.rows[0].kind, ChangeKind::Delete);
    const Delta& nested = delta.rows[0].details.at(0);
    ASSERT_EQ(nested.rows.size(), 2);
    EXPECT_EQ(nested.rows[0].kind, ChangeKind::Delete);
    EXPECT_EQ(nested.rows[1].original.value(RoomAutId).toLongLong(), 71);
}

TEST_F(NestedRooms, NestedDatasetsOpenAndApplyOnlyThroughTheirMaster)
{
    bills.open(TwoBillsSql);
    EXPECT_THROW(rooms()->open(), DatasetStateError);
    EXPECT_THROW(rooms()->applyUpdates(), DatasetStateError);
    EXPECT_THROW(rooms()->close(), DatasetStateError);
    EXPECT_THROW(bills.detail(QStringLiteral("BNo")), DatasetStateError);
    EXPECT_THROW(bills.detail(QStringLiteral("Rooms")), UnknownFieldError);

    bills.close();
    EXPECT_FALSE(rooms()->isOpen());
    EXPECT_EQ(rooms()->recordCount(), 0);
}
