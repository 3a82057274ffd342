/*
 * These tests check that a DataPacket holding every field type, NULLs and Chinese text survives
 * encodeReply and decodeReply, either whole or split into an OpenReply followed by RowsReply
 * parts, each flagged with whether more follow. When decodeReply is given the packet of the open,
 * it appends each later part to it. Truncated parts, and rows that continue no open, are refused
 * with ProtocolError. Over a scripted local peer, a Connection joins the parts into one open
 * result. A malformed part ends only its own connection with ProtocolMismatch, while an ErrorReply
 * after some parts becomes the call's error and leaves the connection usable.
 */
#include "MessageDifference.h"
#include "ScriptedPeer.h"

#include "remote/Codec.h"
#include "remote/Connection.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kv;
using namespace kv::remote;
using kv::remote::test::difference;
using kv::remote::test::PeerSocket;
using kv::remote::test::ScriptedPeer;

namespace {

FieldDef field(const char* name, FieldType type)
{
    FieldDef def;
    def.name = QString::fromUtf8(name);
    def.type = type;
    return def;
}

QVariant money(qint64 units) { return QVariant::fromValue(Money::fromUnits(units)); }
QVariant integer(qint64 value) { return QVariant::fromValue(value); }
QVariant text(const char* value) { return QString::fromUtf8(value); }
QVariant at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

QList<FieldDef> everyType()
{
    // The ninth field is a nested dataset with its own detail fields, so each row's last value is
    // a whole DataPacket.
    FieldDef rooms = field("房间", FieldType::Dataset);
    rooms.detailFields = {field("R_ID", FieldType::Text)};
    return {field("Aut_ID", FieldType::Integer), field("折扣", FieldType::Double), field("Total", FieldType::Money),
            field("isFinish", FieldType::Boolean), field("OpenDate", FieldType::DateTime), field("CName", FieldType::Text),
            field("RMemo", FieldType::Memo), field("Photo", FieldType::Blob), rooms};
}

// Row i of a result whose every column holds NULLs, Chinese text and values of every width.
QVariantList everyTypeRow(int i, const QList<FieldDef>& fields)
{
    // Rows 4, 9, 14, … are all NULL: QVariantList(n) holds n invalid variants, so whole.value(4,
    // 2) below is invalid.
    if (i % 5 == 4)
        return QVariantList(fields.size());
    const DataPacket room(fields[8].detailFields, {{text("包厢")}});
    // Each row whose index divides by 3 takes the integer max minus i, forcing 8-byte integers,
    // and has empty text; other rows take small integers. The blob holds a zero byte and 0xff, so
    // it cannot pass as text.
    return {integer(i % 3 == 0 ? std::numeric_limits<qint64>::max() - i : i), 0.5 * i, money(-123456789012 + i),
            i % 2 == 0, at(2024, 5, 6, i % 24, 30, 15), i % 3 == 0 ? text("") : text("张三丰"),
            text("备注 memo"), QByteArray("\x00\xff", 2), QVariant::fromValue(room)};
}

DataPacket everyTypeRows(int from, int to)
{
    // The fields are passed to everyTypeRow so that an all-NULL row gets one value per field.
    DataPacket packet(everyType(), {});
    for (int i = from; i < to; ++i)
        packet.appendRow(everyTypeRow(i, packet.fields));
    return packet;
}

// The messages of an open that travels in parts of the given sizes.
QList<QByteArray> partMessages(const QList<int>& sizes)
{
    // Sizes {2, 5, 3} give rows 0–1 in the open, then rows 2–6 and 7–9 as rows parts; only the
    // last part says no more follow. A size of 0 yields an empty part.
    QList<QByteArray> messages;
    int from = 0;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const DataPacket part = everyTypeRows(from, from + sizes[i]);
        const bool more = i + 1 < sizes.size();
        messages.append(i == 0 ? encodeReply(OpenReply{part, more}) : encodeReply(RowsReply{part, more}));
        from += sizes[i];
    }
    return messages;
}

// Joins the parts as the clients' transport does.
DataPacket joined(const QList<QByteArray>& messages)
{
    // Later parts are decoded into the open's packet through the pointer; what decodeReply returns
    // for them is ignored.
    Reply open = decodeReply(messages.front());
    DataPacket& packet = std::get<OpenReply>(open).packet;
    for (qsizetype i = 1; i < messages.size(); ++i)
        decodeReply(messages[i], &packet);
    return packet;
}

} // namespace

TEST(PacketParts, everyTypeWithNullsAndChineseTextSurvivesInOneMessageOrInParts)
{
    const DataPacket whole = everyTypeRows(0, 40);
    ASSERT_EQ(whole.rowCount(), 40);
    EXPECT_FALSE(whole.value(4, 2).isValid()) << "a NULL amount";
    EXPECT_EQ(whole.value(1, 5).toString(), QStringLiteral("张三丰"));
    EXPECT_FALSE(whole.value(0, 5).toString().isNull()) << "empty text is not NULL";

    const auto single = std::get<OpenReply>(decodeReply(encodeReply(OpenReply{whole})));
    EXPECT_EQ(difference(single.packet, whole), "");
    // The middle list puts an empty part between full ones; the others split off a single row at
    // either end.
    for (const QList<int>& sizes : {QList<int>{1, 39}, QList<int>{7, 0, 13, 20}, QList<int>{39, 1}}) {
        SCOPED_TRACE(testing::PrintToString(sizes));
        EXPECT_EQ(difference(joined(partMessages(sizes)), whole), "");
    }
}

TEST(PacketParts, emptyResultsKeepTheirFields)
{
    const DataPacket none(everyType(), {});
    const auto reply = std::get<OpenReply>(decodeReply(encodeReply(OpenReply{none})));
    EXPECT_EQ(reply.packet.fields, everyType());
    EXPECT_TRUE(reply.packet.isEmpty());
    // An empty open that says more follow, then an empty last part, still joins to a packet with
    // every field and no rows.
    EXPECT_EQ(difference(joined({encodeReply(OpenReply{none, true}), encodeReply(RowsReply{none, false})}), none), "");
}

// Each part packs its integers as narrow as its own values allow; the joined column holds them all.
TEST(PacketParts, partsOfDifferentIntegerWidthsJoin)
{
    const QList<FieldDef> fields{field("N", FieldType::Integer), field("Total", FieldType::Money)};
    const DataPacket small(fields, {{integer(1), money(-2)}, {QVariant(), money(3)}});
    // 1 << 40 and the lowest qint64 need full width, unlike the values of small.
    const DataPacket large(fields, {{integer(qint64(1) << 40), money(std::numeric_limits<qint64>::min())}});
    const DataPacket joinedRows = joined({encodeReply(OpenReply{small, true}), encodeReply(RowsReply{large, true}),
                                          encodeReply(RowsReply{small, false})});
    DataPacket expected = small;
    expected.appendRows(large);
    expected.appendRows(small);
    EXPECT_EQ(difference(joinedRows, expected), "");
    // Once the wide part is joined, column 0 is stored 8 bytes wide for every row, including the
    // narrow ones before and after it.
    EXPECT_EQ(joinedRows.column(0).integerWidth(), 8);
}

TEST(PacketParts, aTruncatedOrMalformedPartIsRefused)
{
    const QList<QByteArray> messages = partMessages({3, 4});
    Reply open = decodeReply(messages.front());
    DataPacket& packet = std::get<OpenReply>(open).packet;
    const QByteArray rows = messages.back();
    // Every proper prefix of the rows message, including the empty one, must throw.
    for (qsizetype length = 0; length < rows.size(); ++length)
        ASSERT_THROW(decodeReply(QByteArrayView(rows).first(length), &packet), ProtocolError) << length;
    EXPECT_THROW(decodeReply(rows), ProtocolError) << "rows that continue no open";
}

namespace {

// A server that answers each open with ten rows in three parts, the second replaced by
// brokenSecondPart when that is given.
ScriptedPeer::Script partsServer(int opens, std::optional<QByteArray> brokenSecondPart = std::nullopt)
{
    return [opens, brokenSecondPart](PeerSocket& peer) {
        peer.welcome();
        // Each open's request is read before its parts are sent; if a read fails, the loop stops
        // early.
        for (int i = 0; i < opens && peer.read(); ++i) {
            QList<QByteArray> messages = partMessages({2, 5, 3});
            if (brokenSecondPart)
                messages[1] = *brokenSecondPart;
            for (const QByteArray& message : std::as_const(messages))
                peer.sendRaw(frame(message));
        }
        peer.waitForClientToClose();
    };
}

} // namespace

TEST(PacketParts, aConnectionJoinsThePartsOfAnOpen)
{
    ScriptedPeer peer(partsServer(2));
    Connection connection;
    connection.connectTo(QStringLiteral("127.0.0.1"), peer.port());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(difference(connection.open(QStringLiteral("DPSQL"), QStringLiteral("select")), everyTypeRows(0, 10)), "");
    connection.close();
}

// A malformed part ends the connection it came on, and only that one.
TEST(PacketParts, aMalformedPartEndsItsOwnConnectionOnly)
{
    QByteArray broken = encodeReply(RowsReply{everyTypeRows(2, 7), true});
    // Chopping three bytes truncates the second part, which the bad peer sends between two good
    // ones.
    broken.chop(3);
    ScriptedPeer badPeer(partsServer(1, broken));
    ScriptedPeer goodPeer(partsServer(1));
    Connection bad;
    Connection good;
    bad.connectTo(QStringLiteral("127.0.0.1"), badPeer.port());
    good.connectTo(QStringLiteral("127.0.0.1"), goodPeer.port());
    try {
        bad.open(QStringLiteral("DPSQL"), QStringLiteral("select"));
        ADD_FAILURE() << "a malformed part was accepted";
    } catch (const RemoteError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::ProtocolMismatch);
    }
    EXPECT_FALSE(bad.isConnected());
    EXPECT_TRUE(good.isConnected());
    // The good connection still opens and joins normally after the other connection failed.
    EXPECT_EQ(difference(good.open(QStringLiteral("DPSQL"), QStringLiteral("select")), everyTypeRows(0, 10)), "");
    good.close();
}

// Rows that fail midway end the parts with an error, which the call reports; the connection
// stays for the next call.
TEST(PacketParts, anErrorAfterSomePartsIsTheCallsError)
{
    ScriptedPeer peer([](PeerSocket& peer) {
        peer.welcome();
        peer.read();
        peer.send(OpenReply{everyTypeRows(0, 2), true});
        peer.send(RowsReply{everyTypeRows(2, 4), true});
        peer.send(ErrorReply{ErrorKind::ServerError, QStringLiteral("interrupted")});
        // The next request, the execute, is answered on the same socket, which shows the error did
        // not end the connection.
        peer.read();
        peer.send(ExecuteReply{1});
        peer.waitForClientToClose();
    });
    Connection connection;
    connection.connectTo(QStringLiteral("127.0.0.1"), peer.port());
    try {
        connection.open(QStringLiteral("DPSQL"), QStringLiteral("select"));
        ADD_FAILURE() << "the error was not reported";
    } catch (const RemoteError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::ServerError);
        EXPECT_EQ(error.message(), QStringLiteral("interrupted"));
    }
    EXPECT_EQ(connection.execute(QStringLiteral("DPSQL"), QStringLiteral("delete")), 1);
    connection.close();
}
