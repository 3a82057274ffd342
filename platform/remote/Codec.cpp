#include "remote/Codec.h"

#include "text/JetDate.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>
#include <QCborValue>
#include <QtEndian>

#include <cmath>
#include <limits>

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

int toInt(const QCborValue& value, QLatin1String what)
{
    if (!value.isInteger())
        fail(QStringLiteral("%1 is not an integer").arg(what));
    const qint64 number = value.toInteger();
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        fail(QStringLiteral("%1 is out of range").arg(what));
    return int(number);
}

int toIntIn(const QCborValue& value, QLatin1String what, int lowest, int highest)
{
    const int number = toInt(value, what);
    if (number < lowest || number > highest)
        fail(QStringLiteral("%1 %2 is not a known code").arg(what).arg(number));
    return number;
}

// Text decoded from the wire is never a null QString, so empty text stays apart from NULL even
// for code that tests QString::isNull.
QString nonNullText(const QCborValue& value)
{
    QString text = value.toString();
    return text.isNull() ? QStringLiteral("") : text;
}

// Strict access to the keys of one CBOR map: a missing required key or a value of the wrong
// type is a ProtocolError naming the key.
class MapReader {
public:
    MapReader(const QCborValue& value, QLatin1String what)
    {
        if (!value.isMap())
            fail(QStringLiteral("%1 is not a map").arg(what));
        m_map = value.toMap();
    }

    bool has(QLatin1String key) const { return m_map.contains(key); }

    QCborValue value(QLatin1String key) const
    {
        if (!has(key))
            fail(QStringLiteral("key '%1' is missing").arg(key));
        return m_map.value(key);
    }

    QString text(QLatin1String key) const
    {
        const QCborValue found = value(key);
        if (!found.isString())
            fail(QStringLiteral("key '%1' is not text").arg(key));
        return nonNullText(found);
    }
    QString optionalText(QLatin1String key) const { return has(key) ? text(key) : QString(); }

    int integer(QLatin1String key) const { return toInt(value(key), key); }
    int integerIn(QLatin1String key, int lowest, int highest) const
    {
        return toIntIn(value(key), key, lowest, highest);
    }
    int optionalInteger(QLatin1String key, int fallback) const
    {
        return has(key) ? integer(key) : fallback;
    }

    QCborArray array(QLatin1String key) const
    {
        const QCborValue found = value(key);
        if (!found.isArray())
            fail(QStringLiteral("key '%1' is not an array").arg(key));
        return found.toArray();
    }
    QCborArray optionalArray(QLatin1String key) const { return has(key) ? array(key) : QCborArray(); }

private:
    QCborMap m_map;
};

QCborArray toArray(const QCborValue& value, QLatin1String what)
{
    if (!value.isArray())
        fail(QStringLiteral("%1 is not an array").arg(what));
    return value.toArray();
}

// ---- plain values ------------------------------------------------------------------------------

bool isIntegralType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloatingType(int typeId)
{
    return typeId == QMetaType::Double || typeId == QMetaType::Float;
}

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
    if (isIntegralType(type) || type == QMetaType::Bool)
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
    if (isFloatingType(type) || isIntegralType(type))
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
        if (isIntegralType(value.typeId())) {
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
    if (isIntegralType(value.typeId()))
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
    if (!isFloatingType(value.typeId()) && !isIntegralType(value.typeId()))
        return std::nullopt;
    const double days = value.toDouble();
    if (!std::isfinite(days))
        return std::numeric_limits<double>::quiet_NaN();
    const QDateTime dateTime = fromJetDays(days);
    if (!dateTime.isValid())
        return std::nullopt;
    return toJetDays(dateTime);
}

QCborValue daysValue(double days)
{
    return std::isnan(days) ? QCborValue(QCborValue::Null) : QCborValue(days);
}

QDateTime dateTimeFromDays(const QCborValue& value)
{
    if (!value.isDouble())
        fail(QStringLiteral("a date-time is not a day number"));
    const QDateTime dateTime = fromJetDays(value.toDouble());
    if (!dateTime.isValid())
        fail(QStringLiteral("day number %1 is not a date-time").arg(value.toDouble()));
    return dateTime;
}

Money moneyFromDecimalFraction(const QCborValue& content)
{
    if (!content.isArray())
        fail(QStringLiteral("a money value is not a decimal fraction"));
    const QCborArray parts = content.toArray();
    if (parts.size() != 2 || !parts[0].isInteger() || !parts[1].isInteger())
        fail(QStringLiteral("a money value is not a decimal fraction"));
    if (parts[0].toInteger() != MoneyExponent)
        fail(QStringLiteral("a money value does not have four decimals"));
    return Money::fromUnits(parts[1].toInteger());
}

// ---- packets, fields and rows ------------------------------------------------------------------

QCborMap encodePacket(const DataPacket& packet);
DataPacket decodePacket(const QCborValue& value);

[[noreturn]] void valueDoesNotFit(const QVariant& value, const FieldDef& field)
{
    fail(QStringLiteral("a value of type %1 does not fit field %2")
             .arg(QString::fromLatin1(value.typeName()), field.name));
}

QCborValue encodeTyped(const QVariant& value, const FieldDef& field)
{
    if (isSqlNull(value))
        return QCborValue(QCborValue::Null);
    switch (field.type) {
    case FieldType::Integer:
        if (const auto number = integerOf(value))
            return QCborValue(*number);
        break;
    case FieldType::Double:
        if (const auto number = doubleOf(value))
            return QCborValue(*number);
        break;
    case FieldType::Money:
        if (const auto amount = moneyOf(value))
            return QCborValue(qint64(amount->units()));
        break;
    case FieldType::Boolean:
        if (const auto flag = boolOf(value))
            return QCborValue(*flag);
        break;
    case FieldType::DateTime:
        if (const auto days = dayNumberOf(value))
            return daysValue(*days);
        break;
    case FieldType::Text:
    case FieldType::Memo:
        if (value.typeId() == QMetaType::QString)
            return QCborValue(value.toString());
        break;
    case FieldType::Blob:
        if (value.typeId() == QMetaType::QByteArray)
            return QCborValue(value.toByteArray());
        break;
    case FieldType::Dataset:
        if (holds<DataPacket>(value))
            return encodePacket(value.value<DataPacket>());
        break;
    }
    valueDoesNotFit(value, field);
}

std::optional<QVariant> decodeTypedValue(const QCborValue& value, FieldType type)
{
    switch (type) {
    case FieldType::Integer:
        if (value.isInteger())
            return QVariant::fromValue(value.toInteger());
        break;
    case FieldType::Double:
        if (value.isDouble())
            return QVariant(value.toDouble());
        break;
    case FieldType::Money:
        if (value.isInteger())
            return QVariant::fromValue(Money::fromUnits(value.toInteger()));
        break;
    case FieldType::Boolean:
        if (value.isBool())
            return QVariant(value.toBool());
        break;
    case FieldType::DateTime:
        if (value.isDouble())
            return QVariant(dateTimeFromDays(value));
        break;
    case FieldType::Text:
    case FieldType::Memo:
        if (value.isString())
            return QVariant(nonNullText(value));
        break;
    case FieldType::Blob:
        if (value.isByteArray())
            return QVariant(value.toByteArray());
        break;
    case FieldType::Dataset:
        if (value.isMap())
            return QVariant::fromValue(decodePacket(value));
        break;
    }
    return std::nullopt;
}

QVariant decodeTyped(const QCborValue& value, const FieldDef& field)
{
    if (value.isNull())
        return {};
    if (auto decoded = decodeTypedValue(value, field.type))
        return *decoded;
    fail(QStringLiteral("the value of field %1 does not match its type").arg(field.name));
}

QCborValue encodeTagged(const QVariant& value)
{
    if (isSqlNull(value))
        return QCborValue(QCborValue::Null);
    const int type = value.typeId();
    if (type == QMetaType::Bool)
        return QCborValue(value.toBool());
    if (isIntegralType(type)) {
        if (const auto number = integerOf(value))
            return QCborValue(*number);
    } else if (isFloatingType(type)) {
        return QCborValue(value.toDouble());
    } else if (type == QMetaType::QString) {
        return QCborValue(value.toString());
    } else if (type == QMetaType::QByteArray) {
        return QCborValue(value.toByteArray());
    } else if (holds<Money>(value)) {
        const QCborArray fraction{MoneyExponent, qint64(value.value<Money>().units())};
        return QCborValue(MoneyTag, fraction);
    } else if (const auto days = temporalDaysOf(value)) {
        return std::isnan(*days) ? QCborValue(QCborValue::Null) : QCborValue(JetDaysTag, *days);
    } else if (holds<DataPacket>(value)) {
        return encodePacket(value.value<DataPacket>());
    }
    fail(QStringLiteral("a value of type %1 cannot be sent").arg(QString::fromLatin1(value.typeName())));
}

QVariant decodeTagged(const QCborValue& value)
{
    if (value.isNull())
        return {};
    if (value.isBool())
        return value.toBool();
    if (value.isInteger())
        return QVariant::fromValue(value.toInteger());
    if (value.isDouble())
        return value.toDouble();
    if (value.isString())
        return nonNullText(value);
    if (value.isByteArray())
        return value.toByteArray();
    if (value.isMap())
        return QVariant::fromValue(decodePacket(value));
    if (value.type() == QCborValue::Tag && value.tag() == MoneyTag)
        return QVariant::fromValue(moneyFromDecimalFraction(value.taggedValue()));
    if (value.type() == QCborValue::Tag && value.tag() == JetDaysTag)
        return dateTimeFromDays(value.taggedValue());
    fail(QStringLiteral("a value of an unknown kind"));
}

QCborArray encodeTaggedList(const QVariantList& values)
{
    QCborArray array;
    for (const QVariant& value : values)
        array.append(encodeTagged(value));
    return array;
}

QVariantList decodeTaggedList(const QCborArray& array)
{
    QVariantList values;
    values.reserve(array.size());
    for (const QCborValue& value : array)
        values.append(decodeTagged(value));
    return values;
}

QCborArray encodeFields(const QList<FieldDef>& fields);
QList<FieldDef> decodeFields(const QCborValue& value);

QCborMap encodeField(const FieldDef& field)
{
    if ((field.flags & ~KnownFieldFlags) != 0)
        fail(QStringLiteral("field %1 has unknown flags").arg(field.name));
    QCborMap map;
    map.insert(Key::Name, field.name);
    map.insert(Key::Type, int(field.type));
    map.insert(Key::Flags, field.flags);
    if (field.width != 0)
        map.insert(Key::Width, field.width);
    if (!field.baseTable.isEmpty())
        map.insert(Key::Table, field.baseTable);
    if (!field.baseColumn.isEmpty())
        map.insert(Key::Column, field.baseColumn);
    if (!field.detailFields.isEmpty())
        map.insert(Key::Detail, encodeFields(field.detailFields));
    return map;
}

FieldDef decodeField(const QCborValue& value)
{
    const MapReader map(value, QLatin1String("field"));
    FieldDef field;
    field.name = map.text(Key::Name);
    field.type = FieldType(map.integerIn(Key::Type, int(FieldType::Integer), int(FieldType::Dataset)));
    field.flags = map.integerIn(Key::Flags, 0, KnownFieldFlags);
    field.width = map.optionalInteger(Key::Width, 0);
    if (field.width < 0)
        fail(QStringLiteral("field %1 has a negative width").arg(field.name));
    field.baseTable = map.optionalText(Key::Table);
    field.baseColumn = map.optionalText(Key::Column);
    if (map.has(Key::Detail)) {
        if (field.type != FieldType::Dataset)
            fail(QStringLiteral("field %1 has detail fields but is no dataset").arg(field.name));
        field.detailFields = decodeFields(map.value(Key::Detail));
    }
    return field;
}

QCborArray encodeFields(const QList<FieldDef>& fields)
{
    QCborArray array;
    for (const FieldDef& field : fields)
        array.append(encodeField(field));
    return array;
}

QList<FieldDef> decodeFields(const QCborValue& value)
{
    QList<FieldDef> fields;
    for (const QCborValue& field : toArray(value, Key::Fields))
        fields.append(decodeField(field));
    return fields;
}

QCborArray encodeRow(const QVariantList& row, const QList<FieldDef>& fields)
{
    if (row.size() != fields.size())
        fail(QStringLiteral("a row has %1 values for %2 fields").arg(row.size()).arg(fields.size()));
    QCborArray array;
    for (qsizetype i = 0; i < row.size(); ++i)
        array.append(encodeTyped(row[i], fields[i]));
    return array;
}

QVariantList decodeRow(const QCborValue& value, const QList<FieldDef>& fields)
{
    const QCborArray array = toArray(value, Key::Row);
    if (array.size() != fields.size())
        fail(QStringLiteral("a row has %1 values for %2 fields").arg(array.size()).arg(fields.size()));
    QVariantList row;
    row.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        row.append(decodeTyped(array[i], fields[i]));
    return row;
}

// A delta row leaves out the values its kind does not need: an empty list travels as [].
QCborArray encodeOptionalRow(const QVariantList& row, const QList<FieldDef>& fields)
{
    return row.isEmpty() ? QCborArray() : encodeRow(row, fields);
}

QVariantList decodeOptionalRow(const QCborValue& value, const QList<FieldDef>& fields)
{
    if (value.isArray() && value.toArray().isEmpty())
        return {};
    return decodeRow(value, fields);
}

QCborMap encodePacket(const DataPacket& packet)
{
    QCborArray rows;
    for (const QVariantList& row : packet.rows)
        rows.append(encodeRow(row, packet.fields));
    QCborMap map;
    map.insert(Key::Fields, encodeFields(packet.fields));
    map.insert(Key::Rows, rows);
    return map;
}

DataPacket decodePacketFrom(const MapReader& map)
{
    DataPacket packet;
    packet.fields = decodeFields(map.value(Key::Fields));
    for (const QCborValue& row : map.array(Key::Rows))
        packet.rows.append(decodeRow(row, packet.fields));
    return packet;
}

DataPacket decodePacket(const QCborValue& value)
{
    return decodePacketFrom(MapReader(value, QLatin1String("packet")));
}

// ---- deltas and apply outcomes -----------------------------------------------------------------

QCborMap encodeDelta(const Delta& delta);
Delta decodeDelta(const QCborValue& value);

void checkParentField(const Delta& detail, const QList<FieldDef>& parentFields)
{
    const int index = detail.parentField;
    if (index < 0 || index >= parentFields.size() || parentFields[index].type != FieldType::Dataset)
        fail(QStringLiteral("a nested delta names %1, which is no dataset field").arg(index));
}

QCborMap encodeChange(const RowChange& change, const QList<FieldDef>& fields)
{
    if (!change.assigned.isEmpty() && change.assigned.size() != fields.size())
        fail(QStringLiteral("a delta row marks %1 of %2 fields").arg(change.assigned.size()).arg(fields.size()));
    QCborArray assigned;
    for (bool flag : change.assigned)
        assigned.append(flag);
    QCborMap map;
    map.insert(Key::Kind, int(change.kind));
    map.insert(Key::Original, encodeOptionalRow(change.original, fields));
    map.insert(Key::Current, encodeOptionalRow(change.current, fields));
    map.insert(Key::Assigned, assigned);
    if (!change.details.empty()) {
        QCborArray details;
        for (const Delta& detail : change.details) {
            checkParentField(detail, fields);
            details.append(encodeDelta(detail));
        }
        map.insert(Key::Details, details);
    }
    return map;
}

QList<bool> decodeAssigned(const QCborArray& array, const QList<FieldDef>& fields)
{
    if (!array.isEmpty() && array.size() != fields.size())
        fail(QStringLiteral("a delta row marks %1 of %2 fields").arg(array.size()).arg(fields.size()));
    QList<bool> assigned;
    for (const QCborValue& flag : array) {
        if (!flag.isBool())
            fail(QStringLiteral("key 'assigned' holds a value that is not a boolean"));
        assigned.append(flag.toBool());
    }
    return assigned;
}

RowChange decodeChange(const QCborValue& value, const QList<FieldDef>& fields)
{
    const MapReader map(value, QLatin1String("delta row"));
    RowChange change;
    change.kind = ChangeKind(map.integerIn(Key::Kind, int(ChangeKind::Insert), int(ChangeKind::Delete)));
    change.original = decodeOptionalRow(map.value(Key::Original), fields);
    change.current = decodeOptionalRow(map.value(Key::Current), fields);
    change.assigned = decodeAssigned(map.array(Key::Assigned), fields);
    for (const QCborValue& detail : map.optionalArray(Key::Details)) {
        Delta nested = decodeDelta(detail);
        checkParentField(nested, fields);
        change.details.push_back(std::move(nested));
    }
    return change;
}

QCborMap encodeDelta(const Delta& delta)
{
    QCborArray rows;
    for (const RowChange& change : delta.rows)
        rows.append(encodeChange(change, delta.fields));
    QCborMap map;
    map.insert(Key::Parent, delta.parentField);
    map.insert(Key::Fields, encodeFields(delta.fields));
    map.insert(Key::Rows, rows);
    return map;
}

Delta decodeDelta(const QCborValue& value)
{
    const MapReader map(value, Key::Delta);
    Delta delta;
    delta.parentField = map.integer(Key::Parent);
    delta.fields = decodeFields(map.value(Key::Fields));
    for (const QCborValue& change : map.array(Key::Rows))
        delta.rows.append(decodeChange(change, delta.fields));
    return delta;
}

QCborMap encodeOutcome(const RowOutcome& outcome)
{
    QCborMap map;
    map.insert(Key::Row, outcome.row);
    if (!outcome.error.isEmpty())
        map.insert(Key::Error, outcome.error);
    if (!outcome.stored.isEmpty())
        map.insert(Key::Stored, encodeTaggedList(outcome.stored));
    if (!outcome.details.isEmpty()) {
        QCborArray details;
        for (const RowOutcome& detail : outcome.details)
            details.append(encodeOutcome(detail));
        map.insert(Key::Details, details);
    }
    return map;
}

RowOutcome decodeOutcome(const QCborValue& value)
{
    const MapReader map(value, QLatin1String("row outcome"));
    RowOutcome outcome;
    outcome.row = map.integer(Key::Row);
    outcome.error = map.optionalText(Key::Error);
    outcome.stored = decodeTaggedList(map.optionalArray(Key::Stored));
    for (const QCborValue& detail : map.optionalArray(Key::Details))
        outcome.details.append(decodeOutcome(detail));
    return outcome;
}

// ---- messages ----------------------------------------------------------------------------------

QCborMap message(QLatin1String op)
{
    QCborMap map;
    map.insert(Key::Op, op);
    return map;
}

QCborMap statementMessage(QLatin1String op, const QString& provider, const QString& sql,
                          const QVariantList& params)
{
    QCborMap map = message(op);
    map.insert(Key::Provider, provider);
    map.insert(Key::Sql, sql);
    if (!params.isEmpty())
        map.insert(Key::Params, encodeTaggedList(params));
    return map;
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

QCborMap requestMessage(const Request& request)
{
    return std::visit(
        Overloaded{
            [](const HelloRequest& hello) {
                QCborMap map = message(Op::Hello);
                map.insert(Key::Service, hello.service);
                map.insert(Key::Version, hello.protocolVersion);
                map.insert(Key::AccessKey, hello.accessKey);
                map.insert(Key::Workstation, hello.workstation);
                return map;
            },
            [](const OpenRequest& open) {
                return statementMessage(Op::Open, open.provider, open.sql, open.params);
            },
            [](const ExecuteRequest& execute) {
                return statementMessage(Op::Execute, execute.provider, execute.sql, execute.params);
            },
            [](const ApplyRequest& apply) {
                QCborMap map = message(Op::Apply);
                map.insert(Key::Provider, apply.provider);
                map.insert(Key::Delta, encodeDelta(apply.delta));
                map.insert(Key::MaxErrors, apply.maxErrors);
                return map;
            },
            [](const TransactionRequest& transaction) { return message(transactionOpName(transaction.op)); },
        },
        request);
}

QCborMap replyMessage(const Reply& reply)
{
    return std::visit(
        Overloaded{
            [](const ErrorReply& error) {
                QCborMap map = message(Op::Error);
                map.insert(Key::Kind, int(error.kind));
                map.insert(Key::Message, error.message);
                return map;
            },
            [](const HelloReply& hello) {
                QCborMap map = message(Op::Hello);
                map.insert(Key::Version, hello.protocolVersion);
                return map;
            },
            [](const OpenReply& open) {
                QCborMap map = encodePacket(open.packet);
                map.insert(Key::Op, Op::Open);
                return map;
            },
            [](const ExecuteReply& execute) {
                QCborMap map = message(Op::Execute);
                map.insert(Key::Affected, execute.rowsAffected);
                return map;
            },
            [](const ApplyReply& apply) {
                QCborArray rows;
                for (const RowOutcome& outcome : apply.result.rows)
                    rows.append(encodeOutcome(outcome));
                QCborMap map = message(Op::Apply);
                map.insert(Key::Errors, apply.result.errorCount);
                map.insert(Key::Rows, rows);
                return map;
            },
            [](const TransactionReply&) { return message(Op::Transaction); },
        },
        reply);
}

QCborValue parseMessage(QByteArrayView bytes)
{
    QCborStreamReader reader(bytes.data(), bytes.size());
    const QCborValue value = QCborValue::fromCbor(reader);
    if (reader.lastError() != QCborError::NoError)
        fail(QStringLiteral("the message is not CBOR: %1").arg(reader.lastError().toString()));
    if (reader.currentOffset() != bytes.size())
        fail(QStringLiteral("the message has bytes after its end"));
    return value;
}

template <typename Statement>
Statement decodeStatement(const MapReader& map)
{
    Statement statement;
    statement.provider = map.text(Key::Provider);
    statement.sql = map.text(Key::Sql);
    statement.params = decodeTaggedList(map.optionalArray(Key::Params));
    return statement;
}

} // namespace

QByteArray encodeRequest(const Request& request)
{
    return QCborValue(requestMessage(request)).toCbor();
}

Request decodeRequest(QByteArrayView bytes)
{
    const MapReader map(parseMessage(bytes), QLatin1String("message"));
    const QString op = map.text(Key::Op);
    if (op == Op::Hello) {
        HelloRequest hello;
        hello.service = map.text(Key::Service);
        hello.protocolVersion = map.integer(Key::Version);
        hello.accessKey = map.text(Key::AccessKey);
        hello.workstation = map.text(Key::Workstation);
        return hello;
    }
    if (op == Op::Open)
        return decodeStatement<OpenRequest>(map);
    if (op == Op::Execute)
        return decodeStatement<ExecuteRequest>(map);
    if (op == Op::Apply) {
        ApplyRequest apply;
        apply.provider = map.text(Key::Provider);
        apply.delta = decodeDelta(map.value(Key::Delta));
        apply.maxErrors = map.integer(Key::MaxErrors);
        return apply;
    }
    if (op == Op::Begin)
        return TransactionRequest{TransactionOp::Begin};
    if (op == Op::Commit)
        return TransactionRequest{TransactionOp::Commit};
    if (op == Op::Rollback)
        return TransactionRequest{TransactionOp::Rollback};
    fail(QStringLiteral("unknown request '%1'").arg(op));
}

QByteArray encodeReply(const Reply& reply)
{
    return QCborValue(replyMessage(reply)).toCbor();
}

Reply decodeReply(QByteArrayView bytes)
{
    const MapReader map(parseMessage(bytes), QLatin1String("message"));
    const QString op = map.text(Key::Op);
    if (op == Op::Error) {
        ErrorReply error;
        error.kind = ErrorKind(map.integerIn(Key::Kind, int(ErrorKind::ProtocolMismatch), int(ErrorKind::Refused)));
        error.message = map.text(Key::Message);
        return error;
    }
    if (op == Op::Hello)
        return HelloReply{map.integer(Key::Version)};
    if (op == Op::Open)
        return OpenReply{decodePacketFrom(map)};
    if (op == Op::Execute)
        return ExecuteReply{map.integer(Key::Affected)};
    if (op == Op::Apply) {
        ApplyReply apply;
        apply.result.errorCount = map.integer(Key::Errors);
        if (apply.result.errorCount < 0)
            fail(QStringLiteral("an apply reports a negative error count"));
        for (const QCborValue& outcome : map.array(Key::Rows))
            apply.result.rows.append(decodeOutcome(outcome));
        return apply;
    }
    if (op == Op::Transaction)
        return TransactionReply{};
    fail(QStringLiteral("unknown reply '%1'").arg(op));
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
