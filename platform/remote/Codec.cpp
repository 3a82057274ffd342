/*
 * Encodes and decodes the request and reply messages of the remote protocol as CBOR maps, each
 * with an 'op' entry naming its kind. Writing visits the request or reply and streams it through
 * CborWriter, counting every map's and array's entries before writing them. Reading streams the
 * bytes through CborReader into readEntries, which records a map's keys, refuses duplicates and
 * rereads entries that need a key coming later, such as rows before their fields or anything
 * before the op. Packets travel column by column, as null bitmaps and packed arrays; an open reply
 * or batch result may name its field list by a number the peer keeps, tracked in SentFieldLists
 * and ReceivedFieldLists. Frames put a big-endian 32-bit length before each message.
 */
#include "remote/Codec.h"

#include "remote/CborReader.h"
#include "remote/CborWriter.h"
#include "remote/FieldLists.h"
#include "text/JetDate.h"
#include "text/VariantNumbers.h"

#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <type_traits>

namespace kv::remote {

namespace {

// A visitor made of one lambda per message kind.
template <class... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};

// Values without a field type (parameters, rows read back after an apply) say what they are:
// money as a CBOR decimal fraction with exponent -4, date-times under a tag of our own.
constexpr QCborTag MoneyTag = QCborTag(QCborKnownTags::Decimal);
constexpr QCborTag JetDaysTag = QCborTag(1899);
// The exponent every money fraction carries on the wire; readDecimalFraction refuses any other.
constexpr qint64 MoneyExponent = -Money::Decimals;

// Every flag bit a field may carry: writeField refuses any other, and readField accepts flag
// numbers from 0 up to this value.
constexpr int KnownFieldFlags = KeyField | AutoIncrement | ReadOnly | Nullable;

namespace Key {
// The map keys on the wire, all ASCII, compared byte by byte with incoming keys through KeyText.
constexpr QLatin1String Op("op");
constexpr QLatin1String Service("service");
constexpr QLatin1String Version("version");
constexpr QLatin1String AccessKey("key");
constexpr QLatin1String Workstation("workstation");
constexpr QLatin1String Provider("provider");
constexpr QLatin1String Sql("sql");
constexpr QLatin1String Params("params");
constexpr QLatin1String Delta("delta");
constexpr QLatin1String MaxErrors("maxErrors");
constexpr QLatin1String Kind("kind");
constexpr QLatin1String Message("message");
constexpr QLatin1String Fields("fields");
constexpr QLatin1String FieldsId("fieldsId");
constexpr QLatin1String Rows("rows");
constexpr QLatin1String Affected("affected");
constexpr QLatin1String Errors("errors");
constexpr QLatin1String Name("name");
constexpr QLatin1String Type("type");
constexpr QLatin1String Width("width");
constexpr QLatin1String Flags("flags");
constexpr QLatin1String Table("table");
constexpr QLatin1String Column("column");
constexpr QLatin1String Detail("detail");
constexpr QLatin1String Parent("parent");
constexpr QLatin1String Original("original");
constexpr QLatin1String Current("current");
constexpr QLatin1String Assigned("assigned");
constexpr QLatin1String Details("details");
constexpr QLatin1String Row("row");
constexpr QLatin1String Error("error");
constexpr QLatin1String Stored("stored");
constexpr QLatin1String Columns("columns");
constexpr QLatin1String More("more");
constexpr QLatin1String Nulls("nulls");
constexpr QLatin1String Values("values");
constexpr QLatin1String Lengths("lengths");
constexpr QLatin1String Packets("packets");
constexpr QLatin1String Opens("opens");
constexpr QLatin1String Results("results");
constexpr QLatin1String Save("save");
constexpr QLatin1String SaveKey("saveKey");
constexpr QLatin1String Station("station");
constexpr QLatin1String Operator("operator");
constexpr QLatin1String State("state");
constexpr QLatin1String Answer("answer");
constexpr QLatin1String Inserted("inserted");
} // namespace Key

namespace Op {
// The op values; hello, open, execute, apply, batch and saveState each name both a request and its
// reply.
constexpr QLatin1String Hello("hello");
constexpr QLatin1String Open("open");
constexpr QLatin1String Execute("execute");
constexpr QLatin1String Apply("apply");
constexpr QLatin1String Begin("begin");
constexpr QLatin1String Commit("commit");
constexpr QLatin1String Rollback("rollback");
constexpr QLatin1String Error("error");
constexpr QLatin1String Transaction("transaction");
constexpr QLatin1String Rows("rows");
constexpr QLatin1String Batch("batch");
constexpr QLatin1String SaveState("saveState");
} // namespace Op

[[noreturn]] void fail(const QString& reason)
{
    // Every encoding and decoding failure in this file ends here as ProtocolError.
    throw ProtocolError(reason.toStdString());
}

// ---- plain values ------------------------------------------------------------------------------

template <typename T>
bool holds(const QVariant& value)
{
    // An exact type match, without conversion: a variant holding another type that could convert
    // is not taken.
    return value.metaType() == QMetaType::fromType<T>();
}

bool isSqlNull(const QVariant& value)
{
    // Both writeTyped and writeTagged decide NULL here, so typed and untyped values agree on what
    // goes as CBOR null.
    return value.isNull();
}

qsizetype bitmapSize(qsizetype rows)
{
    // Rounds up to whole bytes: 9 rows need 2, 8 rows 1, 0 rows none.
    return (rows + 7) / 8;
}

// A row count no message can exceed: every row takes at least one bit of a frame.
constexpr qint64 MaxRowsInMessage = qint64(MaxFrameSize) * 8;

// The value a QVariant holds, read in place; only for a variant known to hold a T.
template <typename T>
const T& stored(const QVariant& value)
{
    return *static_cast<const T*>(value.constData());
}

void checkParentField(const Delta& detail, const QList<FieldDef>& parentFields)
{
    // A nested delta names its place by the index of a parent field, which must exist and be a
    // Dataset field; both writing and reading check it.
    const int index = detail.parentField;
    if (index < 0 || index >= parentFields.size() || parentFields[index].type != FieldType::Dataset)
        fail(QStringLiteral("a nested delta names %1, which is no dataset field").arg(index));
}

QLatin1String transactionOpName(TransactionOp op)
{
    switch (op) {
    case TransactionOp::Begin:
        return Op::Begin;
    case TransactionOp::Commit:
        return Op::Commit;
    case TransactionOp::Rollback:
        return Op::Rollback;
    }
    // Reached only for a value outside the enum, for which no case returns.
    fail(QStringLiteral("unknown transaction operation %1").arg(int(op)));
}

// ---- writing -----------------------------------------------------------------------------------
// Messages go straight from the request or reply into their bytes, without a tree of CBOR values
// in between.

void writeEntry(CborWriter& out, QLatin1String key, const QString& text)
{
    // A map entry is a key followed by its value, two items that the caller's startMap counts as
    // one entry.
    out.append(key);
    out.append(text);
}

void writeEntry(CborWriter& out, QLatin1String key, QLatin1String text)
{
    out.append(key);
    out.append(text);
}

void writeEntry(CborWriter& out, QLatin1String key, qint64 number)
{
    out.append(key);
    out.append(number);
}

void writeDays(CborWriter& out, double days)
{
    // A NaN day number stands for no date and goes as CBOR null.
    if (std::isnan(days))
        out.appendNull();
    else
        out.append(days);
}

void writePacket(CborWriter& out, const DataPacket& packet);

[[noreturn]] void valueDoesNotFit(const QVariant& value, const FieldDef& field)
{
    fail(QStringLiteral("a value of type %1 does not fit field %2")
             .arg(QString::fromLatin1(value.typeName()), field.name));
}

// Writes the value in its field's wire form; false when it has no such form.
bool writeAsFieldType(CborWriter& out, const QVariant& value, FieldType type)
{
    // Each case converts through a wire helper that gives nothing when the variant has no such
    // form; a case that breaks falls through to false.
    switch (type) {
    case FieldType::Integer:
        if (const auto number = wireIntegerOf(value)) {
            out.append(*number);
            return true;
        }
        break;
    case FieldType::Double:
        if (const auto number = wireDoubleOf(value)) {
            out.append(*number);
            return true;
        }
        break;
    case FieldType::Money:
        if (const auto units = wireMoneyUnitsOf(value)) {
            out.append(*units);
            return true;
        }
        break;
    case FieldType::Boolean:
        if (const auto flag = wireBooleanOf(value)) {
            out.append(*flag);
            return true;
        }
        break;
    case FieldType::DateTime:
        if (const auto days = wireDayNumberOf(value)) {
            writeDays(out, *days);
            return true;
        }
        break;
    case FieldType::Text:
    case FieldType::Memo:
        // Text, memo and blob fields take only the exact Qt type, with no conversion.
        if (value.typeId() == QMetaType::QString) {
            out.append(stored<QString>(value));
            return true;
        }
        break;
    case FieldType::Blob:
        if (value.typeId() == QMetaType::QByteArray) {
            out.append(stored<QByteArray>(value));
            return true;
        }
        break;
    case FieldType::Dataset:
        if (holds<DataPacket>(value)) {
            writePacket(out, stored<DataPacket>(value));
            return true;
        }
        break;
    }
    return false;
}

void writeTyped(CborWriter& out, const QVariant& value, const FieldDef& field)
{
    // NULL fits a field of every type.
    if (isSqlNull(value))
        out.appendNull();
    else if (!writeAsFieldType(out, value, field.type))
        valueDoesNotFit(value, field);
}

// For values without a field type, the CBOR kind itself carries the type, with a tag added only
// where no plain kind fits: money and date-times.
void writeTagged(CborWriter& out, const QVariant& value)
{
    if (isSqlNull(value)) {
        out.appendNull();
        return;
    }
    const int type = value.typeId();
    if (type == QMetaType::Bool) {
        out.append(value.toBool());
        return;
    }
    if (isIntegerType(type)) {
        // An integer type that wireIntegerOf cannot take skips the remaining branches and reaches
        // the error at the end.
        if (const auto number = wireIntegerOf(value)) {
            out.append(*number);
            return;
        }
    } else if (isFloatingType(type)) {
        out.append(value.toDouble());
        return;
    } else if (type == QMetaType::QString) {
        out.append(stored<QString>(value));
        return;
    } else if (type == QMetaType::QByteArray) {
        out.append(stored<QByteArray>(value));
        return;
    } else if (holds<Money>(value)) {
        // Money goes as the tag, then [exponent, units]: 12.5 with exponent -4 goes as [-4,
        // 125000].
        out.append(MoneyTag);
        out.startArray(2);
        out.append(MoneyExponent);
        out.append(qint64(stored<Money>(value).units()));
        return;
    } else if (const auto days = wireDaysOf(value)) {
        // A NaN day number goes as a bare null without the tag, so it reads back as NULL rather
        // than as a date-time.
        if (!std::isnan(*days))
            out.append(JetDaysTag);
        writeDays(out, *days);
        return;
    } else if (holds<DataPacket>(value)) {
        writePacket(out, stored<DataPacket>(value));
        return;
    }
    fail(QStringLiteral("a value of type %1 cannot be sent").arg(QString::fromLatin1(value.typeName())));
}

void writeTaggedList(CborWriter& out, const QVariantList& values)
{
    out.startArray(quint64(values.size()));
    for (const QVariant& value : values)
        writeTagged(out, value);
}

void writeFields(CborWriter& out, const QList<FieldDef>& fields);

void writeField(CborWriter& out, const FieldDef& field)
{
    // Flags outside KnownFieldFlags are refused before anything of the field is written.
    if ((field.flags & ~KnownFieldFlags) != 0)
        fail(QStringLiteral("field %1 has unknown flags").arg(field.name));
    const bool hasWidth = field.width != 0;
    const bool hasTable = !field.baseTable.isEmpty();
    const bool hasColumn = !field.baseColumn.isEmpty();
    const bool hasDetail = !field.detailFields.isEmpty();
    // Name, type and flags always, and each optional entry only when set, so the count matches
    // what follows: a field with a width and a base table gives a map of 5.
    out.startMap(quint64(3 + int(hasWidth) + int(hasTable) + int(hasColumn) + int(hasDetail)));
    writeEntry(out, Key::Name, field.name);
    writeEntry(out, Key::Type, qint64(field.type));
    writeEntry(out, Key::Flags, qint64(field.flags));
    if (hasWidth)
        writeEntry(out, Key::Width, qint64(field.width));
    if (hasTable)
        writeEntry(out, Key::Table, field.baseTable);
    if (hasColumn)
        writeEntry(out, Key::Column, field.baseColumn);
    if (hasDetail) {
        out.append(Key::Detail);
        // Detail fields nest as a field list of their own, through writeFields.
        writeFields(out, field.detailFields);
    }
}

void writeFields(CborWriter& out, const QList<FieldDef>& fields)
{
    out.startArray(quint64(fields.size()));
    for (const FieldDef& field : fields)
        writeField(out, field);
}

void writeRow(CborWriter& out, const QVariantList& row, const QList<FieldDef>& fields)
{
    // A row holds exactly one value per field, in field order.
    if (row.size() != fields.size())
        fail(QStringLiteral("a row has %1 values for %2 fields").arg(row.size()).arg(fields.size()));
    out.startArray(quint64(row.size()));
    for (qsizetype i = 0; i < row.size(); ++i)
        writeTyped(out, row[i], fields[i]);
}

// A delta row leaves out the values its kind does not need: an empty list travels as [].
void writeOptionalRow(CborWriter& out, const QVariantList& row, const QList<FieldDef>& fields)
{
    if (row.isEmpty())
        out.startArray(0);
    else
        writeRow(out, row, fields);
}

void writeNullBits(CborWriter& out, const Column& column)
{
    // The bitmap is sized from the row count, not from the stored bits: those are copied and any
    // shortfall zeroed, and a zero bit means the row is not NULL.
    const qsizetype size = bitmapSize(column.size());
    char* bits = out.appendByteString(size);
    const qsizetype known = std::min(size, column.nullBits().size());
    std::memcpy(bits, column.nullBits().constData(), size_t(known));
    std::memset(bits + known, 0, size_t(size - known));
}

// Texts and blobs travel as their lengths, packed like integers, and their bytes one after the
// other.
void writeBytesColumn(CborWriter& out, const Column& column)
{
    const qsizetype rows = column.size();
    // The longest value sets one width for every length, so the lengths pack into rows × width
    // bytes: 3 rows at width 2 take 6 bytes.
    qsizetype longest = 0;
    for (qsizetype row = 0; row < rows; ++row)
        longest = std::max(longest, column.byteLength(row));
    const int width = integerWidthOf(longest);
    writeEntry(out, Key::Width, qint64(width));
    out.append(Key::Lengths);
    // The lengths are written straight into the message's bytes through the room appendByteString
    // leaves.
    char* lengths = out.appendByteString(rows * width);
    for (qsizetype row = 0; row < rows; ++row)
        writePackedInteger(lengths + row * width, width, column.byteLength(row));
    out.append(Key::Values);
    // All the values' bytes back to back; a reader splits them by the lengths.
    out.append(QByteArrayView(column.packedValues()));
}

// One column of a packet: its arrays as the column holds them; a column whose rows are all NULL
// sends its bitmap alone.
void writeColumn(CborWriter& out, const Column& column)
{
    const qsizetype rows = column.size();
    // Dataset columns send one nested packet or null per row instead of packed arrays.
    if (column.type() == FieldType::Dataset) {
        out.startMap(1);
        out.append(Key::Packets);
        out.startArray(quint64(rows));
        for (qsizetype row = 0; row < rows; ++row) {
            if (column.isNull(row))
                out.appendNull();
            else
                writePacket(out, column.packetAt(row));
        }
        return;
    }
    const bool someNull = column.nullCount() > 0;
    // An empty column sends an empty map and an all-NULL one its bitmap alone; neither sends
    // values, and the reader then requires every bit set.
    if (rows == 0 || column.nullCount() == rows) {
        out.startMap(rows == 0 ? 0 : 1);
        if (rows > 0) {
            out.append(Key::Nulls);
            writeNullBits(out, column);
        }
        return;
    }
    // Each map count adds up the entries written below: width for integer kinds, nulls when some
    // row is NULL, values, and for byte kinds width, lengths and values; a text column with one
    // NULL row gets 4.
    switch (column.type()) {
    case FieldType::Integer:
    case FieldType::Money:
    case FieldType::Boolean:
        out.startMap(someNull ? 3 : 2);
        writeEntry(out, Key::Width, qint64(column.integerWidth()));
        break;
    case FieldType::Double:
    case FieldType::DateTime:
        out.startMap(someNull ? 2 : 1);
        break;
    default:
        out.startMap(someNull ? 4 : 3);
        writeBytesColumn(out, column);
        break;
    }
    if (someNull) {
        out.append(Key::Nulls);
        writeNullBits(out, column);
    }
    // Byte kinds have already sent their values inside writeBytesColumn.
    if (column.type() == FieldType::Text || column.type() == FieldType::Memo || column.type() == FieldType::Blob)
        return;
    out.append(Key::Values);
    out.append(QByteArrayView(column.packedValues()));
}

// The entries of a packet's rows: their number, then one column per field.
void writeRowEntries(CborWriter& out, const DataPacket& packet)
{
    // The row count goes before the columns, so a reader in one pass knows it when the columns
    // arrive; a reader still copes with the other order by putting the columns aside.
    writeEntry(out, Key::Rows, qint64(packet.rowCount()));
    out.append(Key::Columns);
    // One column per field, in field order; the reader refuses any other count.
    out.startArray(quint64(packet.fields.size()));
    for (int field = 0; field < packet.fields.size(); ++field)
        writeColumn(out, packet.column(field));
}

// The entries of a packet, in a packet map or spread into an open reply. The fields come first,
// so that a reader knows them when the columns arrive.
void writePacketEntries(CborWriter& out, const DataPacket& packet)
{
    out.append(Key::Fields);
    writeFields(out, packet.fields);
    writeRowEntries(out, packet);
}

void writePacket(CborWriter& out, const DataPacket& packet)
{
    // Three entries: fields, rows and columns.
    out.startMap(3);
    writePacketEntries(out, packet);
}

void writeDelta(CborWriter& out, const Delta& delta);

void writeChange(CborWriter& out, const RowChange& change, const QList<FieldDef>& fields)
{
    // The assigned marks are either absent or one per field.
    if (!change.assigned.isEmpty() && change.assigned.size() != fields.size())
        fail(QStringLiteral("a delta row marks %1 of %2 fields").arg(change.assigned.size()).arg(fields.size()));
    // Kind, original, current and assigned always; details only when some nested delta is present.
    out.startMap(change.details.empty() ? 4 : 5);
    writeEntry(out, Key::Kind, qint64(change.kind));
    out.append(Key::Original);
    writeOptionalRow(out, change.original, fields);
    out.append(Key::Current);
    writeOptionalRow(out, change.current, fields);
    out.append(Key::Assigned);
    out.startArray(quint64(change.assigned.size()));
    for (bool flag : change.assigned)
        out.append(flag);
    if (!change.details.empty()) {
        out.append(Key::Details);
        out.startArray(quint64(change.details.size()));
        for (const Delta& detail : change.details) {
            // Each nested delta is checked against the fields of this row, as readChange checks it
            // on arrival.
            checkParentField(detail, fields);
            writeDelta(out, detail);
        }
    }
}

// New rows in column form travel under their own key and without 'rows', so that a reader that
// does not know them refuses the delta rather than apply it as empty.
void writeInsertedParts(CborWriter& out, const Delta& delta)
{
    // A delta holds one form or the other, never both; readDelta likewise refuses both or neither.
    if (!delta.rows.isEmpty())
        fail(QStringLiteral("a delta holds both row changes and rows in column form"));
    out.append(Key::Inserted);
    out.startArray(quint64(delta.insertedParts.size()));
    for (const DataPacket& part : delta.insertedParts) {
        // Each part must have the delta's own fields, since parts send none and the reader gives
        // each the delta's.
        if (part.fields != delta.fields)
            fail(QStringLiteral("a part of new rows whose fields are not those of its delta"));
        // A part sends rows and columns only.
        out.startMap(2);
        writeRowEntries(out, part);
    }
}

// The fields come before the rows, so that a reader knows them when the rows arrive.
void writeDelta(CborWriter& out, const Delta& delta)
{
    // Parent, fields, then either rows or inserted: 3 entries in both forms.
    out.startMap(3);
    writeEntry(out, Key::Parent, qint64(delta.parentField));
    out.append(Key::Fields);
    writeFields(out, delta.fields);
    // A delta in column form sends its new rows as packet parts under 'inserted' instead of
    // 'rows'.
    if (delta.inColumns()) {
        writeInsertedParts(out, delta);
        return;
    }
    out.append(Key::Rows);
    out.startArray(quint64(delta.rows.size()));
    for (const RowChange& change : delta.rows)
        writeChange(out, change, delta.fields);
}

void writeOutcome(CborWriter& out, const RowOutcome& outcome)
{
    const bool hasError = !outcome.error.isEmpty();
    const bool hasStored = !outcome.stored.isEmpty();
    const bool hasDetails = !outcome.details.isEmpty();
    // The row number always; error, stored values and details only when present.
    out.startMap(quint64(1 + int(hasError) + int(hasStored) + int(hasDetails)));
    writeEntry(out, Key::Row, qint64(outcome.row));
    if (hasError)
        writeEntry(out, Key::Error, outcome.error);
    if (hasStored) {
        out.append(Key::Stored);
        writeTaggedList(out, outcome.stored);
    }
    if (hasDetails) {
        out.append(Key::Details);
        out.startArray(quint64(outcome.details.size()));
        for (const RowOutcome& detail : outcome.details)
            writeOutcome(out, detail);
    }
}

void writeSaveTag(CborWriter& out, const std::optional<SaveTag>& save)
{
    if (!save)
        return;
    // A save key is checked before it is written, as readSaveTag checks it on arrival.
    if (!isSaveKey(save->key))
        fail(QStringLiteral("a save key is 32 hexadecimal digits, not \"%1\"").arg(save->key));
    out.append(Key::Save);
    // Key, station and operator each time, even when the last two are empty.
    out.startMap(3);
    writeEntry(out, Key::AccessKey, save->key);
    writeEntry(out, Key::Station, save->station);
    writeEntry(out, Key::Operator, save->operatorCode);
}

// The op comes first in every message, so that a reader knows what the other keys mean when
// they arrive; an open inside a batch has none.
void writeStatement(CborWriter& out, std::optional<QLatin1String> op, const QString& provider, const QString& sql,
                    const QVariantList& params, const std::optional<SaveTag>& save = std::nullopt)
{
    // Provider and sql always; op, params and save only when present: an execute with params and
    // no save key gives 4.
    out.startMap(quint64(2 + int(op.has_value()) + int(!params.isEmpty()) + int(save.has_value())));
    if (op)
        writeEntry(out, Key::Op, *op);
    writeEntry(out, Key::Provider, provider);
    writeEntry(out, Key::Sql, sql);
    if (!params.isEmpty()) {
        out.append(Key::Params);
        writeTaggedList(out, params);
    }
    writeSaveTag(out, save);
}

void writeRequest(CborWriter& out, const Request& request)
{
    std::visit(
        Overloaded{
            [&](const HelloRequest& hello) {
                // Op, service, version, access key and workstation: 5 entries.
                out.startMap(5);
                writeEntry(out, Key::Op, Op::Hello);
                writeEntry(out, Key::Service, hello.service);
                writeEntry(out, Key::Version, qint64(hello.protocolVersion));
                writeEntry(out, Key::AccessKey, hello.accessKey);
                writeEntry(out, Key::Workstation, hello.workstation);
            },
            [&](const OpenRequest& open) { writeStatement(out, Op::Open, open.provider, open.sql, open.params); },
            [&](const ExecuteRequest& execute) {
                writeStatement(out, Op::Execute, execute.provider, execute.sql, execute.params, execute.save);
            },
            [&](const ApplyRequest& apply) {
                // Op, provider, delta and maxErrors, plus one for a save key.
                out.startMap(4 + int(apply.save.has_value()));
                writeEntry(out, Key::Op, Op::Apply);
                writeEntry(out, Key::Provider, apply.provider);
                out.append(Key::Delta);
                writeDelta(out, apply.delta);
                writeEntry(out, Key::MaxErrors, qint64(apply.maxErrors));
                writeSaveTag(out, apply.save);
            },
            [&](const TransactionRequest& transaction) {
                const QLatin1String op = transactionOpName(transaction.op);
                // Only a commit may carry a save key; reading refuses it with the other ops too.
                if (transaction.save && transaction.op != TransactionOp::Commit)
                    fail(QStringLiteral("a save key goes with a commit only"));
                // Op alone, plus one for a commit's save key.
                out.startMap(1 + int(transaction.save.has_value()));
                writeEntry(out, Key::Op, op);
                writeSaveTag(out, transaction.save);
            },
            [&](const SaveStateRequest& state) {
                // The key is checked before anything of the message is written.
                if (!isSaveKey(state.key))
                    fail(QStringLiteral("a save key is 32 hexadecimal digits, not \"%1\"").arg(state.key));
                out.startMap(2);
                writeEntry(out, Key::Op, Op::SaveState);
                writeEntry(out, Key::SaveKey, state.key);
            },
            [&](const BatchRequest& batch) {
                // Op and the list of opens.
                out.startMap(2);
                writeEntry(out, Key::Op, Op::Batch);
                out.append(Key::Opens);
                out.startArray(quint64(batch.opens.size()));
                for (const OpenRequest& open : batch.opens)
                    writeStatement(out, std::nullopt, open.provider, open.sql, open.params);
            },
        },
        request);
}

using Naming = std::optional<SentFieldLists::Naming>;

// A result names its field list by number where the peer keeps them (a connection); the list
// itself goes along the first time.
int namedPacketEntries(const Naming& naming)
{
    // Rows and columns always, fields when the peer does not hold the list, and the number when
    // lists are tracked: a list the peer holds gives 3, a new list with its number 4, and no
    // tracking 3.
    return 2 + int(!naming || !naming->known) + int(naming.has_value());
}

void writeNamedPacketEntries(CborWriter& out, const DataPacket& packet, const Naming& naming)
{
    // A list the peer does not hold yet goes in full along with its number, so the peer can keep
    // it under that number.
    if (!naming || !naming->known) {
        out.append(Key::Fields);
        writeFields(out, packet.fields);
    }
    if (naming)
        writeEntry(out, Key::FieldsId, qint64(naming->id));
    writeRowEntries(out, packet);
}

void writeOpen(CborWriter& out, const OpenReply& open, const Naming& naming)
{
    // Op, the packet entries, and 'more' only when set.
    out.startMap(quint64(1 + namedPacketEntries(naming) + int(open.more)));
    writeEntry(out, Key::Op, Op::Open);
    writeNamedPacketEntries(out, open.packet, naming);
    if (open.more) {
        out.append(Key::More);
        out.append(true);
    }
}

void writeBatch(CborWriter& out, const BatchReply& batch, const std::vector<Naming>& namings)
{
    out.startMap(2);
    writeEntry(out, Key::Op, Op::Batch);
    out.append(Key::Results);
    out.startArray(quint64(batch.results.size()));
    for (qsizetype result = 0; result < batch.results.size(); ++result) {
        // A result with no naming of its own sends its fields in full.
        const Naming& naming = size_t(result) < namings.size() ? namings[size_t(result)] : Naming();
        out.startMap(quint64(namedPacketEntries(naming)));
        writeNamedPacketEntries(out, batch.results[result], naming);
    }
}

void writeReply(CborWriter& out, const Reply& reply, const std::vector<Naming>& namings)
{
    std::visit(
        Overloaded{
            [&](const ErrorReply& error) {
                // Op, kind and message.
                out.startMap(3);
                writeEntry(out, Key::Op, Op::Error);
                writeEntry(out, Key::Kind, qint64(error.kind));
                writeEntry(out, Key::Message, error.message);
            },
            [&](const HelloReply& hello) {
                // Op and the protocol version.
                out.startMap(2);
                writeEntry(out, Key::Op, Op::Hello);
                writeEntry(out, Key::Version, qint64(hello.protocolVersion));
            },
            [&](const OpenReply& open) { writeOpen(out, open, namings.empty() ? Naming() : namings.front()); },
            [&](const BatchReply& batch) { writeBatch(out, batch, namings); },
            [&](const RowsReply& rows) {
                // A further part of an open sends rows and columns only, since the client holds
                // the fields from the open.
                out.startMap(rows.more ? 4 : 3);
                writeEntry(out, Key::Op, Op::Rows);
                writeRowEntries(out, rows.part);
                if (rows.more) {
                    out.append(Key::More);
                    out.append(true);
                }
            },
            [&](const ExecuteReply& execute) {
                // Op and the number of rows affected.
                out.startMap(2);
                writeEntry(out, Key::Op, Op::Execute);
                writeEntry(out, Key::Affected, qint64(execute.rowsAffected));
            },
            [&](const ApplyReply& apply) {
                // Op, the error count and one outcome per row.
                out.startMap(3);
                writeEntry(out, Key::Op, Op::Apply);
                writeEntry(out, Key::Errors, qint64(apply.result.errorCount));
                out.append(Key::Rows);
                out.startArray(quint64(apply.result.rows.size()));
                for (const RowOutcome& outcome : apply.result.rows)
                    writeOutcome(out, outcome);
            },
            [&](const TransactionReply&) {
                // Op alone: a transaction reply has no entries of its own.
                out.startMap(1);
                writeEntry(out, Key::Op, Op::Transaction);
            },
            [&](const SaveStateReply& state) {
                // Op and state, plus the answer only when it holds bytes.
                out.startMap(2 + int(!state.answer.isEmpty()));
                writeEntry(out, Key::Op, Op::SaveState);
                writeEntry(out, Key::State, qint64(state.state));
                if (!state.answer.isEmpty()) {
                    out.append(Key::Answer);
                    out.append(state.answer);
                }
            },
        },
        reply);
}

template <typename Message, typename Write>
QByteArray encoded(const Message& message, Write write)
{
    // The message is written into a fresh array, which then holds exactly its bytes.
    QByteArray bytes;
    CborWriter out(bytes);
    write(out, message);
    return bytes;
}

// ---- reading -----------------------------------------------------------------------------------
// Messages are read value by value straight into the request or reply.

enum class Entry {
    Read,      // the reader took the value
    Ignored,   // a key the reader does not know
    Later,     // the value needs a key that has not come yet
};

// A map's key as its UTF-8 bytes: compared with our keys (all ASCII) byte by byte, never made a
// QString unless a message names it.
class KeyText {
public:
    // A view only: valid as long as the bytes it points into, which for a key is the call made
    // with it.
    explicit KeyText(QByteArrayView utf8) : m_utf8(utf8) {}
    bool operator==(QLatin1String known) const { return m_utf8 == QByteArrayView(known.data(), known.size()); }
    bool operator!=(QLatin1String known) const { return !(*this == known); }
    QByteArrayView utf8() const { return m_utf8; }
    QString toString() const { return QString::fromUtf8(m_utf8); }

private:
    QByteArrayView m_utf8;
};

// The keys of one map that were read or put aside; keys nobody reads are not kept, so the list
// stays as short as the keys a reader knows, however many a peer sends. Ours are short enough to
// be held without an allocation.
using KeyBytes = QVarLengthArray<char, 16>;
using KeyList = QVarLengthArray<KeyBytes, 8>;

KeyBytes keyBytes(const KeyText& key)
{
    // Copied because a key's view lies in the reader's text buffer, which the next text read
    // overwrites.
    return KeyBytes(key.utf8().begin(), key.utf8().end());
}

QByteArrayView viewOf(const KeyBytes& bytes)
{
    return QByteArrayView(bytes.data(), bytes.size());
}

bool hasKey(const KeyList& keys, QLatin1String key)
{
    return std::any_of(keys.begin(), keys.end(), [key](const KeyBytes& found) { return KeyText(viewOf(found)) == key; });
}

// Reads the entries of a map with readEntry(key, input) and returns the keys it read. Entries
// are read in the order they come; one whose meaning depends on a key that has not come yet
// (rows before their fields, anything before the op) is read again from where it starts once
// the map is through. A key that comes twice is an error: its two values would contradict each
// other.
template <typename ReadEntry>
KeyList readEntries(CborReader& in, QLatin1String what, ReadEntry readEntry)
{
    KeyList keys;
    // Entries put aside with the offset where their value starts; most maps need none or a few.
    QVarLengthArray<std::pair<KeyBytes, qsizetype>, 2> later;
    in.forEachEntry(what, [&](QByteArrayView utf8) {
        const KeyText key(utf8);
        // Taken before the value is read, so an entry put aside can be read again from there.
        const qsizetype offset = in.offset();
        const Entry entry = readEntry(key, in);
        // A reader returning Ignored or Later must leave the value unread, since it is skipped
        // here to bring the reader to the next key.
        if (entry != Entry::Read)
            in.skip();
        // Ignored keys are not recorded, so an unknown key may even come twice without failing.
        if (entry == Entry::Ignored)
            return;
        // A map with 'sql' twice fails on the second.
        if (std::any_of(keys.begin(), keys.end(), [&](const KeyBytes& found) { return viewOf(found) == utf8; }))
            fail(QStringLiteral("key '%1' appears twice in a %2").arg(key.toString(), what));
        keys.append(keyBytes(key));
        if (entry == Entry::Later)
            later.append({keyBytes(key), offset});
    });
    // Each round reads what the previous rounds made readable.
    while (!later.isEmpty()) {
        QVarLengthArray<std::pair<KeyBytes, qsizetype>, 2> waiting;
        for (const auto& [key, offset] : later) {
            // A fresh reader over the message from the value's start; it reads the one value, one
            // level deeper than the map's own depth.
            CborReader value(in.bytesFrom(offset), in.depth() + 1);
            if (readEntry(KeyText(viewOf(key)), value) == Entry::Later)
                waiting.append({key, offset});
        }
        // A round in which every waiting entry still waits means the key they need never came: a
        // delta with 'rows' and no 'fields' fails here.
        if (waiting.size() == later.size())
            fail(QStringLiteral("key '%1' of a %2 needs a key it does not have")
                     .arg(KeyText(viewOf(waiting.front().first)).toString(), what));
        later = waiting;
    }
    return keys;
}

void requireKeys(const KeyList& keys, std::initializer_list<QLatin1String> required)
{
    // Only the keys actually read or put aside count as present.
    for (const QLatin1String key : required) {
        if (!hasKey(keys, key))
            fail(QStringLiteral("key '%1' is missing").arg(key));
    }
}

QDateTime dateTimeFromDays(double days)
{
    // A day number that gives no valid date-time is refused rather than kept as an invalid date.
    const QDateTime dateTime = fromJetDays(days);
    if (!dateTime.isValid())
        fail(QStringLiteral("day number %1 is not a date-time").arg(days));
    return dateTime;
}

DataPacket readPacket(CborReader& in);

QVariant readTyped(CborReader& in, const FieldDef& field)
{
    // NULL fits a field of every type.
    if (in.isNull()) {
        in.next();
        return {};
    }
    // The CBOR kind must match the field's wire form: money as an integer of units, a date-time as
    // a floating day number, a dataset as a packet map.
    switch (field.type) {
    case FieldType::Integer:
        if (in.isInteger())
            return QVariant::fromValue(in.integer(field.name));
        break;
    case FieldType::Double:
        if (in.isFloating())
            return QVariant(in.floating(field.name));
        break;
    case FieldType::Money:
        if (in.isInteger())
            return QVariant::fromValue(Money::fromUnits(in.integer(field.name)));
        break;
    case FieldType::Boolean:
        if (in.isBool())
            return QVariant(in.boolean(field.name));
        break;
    case FieldType::DateTime:
        if (in.isFloating())
            return QVariant(dateTimeFromDays(in.floating(field.name)));
        break;
    case FieldType::Text:
    case FieldType::Memo:
        if (in.isText())
            return QVariant(in.text(field.name));
        break;
    case FieldType::Blob:
        if (in.isBytes())
            return QVariant(in.bytes(field.name));
        break;
    case FieldType::Dataset:
        if (in.isMap())
            return QVariant::fromValue(readPacket(in));
        break;
    }
    // Checking first reports a broken stream as such, rather than as a value of the wrong type.
    in.check();
    fail(QStringLiteral("the value of field %1 does not match its type").arg(field.name));
}

// The values of a row, one per field at most.
QVariantList readValues(CborReader& in, const QList<FieldDef>& fields)
{
    QVariantList row;
    row.reserve(fields.size());
    in.forEachItem(Key::Row, [&](qsizetype index) {
        // A surplus value is refused before it is read.
        if (index >= fields.size())
            fail(QStringLiteral("a row has more values than its %1 fields").arg(fields.size()));
        row.append(readTyped(in, fields[index]));
    });
    return row;
}

// A delta row's list is empty when its kind does not need it.
QVariantList readOptionalRow(CborReader& in, const QList<FieldDef>& fields)
{
    QVariantList row = readValues(in, fields);
    // Fewer values than fields get through readValues and are refused here unless the row is
    // empty.
    if (!row.isEmpty() && row.size() != fields.size())
        fail(QStringLiteral("a row has %1 values for %2 fields").arg(row.size()).arg(fields.size()));
    return row;
}

Money readDecimalFraction(CborReader& in)
{
    if (!in.isArray())
        fail(QStringLiteral("a money value is not a decimal fraction"));
    QVarLengthArray<qint64, 2> parts;
    in.forEachItem(u"a money value", [&](qsizetype index) {
        // A third item or a non-integer is refused before it is read.
        if (index >= 2 || !in.isInteger())
            fail(QStringLiteral("a money value is not a decimal fraction"));
        parts.append(in.integer(u"a money value"));
    });
    if (parts.size() != 2)
        fail(QStringLiteral("a money value is not a decimal fraction"));
    // A fraction with any other exponent is refused rather than rescaled.
    if (parts[0] != MoneyExponent)
        fail(QStringLiteral("a money value does not have four decimals"));
    return Money::fromUnits(parts[1]);
}

// The reverse of writeTagged: the CBOR kind picks the type, with integers as qint64, texts as
// QString, byte strings as QByteArray and maps as packets.
QVariant readTagged(CborReader& in)
{
    if (in.isNull()) {
        in.next();
        return {};
    }
    if (in.isBool())
        return in.boolean(u"a value");
    if (in.isInteger())
        return QVariant::fromValue(in.integer(u"a value"));
    if (in.isFloating())
        return in.floating(u"a value");
    if (in.isText())
        return in.text(u"a value");
    if (in.isBytes())
        return in.bytes(u"a value");
    if (in.isMap())
        return QVariant::fromValue(readPacket(in));
    // An unknown tag falls through to the error, as does a day-number tag whose value is not
    // floating.
    if (in.isTag()) {
        const QCborTag tag = in.tag();
        if (tag == MoneyTag)
            return QVariant::fromValue(readDecimalFraction(in));
        if (tag == JetDaysTag) {
            if (!in.isFloating())
                fail(QStringLiteral("a date-time is not a day number"));
            return dateTimeFromDays(in.floating(u"a date-time"));
        }
    }
    in.check();
    fail(QStringLiteral("a value of an unknown kind"));
}

QVariantList readTaggedList(CborReader& in, QLatin1String what)
{
    QVariantList values;
    // Reserving by itemsAnnounced keeps an announced count from reserving more than the message
    // could hold.
    values.reserve(in.itemsAnnounced());
    in.forEachItem(what, [&](qsizetype) { values.append(readTagged(in)); });
    return values;
}

QList<FieldDef> readFields(CborReader& in);

FieldDef readField(CborReader& in)
{
    FieldDef field;
    const KeyList keys = readEntries(in, QLatin1String("field"), [&](const KeyText& key, CborReader& value) {
        if (key == Key::Name)
            field.name = value.text(Key::Name);
        else if (key == Key::Type)
            field.type = FieldType(value.code(Key::Type, int(FieldType::Integer), int(FieldType::Dataset)));
        else if (key == Key::Flags)
            field.flags = value.code(Key::Flags, 0, KnownFieldFlags);
        else if (key == Key::Width)
            field.width = value.smallInteger(Key::Width);
        else if (key == Key::Table)
            field.baseTable = value.text(Key::Table);
        else if (key == Key::Column)
            field.baseColumn = value.text(Key::Column);
        else if (key == Key::Detail)
            field.detailFields = readFields(value);
        else
            return Entry::Ignored;
        return Entry::Read;
    });
    // Width, base table, base column and detail may be left out; name, type and flags may not.
    requireKeys(keys, {Key::Name, Key::Type, Key::Flags});
    if (field.width < 0)
        fail(QStringLiteral("field %1 has a negative width").arg(field.name));
    // Only a dataset field may describe detail fields.
    if (hasKey(keys, Key::Detail) && field.type != FieldType::Dataset)
        fail(QStringLiteral("field %1 has detail fields but is no dataset").arg(field.name));
    return field;
}

QList<FieldDef> readFields(CborReader& in)
{
    QList<FieldDef> fields;
    fields.reserve(in.itemsAnnounced());
    in.forEachItem(Key::Fields, [&](qsizetype) { fields.append(readField(in)); });
    return fields;
}

// The arrays of one column as they came, checked and appended to the packet's column.
struct ColumnEntries {
    // The arrays are taken in place from the message, so an instance must not outlive the
    // message's bytes.
    QByteArray nulls;
    QByteArray values;
    QByteArray lengths;
    int width = 0;
    // The has flags tell an absent entry from one that came empty, as values and lengths may
    // legitimately be empty arrays.
    bool hasValues = false;
    bool hasLengths = false;
    bool hasWidth = false;

    void appendTo(Column& column, qsizetype rows) const
    {
        // A bitmap, when sent, must cover exactly the rows: 10 rows need 2 bytes.
        if (!nulls.isEmpty() && nulls.size() != bitmapSize(rows))
            fail(QStringLiteral("a null bitmap of %1 bytes for %2 rows").arg(nulls.size()).arg(rows));
        // Without values, every row must be NULL, as writeColumn sends only such columns without
        // them.
        if (!hasValues) {
            requireEveryRowNull(rows);
            column.appendNulls(rows);
            return;
        }
        switch (column.type()) {
        case FieldType::Integer:
        case FieldType::Money:
        case FieldType::Boolean:
            if (!hasWidth)
                fail(QStringLiteral("key 'width' is missing"));
            // The width was range-checked to 1 to 8 bytes when read.
            column.appendPackedIntegers(rows, nulls, width, values);
            break;
        case FieldType::Double:
        case FieldType::DateTime:
            column.appendDoubles(rows, nulls, values);
            break;
        case FieldType::Text:
        case FieldType::Memo:
        case FieldType::Blob:
            if (!hasWidth || !hasLengths)
                fail(QStringLiteral("text values come without their lengths"));
            column.appendPackedBytes(rows, nulls, width, lengths, values);
            break;
        case FieldType::Dataset:
            // Dataset columns are read by readDatasetColumn and never reach here.
            fail(QStringLiteral("a dataset column holds packets"));
        }
    }

    void requireEveryRowNull(qsizetype rows) const
    {
        // Zero rows need no bitmap, as writeColumn sends an empty map for them.
        if (rows == 0)
            return;
        if (nulls.size() != bitmapSize(rows))
            fail(QStringLiteral("a column without values whose rows are not all NULL"));
        for (qsizetype row = 0; row < rows; ++row) {
            // Row bits go least significant first: row 9 is bit 1 of byte 1, and a 0 bit there is
            // a value that never came.
            if ((quint8(nulls[row >> 3]) >> (row & 7) & 1) == 0)
                fail(QStringLiteral("a column without values whose rows are not all NULL"));
        }
    }
};

void readDatasetColumn(CborReader& in, Column& column, qsizetype rows)
{
    bool hasPackets = false;
    readEntries(in, QLatin1String("column"), [&](const KeyText& key, CborReader& value) {
        if (key != Key::Packets)
            return Entry::Ignored;
        hasPackets = true;
        qsizetype count = 0;
        value.forEachItem(Key::Packets, [&](qsizetype) {
            // Counting before reading refuses a surplus packet as soon as it appears.
            if (++count > rows)
                fail(QStringLiteral("more packets than rows in a dataset column"));
            if (value.isNull()) {
                value.next();
                column.appendNull();
            } else {
                column.appendPacket(readPacket(value));
            }
        });
        if (count != rows)
            fail(QStringLiteral("%1 packets for %2 rows in a dataset column").arg(count).arg(rows));
        return Entry::Read;
    });
    // A column of zero rows may leave out 'packets'.
    if (!hasPackets && rows > 0)
        fail(QStringLiteral("key 'packets' is missing"));
}

void readColumn(CborReader& in, Column& column, qsizetype rows)
{
    if (column.type() == FieldType::Dataset) {
        readDatasetColumn(in, column, rows);
        return;
    }
    ColumnEntries entries;
    readEntries(in, QLatin1String("column"), [&](const KeyText& key, CborReader& value) {
        if (key == Key::Nulls) {
            // The three arrays are taken in place, without copying them out of the message.
            entries.nulls = value.bytesInPlace(Key::Nulls);
        } else if (key == Key::Values) {
            entries.values = value.bytesInPlace(Key::Values);
            entries.hasValues = true;
        } else if (key == Key::Lengths) {
            entries.lengths = value.bytesInPlace(Key::Lengths);
            entries.hasLengths = true;
        } else if (key == Key::Width) {
            // Width is a byte count from 1 to 8.
            entries.width = value.code(Key::Width, 1, 8);
            entries.hasWidth = true;
        } else {
            return Entry::Ignored;
        }
        return Entry::Read;
    });
    // Appended only once the whole map is read, so its entries may come in any order.
    entries.appendTo(column, rows);
}

// The rows of a packet as their entries come, into a packet whose fields are read here (a packet
// map, an open reply) or known already (the further parts of an open). A number naming a list the
// client holds is taken as it comes, so that the columns after it are read once, in one pass; in
// the rare map where the list is described after its number and differs from the one held, the
// columns read so far are read again with the described list.
struct PacketEntries {
    // The packet being filled, owned by the caller.
    DataPacket* packet = nullptr;
    // Set by a 'fields' entry, by a held list's number, or beforehand by a caller whose fields are
    // already known.
    bool fieldsKnown = false;
    // Set by 'rows'; the columns wait for it.
    std::optional<qsizetype> rows;
    // An open reply may name its field list by number (docs/protocol.md).
    bool namesLists = false;
    // The client's held lists; null when none are kept, and a number then always waits for its
    // list.
    ReceivedFieldLists* lists = nullptr;
    // Stays -1 until a number is read.
    int fieldListId = -1;
    bool fieldsFromNumber = false;   // the fields are the held list, and no 'fields' came yet
    std::optional<std::pair<QByteArrayView, int>> columnsRead;   // the columns read under such fields, and their depth

    Entry read(const KeyText& key, CborReader& in)
    {
        // A 'fields' entry is read when no fields are known yet or to replace those taken from a
        // number; once fields are known otherwise it is ignored.
        if (key == Key::Fields && (!fieldsKnown || fieldsFromNumber))
            return readDescribedFields(in);
        // A number is read only where lists may be named, in open replies and batch results;
        // elsewhere it is ignored.
        if (key == Key::FieldsId && namesLists)
            return readFieldListId(in);
        if (key == Key::Rows) {
            const qint64 count = in.integer(Key::Rows);
            // More rows than MaxRowsInMessage could not each have a bit in one frame.
            if (count < 0 || count > MaxRowsInMessage)
                fail(QStringLiteral("a packet of %1 rows").arg(count));
            rows = qsizetype(count);
            return Entry::Read;
        }
        if (key != Key::Columns)
            return Entry::Ignored;
        // The columns wait for both the fields and the row count.
        if (!fieldsKnown || !rows)
            return Entry::Later;
        // Under fields taken from a number, where the columns lie is noted in case a later
        // 'fields' replaces the list.
        if (fieldsFromNumber)
            columnsRead = std::pair(in.bytesFrom(in.offset()), in.depth());
        readColumns(in);
        return Entry::Read;
    }

    void readColumns(CborReader& in)
    {
        qsizetype index = 0;
        in.forEachItem(Key::Columns, [&](qsizetype) {
            if (index >= packet->fields.size())
                fail(QStringLiteral("more columns than the %1 fields").arg(packet->fields.size()));
            readColumn(in, packet->column(int(index)), *rows);
            ++index;
        });
        if (index != packet->fields.size())
            fail(QStringLiteral("%1 columns for %2 fields").arg(index).arg(packet->fields.size()));
        // The rows are counted only after every column holds them.
        packet->addRows(*rows);
    }

    Entry readDescribedFields(CborReader& in)
    {
        QList<FieldDef> described = readFields(in);
        // A described list can differ only from one taken from a number; otherwise no columns have
        // been read under other fields.
        const bool changed = fieldsFromNumber && described != packet->fields;
        fieldsKnown = true;
        if (fieldsFromNumber) {
            // The number came first, with a list of its own after it.
            fieldsFromNumber = false;
            // The described list is kept under the number already read, replacing the list held
            // there.
            lists->store(fieldListId, described);
        }
        if (!changed) {
            packet->fields = std::move(described);
            return Entry::Read;
        }
        *packet = DataPacket();
        packet->fields = std::move(described);
        if (columnsRead) {
            CborReader columns(columnsRead->first, columnsRead->second);
            readColumns(columns);
        }
        return Entry::Read;
    }

    // The number comes with its list, or names one described before. A number the client holds
    // is taken at once; one it does not hold waits for its list.
    Entry readFieldListId(CborReader& in)
    {
        // Reads the number with a second reader, leaving in where it stands, so a number not held
        // can wait for its 'fields'.
        if (!fieldsKnown) {
            CborReader number(in.bytesFrom(in.offset()), in.depth());
            const int id = number.code(Key::FieldsId, 0, FieldListSlots - 1);
            // With no lists nothing is held, so the number waits until the fields are known.
            if (!lists || !lists->holds(id))
                return Entry::Later;
        }
        fieldListId = in.code(Key::FieldsId, 0, FieldListSlots - 1);
        if (fieldsKnown) {
            // With the fields described in this map, they are kept under the number, so later
            // replies may name it alone.
            if (lists)
                lists->store(fieldListId, packet->fields);
        } else {
            // The fields come from the held list and are marked as replaceable by a 'fields' that
            // may follow.
            packet->fields = lists->fields(fieldListId);
            fieldsKnown = true;
            fieldsFromNumber = true;
        }
        return Entry::Read;
    }
};

DataPacket readPacket(CborReader& in)
{
    DataPacket packet;
    PacketEntries entries;
    entries.packet = &packet;
    const KeyList keys = readEntries(in, QLatin1String("packet"),
                                     [&](const KeyText& key, CborReader& value) { return entries.read(key, value); });
    // A packet map must describe its fields itself: namesLists is off, so a number would be
    // ignored.
    requireKeys(keys, {Key::Fields, Key::Rows, Key::Columns});
    return packet;
}

Delta readDelta(CborReader& in);

QList<bool> readAssigned(CborReader& in, const QList<FieldDef>& fields)
{
    QList<bool> assigned;
    in.forEachItem(Key::Assigned, [&](qsizetype) {
        // The type is checked first so the error names the assigned marks.
        if (!in.isBool())
            fail(QStringLiteral("key 'assigned' holds a value that is not a boolean"));
        assigned.append(in.boolean(Key::Assigned));
    });
    // The marks are either absent or one per field.
    if (!assigned.isEmpty() && assigned.size() != fields.size())
        fail(QStringLiteral("a delta row marks %1 of %2 fields").arg(assigned.size()).arg(fields.size()));
    return assigned;
}

RowChange readChange(CborReader& in, const QList<FieldDef>& fields)
{
    RowChange change;
    const KeyList keys = readEntries(in, QLatin1String("delta row"), [&](const KeyText& key, CborReader& value) {
        if (key == Key::Kind) {
            // Kinds outside the range from Insert to Delete are refused.
            change.kind = ChangeKind(value.code(Key::Kind, int(ChangeKind::Insert), int(ChangeKind::Delete)));
        } else if (key == Key::Original) {
            change.original = readOptionalRow(value, fields);
        } else if (key == Key::Current) {
            change.current = readOptionalRow(value, fields);
        } else if (key == Key::Assigned) {
            change.assigned = readAssigned(value, fields);
        } else if (key == Key::Details) {
            value.forEachItem(Key::Details, [&](qsizetype) {
                Delta nested = readDelta(value);
                // A nested delta must name a dataset field of this row's fields.
                checkParentField(nested, fields);
                change.details.push_back(std::move(nested));
            });
        } else {
            return Entry::Ignored;
        }
        return Entry::Read;
    });
    // Details may be left out; the other four must be present, even if their rows are empty.
    requireKeys(keys, {Key::Kind, Key::Original, Key::Current, Key::Assigned});
    return change;
}

// Each part's columns are checked against the delta's fields and its row count, as a packet's are.
void readInsertedParts(CborReader& in, Delta& delta)
{
    in.forEachItem(Key::Inserted, [&](qsizetype) {
        DataPacket part;
        // Each part takes the delta's fields, so its map sends only rows and columns.
        part.fields = delta.fields;
        PacketEntries entries;
        entries.packet = &part;
        entries.fieldsKnown = true;
        const KeyList keys = readEntries(in, QLatin1String("part of new rows"),
                                         [&](const KeyText& key, CborReader& value) { return entries.read(key, value); });
        requireKeys(keys, {Key::Rows, Key::Columns});
        delta.insertedParts.push_back(std::move(part));
    });
    // An 'inserted' key with an empty list is refused.
    if (delta.insertedParts.empty())
        fail(QStringLiteral("a delta in column form without a part"));
}

Delta readDelta(CborReader& in)
{
    Delta delta;
    bool hasFields = false;
    const KeyList keys = readEntries(in, Key::Delta, [&](const KeyText& key, CborReader& value) {
        if (key == Key::Parent) {
            delta.parentField = value.smallInteger(Key::Parent);
        } else if (key == Key::Fields) {
            delta.fields = readFields(value);
            hasFields = true;
        } else if (key == Key::Rows) {
            // Rows and new rows are read against the fields, which may come after them; such
            // entries wait.
            if (!hasFields)
                return Entry::Later;
            // Reserving by itemsAnnounced keeps an announced count from reserving more than the
            // message could hold.
            delta.rows.reserve(value.itemsAnnounced());
            value.forEachItem(Key::Rows, [&](qsizetype) { delta.rows.append(readChange(value, delta.fields)); });
        } else if (key == Key::Inserted) {
            if (!hasFields)
                return Entry::Later;
            readInsertedParts(value, delta);
        } else {
            return Entry::Ignored;
        }
        return Entry::Read;
    });
    requireKeys(keys, {Key::Parent, Key::Fields});
    // Exactly one of the two forms: both or neither is refused.
    if (hasKey(keys, Key::Rows) == hasKey(keys, Key::Inserted))
        fail(QStringLiteral("a delta holds either 'rows' or 'inserted'"));
    return delta;
}

RowOutcome readOutcome(CborReader& in)
{
    RowOutcome outcome;
    const KeyList keys = readEntries(in, QLatin1String("row outcome"), [&](const KeyText& key, CborReader& value) {
        if (key == Key::Row)
            outcome.row = value.smallInteger(Key::Row);
        else if (key == Key::Error)
            outcome.error = value.text(Key::Error);
        else if (key == Key::Stored)
            outcome.stored = readTaggedList(value, Key::Stored);
        else if (key == Key::Details)
            value.forEachItem(Key::Details, [&](qsizetype) { outcome.details.append(readOutcome(value)); });
        else
            return Entry::Ignored;
        return Entry::Read;
    });
    // Only the row number is required; error, stored values and details may be left out.
    requireKeys(keys, {Key::Row});
    return outcome;
}

// ---- messages ----------------------------------------------------------------------------------

Request requestNamed(const QString& op)
{
    // Makes an empty message of the kind the op names, to be filled by the entries read after it;
    // begin, commit and rollback share one type and keep their op in it.
    if (op == Op::Hello)
        return HelloRequest{};
    if (op == Op::Open)
        return OpenRequest{};
    if (op == Op::Execute)
        return ExecuteRequest{};
    if (op == Op::Apply)
        return ApplyRequest{};
    if (op == Op::Begin)
        return TransactionRequest{TransactionOp::Begin};
    if (op == Op::Commit)
        return TransactionRequest{TransactionOp::Commit};
    if (op == Op::Rollback)
        return TransactionRequest{TransactionOp::Rollback};
    if (op == Op::Batch)
        return BatchRequest{};
    if (op == Op::SaveState)
        return SaveStateRequest{};
    fail(QStringLiteral("unknown request '%1'").arg(op));
}

Entry readEntry(HelloRequest& hello, const KeyText& key, CborReader& in)
{
    if (key == Key::Service)
        hello.service = in.text(Key::Service);
    else if (key == Key::Version)
        hello.protocolVersion = in.smallInteger(Key::Version);
    else if (key == Key::AccessKey)
        hello.accessKey = in.text(Key::AccessKey);
    else if (key == Key::Workstation)
        hello.workstation = in.text(Key::Workstation);
    else
        return Entry::Ignored;
    return Entry::Read;
}

SaveTag readSaveTag(CborReader& in)
{
    SaveTag save;
    const KeyList keys = readEntries(in, QLatin1String("save"), [&save](const KeyText& key, CborReader& value) {
        if (key == Key::AccessKey)
            save.key = value.text(Key::Save);
        else if (key == Key::Station)
            save.station = value.text(Key::Station);
        else if (key == Key::Operator)
            save.operatorCode = value.text(Key::Operator);
        else
            return Entry::Ignored;
        return Entry::Read;
    });
    // Only the key is required; station and operator may be left out and stay empty.
    requireKeys(keys, {Key::AccessKey});
    if (!isSaveKey(save.key))
        fail(QStringLiteral("a save key is 32 hexadecimal digits"));
    // Lower-cased after the check, so upper- and lower-case digits name the same save.
    save.key = save.key.toLower();
    return save;
}

template <typename Statement>
Entry readStatementEntry(Statement& statement, const KeyText& key, CborReader& in)
{
    // Shared by open and execute requests and by each open inside a batch.
    if (key == Key::Provider)
        statement.provider = in.text(Key::Provider);
    else if (key == Key::Sql)
        statement.sql = in.text(Key::Sql);
    else if (key == Key::Params)
        statement.params = readTaggedList(in, Key::Params);
    else
        return Entry::Ignored;
    return Entry::Read;
}

Entry readEntry(OpenRequest& open, const KeyText& key, CborReader& in)
{
    return readStatementEntry(open, key, in);
}

Entry readEntry(ExecuteRequest& execute, const KeyText& key, CborReader& in)
{
    if (key == Key::Save) {
        execute.save = readSaveTag(in);
        return Entry::Read;
    }
    return readStatementEntry(execute, key, in);
}

Entry readEntry(ApplyRequest& apply, const KeyText& key, CborReader& in)
{
    if (key == Key::Provider)
        apply.provider = in.text(Key::Provider);
    else if (key == Key::Delta)
        apply.delta = readDelta(in);
    else if (key == Key::MaxErrors)
        apply.maxErrors = in.smallInteger(Key::MaxErrors);
    else if (key == Key::Save)
        apply.save = readSaveTag(in);
    else
        return Entry::Ignored;
    return Entry::Read;
}

Entry readEntry(TransactionRequest& transaction, const KeyText& key, CborReader& in)
{
    if (key != Key::Save)
        return Entry::Ignored;
    // The op has been read by now, as readMessage holds back the save key until the op comes.
    if (transaction.op != TransactionOp::Commit)
        fail(QStringLiteral("a save key goes with a commit only"));
    transaction.save = readSaveTag(in);
    return Entry::Read;
}

Entry readEntry(SaveStateRequest& state, const KeyText& key, CborReader& in)
{
    if (key != Key::SaveKey)
        return Entry::Ignored;
    state.key = in.text(Key::SaveKey);
    if (!isSaveKey(state.key))
        fail(QStringLiteral("a save key is 32 hexadecimal digits"));
    // Lower-cased after the check, as readSaveTag does.
    state.key = state.key.toLower();
    return Entry::Read;
}

Entry readEntry(BatchRequest& batch, const KeyText& key, CborReader& in)
{
    if (key != Key::Opens)
        return Entry::Ignored;
    in.forEachItem(Key::Opens, [&](qsizetype index) {
        // A batch may hold at most MaxBatchOpens opens; the first beyond that is refused before it
        // is read.
        if (index >= MaxBatchOpens)
            fail(QStringLiteral("a batch of more than %1 opens").arg(MaxBatchOpens));
        OpenRequest open;
        const KeyList keys = readEntries(in, QLatin1String("open"), [&open](const KeyText& entryKey, CborReader& value) {
            return readStatementEntry(open, entryKey, value);
        });
        // Each open in a batch needs a provider and sql, as a single open does.
        requireKeys(keys, {Key::Provider, Key::Sql});
        batch.opens.append(std::move(open));
    });
    return Entry::Read;
}

void requireKeysOf(const KeyList& keys, const Request& request)
{
    // Each kind's required keys are checked against the keys read or put aside; a transaction
    // needs only its op.
    std::visit(Overloaded{
                   [&](const HelloRequest&) {
                       requireKeys(keys, {Key::Service, Key::Version, Key::AccessKey, Key::Workstation});
                   },
                   [&](const OpenRequest&) { requireKeys(keys, {Key::Provider, Key::Sql}); },
                   [&](const ExecuteRequest&) { requireKeys(keys, {Key::Provider, Key::Sql}); },
                   [&](const ApplyRequest&) { requireKeys(keys, {Key::Provider, Key::Delta, Key::MaxErrors}); },
                   [&](const TransactionRequest&) {},
                   [&](const BatchRequest&) { requireKeys(keys, {Key::Opens}); },
                   [&](const SaveStateRequest&) { requireKeys(keys, {Key::SaveKey}); },
               },
               request);
}

void requireKeysOf(const KeyList& keys, const Reply& reply);

// Whether some message reads the key, which decides before the op is known whether its value
// must be kept for later.
bool isMessageKey(const KeyText& key)
{
    // A key absent from this list that comes before the op is dropped as unknown, so a key any
    // message reads must be listed here or it is lost in that order.
    static const QLatin1String keys[] = {Key::Service,  Key::Version, Key::AccessKey, Key::Workstation, Key::Provider,
                                         Key::Sql,      Key::Params,  Key::Delta,     Key::MaxErrors,   Key::Kind,
                                         Key::Message,  Key::Fields,  Key::Rows,      Key::Affected,    Key::Errors,
                                         Key::Columns,  Key::More,    Key::FieldsId,  Key::Opens,       Key::Results,
                                         Key::Save,     Key::SaveKey, Key::State,     Key::Answer};
    return std::any_of(std::begin(keys), std::end(keys), [&key](QLatin1String known) { return key == known; });
}

// Every other key of a message means what its op says, so one that comes before the op is
// read once the op is known.
template <typename Message, typename NameMessage, typename ReadKindEntry>
Message readMessage(CborReader& in, NameMessage nameMessage, ReadKindEntry readKindEntry)
{
    std::optional<Message> message;
    const KeyList keys = readEntries(in, QLatin1String("message"), [&](const KeyText& key, CborReader& value) {
        if (key == Key::Op) {
            // The op fixes the message's kind; the entries held back as Later are then read
            // against it.
            message = nameMessage(value.text(Key::Op));
            return Entry::Read;
        }
        if (!message)
            return isMessageKey(key) ? Entry::Later : Entry::Ignored;
        return std::visit([&](auto& kind) { return readKindEntry(kind, key, value); }, *message);
    });
    // A map without an op cannot be any message.
    if (!message)
        fail(QStringLiteral("key 'op' is missing"));
    requireKeysOf(keys, *message);
    return std::move(*message);
}

Reply replyNamed(const QString& op)
{
    if (op == Op::Error)
        return ErrorReply{};
    if (op == Op::Hello)
        return HelloReply{};
    if (op == Op::Open)
        return OpenReply{};
    if (op == Op::Execute)
        return ExecuteReply{};
    if (op == Op::Apply)
        return ApplyReply{};
    if (op == Op::Transaction)
        return TransactionReply{};
    if (op == Op::Rows)
        return RowsReply{};
    if (op == Op::Batch)
        return BatchReply{};
    if (op == Op::SaveState)
        return SaveStateReply{};
    fail(QStringLiteral("unknown reply '%1'").arg(op));
}

Entry readEntry(ErrorReply& error, const KeyText& key, CborReader& in)
{
    // Kinds outside the range from ProtocolMismatch to Refused are refused.
    if (key == Key::Kind)
        error.kind = ErrorKind(in.code(Key::Kind, int(ErrorKind::ProtocolMismatch), int(ErrorKind::Refused)));
    else if (key == Key::Message)
        error.message = in.text(Key::Message);
    else
        return Entry::Ignored;
    return Entry::Read;
}

Entry readEntry(HelloReply& hello, const KeyText& key, CborReader& in)
{
    if (key != Key::Version)
        return Entry::Ignored;
    hello.protocolVersion = in.smallInteger(Key::Version);
    return Entry::Read;
}

Entry readEntry(ExecuteReply& execute, const KeyText& key, CborReader& in)
{
    if (key != Key::Affected)
        return Entry::Ignored;
    execute.rowsAffected = in.smallInteger(Key::Affected);
    return Entry::Read;
}

Entry readEntry(ApplyReply& apply, const KeyText& key, CborReader& in)
{
    if (key == Key::Errors) {
        apply.result.errorCount = in.smallInteger(Key::Errors);
        // A negative error count is refused.
        if (apply.result.errorCount < 0)
            fail(QStringLiteral("an apply reports a negative error count"));
    } else if (key == Key::Rows) {
        in.forEachItem(Key::Rows, [&](qsizetype) { apply.result.rows.append(readOutcome(in)); });
    } else {
        return Entry::Ignored;
    }
    return Entry::Read;
}

Entry readEntry(TransactionReply&, const KeyText&, CborReader&) { return Entry::Ignored; }

Entry readEntry(SaveStateReply& state, const KeyText& key, CborReader& in)
{
    // States outside the range from Kept to Undecided are refused.
    if (key == Key::State)
        state.state = SaveState(in.code(Key::State, int(SaveState::Kept), int(SaveState::Undecided)));
    else if (key == Key::Answer)
        state.answer = in.bytes(Key::Answer);
    else
        return Entry::Ignored;
    return Entry::Read;
}

void requireKeysOf(const KeyList& keys, const Reply& reply)
{
    std::visit(Overloaded{
                   [&](const ErrorReply&) { requireKeys(keys, {Key::Kind, Key::Message}); },
                   [&](const HelloReply&) { requireKeys(keys, {Key::Version}); },
                   [&](const OpenReply&) {
                       // An open reply gives its fields either in full or by a number the client
                       // holds.
                       requireKeys(keys, {Key::Rows, Key::Columns});
                       if (!hasKey(keys, Key::Fields) && !hasKey(keys, Key::FieldsId))
                           fail(QStringLiteral("key 'fields' is missing"));
                   },
                   [&](const RowsReply&) { requireKeys(keys, {Key::Rows, Key::Columns}); },
                   [&](const ExecuteReply&) { requireKeys(keys, {Key::Affected}); },
                   [&](const ApplyReply&) { requireKeys(keys, {Key::Errors, Key::Rows}); },
                   [&](const TransactionReply&) {},
                   [&](const BatchReply&) { requireKeys(keys, {Key::Results}); },
                   [&](const SaveStateReply&) { requireKeys(keys, {Key::State}); },
               },
               reply);
}

// One result of a batch: a packet map that may name its field list by number.
DataPacket readBatchResult(CborReader& in, ReceivedFieldLists* lists)
{
    DataPacket packet;
    PacketEntries entries;
    entries.packet = &packet;
    // Batch results may name lists through the same held lists as an open reply.
    entries.namesLists = true;
    entries.lists = lists;
    const KeyList keys = readEntries(
        in, QLatin1String("result"),
        [&](const KeyText& key, CborReader& value) { return entries.read(key, value); });
    requireKeys(keys, {Key::Rows, Key::Columns});
    // The fields may come from a held number without a 'fields' key, so the test is whether they
    // are known.
    if (!entries.fieldsKnown)
        fail(QStringLiteral("key 'fields' is missing"));
    return packet;
}

// An open reply spreads its packet into the message; the further parts of an open add their rows
// to the packet the caller is joining them into.
Reply readReply(CborReader& in, DataPacket* continuing, ReceivedFieldLists* lists)
{
    // One PacketEntries for the whole reply, pointed at its packet on the first packet key, since
    // the op decides which packet that is.
    PacketEntries packet;
    packet.namesLists = true;
    packet.lists = lists;
    bool more = false;
    Reply reply = readMessage<Reply>(in, replyNamed, [&](auto& kind, const KeyText& key, CborReader& value) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, OpenReply> || std::is_same_v<Kind, RowsReply>) {
            // The 'more' flag is taken apart from the packet and stored in the reply at the end.
            if (key == Key::More) {
                more = value.boolean(Key::More);
                return Entry::Read;
            }
            if (!packet.packet) {
                if constexpr (std::is_same_v<Kind, OpenReply>) {
                    packet.packet = &kind.packet;
                } else {
                    // A rows reply adds to the packet of the open it continues, whose fields the
                    // caller already holds.
                    if (!continuing)
                        fail(QStringLiteral("rows that continue no open"));
                    packet.packet = continuing;
                    packet.fieldsKnown = true;
                }
            }
            return packet.read(key, value);
        } else if constexpr (std::is_same_v<Kind, BatchReply>) {
            if (key != Key::Results)
                return Entry::Ignored;
            // Each result reads with its own PacketEntries, sharing only the held lists.
            value.forEachItem(Key::Results, [&](qsizetype) { kind.results.append(readBatchResult(value, lists)); });
            return Entry::Read;
        } else {
            return readEntry(kind, key, value);
        }
    });
    if (auto* open = std::get_if<OpenReply>(&reply)) {
        // The list number stays -1 when the reply named none.
        open->more = more;
        open->fieldListId = packet.fieldListId;
    }
    else if (auto* rows = std::get_if<RowsReply>(&reply))
        rows->more = more;
    return reply;
}

template <typename Message, typename Read>
Message decoded(QByteArrayView bytes, Read read)
{
    CborReader in(bytes);
    Message message = read(in);
    // Exactly one message: bytes after it are refused.
    in.expectEnd();
    return message;
}

} // namespace

QByteArray encodeRequest(const Request& request)
{
    return encoded(request, writeRequest);
}

Request decodeRequest(QByteArrayView bytes)
{
    // Each request kind reads its entries through the readEntry overload for its type.
    const auto readKindEntry = [](auto& kind, const KeyText& key, CborReader& value) {
        return readEntry(kind, key, value);
    };
    return decoded<Request>(bytes,
                            [&](CborReader& in) { return readMessage<Request>(in, requestNamed, readKindEntry); });
}

namespace {

// Appends the reply's message to bytes; throws ProtocolError when the message would pass limit.
void encodeReplyInto(QByteArray& bytes, const Reply& reply, SentFieldLists* lists,
                     qsizetype limit = std::numeric_limits<qsizetype>::max())
{
    // One naming per packet, made before writing and consumed by writeReply in the same order.
    std::vector<Naming> namings;
    if (lists) {
        if (const auto* open = std::get_if<OpenReply>(&reply))
            namings.push_back(lists->name(open->packet.fields));
        else if (const auto* batch = std::get_if<BatchReply>(&reply))
            for (const DataPacket& result : batch->results)
                namings.push_back(lists->name(result.fields));
    }
    try {
        // Measured from start, so only this message counts when bytes already holds a frame
        // header.
        const qsizetype start = bytes.size();
        CborWriter out(bytes);
        writeReply(out, reply, namings);
        // framedReply passes MaxFrameSize, so a reply too large for one frame throws here.
        if (bytes.size() - start > limit)
            fail(QStringLiteral("a message of %1 bytes exceeds the frame limit").arg(bytes.size() - start));
    } catch (...) {
        // The lists described here never reached the peer.
        for (const Naming& naming : namings) {
            // A list first described in this message is forgotten, so a later reply describes it
            // again instead of naming a number the peer never kept.
            if (naming && !naming->known)
                lists->forget(naming->id);
        }
        throw;
    }
}

} // namespace

QByteArray encodeReply(const Reply& reply, SentFieldLists* lists)
{
    QByteArray bytes;
    encodeReplyInto(bytes, reply, lists);
    return bytes;
}

QByteArray framedReply(const Reply& reply, SentFieldLists* lists)
{
    // Room for the header first, so the message is written straight behind it; the length goes in
    // once known.
    QByteArray bytes(FrameHeaderSize, Qt::Uninitialized);
    encodeReplyInto(bytes, reply, lists, MaxFrameSize);
    qToBigEndian<quint32>(quint32(bytes.size() - FrameHeaderSize), bytes.data());
    return bytes;
}

Reply decodeReply(QByteArrayView bytes, DataPacket* continuing, ReceivedFieldLists* lists)
{
    return decoded<Reply>(bytes, [continuing, lists](CborReader& in) { return readReply(in, continuing, lists); });
}

QByteArray frame(const QByteArray& message)
{
    // A message larger than one frame is refused before it is framed.
    if (message.size() > MaxFrameSize)
        fail(QStringLiteral("a message of %1 bytes exceeds the frame limit").arg(message.size()));
    QByteArray framed(FrameHeaderSize, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(message.size()), framed.data());
    framed.append(message);
    return framed;
}

std::optional<QByteArrayView> firstFrame(QByteArrayView bytes, qsizetype limit)
{
    // Too few bytes for the header yet: wait for more.
    if (bytes.size() < FrameHeaderSize)
        return std::nullopt;
    const qsizetype length = qFromBigEndian<quint32>(bytes.data());
    // A length over the limit is refused at once, before its bytes arrive.
    if (length > limit)
        fail(QStringLiteral("a frame announces %1 bytes, more than the limit of %2").arg(length).arg(limit));
    // The frame is not complete yet: wait for more.
    if (bytes.size() - FrameHeaderSize < length)
        return std::nullopt;
    return bytes.sliced(FrameHeaderSize, length);
}

std::optional<QByteArray> takeFrame(QByteArray& buffer, qsizetype limit)
{
    const auto message = firstFrame(buffer, limit);
    if (!message)
        return std::nullopt;
    // Copied before the buffer drops the frame, since the view points into the buffer.
    QByteArray taken = message->toByteArray();
    buffer.remove(0, FrameHeaderSize + message->size());
    return taken;
}

} // namespace kv::remote
