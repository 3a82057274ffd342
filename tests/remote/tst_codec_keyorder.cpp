/*
 * Tests that the remote codec decodes messages to the same value whatever the order of each map's
 * keys, even with an unknown key added, and that it throws ProtocolError on a repeated key and on
 * rows without fields. Helpers build a bill packet with nested rooms and a delta that changes it.
 * reordered then rewrites encoded CBOR with every map's keys reversed and an extra "comment" key
 * first. Each round trip is checked by expecting an empty difference from the original.
 */
#include "MessageDifference.h"

#include "remote/Codec.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamWriter>
#include <QCborValue>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::remote;
using kv::remote::test::difference;

namespace {

// Every field sits on the same base table, with its base column named like the field.
FieldDef field(const char* name, FieldType type)
{
    FieldDef def;
    def.name = QString::fromLatin1(name);
    def.type = type;
    def.baseTable = QStringLiteral("D_XFMaster");
    def.baseColumn = def.name;
    return def;
}

// A bill with its rooms nested, as the bill provider sends it.
DataPacket bills()
{
    const QList<FieldDef> roomFields{field("Aut_ID", FieldType::Integer), field("RTotal", FieldType::Money)};
    FieldDef rooms = field("QueryXFMasterRoom", FieldType::Dataset);
    rooms.detailFields = roomFields;
    DataPacket nested{roomFields, {{QVariant::fromValue(qint64(1)), QVariant::fromValue(Money::fromUnits(5))}}};
    // The rooms field holds the nested packet as the row's third value, so the bill carries one
    // room.
    return {{field("BNo", FieldType::Text), field("OpenDate", FieldType::DateTime), rooms},
            {{QStringLiteral("B1"), QDateTime(QDate(2024, 5, 6), QTime(12, 0)), QVariant::fromValue(nested)}}};
}

Delta billChanges()
{
    const DataPacket packet = bills();
    Delta rooms;
    // Index 2 is the rooms field of the bill; the insert has no Aut_ID and an RTotal of 7, with
    // only the second value flagged.
    rooms.parentField = 2;
    rooms.fields = packet.fields[2].detailFields;
    const QVariantList newRoom{QVariant(), QVariant::fromValue(Money::fromUnits(7))};
    rooms.rows.append({ChangeKind::Insert, {}, newRoom, {false, true}, {}});
    Delta delta;
    delta.fields = packet.fields;
    // The bill changes its BNo from B1 to B2, flagged by the first entry only, and carries the
    // room insert as its detail.
    RowChange bill{ChangeKind::Modify, packet.row(0), packet.row(0), {true, false, false}, {}};
    bill.current[0] = QStringLiteral("B2");
    bill.details.push_back(rooms);
    delta.rows.append(bill);
    return delta;
}

// Every map of the message with its keys the other way round and a key of no meaning to us
// first, whose value nests a little.
QCborValue reordered(const QCborValue& value)
{
    if (value.isArray()) {
        QCborArray items;
        for (const QCborValue& item : value.toArray())
            items.append(reordered(item));
        return items;
    }
    // A tagged value keeps its tag; only what it wraps is reordered.
    if (value.isTag())
        return QCborValue(value.tag(), reordered(value.taggedValue()));
    if (!value.isMap())
        return value;
    const QCborMap map = value.toMap();
    QCborMap result;
    result.insert(QStringLiteral("comment"), QCborArray{1, QCborMap{{QStringLiteral("rows"), QCborArray{}}}});
    // Walking back from the end inserts the keys in reverse after "comment", whose value nests a
    // map in an array so the decoder must skip more than a scalar.
    for (auto entry = map.constEnd(); entry != map.constBegin();) {
        --entry;
        result.insert(entry.key(), reordered(entry.value()));
    }
    return result;
}

QByteArray reordered(const QByteArray& message)
{
    return reordered(QCborValue::fromCbor(message)).toCbor();
}

} // namespace

// Other peers may write the keys of a map in any order: the rows may come before the fields
// they are read by, and every key before the op that says what it means.
TEST(CodecKeyOrder, messagesReadTheSameWhateverTheOrderOfTheirKeys)
{
    const Reply open = OpenReply{bills()};
    EXPECT_EQ(difference(decodeReply(reordered(encodeReply(open))), open), "");

    const Request apply = ApplyRequest{QStringLiteral("DSPXF"), billChanges(), 0};
    EXPECT_EQ(difference(decodeRequest(reordered(encodeRequest(apply))), apply), "");

    // The parameters mix a negative money value with a whole packet.
    const Request params = OpenRequest{QStringLiteral("PBBL"), QStringLiteral("select 1"),
                                       {QVariant::fromValue(Money::fromUnits(-1)), QVariant::fromValue(bills())}};
    EXPECT_EQ(difference(decodeRequest(reordered(encodeRequest(params))), params), "");
}

TEST(CodecKeyOrder, aKeyThatComesTwiceIsRejected)
{
    QByteArray message;
    // The stream writer emits keys exactly as written, so "affected" can appear twice, which a
    // QCborMap could not hold.
    QCborStreamWriter writer(&message);
    writer.startMap(3);
    writer.append(QLatin1String("op"));
    writer.append(QLatin1String("execute"));
    writer.append(QLatin1String("affected"));
    writer.append(1);
    writer.append(QLatin1String("affected"));
    writer.append(2);
    writer.endMap();
    EXPECT_THROW(decodeReply(message), ProtocolError);
}

TEST(CodecKeyOrder, rowsWithoutFieldsAreRejectedWherePutAside)
{
    // With op written last, the rows are read before the decoder knows the message kind, and the
    // reply must still be rejected.
    const QCborMap noFields{{QStringLiteral("columns"), QCborArray{QCborMap{}}},
                            {QStringLiteral("rows"), 0},
                            {QStringLiteral("op"), QStringLiteral("open")}};
    EXPECT_THROW(decodeReply(QCborValue(noFields).toCbor()), ProtocolError);
}
