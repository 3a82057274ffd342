#include "MessageDifference.h"

#include "remote/Codec.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QPoint>
#include <QStringList>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace kv;
using namespace kv::remote;
using kv::remote::test::difference;

namespace {

FieldDef field(const QString& name, FieldType type, int flags = Nullable, int width = 0)
{
    FieldDef def;
    def.name = name;
    def.type = type;
    def.flags = flags;
    def.width = width;
    return def;
}

FieldDef baseField(const QString& table, const QString& name, FieldType type, int flags = Nullable, int width = 0)
{
    FieldDef def = field(name, type, flags, width);
    def.baseTable = table;
    def.baseColumn = name;
    return def;
}

QVariant money(qint64 units) { return QVariant::fromValue(Money::fromUnits(units)); }
QVariant integer(qint64 value) { return QVariant::fromValue(value); }
QVariant text(const char* value) { return QString::fromUtf8(value); }
QVariant packet(const DataPacket& value) { return QVariant::fromValue(value); }
QVariant at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

constexpr int KeyFlags = KeyField | AutoIncrement | ReadOnly;

QList<FieldDef> roomFields()
{
    return {baseField("D_XFMasterRoom", "Aut_ID", FieldType::Integer, KeyFlags),
            baseField("D_XFMasterRoom", "BNo", FieldType::Text, Nullable, 50),
            baseField("D_XFMasterRoom", "RTotal", FieldType::Money)};
}

DataPacket rooms(int count)
{
    DataPacket result{roomFields(), {}};
    for (int i = 1; i <= count; ++i)
        result.appendRow({integer(i), text("B0001"), money(i * 105000)});
    return result;
}

// One field of every type; the dataset field holds the bill's rooms as the master query does.
QList<FieldDef> billFields()
{
    FieldDef roomsField = field("QueryXFMasterRoom", FieldType::Dataset);
    roomsField.detailFields = roomFields();
    return {baseField("D_XFMaster", "Aut_ID", FieldType::Integer, KeyFlags),
            baseField("D_XFMaster", "Discount", FieldType::Double),
            baseField("D_XFMaster", "Total", FieldType::Money),
            baseField("D_XFMaster", "isFinish", FieldType::Boolean, 0),
            baseField("D_XFMaster", "OpenDate", FieldType::DateTime),
            baseField("D_XFMaster", "BNo", FieldType::Text, Nullable, 50),
            baseField("D_XFMaster", "RMemo", FieldType::Memo),
            baseField("D_XFMaster", "Photo", FieldType::Blob),
            roomsField};
}
constexpr int RoomsFieldIndex = 8;

DataPacket everyTypePacket()
{
    DataPacket result{billFields(), {}};
    result.appendRow({integer(1), 0.85, money(123456), true, at(2024, 5, 6, 13, 45, 12), text("B0001"),
                        text("备注 memo"), QByteArray("\x00\xff", 2), packet(rooms(2))});
    result.appendRow({QVariant(), QVariant(), money(-1), false, QVariant(), text(""), QVariant(),
                        QByteArray(), packet(rooms(0))});
    result.appendRow({integer(std::numeric_limits<qint64>::min()), -1e300, money(-1234567891234), QVariant(),
                        at(1899, 12, 29, 6), text("长文本"), text(""), QVariant(), QVariant()});
    result.appendRow({integer(std::numeric_limits<qint64>::max()), 0.0, money(0), true, at(9999, 12, 31, 23, 59, 59),
                        QVariant(), text("x"), QByteArray(1000, 'z'), QVariant()});
    return result;
}

QVariantList billRow(const char* number)
{
    return {QVariant(), 1.0, money(880000), false, at(2024, 5, 6, 9), text(number), QVariant(), QVariant(), QVariant()};
}

Delta roomChanges()
{
    Delta delta;
    delta.parentField = RoomsFieldIndex;
    delta.fields = roomFields();
    const QVariantList stored{integer(5), text("B0001"), money(100000)};
    delta.rows.append({ChangeKind::Delete, stored, {}, {}, {}});
    delta.rows.append({ChangeKind::Modify, stored, {integer(5), text("B0001"), money(-25000)}, {false, false, true}, {}});
    delta.rows.append({ChangeKind::Insert, {}, {QVariant(), text("B0001"), money(1)}, {false, true, true}, {}});
    return delta;
}

Delta billChanges()
{
    Delta delta;
    delta.fields = billFields();
    RowChange insert{ChangeKind::Insert, {}, billRow("B0001"), QList<bool>(9, true), {}};
    insert.assigned[0] = false;
    insert.details.push_back(roomChanges());
    delta.rows.append(insert);
    QVariantList original = billRow("B0002");
    original[0] = integer(7);
    QVariantList current = original;
    current[2] = money(-990000);
    QList<bool> assigned(9, false);
    assigned[2] = true;
    delta.rows.append({ChangeKind::Modify, original, current, assigned, {}});
    return delta;
}

// New rows in column form, in two parts, under a bill's rooms as an upload's batch carries them.
Delta roomsInColumns()
{
    Delta delta;
    delta.parentField = RoomsFieldIndex;
    delta.fields = roomFields();
    delta.insertedParts = {rooms(3), rooms(1)};
    return delta;
}

Delta billWithRoomsInColumns()
{
    Delta delta;
    delta.fields = billFields();
    RowChange insert{ChangeKind::Insert, {}, billRow("B0003"), QList<bool>(9, true), {}};
    insert.details.push_back(roomsInColumns());
    delta.rows.append(insert);
    return delta;
}

QVariantList everyParameterKind()
{
    return {QVariant(), true, integer(-42), 2.5, money(-123456), at(2024, 2, 29, 23, 59, 59), text("张三"), text(""),
            QByteArray("\x01\x02", 2), packet(rooms(1))};
}

SaveTag sampleSave()
{
    return {QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("00-1B-44-11-3A-B7"), QStringLiteral("00")};
}

std::vector<Request> sampleRequests()
{
    return {
        HelloRequest{ServiceName, ProtocolVersion, QStringLiteral("site key"), QStringLiteral("desk-01")},
        HelloRequest{ServiceClassId, ProtocolVersion, QString(), QString()},
        OpenRequest{QStringLiteral("DPSQL"), QStringLiteral("select * from B_Goods where 1<>1"), {}},
        OpenRequest{QStringLiteral("PBBL"), QStringLiteral("select * from P_VIP where P_VIP=?"), everyParameterKind()},
        ExecuteRequest{QStringLiteral("TPSQL1"), QStringLiteral("update D_XFDetail set Total=? where ODate<?"),
                       {money(-50000), at(2024, 1, 1)}},
        ApplyRequest{QStringLiteral("DSPXF"), billChanges(), 0},
        ApplyRequest{QStringLiteral("DPSQL1"), roomChanges(), -1},
        ApplyRequest{QStringLiteral("DSPStore"), billWithRoomsInColumns(), 0},
        TransactionRequest{TransactionOp::Begin},
        TransactionRequest{TransactionOp::Commit},
        TransactionRequest{TransactionOp::Rollback},
        TransactionRequest{TransactionOp::Commit, sampleSave()},
        ExecuteRequest{QStringLiteral("DPSQL"), QStringLiteral("delete from B_Goods where G_ID=?"), {text("G1")}, sampleSave()},
        ApplyRequest{QStringLiteral("DPSQL1"), roomChanges(), 0, SaveTag{sampleSave().key, QString(), QString()}},
        SaveStateRequest{sampleSave().key},
    };
}

ApplyResult sampleApplyResult()
{
    RowOutcome saved{0, QString(), {integer(17), 1.0, money(-250000), false, at(2024, 5, 6, 9), text("B0001"),
                                    QVariant(), QVariant(), QVariant()}, {}};
    saved.details.append({2, QString(), {integer(31), text("B0001"), money(1)}, {}});
    const RowOutcome failed{1, QStringLiteral("record not found or changed"), {}, {}};
    return {1, {saved, failed}};
}

std::vector<Reply> sampleReplies()
{
    std::vector<Reply> replies;
    for (int kind = int(ErrorKind::ProtocolMismatch); kind <= int(ErrorKind::Refused); ++kind)
        replies.push_back(ErrorReply{ErrorKind(kind), QStringLiteral("no such table: B_Good")});
    replies.push_back(HelloReply{ProtocolVersion});
    replies.push_back(OpenReply{everyTypePacket()});
    replies.push_back(OpenReply{DataPacket{billFields(), {}}});
    replies.push_back(ExecuteReply{3});
    replies.push_back(ApplyReply{sampleApplyResult()});
    replies.push_back(ApplyReply{});
    replies.push_back(TransactionReply{});
    replies.push_back(SaveStateReply{SaveState::Kept, encodeReply(ExecuteReply{2})});
    replies.push_back(SaveStateReply{SaveState::NotKept, {}});
    replies.push_back(SaveStateReply{SaveState::Undecided, {}});
    return replies;
}

QByteArray cbor(const QCborValue& value) { return value.toCbor(); }

QCborMap fieldMap(FieldType type)
{
    return QCborMap{{QStringLiteral("name"), QStringLiteral("F")},
                    {QStringLiteral("type"), int(type)},
                    {QStringLiteral("flags"), int(Nullable)}};
}

QCborMap openReplyMap(const QCborMap& fieldEntry, qint64 rows, const QCborArray& columns)
{
    return QCborMap{{QStringLiteral("op"), QStringLiteral("open")},
                    {QStringLiteral("fields"), QCborArray{fieldEntry}},
                    {QStringLiteral("rows"), rows},
                    {QStringLiteral("columns"), columns}};
}

QByteArray openReplyWithColumn(FieldType type, qint64 rows, const QCborMap& column)
{
    return cbor(openReplyMap(fieldMap(type), rows, QCborArray{column}));
}

// Little-endian integers of one width, as a column packs them.
QByteArray packed(int width, std::initializer_list<qint64> values)
{
    QByteArray bytes;
    for (qint64 value : values) {
        for (int i = 0; i < width; ++i)
            bytes.append(char(quint64(value) >> (8 * i)));
    }
    return bytes;
}

QByteArray doubles(std::initializer_list<double> values)
{
    QByteArray bytes;
    for (double value : values) {
        char raw[8];
        qToLittleEndian(value, raw);
        bytes.append(raw, 8);
    }
    return bytes;
}

QCborMap column(std::initializer_list<std::pair<const char*, QCborValue>> entries)
{
    QCborMap map;
    for (const auto& [key, value] : entries)
        map.insert(QString::fromLatin1(key), value);
    return map;
}

QCborMap decodedMap(const QByteArray& message) { return QCborValue::fromCbor(message).toMap(); }

QCborMap with(QCborMap map, const char* key, const QCborValue& value)
{
    map.insert(QString::fromLatin1(key), value);
    return map;
}

QCborMap without(QCborMap map, const char* key)
{
    map.remove(QString::fromLatin1(key));
    return map;
}

// The encoded form of a request with one top-level key replaced.
QByteArray requestWith(const Request& request, const char* key, const QCborValue& value)
{
    return cbor(with(decodedMap(encodeRequest(request)), key, value));
}

QByteArray applyWithChange(const QCborMap& change)
{
    const QCborMap delta{{QStringLiteral("parent"), -1},
                         {QStringLiteral("fields"), QCborArray{fieldMap(FieldType::Integer)}},
                         {QStringLiteral("rows"), QCborArray{change}}};
    return requestWith(ApplyRequest{QStringLiteral("DPSQL1"), {}, 0}, "delta", delta);
}

QByteArray applyWithDelta(const QCborMap& delta)
{
    return requestWith(ApplyRequest{QStringLiteral("DSPStore"), {}, 0}, "delta", delta);
}

QCborMap firstPart(const QCborMap& delta)
{
    return delta.value(QStringLiteral("inserted")).toArray().first().toMap();
}

// A delta in column form whose first part has one entry replaced, or removed by an undefined value.
QCborMap withFirstPart(const QCborMap& delta, const char* key, const QCborValue& value)
{
    QCborArray parts = delta.value(QStringLiteral("inserted")).toArray();
    parts[0] = value.isUndefined() ? without(firstPart(delta), key) : with(firstPart(delta), key, value);
    return with(delta, "inserted", parts);
}

QCborMap changeMap(int kind, const QCborArray& original, const QCborArray& current, const QCborArray& assigned)
{
    return QCborMap{{QStringLiteral("kind"), kind},
                    {QStringLiteral("original"), original},
                    {QStringLiteral("current"), current},
                    {QStringLiteral("assigned"), assigned}};
}

template <typename Decode>
void decodeOrProtocolError(Decode decode, QByteArrayView bytes)
{
    try {
        decode(bytes);
    } catch (const ProtocolError&) {
    }
}

} // namespace

TEST(Codec, everyRequestSurvivesTheWire)
{
    for (const Request& request : sampleRequests()) {
        SCOPED_TRACE(request.index());
        EXPECT_EQ(difference(decodeRequest(encodeRequest(request)), request), "");
    }
}

TEST(Codec, everyReplySurvivesTheWire)
{
    for (const Reply& reply : sampleReplies()) {
        SCOPED_TRACE(reply.index());
        EXPECT_EQ(difference(decodeReply(encodeReply(reply)), reply), "");
    }
}

TEST(Codec, nullStaysApartFromEmptyText)
{
    DataPacket sent{{field("BNo", FieldType::Text, Nullable, 50)}, {{QVariant()}, {QString()}, {text("")}}};
    const auto reply = std::get<OpenReply>(decodeReply(encodeReply(OpenReply{sent})));
    EXPECT_FALSE(reply.packet.value(0, 0).isValid());
    for (int row : {1, 2}) {
        const QVariant empty = reply.packet.value(row, 0);
        ASSERT_EQ(empty.typeId(), QMetaType::QString);
        EXPECT_TRUE(empty.toString().isEmpty());
        EXPECT_FALSE(empty.toString().isNull()) << "code testing isNull must not take '' for NULL";
    }
    const auto params = std::get<OpenRequest>(decodeRequest(encodeRequest(OpenRequest{"DPSQL", "x", {QVariant(), text("")}}))).params;
    EXPECT_FALSE(params[0].isValid());
    EXPECT_FALSE(params[1].toString().isNull());
}

// The forms other peers build on: money as units, date-times as day numbers in typed columns,
// and self-describing tags where no column type is known.
TEST(Codec, valuesHaveTheDocumentedWireForm)
{
    DataPacket sent{{field("Total", FieldType::Money), field("OpenDate", FieldType::DateTime),
                     field("isFinish", FieldType::Boolean), field("BNo", FieldType::Text)},
                    {{money(-123456), at(2024, 5, 6, 12), true, text("张三")},
                     {money(1), QVariant(), false, text("")}}};
    const QCborMap reply = decodedMap(encodeReply(OpenReply{sent}));
    EXPECT_EQ(reply.value(QStringLiteral("rows")).toInteger(), 2);
    const QCborArray columns = reply.value(QStringLiteral("columns")).toArray();
    ASSERT_EQ(columns.size(), 4);

    const QCborMap total = columns.at(0).toMap();
    EXPECT_EQ(total.value(QStringLiteral("width")).toInteger(), 4);
    EXPECT_EQ(total.value(QStringLiteral("values")).toByteArray(), packed(4, {-123456, 1}));
    EXPECT_FALSE(total.contains(QStringLiteral("nulls")));

    const QCborMap openDate = columns.at(1).toMap();
    EXPECT_EQ(openDate.value(QStringLiteral("values")).toByteArray(), doubles({45418.5, 0}));
    EXPECT_EQ(openDate.value(QStringLiteral("nulls")).toByteArray(), QByteArray(1, '\x02'));

    EXPECT_EQ(columns.at(2).toMap().value(QStringLiteral("values")).toByteArray(), packed(1, {1, 0}));

    const QCborMap name = columns.at(3).toMap();
    EXPECT_EQ(name.value(QStringLiteral("width")).toInteger(), 1);
    EXPECT_EQ(name.value(QStringLiteral("lengths")).toByteArray(), packed(1, {6, 0}));
    EXPECT_EQ(name.value(QStringLiteral("values")).toByteArray(), QStringLiteral("张三").toUtf8());

    const QCborArray params = decodedMap(encodeRequest(OpenRequest{"DPSQL", "x", {money(-123456), at(2024, 5, 6, 12)}}))
                                  .value(QStringLiteral("params"))
                                  .toArray();
    EXPECT_EQ(params.at(0).tag(), QCborTag(4));
    EXPECT_EQ(params.at(0).taggedValue().toArray(), (QCborArray{-4, -123456}));
    EXPECT_EQ(params.at(1).tag(), QCborTag(1899));
    EXPECT_DOUBLE_EQ(params.at(1).taggedValue().toDouble(), 45418.5);
}

TEST(Codec, valuesAreSentAsTheirColumnType)
{
    struct Case {
        const char* intent;
        FieldType type;
        QVariant sent;
        QVariant received;
    };
    const QVariant dayNumberWithMilliseconds = 45418.5 + 0.4 / 86400;
    const std::vector<Case> cases{
        {"an int becomes qint64", FieldType::Integer, 5, integer(5)},
        {"a whole double in an integer column", FieldType::Integer, 7.0, integer(7)},
        {"a bool in an integer column", FieldType::Integer, true, integer(1)},
        {"an integer in a double column", FieldType::Double, 3, 3.0},
        {"money in a double column", FieldType::Double, money(25000), 2.5},
        {"a double in a money column is rounded to four decimals", FieldType::Money, 0.30000000000000004, money(3000)},
        {"an integer in a money column", FieldType::Money, 12, money(120000)},
        {"a non-zero integer in a boolean column", FieldType::Boolean, -1, true},
        {"a date in a date-time column", FieldType::DateTime, QDate(2024, 5, 6), at(2024, 5, 6)},
        {"a stored day number, to the second", FieldType::DateTime, dayNumberWithMilliseconds, at(2024, 5, 6, 12)},
        {"a time alone falls on day 0", FieldType::DateTime, QTime(6, 30), at(1899, 12, 30, 6, 30)},
        {"an invalid date-time is NULL", FieldType::DateTime, QDateTime(), QVariant()},
        {"a NaN day number is NULL", FieldType::DateTime, std::nan(""), QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        const DataPacket sent{{field("F", c.type)}, {{c.sent}}};
        const auto reply = std::get<OpenReply>(decodeReply(encodeReply(OpenReply{sent})));
        EXPECT_EQ(difference(reply.packet.value(0, 0), c.received), "");
    }
}

TEST(Codec, aValueThatDoesNotFitItsColumnIsNotSent)
{
    struct Case {
        const char* intent;
        FieldType type;
        QVariant value;
    };
    const std::vector<Case> cases{
        {"text in an integer column", FieldType::Integer, text("5")},
        {"a fraction in an integer column", FieldType::Integer, 2.5},
        {"an unsigned beyond qint64", FieldType::Integer, QVariant::fromValue(std::numeric_limits<quint64>::max())},
        {"text in a money column", FieldType::Money, text("1.5")},
        {"NaN in a money column", FieldType::Money, std::nan("")},
        {"a huge double in a money column", FieldType::Money, 1e300},
        {"text in a boolean column", FieldType::Boolean, text("true")},
        {"text in a date-time column", FieldType::DateTime, text("2024-05-06")},
        {"a day number beyond year 9999", FieldType::DateTime, 1e9},
        {"a number in a text column", FieldType::Text, integer(1)},
        {"text in a blob column", FieldType::Blob, text("x")},
        {"a number in a dataset column", FieldType::Dataset, integer(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent);
        EXPECT_THROW(encodeReply(OpenReply{DataPacket{{field("F", c.type)}, {{c.value}}}}), ProtocolError);
    }
}

TEST(Codec, malformedMessagesAreNotSent)
{
    EXPECT_THROW(encodeRequest(OpenRequest{"DPSQL", "x", {QStringList{"a"}}}), ProtocolError);
    EXPECT_THROW(encodeRequest(OpenRequest{"DPSQL", "x", {QPoint(1, 2)}}), ProtocolError);
    EXPECT_THROW(encodeReply(OpenReply{DataPacket{{field("A", FieldType::Integer)}, {{integer(1), integer(2)}}}}),
                 ProtocolError);

    Delta shortMarks = roomChanges();
    shortMarks.rows[1].assigned = {true};
    EXPECT_THROW(encodeRequest(ApplyRequest{"DPSQL1", shortMarks, 0}), ProtocolError);

    Delta detailUnderText = billChanges();
    detailUnderText.rows[0].details[0].parentField = 5;
    EXPECT_THROW(encodeRequest(ApplyRequest{"DSPXF", detailUnderText, 0}), ProtocolError);

    Delta bothForms = roomsInColumns();
    bothForms.rows = roomChanges().rows;
    EXPECT_THROW(encodeRequest(ApplyRequest{"DSPStore", bothForms, 0}), ProtocolError);

    Delta partOfOtherFields = roomsInColumns();
    partOfOtherFields.insertedParts.push_back(DataPacket{{field("A", FieldType::Integer)}, {{integer(1)}}});
    EXPECT_THROW(encodeRequest(ApplyRequest{"DSPStore", partOfOtherFields, 0}), ProtocolError);

    FieldDef unknownFlag = field("A", FieldType::Integer, 64);
    EXPECT_THROW(encodeReply(OpenReply{DataPacket{{unknownFlag}, {}}}), ProtocolError);
}

TEST(Codec, repliesThatBreakTheRulesAreRejected)
{
    const QCborMap integerField = fieldMap(FieldType::Integer);
    const QCborMap oneInteger = column({{"width", 1}, {"values", packed(1, {5})}});
    const auto text = [](const QByteArray& lengths, const QByteArray& bytes) {
        return column({{"width", 1}, {"lengths", lengths}, {"values", bytes}});
    };
    const std::vector<std::pair<const char*, QByteArray>> cases{
        {"values that are text", openReplyWithColumn(FieldType::Integer, 1, column({{"width", 1}, {"values", QStringLiteral("5")}}))},
        {"fewer values than rows", openReplyWithColumn(FieldType::Integer, 2, oneInteger)},
        {"more values than rows", openReplyWithColumn(FieldType::Money, 1, column({{"width", 2}, {"values", packed(2, {1, 2})}}))},
        {"an integer width of 3", openReplyWithColumn(FieldType::Integer, 1, column({{"width", 3}, {"values", QByteArray(3, '\0')}}))},
        {"integers without a width", openReplyWithColumn(FieldType::Integer, 1, column({{"values", packed(1, {5})}}))},
        {"a boolean that is 2", openReplyWithColumn(FieldType::Boolean, 1, column({{"width", 1}, {"values", packed(1, {2})}}))},
        {"a boolean of Jet's -1", openReplyWithColumn(FieldType::Boolean, 1, column({{"width", 1}, {"values", packed(1, {-1})}}))},
        {"doubles cut short", openReplyWithColumn(FieldType::Double, 1, column({{"values", QByteArray(7, '\0')}}))},
        {"a day number beyond year 9999", openReplyWithColumn(FieldType::DateTime, 1, column({{"values", doubles({1e9})}}))},
        {"a NaN day number", openReplyWithColumn(FieldType::DateTime, 1, column({{"values", doubles({std::nan("")})}}))},
        {"text lengths beyond the bytes", openReplyWithColumn(FieldType::Text, 1, text(packed(1, {4}), "abc"))},
        {"text lengths short of the bytes", openReplyWithColumn(FieldType::Text, 1, text(packed(1, {2}), "abc"))},
        {"a negative text length", openReplyWithColumn(FieldType::Memo, 2, text(packed(1, {-1, 4}), "abc"))},
        {"texts without lengths", openReplyWithColumn(FieldType::Text, 1, column({{"width", 1}, {"values", QByteArray("x")}}))},
        {"a null bitmap too short", openReplyWithColumn(FieldType::Integer, 9, column({{"width", 1}, {"values", QByteArray(9, '\0')}, {"nulls", QByteArray(1, '\0')}}))},
        {"no values, yet a row not NULL", openReplyWithColumn(FieldType::Integer, 2, column({{"nulls", QByteArray(1, '\x01')}}))},
        {"no values and no bitmap", openReplyWithColumn(FieldType::Text, 1, column({}))},
        {"fewer packets than rows", openReplyWithColumn(FieldType::Dataset, 2, column({{"packets", QCborArray{QCborValue::Null}}}))},
        {"a dataset column of integers", openReplyWithColumn(FieldType::Dataset, 1, oneInteger)},
        {"a packet that is no map", openReplyWithColumn(FieldType::Dataset, 1, column({{"packets", QCborArray{1}}}))},
        {"fewer columns than fields", cbor(openReplyMap(integerField, 0, QCborArray{}))},
        {"more columns than fields", cbor(openReplyMap(integerField, 0, QCborArray{QCborMap(), QCborMap()}))},
        {"a column that is no map", cbor(openReplyMap(integerField, 0, QCborArray{1}))},
        {"a negative row count", cbor(openReplyMap(integerField, -1, QCborArray{QCborMap()}))},
        {"a row count no frame can hold", cbor(openReplyMap(integerField, qint64(1) << 40, QCborArray{QCborMap()}))},
        {"a row count that is no integer", cbor(with(openReplyMap(integerField, 0, {QCborMap()}), "rows", QCborArray()))},
        {"no columns", cbor(without(openReplyMap(integerField, 0, {QCborMap()}), "columns"))},
        {"no fields", cbor(without(openReplyMap(integerField, 0, {QCborMap()}), "fields"))},
        {"more that is no boolean", cbor(with(openReplyMap(integerField, 0, {QCborMap()}), "more", 1))},
        {"rows that continue no open", cbor(QCborMap{{QStringLiteral("op"), QStringLiteral("rows")},
                                                      {QStringLiteral("rows"), 0},
                                                      {QStringLiteral("columns"), QCborArray()}})},
        {"field type 0", cbor(openReplyMap(with(integerField, "type", 0), 0, {QCborMap()}))},
        {"field type 10", cbor(openReplyMap(with(integerField, "type", 10), 0, {QCborMap()}))},
        {"an unknown field flag", cbor(openReplyMap(with(integerField, "flags", 16), 0, {QCborMap()}))},
        {"a field name that is no text", cbor(openReplyMap(with(integerField, "name", 1), 0, {QCborMap()}))},
        {"a field without a name", cbor(openReplyMap(without(integerField, "name"), 0, {QCborMap()}))},
        {"a negative width", cbor(openReplyMap(with(integerField, "width", -1), 0, {QCborMap()}))},
        {"detail fields under a text field",
         cbor(openReplyMap(with(fieldMap(FieldType::Text), "detail", QCborArray()), 0, {QCborMap()}))},
        {"an unknown error kind", cbor(QCborMap{{QStringLiteral("op"), QStringLiteral("error")},
                                                {QStringLiteral("kind"), 7},
                                                {QStringLiteral("message"), QStringLiteral("x")}})},
        {"a negative error count", cbor(QCborMap{{QStringLiteral("op"), QStringLiteral("apply")},
                                                 {QStringLiteral("errors"), -1},
                                                 {QStringLiteral("rows"), QCborArray()}})},
        {"an affected count beyond int", cbor(QCborMap{{QStringLiteral("op"), QStringLiteral("execute")},
                                                       {QStringLiteral("affected"), qint64(1) << 40}})},
        {"an unknown reply", cbor(QCborMap{{QStringLiteral("op"), QStringLiteral("notice")}})},
        {"a save state of 4", cbor(QCborMap{{QStringLiteral("op"), QStringLiteral("saveState")}, {QStringLiteral("state"), 4}})},
        {"a save state without its state", cbor(QCborMap{{QStringLiteral("op"), QStringLiteral("saveState")}})},
        {"a request where a reply belongs", encodeRequest(OpenRequest{"DPSQL", "x", {}})},
        {"bytes after the message", encodeReply(TransactionReply{}) + '\0'},
        {"nothing at all", QByteArray()},
        {"an array claiming 2^64 items", QByteArray::fromHex("9bffffffffffffffff")},
        {"text claiming 2^64 bytes", QByteArray::fromHex("7bffffffffffffffff")},
        {"arrays nested a hundred thousand deep", QByteArray(100000, char(0x81))},
    };
    for (const auto& [intent, bytes] : cases) {
        SCOPED_TRACE(intent);
        EXPECT_THROW(decodeReply(bytes), ProtocolError);
    }
}

TEST(Codec, requestsThatBreakTheRulesAreRejected)
{
    const Request open = OpenRequest{"DPSQL", "select 1", {}};
    const Request hello = HelloRequest{};
    const QCborArray one{1};
    const QCborArray none;
    const QCborMap encodedRoomChanges =
        decodedMap(encodeRequest(ApplyRequest{"x", roomChanges(), 0})).value(QStringLiteral("delta")).toMap();
    const QCborMap encodedRoomsInColumns =
        decodedMap(encodeRequest(ApplyRequest{"x", roomsInColumns(), 0})).value(QStringLiteral("delta")).toMap();
    QCborArray fewerColumns = firstPart(encodedRoomsInColumns).value(QStringLiteral("columns")).toArray();
    fewerColumns.removeLast();
    const std::vector<std::pair<const char*, QByteArray>> cases{
        {"an array, not a map", cbor(QCborArray{QStringLiteral("open")})},
        {"no op", cbor(without(decodedMap(encodeRequest(open)), "op"))},
        {"an op that is no text", requestWith(open, "op", 1)},
        {"an unknown op", requestWith(open, "op", QStringLiteral("drop"))},
        {"no SQL", cbor(without(decodedMap(encodeRequest(open)), "sql"))},
        {"SQL that is no text", requestWith(open, "sql", 1)},
        {"a provider that is no text", requestWith(open, "provider", QCborValue::Null)},
        {"params that are no array", requestWith(open, "params", QStringLiteral("x"))},
        {"a decimal with two places", requestWith(open, "params", QCborArray{QCborValue(QCborTag(4), QCborArray{-2, 1})})},
        {"a decimal that is no pair", requestWith(open, "params", QCborArray{QCborValue(QCborTag(4), 5)})},
        {"a date-time tag on text", requestWith(open, "params", QCborArray{QCborValue(QCborTag(1899), QStringLiteral("2024"))})},
        {"an unknown tag", requestWith(open, "params", QCborArray{QCborValue(QCborTag(99), 1)})},
        {"an undefined parameter", requestWith(open, "params", QCborArray{QCborValue()})},
        {"a version that is no integer", requestWith(hello, "version", QStringLiteral("1"))},
        {"a hello without key", cbor(without(decodedMap(encodeRequest(hello)), "key"))},
        {"no delta", requestWith(ApplyRequest{}, "delta", QCborValue::Null)},
        {"change kind 4", applyWithChange(changeMap(4, none, QCborArray{1}, none))},
        {"an original of the wrong length", applyWithChange(changeMap(2, QCborArray{1, 2}, one, none))},
        {"marks that are no booleans", applyWithChange(changeMap(1, none, one, QCborArray{1}))},
        {"marks for too many fields", applyWithChange(changeMap(1, none, one, QCborArray{true, true}))},
        {"a value of the wrong type", applyWithChange(changeMap(1, none, QCborArray{QStringLiteral("1")}, none))},
        {"a nested delta under an integer field",
         applyWithChange(with(changeMap(1, none, one, none), "details",
                              QCborArray{with(encodedRoomChanges, "parent", 0)}))},
        {"new rows in column form beside row changes",
         applyWithDelta(with(encodedRoomsInColumns, "rows", QCborArray{}))},
        {"a delta with neither row changes nor new rows", applyWithDelta(without(encodedRoomChanges, "rows"))},
        {"new rows in column form without a part", applyWithDelta(with(encodedRoomsInColumns, "inserted", QCborArray{}))},
        {"a part cut short", applyWithDelta(withFirstPart(encodedRoomsInColumns, "rows", 4))},
        {"a part with a column too few",
         applyWithDelta(withFirstPart(encodedRoomsInColumns, "columns", fewerColumns))},
        {"a part without its row count", applyWithDelta(withFirstPart(encodedRoomsInColumns, "rows", QCborValue()))},
        {"a reply where a request belongs", encodeReply(HelloReply{})},
        {"a save key of 31 digits", requestWith(TransactionRequest{TransactionOp::Commit}, "save",
                                                QCborMap{{QStringLiteral("key"), QString(31, u'a')}})},
        {"a save key that is no hexadecimal", requestWith(TransactionRequest{TransactionOp::Commit}, "save",
                                                          QCborMap{{QStringLiteral("key"), QString(32, u'g')}})},
        {"a save without its key", requestWith(TransactionRequest{TransactionOp::Commit}, "save",
                                               QCborMap{{QStringLiteral("station"), QStringLiteral("x")}})},
        {"a save key with a begin", requestWith(TransactionRequest{TransactionOp::Begin}, "save",
                                                QCborMap{{QStringLiteral("key"), QString(32, u'a')}})},
        {"a question without its key", cbor(QCborMap{{QStringLiteral("op"), QStringLiteral("saveState")}})},
    };
    for (const auto& [intent, bytes] : cases) {
        SCOPED_TRACE(intent);
        EXPECT_THROW(decodeRequest(bytes), ProtocolError);
    }
}

TEST(Codec, everyTruncationIsRejected)
{
    const QByteArray request = encodeRequest(ApplyRequest{"DSPXF", billChanges(), 0});
    const QByteArray reply = encodeReply(OpenReply{everyTypePacket()});
    for (qsizetype length = 0; length < request.size(); ++length)
        ASSERT_THROW(decodeRequest(QByteArrayView(request).first(length)), ProtocolError) << length;
    for (qsizetype length = 0; length < reply.size(); ++length)
        ASSERT_THROW(decodeReply(QByteArrayView(reply).first(length)), ProtocolError) << length;
}

// Whatever arrives, decoding ends in a message or a ProtocolError: never another exception or a crash.
TEST(Codec, randomAndMutatedBytesNeverCrash)
{
    std::mt19937 random(20240506);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes(std::uniform_int_distribution<int>(0, 80)(random), Qt::Uninitialized);
        for (char& c : bytes)
            c = char(byte(random));
        decodeOrProtocolError(decodeRequest, bytes);
        decodeOrProtocolError([](QByteArrayView message) { return decodeReply(message); }, bytes);
    }
    const QByteArray request = encodeRequest(ApplyRequest{"DSPXF", billChanges(), 0});
    const QByteArray reply = encodeReply(ApplyReply{sampleApplyResult()});
    for (int round = 0; round < 3000; ++round) {
        for (const QByteArray& original : {request, reply}) {
            QByteArray mutated = original;
            for (int flips = 1 + round % 3; flips > 0; --flips)
                mutated[std::uniform_int_distribution<qsizetype>(0, mutated.size() - 1)(random)] = char(byte(random));
            decodeOrProtocolError(decodeRequest, mutated);
            decodeOrProtocolError([](QByteArrayView message) { return decodeReply(message); }, mutated);
        }
    }
}

TEST(Frames, lengthIsBigEndianBeforeTheMessage)
{
    EXPECT_EQ(frame("abc"), QByteArray("\0\0\0\3abc", 7));
    EXPECT_EQ(frame({}), QByteArray(4, '\0'));
    QByteArray large(0x10203, 'x');
    EXPECT_EQ(frame(large).first(4), QByteArray("\0\1\2\3", 4));
}

TEST(Frames, messagesComeOutWholeAndInOrder)
{
    const QByteArray first = encodeRequest(HelloRequest{});
    const QByteArray second = encodeRequest(OpenRequest{"DPSQL", "select 1", {}});
    const QByteArray stream = frame(first) + frame(second);

    QByteArray both = stream;
    EXPECT_EQ(takeFrame(both), first);
    EXPECT_EQ(takeFrame(both), second);
    EXPECT_EQ(takeFrame(both), std::nullopt);
    EXPECT_TRUE(both.isEmpty());

    QByteArray buffer;
    QList<QByteArray> taken;
    for (char c : stream) {
        buffer.append(c);
        while (auto message = takeFrame(buffer))
            taken.append(*message);
    }
    EXPECT_EQ(taken, (QList<QByteArray>{first, second}));
    EXPECT_TRUE(buffer.isEmpty());
}

TEST(Frames, anOversizedLengthFailsAsSoonAsTheHeaderIsIn)
{
    QByteArray header(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(MaxFrameSize) + 1, header.data());
    QByteArray buffer = header.first(3);
    EXPECT_EQ(takeFrame(buffer), std::nullopt);
    buffer = header;
    EXPECT_THROW(takeFrame(buffer), ProtocolError);

    qToBigEndian<quint32>(quint32(MaxFrameSize), header.data());
    buffer = header;
    EXPECT_EQ(takeFrame(buffer), std::nullopt) << "the largest allowed frame is waited for";

    EXPECT_THROW(frame(QByteArray(MaxFrameSize + 1, '\0')), ProtocolError);
}

TEST(DataPacket, fieldsAreFoundWhateverTheLetterCase)
{
    const DataPacket packet{{field("Aut_ID", FieldType::Integer), field("UseTime", FieldType::Integer),
                             field("名称", FieldType::Text)},
                            {}};
    EXPECT_EQ(packet.fieldIndex(u"aut_id"), 0);
    EXPECT_EQ(packet.fieldIndex(u"Usetime"), 1);
    EXPECT_EQ(packet.fieldIndex(u"USETIME"), 1);
    EXPECT_EQ(packet.fieldIndex(QStringLiteral("名称")), 2);
    EXPECT_EQ(packet.fieldIndex(u"Use"), -1);
    EXPECT_EQ(packet.fieldIndex(u""), -1);
}

// A packet built in memory keeps its NULL bitmap only up to its last NULL; joining it to another
// must still take every row.
TEST(DataPacket, partsWhoseLastNullComesEarlyJoinWhole)
{
    const QList<FieldDef> fields{field("N", FieldType::Integer), field("D", FieldType::Double)};
    const auto part = [&](qint64 first) {
        std::vector<Column> columns{Column(FieldType::Integer), Column(FieldType::Double)};
        columns[0].appendNull();
        columns[1].appendNull();
        for (qint64 n = first; n < first + 20; ++n) {
            columns[0].appendInteger(n);
            columns[1].appendDouble(double(n));
        }
        return DataPacket::fromColumns(fields, std::move(columns));
    };
    DataPacket joined = part(1);
    joined.appendRows(part(100));
    ASSERT_EQ(joined.rowCount(), 42);
    EXPECT_FALSE(joined.value(21, 0).isValid());
    EXPECT_EQ(joined.value(41, 0).toLongLong(), 119);
    EXPECT_EQ(joined.value(41, 1).toDouble(), 119.0);
}
