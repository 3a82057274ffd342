#include "remote/Codec.h"

#include "remote/CborReader.h"
#include "remote/CborWriter.h"
#include "text/JetDate.h"
#include "text/VariantNumbers.h"

#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <cmath>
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
constexpr qint64 MoneyExponent = -Money::Decimals;

constexpr int KnownFieldFlags = KeyField | AutoIncrement | ReadOnly | Nullable;
constexpr qsizetype FrameHeaderSize = 4;

namespace Key {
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
} // namespace Key

namespace Op {
constexpr QLatin1String Hello("hello");
constexpr QLatin1String Open("open");
constexpr QLatin1String Execute("execute");
constexpr QLatin1String Apply("apply");
constexpr QLatin1String Begin("begin");
constexpr QLatin1String Commit("commit");
constexpr QLatin1String Rollback("rollback");
constexpr QLatin1String Error("error");
constexpr QLatin1String Transaction("transaction");
} // namespace Op

[[noreturn]] void fail(const QString& reason)
{
    throw ProtocolError(reason.toStdString());
}

// ---- plain values ------------------------------------------------------------------------------

template <typename T>
bool holds(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<T>();
}

bool isSqlNull(const QVariant& value)
{
    return value.isNull();
}

std::optional<qint64> integerOf(const QVariant& value)
{
    const int type = value.typeId();
    if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
        const quint64 number = value.toULongLong();
        if (number > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(number);
    }
    if (isIntegerType(type) || type == QMetaType::Bool)
        return value.toLongLong();
    if (isFloatingType(type)) {
        const double number = value.toDouble();
        constexpr double Limit = 0x1p63;
        if (std::trunc(number) == number && number >= -Limit && number < Limit)
            return qint64(number);
    }
    return std::nullopt;
}

std::optional<double> doubleOf(const QVariant& value)
{
    const int type = value.typeId();
    if (isFloatingType(type) || isIntegerType(type))
        return value.toDouble();
    if (holds<Money>(value))
        return value.value<Money>().toDouble();
    return std::nullopt;
}

std::optional<Money> moneyOf(const QVariant& value)
{
    if (holds<Money>(value))
        return value.value<Money>();
    try {
        if (isFloatingType(value.typeId()))
            return Money::fromDouble(value.toDouble());
        if (isIntegerType(value.typeId())) {
            if (const auto whole = integerOf(value))
                return Money::fromWhole(*whole);
        }
    } catch (const std::domain_error&) {   // NaN
    } catch (const std::overflow_error&) { // infinities, amounts beyond the range
    }
    return std::nullopt;
}

std::optional<bool> boolOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isIntegerType(value.typeId()))
        return value.toLongLong() != 0;
    return std::nullopt;
}

// Days of a date or time value; NaN for an invalid one, which travels as NULL as it would be
// stored; nullopt when the value is not a date or time at all.
std::optional<double> temporalDaysOf(const QVariant& value)
{
    constexpr double Invalid = std::numeric_limits<double>::quiet_NaN();
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        return dateTime.isValid() ? toJetDays(dateTime) : Invalid;
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        return date.isValid() ? toJetDays(date) : Invalid;
    }
    case QMetaType::QTime: {
        const QTime time = value.toTime();
        return time.isValid() ? toJetDays(time) : Invalid;
    }
    default:
        return std::nullopt;
    }
}

// A date-time column also takes the stored day number itself, normalised to whole seconds.
std::optional<double> dayNumberOf(const QVariant& value)
{
    if (const auto days = temporalDaysOf(value))
        return days;
    if (!isFloatingType(value.typeId()) && !isIntegerType(value.typeId()))
        return std::nullopt;
    const double days = value.toDouble();
    if (!std::isfinite(days))
        return std::numeric_limits<double>::quiet_NaN();
    const QDateTime dateTime = fromJetDays(days);
    if (!dateTime.isValid())
        return std::nullopt;
    return toJetDays(dateTime);
}

// The value a QVariant holds, read in place; only for a variant known to hold a T.
template <typename T>
const T& stored(const QVariant& value)
{
    return *static_cast<const T*>(value.constData());
}

void checkParentField(const Delta& detail, const QList<FieldDef>& parentFields)
{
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
    fail(QStringLiteral("unknown transaction operation %1").arg(int(op)));
}

// ---- writing -----------------------------------------------------------------------------------
// Messages go straight from the request or reply into their bytes, without a tree of CBOR values
// in between.

void writeEntry(CborWriter& out, QLatin1String key, const QString& text)
{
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
    switch (type) {
    case FieldType::Integer:
        if (const auto number = integerOf(value)) {
            out.append(*number);
            return true;
        }
        break;
    case FieldType::Double:
        if (const auto number = doubleOf(value)) {
            out.append(*number);
            return true;
        }
        break;
    case FieldType::Money:
        if (const auto amount = moneyOf(value)) {
            out.append(qint64(amount->units()));
            return true;
        }
        break;
    case FieldType::Boolean:
        if (const auto flag = boolOf(value)) {
            out.append(*flag);
            return true;
        }
        break;
    case FieldType::DateTime:
        if (const auto days = dayNumberOf(value)) {
            writeDays(out, *days);
            return true;
        }
        break;
    case FieldType::Text:
    case FieldType::Memo:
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
    if (isSqlNull(value))
        out.appendNull();
    else if (!writeAsFieldType(out, value, field.type))
        valueDoesNotFit(value, field);
}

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
        if (const auto number = integerOf(value)) {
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
        out.append(MoneyTag);
        out.startArray(2);
        out.append(MoneyExponent);
        out.append(qint64(stored<Money>(value).units()));
        return;
    } else if (const auto days = temporalDaysOf(value)) {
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
    if ((field.flags & ~KnownFieldFlags) != 0)
        fail(QStringLiteral("field %1 has unknown flags").arg(field.name));
    const bool hasWidth = field.width != 0;
    const bool hasTable = !field.baseTable.isEmpty();
    const bool hasColumn = !field.baseColumn.isEmpty();
    const bool hasDetail = !field.detailFields.isEmpty();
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

// The two entries of a packet, in a packet map or spread into an open reply. The fields come
// first, so that a reader knows them when the rows arrive.
void writePacketEntries(CborWriter& out, const DataPacket& packet)
{
    out.append(Key::Fields);
    writeFields(out, packet.fields);
    out.append(Key::Rows);
    out.startArray(quint64(packet.rows.size()));
    for (const QVariantList& row : packet.rows)
        writeRow(out, row, packet.fields);
}

void writePacket(CborWriter& out, const DataPacket& packet)
{
    out.startMap(2);
    writePacketEntries(out, packet);
}

void writeDelta(CborWriter& out, const Delta& delta);

void writeChange(CborWriter& out, const RowChange& change, const QList<FieldDef>& fields)
{
    if (!change.assigned.isEmpty() && change.assigned.size() != fields.size())
        fail(QStringLiteral("a delta row marks %1 of %2 fields").arg(change.assigned.size()).arg(fields.size()));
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
            checkParentField(detail, fields);
            writeDelta(out, detail);
        }
    }
}

// The fields come before the rows, so that a reader knows them when the rows arrive.
void writeDelta(CborWriter& out, const Delta& delta)
{
    out.startMap(3);
    writeEntry(out, Key::Parent, qint64(delta.parentField));
    out.append(Key::Fields);
    writeFields(out, delta.fields);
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

// The op comes first in every message, so that a reader knows what the other keys mean when
// they arrive.
void writeStatement(CborWriter& out, QLatin1String op, const QString& provider, const QString& sql,
                    const QVariantList& params)
{
    out.startMap(params.isEmpty() ? 3 : 4);
    writeEntry(out, Key::Op, op);
    writeEntry(out, Key::Provider, provider);
    writeEntry(out, Key::Sql, sql);
    if (!params.isEmpty()) {
        out.append(Key::Params);
        writeTaggedList(out, params);
    }
}

void writeRequest(CborWriter& out, const Request& request)
{
    std::visit(
        Overloaded{
            [&](const HelloRequest& hello) {
                out.startMap(5);
                writeEntry(out, Key::Op, Op::Hello);
                writeEntry(out, Key::Service, hello.service);
                writeEntry(out, Key::Version, qint64(hello.protocolVersion));
                writeEntry(out, Key::AccessKey, hello.accessKey);
                writeEntry(out, Key::Workstation, hello.workstation);
            },
            [&](const OpenRequest& open) { writeStatement(out, Op::Open, open.provider, open.sql, open.params); },
            [&](const ExecuteRequest& execute) {
                writeStatement(out, Op::Execute, execute.provider, execute.sql, execute.params);
            },
            [&](const ApplyRequest& apply) {
                out.startMap(4);
                writeEntry(out, Key::Op, Op::Apply);
                writeEntry(out, Key::Provider, apply.provider);
                out.append(Key::Delta);
                writeDelta(out, apply.delta);
                writeEntry(out, Key::MaxErrors, qint64(apply.maxErrors));
            },
            [&](const TransactionRequest& transaction) {
                const QLatin1String op = transactionOpName(transaction.op);
                out.startMap(1);
                writeEntry(out, Key::Op, op);
            },
        },
        request);
}

void writeReply(CborWriter& out, const Reply& reply)
{
    std::visit(
        Overloaded{
            [&](const ErrorReply& error) {
                out.startMap(3);
                writeEntry(out, Key::Op, Op::Error);
                writeEntry(out, Key::Kind, qint64(error.kind));
                writeEntry(out, Key::Message, error.message);
            },
            [&](const HelloReply& hello) {
                out.startMap(2);
                writeEntry(out, Key::Op, Op::Hello);
                writeEntry(out, Key::Version, qint64(hello.protocolVersion));
            },
            [&](const OpenReply& open) {
                out.startMap(3);
                writeEntry(out, Key::Op, Op::Open);
                writePacketEntries(out, open.packet);
            },
            [&](const ExecuteReply& execute) {
                out.startMap(2);
                writeEntry(out, Key::Op, Op::Execute);
                writeEntry(out, Key::Affected, qint64(execute.rowsAffected));
            },
            [&](const ApplyReply& apply) {
                out.startMap(3);
                writeEntry(out, Key::Op, Op::Apply);
                writeEntry(out, Key::Errors, qint64(apply.result.errorCount));
                out.append(Key::Rows);
                out.startArray(quint64(apply.result.rows.size()));
                for (const RowOutcome& outcome : apply.result.rows)
                    writeOutcome(out, outcome);
            },
            [&](const TransactionReply&) {
                out.startMap(1);
                writeEntry(out, Key::Op, Op::Transaction);
            },
        },
        reply);
}

template <typename Message, typename Write>
QByteArray encoded(const Message& message, Write write)
{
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

// The keys of one map that were read or put aside; keys nobody reads are not kept, so the list
// stays as short as the keys a reader knows, however many a peer sends.
using KeyList = QVarLengthArray<QString, 8>;

bool hasKey(const KeyList& keys, QLatin1String key)
{
    return std::any_of(keys.begin(), keys.end(), [key](const QString& found) { return found == key; });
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
    QVarLengthArray<std::pair<QString, qsizetype>, 2> later;
    in.forEachEntry(what, [&](const QString& key) {
        const qsizetype offset = in.offset();
        const Entry entry = readEntry(key, in);
        if (entry != Entry::Read)
            in.skip();
        if (entry == Entry::Ignored)
            return;
        if (keys.contains(key))
            fail(QStringLiteral("key '%1' appears twice in a %2").arg(key, what));
        keys.append(key);
        if (entry == Entry::Later)
            later.append({key, offset});
    });
    // Each round reads what the previous rounds made readable.
    while (!later.isEmpty()) {
        QVarLengthArray<std::pair<QString, qsizetype>, 2> waiting;
        for (const auto& [key, offset] : later) {
            CborReader value(in.bytesFrom(offset), in.depth() + 1);
            if (readEntry(key, value) == Entry::Later)
                waiting.append({key, offset});
        }
        if (waiting.size() == later.size())
            fail(QStringLiteral("key '%1' of a %2 needs a key it does not have").arg(waiting.front().first, what));
        later = waiting;
    }
    return keys;
}

void requireKeys(const KeyList& keys, std::initializer_list<QLatin1String> required)
{
    for (const QLatin1String key : required) {
        if (!hasKey(keys, key))
            fail(QStringLiteral("key '%1' is missing").arg(key));
    }
}

QDateTime dateTimeFromDays(double days)
{
    const QDateTime dateTime = fromJetDays(days);
    if (!dateTime.isValid())
        fail(QStringLiteral("day number %1 is not a date-time").arg(days));
    return dateTime;
}

DataPacket readPacket(CborReader& in);

QVariant readTyped(CborReader& in, const FieldDef& field)
{
    if (in.isNull()) {
        in.next();
        return {};
    }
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
    in.check();
    fail(QStringLiteral("the value of field %1 does not match its type").arg(field.name));
}

// The values of a row, one per field at most.
QVariantList readValues(CborReader& in, const QList<FieldDef>& fields)
{
    QVariantList row;
    row.reserve(fields.size());
    in.forEachItem(Key::Row, [&](qsizetype index) {
        if (index >= fields.size())
            fail(QStringLiteral("a row has more values than its %1 fields").arg(fields.size()));
        row.append(readTyped(in, fields[index]));
    });
    return row;
}

QVariantList readRow(CborReader& in, const QList<FieldDef>& fields)
{
    QVariantList row = readValues(in, fields);
    if (row.size() != fields.size())
        fail(QStringLiteral("a row has %1 values for %2 fields").arg(row.size()).arg(fields.size()));
    return row;
}

// A delta row's list is empty when its kind does not need it.
QVariantList readOptionalRow(CborReader& in, const QList<FieldDef>& fields)
{
    QVariantList row = readValues(in, fields);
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
        if (index >= 2 || !in.isInteger())
            fail(QStringLiteral("a money value is not a decimal fraction"));
        parts.append(in.integer(u"a money value"));
    });
    if (parts.size() != 2)
        fail(QStringLiteral("a money value is not a decimal fraction"));
    if (parts[0] != MoneyExponent)
        fail(QStringLiteral("a money value does not have four decimals"));
    return Money::fromUnits(parts[1]);
}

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
    values.reserve(in.itemsAnnounced());
    in.forEachItem(what, [&](qsizetype) { values.append(readTagged(in)); });
    return values;
}

QList<FieldDef> readFields(CborReader& in);

FieldDef readField(CborReader& in)
{
    FieldDef field;
    const KeyList keys = readEntries(in, QLatin1String("field"), [&](const QString& key, CborReader& value) {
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
    requireKeys(keys, {Key::Name, Key::Type, Key::Flags});
    if (field.width < 0)
        fail(QStringLiteral("field %1 has a negative width").arg(field.name));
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

// A packet as its entries come, in a packet map or spread into an open reply.
struct PacketEntries {
    DataPacket packet;
    bool hasFields = false;

    Entry read(const QString& key, CborReader& in)
    {
        if (key == Key::Fields) {
            packet.fields = readFields(in);
            hasFields = true;
            return Entry::Read;
        }
        if (key != Key::Rows)
            return Entry::Ignored;
        if (!hasFields)
            return Entry::Later;
        packet.rows.reserve(in.itemsAnnounced());
        in.forEachItem(Key::Rows, [&](qsizetype) { packet.rows.append(readRow(in, packet.fields)); });
        return Entry::Read;
    }
};

DataPacket readPacket(CborReader& in)
{
    PacketEntries entries;
    const KeyList keys = readEntries(in, QLatin1String("packet"),
                                     [&](const QString& key, CborReader& value) { return entries.read(key, value); });
    requireKeys(keys, {Key::Fields, Key::Rows});
    return std::move(entries.packet);
}

Delta readDelta(CborReader& in);

QList<bool> readAssigned(CborReader& in, const QList<FieldDef>& fields)
{
    QList<bool> assigned;
    in.forEachItem(Key::Assigned, [&](qsizetype) {
        if (!in.isBool())
            fail(QStringLiteral("key 'assigned' holds a value that is not a boolean"));
        assigned.append(in.boolean(Key::Assigned));
    });
    if (!assigned.isEmpty() && assigned.size() != fields.size())
        fail(QStringLiteral("a delta row marks %1 of %2 fields").arg(assigned.size()).arg(fields.size()));
    return assigned;
}

RowChange readChange(CborReader& in, const QList<FieldDef>& fields)
{
    RowChange change;
    const KeyList keys = readEntries(in, QLatin1String("delta row"), [&](const QString& key, CborReader& value) {
        if (key == Key::Kind) {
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
                checkParentField(nested, fields);
                change.details.push_back(std::move(nested));
            });
        } else {
            return Entry::Ignored;
        }
        return Entry::Read;
    });
    requireKeys(keys, {Key::Kind, Key::Original, Key::Current, Key::Assigned});
    return change;
}

Delta readDelta(CborReader& in)
{
    Delta delta;
    bool hasFields = false;
    const KeyList keys = readEntries(in, Key::Delta, [&](const QString& key, CborReader& value) {
        if (key == Key::Parent) {
            delta.parentField = value.smallInteger(Key::Parent);
        } else if (key == Key::Fields) {
            delta.fields = readFields(value);
            hasFields = true;
        } else if (key == Key::Rows) {
            if (!hasFields)
                return Entry::Later;
            delta.rows.reserve(value.itemsAnnounced());
            value.forEachItem(Key::Rows, [&](qsizetype) { delta.rows.append(readChange(value, delta.fields)); });
        } else {
            return Entry::Ignored;
        }
        return Entry::Read;
    });
    requireKeys(keys, {Key::Parent, Key::Fields, Key::Rows});
    return delta;
}

RowOutcome readOutcome(CborReader& in)
{
    RowOutcome outcome;
    const KeyList keys = readEntries(in, QLatin1String("row outcome"), [&](const QString& key, CborReader& value) {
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
    requireKeys(keys, {Key::Row});
    return outcome;
}

// ---- messages ----------------------------------------------------------------------------------

Request requestNamed(const QString& op)
{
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
    fail(QStringLiteral("unknown request '%1'").arg(op));
}

Entry readEntry(HelloRequest& hello, const QString& key, CborReader& in)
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

template <typename Statement>
Entry readStatementEntry(Statement& statement, const QString& key, CborReader& in)
{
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

Entry readEntry(OpenRequest& open, const QString& key, CborReader& in)
{
    return readStatementEntry(open, key, in);
}

Entry readEntry(ExecuteRequest& execute, const QString& key, CborReader& in)
{
    return readStatementEntry(execute, key, in);
}

Entry readEntry(ApplyRequest& apply, const QString& key, CborReader& in)
{
    if (key == Key::Provider)
        apply.provider = in.text(Key::Provider);
    else if (key == Key::Delta)
        apply.delta = readDelta(in);
    else if (key == Key::MaxErrors)
        apply.maxErrors = in.smallInteger(Key::MaxErrors);
    else
        return Entry::Ignored;
    return Entry::Read;
}

Entry readEntry(TransactionRequest&, const QString&, CborReader&) { return Entry::Ignored; }

void requireKeysOf(const KeyList& keys, const Request& request)
{
    std::visit(Overloaded{
                   [&](const HelloRequest&) {
                       requireKeys(keys, {Key::Service, Key::Version, Key::AccessKey, Key::Workstation});
                   },
                   [&](const OpenRequest&) { requireKeys(keys, {Key::Provider, Key::Sql}); },
                   [&](const ExecuteRequest&) { requireKeys(keys, {Key::Provider, Key::Sql}); },
                   [&](const ApplyRequest&) { requireKeys(keys, {Key::Provider, Key::Delta, Key::MaxErrors}); },
                   [&](const TransactionRequest&) {},
               },
               request);
}

void requireKeysOf(const KeyList& keys, const Reply& reply);

// Whether some message reads the key, which decides before the op is known whether its value
// must be kept for later.
bool isMessageKey(const QString& key)
{
    static const QLatin1String keys[] = {Key::Service,  Key::Version, Key::AccessKey, Key::Workstation, Key::Provider,
                                         Key::Sql,      Key::Params,  Key::Delta,     Key::MaxErrors,   Key::Kind,
                                         Key::Message,  Key::Fields,  Key::Rows,      Key::Affected,    Key::Errors};
    return std::any_of(std::begin(keys), std::end(keys), [&key](QLatin1String known) { return key == known; });
}

// Every other key of a message means what its op says, so one that comes before the op is
// read once the op is known.
template <typename Message, typename NameMessage, typename ReadKindEntry>
Message readMessage(CborReader& in, NameMessage nameMessage, ReadKindEntry readKindEntry)
{
    std::optional<Message> message;
    const KeyList keys = readEntries(in, QLatin1String("message"), [&](const QString& key, CborReader& value) {
        if (key == Key::Op) {
            message = nameMessage(value.text(Key::Op));
            return Entry::Read;
        }
        if (!message)
            return isMessageKey(key) ? Entry::Later : Entry::Ignored;
        return std::visit([&](auto& kind) { return readKindEntry(kind, key, value); }, *message);
    });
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
    fail(QStringLiteral("unknown reply '%1'").arg(op));
}

Entry readEntry(ErrorReply& error, const QString& key, CborReader& in)
{
    if (key == Key::Kind)
        error.kind = ErrorKind(in.code(Key::Kind, int(ErrorKind::ProtocolMismatch), int(ErrorKind::Refused)));
    else if (key == Key::Message)
        error.message = in.text(Key::Message);
    else
        return Entry::Ignored;
    return Entry::Read;
}

Entry readEntry(HelloReply& hello, const QString& key, CborReader& in)
{
    if (key != Key::Version)
        return Entry::Ignored;
    hello.protocolVersion = in.smallInteger(Key::Version);
    return Entry::Read;
}

Entry readEntry(ExecuteReply& execute, const QString& key, CborReader& in)
{
    if (key != Key::Affected)
        return Entry::Ignored;
    execute.rowsAffected = in.smallInteger(Key::Affected);
    return Entry::Read;
}

Entry readEntry(ApplyReply& apply, const QString& key, CborReader& in)
{
    if (key == Key::Errors) {
        apply.result.errorCount = in.smallInteger(Key::Errors);
        if (apply.result.errorCount < 0)
            fail(QStringLiteral("an apply reports a negative error count"));
    } else if (key == Key::Rows) {
        in.forEachItem(Key::Rows, [&](qsizetype) { apply.result.rows.append(readOutcome(in)); });
    } else {
        return Entry::Ignored;
    }
    return Entry::Read;
}

Entry readEntry(TransactionReply&, const QString&, CborReader&) { return Entry::Ignored; }

void requireKeysOf(const KeyList& keys, const Reply& reply)
{
    std::visit(Overloaded{
                   [&](const ErrorReply&) { requireKeys(keys, {Key::Kind, Key::Message}); },
                   [&](const HelloReply&) { requireKeys(keys, {Key::Version}); },
                   [&](const OpenReply&) { requireKeys(keys, {Key::Fields, Key::Rows}); },
                   [&](const ExecuteReply&) { requireKeys(keys, {Key::Affected}); },
                   [&](const ApplyReply&) { requireKeys(keys, {Key::Errors, Key::Rows}); },
                   [&](const TransactionReply&) {},
               },
               reply);
}

Reply readReply(CborReader& in)
{
    // An open reply spreads its packet into the message.
    PacketEntries packet;
    Reply reply = readMessage<Reply>(in, replyNamed, [&](auto& kind, const QString& key, CborReader& value) {
        if constexpr (std::is_same_v<std::decay_t<decltype(kind)>, OpenReply>)
            return packet.read(key, value);
        else
            return readEntry(kind, key, value);
    });
    if (auto* open = std::get_if<OpenReply>(&reply))
        open->packet = std::move(packet.packet);
    return reply;
}

template <typename Message, typename Read>
Message decoded(QByteArrayView bytes, Read read)
{
    CborReader in(bytes);
    Message message = read(in);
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
    const auto readKindEntry = [](auto& kind, const QString& key, CborReader& value) {
        return readEntry(kind, key, value);
    };
    return decoded<Request>(bytes,
                            [&](CborReader& in) { return readMessage<Request>(in, requestNamed, readKindEntry); });
}

QByteArray encodeReply(const Reply& reply)
{
    return encoded(reply, writeReply);
}

Reply decodeReply(QByteArrayView bytes)
{
    return decoded<Reply>(bytes, readReply);
}

QByteArray frame(const QByteArray& message)
{
    if (message.size() > MaxFrameSize)
        fail(QStringLiteral("a message of %1 bytes exceeds the frame limit").arg(message.size()));
    QByteArray framed(FrameHeaderSize, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(message.size()), framed.data());
    framed.append(message);
    return framed;
}

std::optional<QByteArray> takeFrame(QByteArray& buffer)
{
    if (buffer.size() < FrameHeaderSize)
        return std::nullopt;
    const qsizetype length = qFromBigEndian<quint32>(buffer.constData());
    if (length > MaxFrameSize)
        fail(QStringLiteral("a frame announces %1 bytes, more than the limit").arg(length));
    if (buffer.size() - FrameHeaderSize < length)
        return std::nullopt;
    QByteArray message = buffer.mid(FrameHeaderSize, length);
    buffer.remove(0, FrameHeaderSize + length);
    return message;
}

} // namespace kv::remote
