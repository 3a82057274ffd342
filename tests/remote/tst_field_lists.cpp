// The field lists a connection keeps: a reply names a list the client holds by its number.
#include "MessageDifference.h"

#include "remote/Codec.h"
#include "remote/FieldLists.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::remote;
using kv::remote::test::difference;

namespace {

// Every field is based on the D_XFDetail column of the same name, so two lists differ only when a
// name or type differs.
FieldDef field(const QString& name, FieldType type)
{
    FieldDef def;
    def.name = name;
    def.type = type;
    def.baseTable = QStringLiteral("D_XFDetail");
    def.baseColumn = name;
    return def;
}

// The lists differ only in the middle field's name, so packets built with the same nameField share
// one field list whatever their row count; rows hold "XF<row>", a fixed text and row units of
// money.
DataPacket lines(const QString& nameField, int rows)
{
    DataPacket packet({field(QStringLiteral("BNo"), FieldType::Text), field(nameField, FieldType::Text),
                       field(QStringLiteral("Total"), FieldType::Money)},
                      {});
    for (int row = 0; row < rows; ++row)
        packet.appendRow({QStringLiteral("XF%1").arg(row), QStringLiteral("青岛啤酒"), QVariant::fromValue(Money::fromUnits(row))});
    return packet;
}

QCborMap mapOf(const QByteArray& message)
{
    // Decodes the top-level CBOR map so a test can check which keys a message carries, such as
    // "fields".
    return QCborValue::fromCbor(message).toMap();
}

// Writes the keys of a map in the order given, the rest after them.
QByteArray withKeysFirst(const QByteArray& message, const QStringList& first)
{
    const QCborMap map = mapOf(message);
    QCborMap reordered;
    for (const QString& key : first) {
        // Keys in first that the message lacks are skipped.
        if (map.contains(key))
            reordered.insert(key, map.value(key));
    }
    for (auto entry = map.constBegin(); entry != map.constEnd(); ++entry) {
        if (!first.contains(entry.key().toString()))
            reordered.insert(entry.key(), entry.value());
    }
    return QCborValue(reordered).toCbor();
}

} // namespace

TEST(FieldListsTest, AListIsDescribedOnceThenNamedByItsNumber)
{
    SentFieldLists sent;
    ReceivedFieldLists received;
    const Reply first = OpenReply{lines(QStringLiteral("G_Name"), 3)};
    // Passing sent makes the encoder remember the list, so a later reply with the same list can
    // name it by number alone.
    const QByteArray firstMessage = encodeReply(first, &sent);
    EXPECT_TRUE(mapOf(firstMessage).contains(QStringLiteral("fields")));
    EXPECT_EQ(difference(decodeReply(firstMessage, nullptr, &received), first), "");

    const Reply second = OpenReply{lines(QStringLiteral("G_Name"), 5)};
    const QByteArray secondMessage = encodeReply(second, &sent);
    EXPECT_FALSE(mapOf(secondMessage).contains(QStringLiteral("fields")));
    // The second message omits the field descriptions, hence is smaller, and decodes to the same
    // fieldListId as the first.
    EXPECT_LT(secondMessage.size(), firstMessage.size());
    const Reply decoded = decodeReply(secondMessage, nullptr, &received);
    EXPECT_EQ(difference(decoded, second), "");
    EXPECT_EQ(std::get<OpenReply>(decoded).fieldListId, std::get<OpenReply>(decodeReply(firstMessage, nullptr, &received)).fieldListId);

    // Another list (a column renamed by a new schema) is described again.
    const Reply renamed = OpenReply{lines(QStringLiteral("GoodsName"), 2)};
    const QByteArray renamedMessage = encodeReply(renamed, &sent);
    EXPECT_TRUE(mapOf(renamedMessage).contains(QStringLiteral("fields")));
    EXPECT_EQ(difference(decodeReply(renamedMessage, nullptr, &received), renamed), "");

    // Without a ReceivedFieldLists, or with one that never saw the description, a number alone
    // cannot be resolved and decoding throws ProtocolError.
    EXPECT_THROW(decodeReply(secondMessage), ProtocolError) << "a number where no lists are kept";
    ReceivedFieldLists stranger;
    EXPECT_THROW(decodeReply(secondMessage, nullptr, &stranger), ProtocolError) << "a number never described";
}

// Other peers may write the number before its list, and the rows before either.
TEST(FieldListsTest, TheNumberReadsTheSameWhereverItComes)
{
    const Reply reply = OpenReply{lines(QStringLiteral("G_Name"), 4)};
    for (const QStringList& order : {QStringList{"fieldsId", "fields"}, QStringList{"columns", "fieldsId", "rows"},
                                     QStringList{"columns", "rows", "fields", "fieldsId", "op"}}) {
        // Each order gets a fresh sender and receiver, so its first message describes the list and
        // its second only names it.
        SentFieldLists sent;
        ReceivedFieldLists received;
        const QByteArray described = encodeReply(reply, &sent);
        const QByteArray named = encodeReply(reply, &sent);
        EXPECT_EQ(difference(decodeReply(withKeysFirst(described, order), nullptr, &received), reply), "")
            << order.join(u',').toStdString();
        EXPECT_EQ(difference(decodeReply(withKeysFirst(named, order), nullptr, &received), reply), "")
            << order.join(u',').toStdString();
    }
}

// A number the client holds is taken as it comes; a list described after it under that number
// (a sender that numbers afresh) replaces the held one, and the columns read so far are read again.
TEST(FieldListsTest, AListDescribedAfterItsNumberReplacesTheOneHeld)
{
    ReceivedFieldLists received;
    SentFieldLists before;
    const Reply old = OpenReply{lines(QStringLiteral("G_Name"), 2)};
    EXPECT_EQ(difference(decodeReply(encodeReply(old, &before), nullptr, &received), old), "");

    SentFieldLists restarted;
    const Reply renamed = OpenReply{lines(QStringLiteral("GoodsName"), 3)};
    for (const QStringList& order : {QStringList{"op", "fieldsId", "rows", "columns", "fields"},
                                     QStringList{"op", "fieldsId", "fields", "rows", "columns"}}) {
        // Copies, so each order starts from the same state: the holder keeps the old list under
        // the number the restarted sender reuses for a different list.
        SentFieldLists sender = restarted;
        ReceivedFieldLists holder = received;
        const QByteArray described = withKeysFirst(encodeReply(renamed, &sender), order);
        // In both orders fieldsId is read before fields, so the decoder first takes the held list
        // and must switch to the described one, rereading the columns.
        EXPECT_EQ(difference(decodeReply(described, nullptr, &holder), renamed), "") << order.join(u',').toStdString();
        const QByteArray named = encodeReply(renamed, &sender);
        // The replaced list is now held under that number, so a message naming it alone still
        // decodes to renamed.
        EXPECT_FALSE(mapOf(named).contains(QStringLiteral("fields")));
        EXPECT_EQ(difference(decodeReply(withKeysFirst(named, {"op"}), nullptr, &holder), renamed), "")
            << order.join(u',').toStdString();
    }
}

// A connection keeps a bounded number of lists: the one named least recently gives up its number,
// and the receiver takes the new list under it.
TEST(FieldListsTest, TheLeastRecentlyNamedListGivesUpItsNumber)
{
    SentFieldLists sent;
    ReceivedFieldLists received;
    const auto send = [&](int list) {
        const Reply reply = OpenReply{lines(QStringLiteral("Name%1").arg(list), 1)};
        const QByteArray message = encodeReply(reply, &sent);
        EXPECT_EQ(difference(decodeReply(message, nullptr, &received), reply), "") << "list " << list;
        // Returns whether the message described its list instead of naming it by number.
        return mapOf(message).contains(QStringLiteral("fields"));
    };
    for (int list = 0; list < FieldListSlots; ++list)
        EXPECT_TRUE(send(list));
    // Trace: after filling every slot with lists 0 to FieldListSlots-1, naming 0 leaves 1 least
    // recent; the new list evicts 1; 0 is still held; 1 is described again and evicts 2; list
    // FieldListSlots is still held.
    EXPECT_FALSE(send(0)) << "list 0 is named again, so list 1 is now the least recent";
    EXPECT_TRUE(send(FieldListSlots));
    EXPECT_FALSE(send(0));
    EXPECT_TRUE(send(1)) << "list 1 gave up its number";
    EXPECT_FALSE(send(FieldListSlots));
}

// A field the encoder refuses must not leave its list recorded as sent; otherwise the next valid
// reply would name a list the receiver never received.
TEST(FieldListsTest, AReplyThatCannotBeEncodedLeavesTheListUndescribed)
{
    SentFieldLists sent;
    DataPacket broken = lines(QStringLiteral("G_Name"), 0);
    broken.fields[0].flags = 1 << 9;   // no such flag: the encoder refuses the field
    EXPECT_THROW(encodeReply(OpenReply{broken}, &sent), ProtocolError);
    broken.fields[0].flags = Nullable;
    EXPECT_TRUE(mapOf(encodeReply(OpenReply{broken}, &sent)).contains(QStringLiteral("fields")));
}

TEST(FieldListsTest, AResultIsReadIntoColumnsAsLargeAsTheLastOneOfItsList)
{
    ReceivedFieldLists received;
    const DataPacket large = lines(QStringLiteral("G_Name"), 1000);
    received.store(7, large.fields);
    // Storing a list records no size; only rememberSize does, here 1000 rows.
    EXPECT_FALSE(received.sizeOf(7));
    received.rememberSize(7, large);
    const std::optional<ResultSize> size = received.sizeOf(7);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->rows, 1000);

    DataPacket next = lines(QStringLiteral("G_Name"), 0);
    // Reserving from the remembered size gives the name column at least the capacity the large
    // packet used; squeeze after appending 3 rows gives the excess back.
    next.reserve(*size);
    EXPECT_GE(next.column(1).packedValues().capacity(), large.column(1).packedValues().size());
    next.appendRows(lines(QStringLiteral("G_Name"), 3));
    next.squeeze();
    EXPECT_LT(next.column(1).packedValues().capacity(), large.column(1).packedValues().size());
    EXPECT_EQ(difference(next, lines(QStringLiteral("G_Name"), 3)), "");

    // A different list stored under number 7 drops the size remembered for the old one.
    received.store(7, lines(QStringLiteral("Other"), 0).fields);
    EXPECT_FALSE(received.sizeOf(7)) << "a new list under the number forgets the old size";
}

// A batch travels as one request and one reply; its results name their field lists as opens do,
// the second of two results with the same list by number alone.
TEST(FieldListsTest, ABatchRoundTripsAndItsResultsNameTheirLists)
{
    const Request request = BatchRequest{{{QStringLiteral("DPSQL"), QStringLiteral("select * from D_XFDetail where BNo=?"),
                                           {QStringLiteral("XF1")}},
                                          {QStringLiteral("DPSQL2"), QStringLiteral("select 1"), {}}}};
    // A batch request must decode to the same opens it was encoded from.
    EXPECT_EQ(difference(decodeRequest(encodeRequest(request)), request), "");

    SentFieldLists sent;
    ReceivedFieldLists received;
    // The first two results share the G_Name list, so the second names it by number; the third has
    // another list and is described.
    const Reply reply = BatchReply{{lines(QStringLiteral("G_Name"), 2), lines(QStringLiteral("G_Name"), 0),
                                    lines(QStringLiteral("Other"), 1)}};
    const QByteArray message = encodeReply(reply, &sent);
    const QCborArray results = mapOf(message).value(QStringLiteral("results")).toArray();
    ASSERT_EQ(results.size(), 3);
    EXPECT_TRUE(results[0].toMap().contains(QStringLiteral("fields")));
    EXPECT_FALSE(results[1].toMap().contains(QStringLiteral("fields")));
    EXPECT_TRUE(results[2].toMap().contains(QStringLiteral("fields")));
    EXPECT_EQ(difference(decodeReply(message, nullptr, &received), reply), "");
    // With no SentFieldLists every result is described, so no ReceivedFieldLists is needed to
    // decode.
    EXPECT_EQ(difference(decodeReply(encodeReply(reply)), reply), "") << "without kept lists, every result is described";

    BatchRequest many;
    // The inclusive bound builds MaxBatchOpens plus one opens; encoding accepts them, but decoding
    // rejects the batch.
    for (int i = 0; i <= int(MaxBatchOpens); ++i)
        many.opens.append({QStringLiteral("DPSQL"), QStringLiteral("select 1"), {}});
    EXPECT_THROW(decodeRequest(encodeRequest(many)), ProtocolError);
}
