#include "dataset/FieldValue.h"

#include "dataset/DatasetErrors.h"
#include "text/JetDate.h"
#include "text/VariantNumbers.h"

#include <QLocale>

#include <cmath>

namespace kv {

using remote::FieldDef;
using remote::FieldType;

namespace {

// What a written or stored value holds, whatever its exact QVariant type.
enum class Source { Null, Boolean, Integer, Double, Money, DateTime, Date, Time, Text, Bytes, Other };

Source sourceOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return Source::Null;
    const int id = value.metaType().id();
    if (isIntegerType(id))
        return Source::Integer;
    if (isFloatingType(id))
        return Source::Double;
    switch (id) {
    case QMetaType::Bool:
        return Source::Boolean;
    case QMetaType::QDateTime:
        return Source::DateTime;
    case QMetaType::QDate:
        return Source::Date;
    case QMetaType::QTime:
        return Source::Time;
    case QMetaType::QString:
    case QMetaType::QChar:
        return Source::Text;
    case QMetaType::QByteArray:
        return Source::Bytes;
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<Money>())
        return Source::Money;
    return Source::Other;
}

QString typeName(FieldType type)
{
    switch (type) {
    case FieldType::Integer: return QStringLiteral("an integer");
    case FieldType::Double: return QStringLiteral("a number");
    case FieldType::Money: return QStringLiteral("money");
    case FieldType::Boolean: return QStringLiteral("a boolean");
    case FieldType::DateTime: return QStringLiteral("a date-time");
    case FieldType::Text:
    case FieldType::Memo: return QStringLiteral("text");
    case FieldType::Blob: return QStringLiteral("binary data");
    case FieldType::Dataset: return QStringLiteral("a nested dataset");
    }
    return QStringLiteral("an unknown type");
}

QString describe(const QVariant& value)
{
    switch (sourceOf(value)) {
    case Source::Text: return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    case Source::Money: return value.value<Money>().toString();
    case Source::DateTime: return dateTimeText(value.toDateTime());
    case Source::Bytes: return QStringLiteral("%1 bytes").arg(value.toByteArray().size());
    case Source::Other: return QString::fromLatin1(value.metaType().name());
    default: return value.toString();
    }
}

[[noreturn]] void refuse(const QVariant& value, FieldType to, const FieldDef& def)
{
    if (def.type == FieldType::Dataset)
        throw FieldConversionError(QStringLiteral("field \"%1\" is a nested dataset: use the dataset's detail()")
                                       .arg(def.name));
    throw FieldConversionError(QStringLiteral("field \"%1\": %2 cannot be read or written as %3")
                                   .arg(def.name, describe(value), typeName(to)));
}

qint64 integerOf(const QVariant& value, const FieldDef& def, FieldType to)
{
    const std::optional<qint64> whole = wholeNumberOf(value);
    if (!whole)
        refuse(value, to, def);
    return *whole;
}

// Banker's rounding, as Jet stores a fraction written into an integer column.
qint64 roundToInteger(double number, const QVariant& value, const FieldDef& def, FieldType to)
{
    const double rounded = std::nearbyint(number);   // the default rounding mode: half to even
    if (!std::isfinite(rounded) || rounded < -9.2e18 || rounded > 9.2e18)
        refuse(value, to, def);
    return static_cast<qint64>(rounded);
}

Money moneyFromDouble(double number, const QVariant& value, const FieldDef& def, FieldType to)
{
    try {
        return Money::fromDouble(number);
    } catch (const std::exception&) {   // NaN, infinities and amounts out of range
        refuse(value, to, def);
    }
}

QDateTime dateTimeFromDays(double days, const QVariant& value, const FieldDef& def)
{
    const QDateTime result = fromJetDays(days);
    if (!result.isValid())
        refuse(value, FieldType::DateTime, def);
    return result;
}

// Whole seconds, no time zone: the stored form of every date-time.
QDateTime naiveDateTime(QDate date, QTime time)
{
    return QDateTime(date, QTime(time.hour(), time.minute(), time.second()));
}

std::optional<bool> truthOf(const QString& text)
{
    static const QStringList truthWords = {QStringLiteral("true"), QStringLiteral("t"), QStringLiteral("yes"),
                                           QStringLiteral("y"), QStringLiteral("1")};
    static const QStringList falseWords = {QStringLiteral("false"), QStringLiteral("f"), QStringLiteral("no"),
                                           QStringLiteral("n"), QStringLiteral("0")};
    if (truthWords.contains(text, Qt::CaseInsensitive))
        return true;
    if (falseWords.contains(text, Qt::CaseInsensitive))
        return false;
    return std::nullopt;
}

QString textOfDouble(double number)
{
    return QString::number(number, 'g', 15);
}

QVariant toInteger(const QVariant& value, Source source, const FieldDef& def)
{
    constexpr FieldType to = FieldType::Integer;
    switch (source) {
    case Source::Boolean: return qint64(value.toBool() ? 1 : 0);
    case Source::Integer: return integerOf(value, def, to);
    case Source::Double: return roundToInteger(value.toDouble(), value, def, to);
    case Source::Money:
        return qint64(value.value<Money>().rounded(0, RoundingMode::HalfToEven).units() / Money::UnitsPerWhole);
    case Source::Text: {
        bool ok = false;
        const qint64 result = value.toString().trimmed().toLongLong(&ok);
        if (!ok)
            refuse(value, to, def);
        return result;
    }
    default: refuse(value, to, def);
    }
}

QVariant toDouble(const QVariant& value, Source source, const FieldDef& def)
{
    constexpr FieldType to = FieldType::Double;
    switch (source) {
    case Source::Boolean: return value.toBool() ? 1.0 : 0.0;
    case Source::Integer: return double(integerOf(value, def, to));
    case Source::Double: {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            refuse(value, to, def);
        return number;
    }
    case Source::Money: return value.value<Money>().toDouble();
    case Source::DateTime: return toJetDays(value.toDateTime());
    case Source::Date: return toJetDays(value.toDate());
    case Source::Time: return toJetDays(value.toTime());
    case Source::Text: {
        bool ok = false;
        const double number = QLocale::c().toDouble(value.toString().trimmed(), &ok);
        if (!ok || !std::isfinite(number))
            refuse(value, to, def);
        return number;
    }
    default: refuse(value, to, def);
    }
}

QVariant toMoney(const QVariant& value, Source source, const FieldDef& def)
{
    constexpr FieldType to = FieldType::Money;
    switch (source) {
    case Source::Boolean: return QVariant::fromValue(Money::fromWhole(value.toBool() ? 1 : 0));
    case Source::Integer:
        try {
            return QVariant::fromValue(Money::fromWhole(integerOf(value, def, to)));
        } catch (const MoneyOverflow&) {
            refuse(value, to, def);
        }
    case Source::Double: return QVariant::fromValue(moneyFromDouble(value.toDouble(), value, def, to));
    case Source::Money: return value;
    case Source::Text: {
        const auto parsed = Money::parse(value.toString());
        if (!parsed)
            refuse(value, to, def);
        return QVariant::fromValue(*parsed);
    }
    default: refuse(value, to, def);
    }
}

QVariant toBoolean(const QVariant& value, Source source, const FieldDef& def)
{
    constexpr FieldType to = FieldType::Boolean;
    switch (source) {
    case Source::Boolean: return value.toBool();
    case Source::Integer: return integerOf(value, def, to) != 0;
    case Source::Double: return value.toDouble() != 0.0;
    case Source::Money: return !value.value<Money>().isZero();
    case Source::Text: {
        const auto truth = truthOf(value.toString().trimmed());
        if (!truth)
            refuse(value, to, def);
        return *truth;
    }
    default: refuse(value, to, def);
    }
}

QVariant toDateTime(const QVariant& value, Source source, const FieldDef& def)
{
    constexpr FieldType to = FieldType::DateTime;
    switch (source) {
    case Source::Integer: return dateTimeFromDays(double(integerOf(value, def, to)), value, def);
    case Source::Double: return dateTimeFromDays(value.toDouble(), value, def);
    case Source::Money: return dateTimeFromDays(value.value<Money>().toDouble(), value, def);
    case Source::DateTime: {
        const QDateTime dateTime = value.toDateTime();
        return dateTime.isValid() ? QVariant(naiveDateTime(dateTime.date(), dateTime.time())) : QVariant();
    }
    case Source::Date: {
        const QDate date = value.toDate();
        return date.isValid() ? QVariant(naiveDateTime(date, QTime(0, 0))) : QVariant();
    }
    case Source::Time: {
        const QTime time = value.toTime();
        return time.isValid() ? QVariant(naiveDateTime(QDate(1899, 12, 30), time)) : QVariant();
    }
    case Source::Text: {
        const auto parsed = parseJetDateTime(value.toString().trimmed());
        if (!parsed)
            refuse(value, to, def);
        return naiveDateTime(parsed->date(), parsed->time());
    }
    default: refuse(value, to, def);
    }
}

QVariant toText(const QVariant& value, Source source, const FieldDef& def)
{
    switch (source) {
    case Source::Boolean: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case Source::Integer: return QString::number(integerOf(value, def, FieldType::Text));
    case Source::Double: return textOfDouble(value.toDouble());
    case Source::Money: return value.value<Money>().toString();
    case Source::DateTime: return dateTimeText(value.toDateTime());
    case Source::Date: return dateText(value.toDate());
    case Source::Time: return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case Source::Text: return value.toString();
    default: refuse(value, FieldType::Text, def);
    }
}

QVariant convert(const QVariant& value, FieldType to, const FieldDef& def)
{
    if (def.type == FieldType::Dataset)
        refuse(value, to, def);
    const Source source = sourceOf(value);
    if (source == Source::Null)
        return {};
    const bool textTarget = to == FieldType::Text || to == FieldType::Memo;
    if (source == Source::Text && !textTarget && value.toString().trimmed().isEmpty())
        return {};
    switch (to) {
    case FieldType::Integer: return toInteger(value, source, def);
    case FieldType::Double: return toDouble(value, source, def);
    case FieldType::Money: return toMoney(value, source, def);
    case FieldType::Boolean: return toBoolean(value, source, def);
    case FieldType::DateTime: return toDateTime(value, source, def);
    case FieldType::Text:
    case FieldType::Memo: return toText(value, source, def);
    case FieldType::Blob:
        if (source != Source::Bytes)
            refuse(value, to, def);
        return value.toByteArray();
    case FieldType::Dataset: break;
    }
    refuse(value, to, def);
}

} // namespace

QVariant convertValue(const QVariant& value, const FieldDef& def)
{
    return convert(value, def.type, def);
}

QString valueAsString(const QVariant& value, const FieldDef& def)
{
    return convert(value, FieldType::Text, def).toString();
}

qint64 valueAsInteger(const QVariant& value, const FieldDef& def)
{
    return convert(value, FieldType::Integer, def).toLongLong();
}

Money valueAsMoney(const QVariant& value, const FieldDef& def)
{
    const QVariant money = convert(value, FieldType::Money, def);
    return money.isValid() ? money.value<Money>() : Money();
}

double valueAsDouble(const QVariant& value, const FieldDef& def)
{
    return convert(value, FieldType::Double, def).toDouble();
}

QDateTime valueAsDateTime(const QVariant& value, const FieldDef& def)
{
    return convert(value, FieldType::DateTime, def).toDateTime();
}

bool valueAsBoolean(const QVariant& value, const FieldDef& def)
{
    return convert(value, FieldType::Boolean, def).toBool();
}

bool sameValue(const QVariant& a, const QVariant& b, FieldType type)
{
    const bool aNull = sourceOf(a) == Source::Null;
    const bool bNull = sourceOf(b) == Source::Null;
    if (aNull || bNull)
        return aNull == bNull;
    switch (type) {
    case FieldType::Integer: return a.toLongLong() == b.toLongLong();
    case FieldType::Double: return a.toDouble() == b.toDouble();
    case FieldType::Money: return a.value<Money>() == b.value<Money>();
    case FieldType::Boolean: return a.toBool() == b.toBool();
    case FieldType::DateTime: return a.toDateTime() == b.toDateTime();
    case FieldType::Text:
    case FieldType::Memo: return a.toString() == b.toString();
    case FieldType::Blob: return a.toByteArray() == b.toByteArray();
    case FieldType::Dataset: return true;
    }
    return false;
}

int compareValues(const QVariant& a, const QVariant& b, FieldType type)
{
    const bool aNull = sourceOf(a) == Source::Null;
    const bool bNull = sourceOf(b) == Source::Null;
    if (aNull || bNull)
        return int(bNull) - int(aNull);
    const auto order = [](const auto& x, const auto& y) { return (x > y) - (x < y); };
    switch (type) {
    case FieldType::Integer: return order(a.toLongLong(), b.toLongLong());
    case FieldType::Double: return order(a.toDouble(), b.toDouble());
    case FieldType::Money: return order(a.value<Money>(), b.value<Money>());
    case FieldType::Boolean: return order(a.toBool(), b.toBool());
    case FieldType::DateTime: return order(a.toDateTime(), b.toDateTime());
    case FieldType::Text:
    case FieldType::Memo: return compareText(a.toString(), b.toString());
    case FieldType::Blob: return order(a.toByteArray(), b.toByteArray());
    case FieldType::Dataset: return 0;
    }
    return 0;
}

QString columnValueAsString(const remote::Column& column, qsizetype row, const FieldDef& def)
{
    if (column.isNull(row))
        return QString();
    switch (column.type()) {
    case FieldType::Text:
    case FieldType::Memo: return column.textAt(row);
    case FieldType::Integer: return QString::number(column.integerAt(row));
    case FieldType::Money: return Money::fromUnits(column.integerAt(row)).toString();
    case FieldType::DateTime: return jetDaysText(column.doubleAt(row));
    default: return valueAsString(column.valueAt(row), def);
    }
}

} // namespace kv
