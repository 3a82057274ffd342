/*
 * Stores one field's values for many rows in typed arrays, and turns QVariants into the integer,
 * money unit, boolean or day number a column of each type takes. Rows come in through appendValue,
 * which converts first and then calls one of the typed appends, through appendFrom and appendAll,
 * or through the codec's packed appends, which check the arrays they are given before appending
 * them. Every storage path keeps m_size rows aligned. Integer kinds take m_width bytes a row, and
 * that width only grows. Double kinds take 8 bytes a row. Byte kinds keep m_size + 1 offsets. The
 * null bitmap may stop at its last NULL row.
 */
#include "remote/Column.h"

#include "remote/Protocol.h"
#include "text/JetDate.h"
#include "text/Money.h"
#include "text/VariantNumbers.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

namespace kv::remote {

namespace {

// ProtocolError is for data that does not fit, while checkType's logic_error is for a caller using
// the wrong append for the column's type.
[[noreturn]] void fail(const QString& reason)
{
    throw ProtocolError(reason.toStdString());
}

bool isIntegerKind(FieldType type)
{
    // These three types share the packed integer storage and the m_width stride.
    return type == FieldType::Integer || type == FieldType::Money || type == FieldType::Boolean;
}

bool isDoubleKind(FieldType type)
{
    return type == FieldType::Double || type == FieldType::DateTime;
}

bool isBytesKind(FieldType type)
{
    // These types keep their values in m_values, with m_offsets marking where each one starts and
    // ends.
    return type == FieldType::Text || type == FieldType::Memo || type == FieldType::Blob;
}

bool isValidWidth(int width)
{
    // These are the only widths readPackedInteger decodes as themselves; any other width falls
    // through to an 8-byte read.
    return width == 1 || width == 2 || width == 4 || width == 8;
}

qsizetype bitmapSize(qsizetype rows)
{
    // Bytes needed for one bit a row, rounded up: 9 rows take 2 bytes and 0 rows take 0.
    return (rows + 7) / 8;
}

// ---- what a sender converts a value to (docs/protocol.md) --------------------------------------

template <typename T>
bool holds(const QVariant& value)
{
    // Only an exact type match counts; a value that merely converts to T does not.
    return value.metaType() == QMetaType::fromType<T>();
}

const QString& emptyText()
{
    // One shared empty QString that textAt hands out for an empty non-NULL value.
    static const QString empty = QStringLiteral("");
    return empty;
}

} // namespace

std::optional<qint64> wireIntegerOf(const QVariant& value)
{
    const int type = value.typeId();
    // Unsigned values above the qint64 maximum are rejected; 2^63 gives nullopt.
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
        // The range [-2^63, 2^63) is exactly what qint64 holds. NaN fails the trunc comparison and
        // infinities fail the range check, so both give nullopt. 3.0 gives 3 and 3.5 gives
        // nullopt.
        constexpr double Limit = 0x1p63;
        if (std::trunc(number) == number && number >= -Limit && number < Limit)
            return qint64(number);
    }
    return std::nullopt;
}

std::optional<double> wireDoubleOf(const QVariant& value)
{
    const int type = value.typeId();
    if (isFloatingType(type) || isIntegerType(type))
        return value.toDouble();
    if (holds<Money>(value))
        return value.value<Money>().toDouble();
    return std::nullopt;
}

std::optional<qint64> wireMoneyUnitsOf(const QVariant& value)
{
    if (holds<Money>(value))
        return value.value<Money>().units();
    // Money's exceptions become nullopt, so appendValue reports the value as not fitting instead
    // of letting them escape.
    try {
        if (isFloatingType(value.typeId()))
            return Money::fromDouble(value.toDouble()).units();
        if (isIntegerType(value.typeId())) {
            // An unsigned value beyond qint64 gives nullopt here too.
            if (const auto whole = wireIntegerOf(value))
                return Money::fromWhole(*whole).units();
        }
    } catch (const std::domain_error&) {   // NaN
    } catch (const std::overflow_error&) { // infinities, amounts beyond the range
    }
    return std::nullopt;
}

std::optional<bool> wireBooleanOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // Any integer type counts, with nonzero meaning true; doubles are not taken.
    if (isIntegerType(value.typeId()))
        return value.toLongLong() != 0;
    return std::nullopt;
}

std::optional<double> wireDayNumberOf(const QVariant& value)
{
    // A QDateTime, QDate or QTime is handled by wireDaysOf, and NaN for an invalid one passes
    // through as NULL.
    if (const auto days = wireDaysOf(value))
        return days;
    if (!isFloatingType(value.typeId()) && !isIntegerType(value.typeId()))
        return std::nullopt;
    const double days = value.toDouble();
    // A non-finite number becomes NaN, which appendValue stores as NULL.
    if (!std::isfinite(days))
        return std::numeric_limits<double>::quiet_NaN();
    const double normalized = normalizedJetDays(days);
    // A finite number that normalizedJetDays rejects gives nullopt, so appendValue fails instead
    // of storing NULL.
    if (std::isnan(normalized))
        return std::nullopt;
    return normalized;
}

std::optional<double> wireDaysOf(const QVariant& value)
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

int integerWidthOf(qint64 value)
{
    // The widths are tried from narrowest to widest: -128 gives 1, 128 gives 2 and 300 gives 2.
    if (value >= std::numeric_limits<qint8>::min() && value <= std::numeric_limits<qint8>::max())
        return 1;
    if (value >= std::numeric_limits<qint16>::min() && value <= std::numeric_limits<qint16>::max())
        return 2;
    if (value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max())
        return 4;
    return 8;
}

qint64 readPackedInteger(const char* at, int width)
{
    switch (width) {
    case 1:
        // Each read is little-endian and sign-extends into qint64.
        return qint8(*at);
    case 2:
        return qFromLittleEndian<qint16>(at);
    case 4:
        return qFromLittleEndian<qint32>(at);
    default:
        return qFromLittleEndian<qint64>(at);
    }
}

void writePackedInteger(char* at, int width, qint64 value)
{
    switch (width) {
    case 1:
        *at = char(qint8(value));
        break;
    case 2:
        qToLittleEndian<qint16>(qint16(value), at);
        break;
    case 4:
        qToLittleEndian<qint32>(qint32(value), at);
        break;
    default:
        qToLittleEndian<qint64>(value, at);
        break;
    }
}

// ---- Column ------------------------------------------------------------------------------------

Column::Column(FieldType type) : m_type(type)
{
    // Byte kinds start with one offset of 0, so row r spans m_offsets[r] to m_offsets[r + 1].
    // Double kinds use 8 bytes a row, and integer kinds start at 1 byte.
    if (isBytesKind(type))
        m_offsets.push_back(0);
    else if (isDoubleKind(type))
        m_width = 8;
}

Column::Column(const Column& other) = default;
Column::Column(Column&& other) noexcept = default;
Column& Column::operator=(const Column& other) = default;
Column& Column::operator=(Column&& other) noexcept = default;
Column::~Column() = default;

void Column::checkType(bool fits, const char* operation) const
{
    // The message names the type by its number.
    if (!fits)
        throw std::logic_error(std::string("column of type ") + std::to_string(int(m_type)) + ": " + operation);
}

qint64 Column::integerAt(qsizetype row) const
{
    // There is no bounds check, so row must be below size(). A NULL row holds zero bytes, so it
    // reads 0.
    return readPackedInteger(m_values.constData() + row * m_width, m_width);
}

double Column::doubleAt(qsizetype row) const
{
    return qFromLittleEndian<double>(m_values.constData() + row * 8);
}

QByteArrayView Column::bytesAt(qsizetype row) const
{
    const quint32 start = m_offsets[row];
    return QByteArrayView(m_values.constData() + start, qsizetype(m_offsets[row + 1] - start));
}

QString Column::textAt(qsizetype row) const
{
    // NULL is checked first, because a NULL row has the same empty byte range as an empty text.
    if (isNull(row))
        return QString();
    const QByteArrayView bytes = bytesAt(row);
    return bytes.isEmpty() ? emptyText() : QString::fromUtf8(bytes);
}

const DataPacket& Column::packetAt(qsizetype row) const
{
    return m_packets[row];
}

QVariant Column::valueAt(qsizetype row) const
{
    if (isNull(row))
        return {};
    switch (m_type) {
    case FieldType::Integer:
        return QVariant(integerAt(row));
    case FieldType::Double:
        return QVariant(doubleAt(row));
    case FieldType::Money:
        return QVariant::fromValue(Money::fromUnits(integerAt(row)));
    case FieldType::Boolean:
        return QVariant(integerAt(row) != 0);
    case FieldType::DateTime: {
        const QDateTime dateTime = fromJetDays(doubleAt(row));
        // A day number that fromJetDays cannot turn into a valid date-time reads back like NULL.
        return dateTime.isValid() ? QVariant(dateTime) : QVariant();
    }
    case FieldType::Text:
    case FieldType::Memo:
        return QVariant(textAt(row));
    case FieldType::Blob:
        return QVariant(bytesAt(row).toByteArray());
    case FieldType::Dataset:
        return QVariant::fromValue(m_packets[row]);
    }
    return {};
}

void Column::reserve(qsizetype rows)
{
    // Integer kinds reserve at the current width, so a later widenTo still reallocates. Dataset
    // columns reserve nothing.
    if (isIntegerKind(m_type) || isDoubleKind(m_type))
        m_values.reserve(rows * m_width);
    else if (isBytesKind(m_type))
        m_offsets.reserve(size_t(rows) + 1);
}

void Column::reserve(qsizetype rows, qsizetype valueBytes)
{
    // Dataset columns have no byte arrays to reserve.
    if (m_type == FieldType::Dataset)
        return;
    m_values.reserve(valueBytes);
    if (isBytesKind(m_type))
        m_offsets.reserve(size_t(rows) + 1);
}

void Column::squeeze()
{
    // Room counts as wasteful only when it exceeds the size by a quarter plus 4096 bytes. For
    // 10000 bytes of values the limit is 16596. Offsets are measured in bytes, 4 each.
    const auto wasteful = [](qsizetype capacity, qsizetype size) { return capacity > size + size / 4 + 4096; };
    if (wasteful(m_values.capacity(), m_values.size()))
        m_values.squeeze();
    if (wasteful(qsizetype(m_offsets.capacity()) * 4, qsizetype(m_offsets.size()) * 4))
        m_offsets.shrink_to_fit();
}

void Column::markNull(qsizetype row)
{
    // The bitmap grows only when a NULL needs it, and then covers every row so far. Marking row 10
    // with m_size 10 resizes it to bitmapSize(11) = 2 bytes.
    if (m_nulls.size() < bitmapSize(row + 1))
        m_nulls.resize(bitmapSize(std::max(row + 1, m_size)), '\0');
    m_nulls[row >> 3] = char(quint8(m_nulls[row >> 3]) | quint8(1u << (row & 7)));
    ++m_nullCount;
}

void Column::appendNull()
{
    // Each kind gets a placeholder so later rows keep their index: an empty packet, a repeated
    // offset (zero length), or m_width zero bytes.
    switch (m_type) {
    case FieldType::Dataset:
        m_packets.emplace_back();
        break;
    case FieldType::Text:
    case FieldType::Memo:
    case FieldType::Blob:
        m_offsets.push_back(m_offsets.back());
        break;
    default:
        m_values.append(m_width, '\0');
        break;
    }
    // The index of the new row is m_size, before it is counted.
    markNull(m_size);
    ++m_size;
}

void Column::appendNulls(qsizetype rows)
{
    for (qsizetype i = 0; i < rows; ++i)
        appendNull();
}

// The width only grows. Each value is rewritten at the new stride, so three 1-byte values widened
// to 4 take 12 bytes.
void Column::widenTo(int width)
{
    if (width <= m_width)
        return;
    if (m_size == 0) {
        // No values to copy, and the room reserved for the rows to come stays.
        m_width = width;
        return;
    }
    QByteArray widened(m_size * width, Qt::Uninitialized);
    for (qsizetype row = 0; row < m_size; ++row)
        writePackedInteger(widened.data() + row * width, width, integerAt(row));
    m_values = std::move(widened);
    m_width = width;
}

void Column::appendInteger(qint64 value)
{
    checkType(isIntegerKind(m_type), "appendInteger");
    // The column widens before it writes. Appending 1000 to a 1-byte column repacks every earlier
    // row at 2 bytes.
    widenTo(integerWidthOf(value));
    const qsizetype at = m_values.size();
    m_values.resize(at + m_width);
    writePackedInteger(m_values.data() + at, m_width, value);
    ++m_size;
}

void Column::appendDouble(double value)
{
    checkType(isDoubleKind(m_type), "appendDouble");
    const qsizetype at = m_values.size();
    m_values.resize(at + 8);
    qToLittleEndian<double>(value, m_values.data() + at);
    ++m_size;
}

void Column::appendBytes(QByteArrayView bytes)
{
    checkType(isBytesKind(m_type), "appendBytes");
    // Offsets are quint32, so the buffer is capped at 2^32 - 1 bytes. The check comes before the
    // append, which leaves the column unchanged when it fails.
    if (quint64(m_values.size()) + quint64(bytes.size()) > std::numeric_limits<quint32>::max())
        fail(QStringLiteral("more than 4 GiB of text in one column"));
    m_values.append(bytes);
    m_offsets.push_back(quint32(m_values.size()));
    ++m_size;
}

void Column::appendPacket(DataPacket packet)
{
    checkType(m_type == FieldType::Dataset, "appendPacket");
    m_packets.push_back(std::move(packet));
    ++m_size;
}

void Column::appendValue(const QVariant& value)
{
    // A null QVariant becomes a NULL row for every column type.
    if (value.isNull()) {
        appendNull();
        return;
    }
    // Each case either appends and returns, or breaks out to the failure below.
    switch (m_type) {
    case FieldType::Integer:
        if (const auto number = wireIntegerOf(value))
            return appendInteger(*number);
        break;
    case FieldType::Double:
        if (const auto number = wireDoubleOf(value))
            return appendDouble(*number);
        break;
    case FieldType::Money:
        if (const auto units = wireMoneyUnitsOf(value))
            return appendInteger(*units);
        break;
    case FieldType::Boolean:
        if (const auto flag = wireBooleanOf(value))
            return appendInteger(*flag ? 1 : 0);
        break;
    case FieldType::DateTime:
        if (const auto days = wireDayNumberOf(value)) {
            // NaN stands for an invalid date or a non-finite number, and it is stored as NULL.
            if (std::isnan(*days))
                return appendNull();
            return appendDouble(*days);
        }
        break;
    case FieldType::Text:
    case FieldType::Memo:
        // Only an exact QString is taken, and it is stored as UTF-8; other types fail.
        if (value.typeId() == QMetaType::QString)
            return appendBytes(value.toString().toUtf8());
        break;
    case FieldType::Blob:
        if (value.typeId() == QMetaType::QByteArray)
            return appendBytes(value.toByteArray());
        break;
    case FieldType::Dataset:
        if (holds<DataPacket>(value))
            return appendPacket(value.value<DataPacket>());
        break;
    }
    fail(QStringLiteral("a value of type %1 does not fit a column of type %2")
             .arg(QString::fromLatin1(value.typeName()))
             .arg(int(m_type)));
}

void Column::appendFrom(const Column& source, qsizetype row)
{
    // The types must match exactly, but integer widths may differ, because appendInteger widens as
    // needed.
    checkType(source.m_type == m_type, "appendFrom");
    if (source.isNull(row)) {
        appendNull();
        return;
    }
    if (isIntegerKind(m_type))
        appendInteger(source.integerAt(row));
    else if (isDoubleKind(m_type))
        appendDouble(source.doubleAt(row));
    else if (isBytesKind(m_type))
        appendBytes(source.bytesAt(row));
    else
        appendPacket(source.packetAt(row));
}

void Column::appendAll(const Column& source)
{
    checkType(source.m_type == m_type, "appendAll");
    // A bitmap in memory ends with its last NULL; as it travels it covers every row.
    QByteArray nulls = source.m_nulls;
    // appendNullBits needs at least bitmapSize(rows) bytes, so a shorter bitmap is padded with
    // zeros. An empty bitmap stays empty and means no NULL rows.
    if (!nulls.isEmpty())
        nulls.resize(bitmapSize(source.m_size), '\0');
    if (isIntegerKind(m_type)) {
        // Integer and double rows go over in one pass as packed arrays; bytes and packets go row
        // by row.
        appendPackedIntegers(source.m_size, nulls, source.m_width, source.m_values);
    } else if (isDoubleKind(m_type)) {
        appendDoubles(source.m_size, nulls, source.m_values);
    } else {
        for (qsizetype row = 0; row < source.m_size; ++row)
            appendFrom(source, row);
    }
}

// ---- arrays as they travel ---------------------------------------------------------------------

void Column::appendNullBits(qsizetype rows, QByteArrayView nullBits)
{
    // This must run before m_size grows, since rows are marked at m_size + row.
    if (nullBits.isEmpty())
        return;
    if (nullBits.size() < bitmapSize(rows))
        fail(QStringLiteral("a null bitmap of %1 bytes for %2 rows").arg(nullBits.size()).arg(rows));
    for (qsizetype byte = 0; byte < bitmapSize(rows); ++byte) {
        const quint8 bits = quint8(nullBits[byte]);
        if (bits == 0)
            continue;
        for (int bit = 0; bit < 8; ++bit) {
            const qsizetype row = byte * 8 + bit;
            // Padding bits past the last row are ignored.
            if ((bits >> bit & 1) != 0 && row < rows)
                markNull(m_size + row);
        }
    }
}

void Column::appendPackedIntegers(qsizetype rows, QByteArrayView nullBits, int width, QByteArrayView values)
{
    if (!isIntegerKind(m_type))
        fail(QStringLiteral("packed integers in a column of type %1").arg(int(m_type)));
    if (!isValidWidth(width) || values.size() != rows * width)
        fail(QStringLiteral("%1 bytes of %2-byte integers for %3 rows").arg(values.size()).arg(width).arg(rows));
    // Every flag is checked before anything changes, so a bad boolean leaves the column as it was.
    if (m_type == FieldType::Boolean) {
        for (qsizetype row = 0; row < rows; ++row) {
            const qint64 flag = readPackedInteger(values.data() + row * width, width);
            if (flag != 0 && flag != 1)
                fail(QStringLiteral("a boolean that is neither 0 nor 1"));
        }
    }
    appendNullBits(rows, nullBits);
    widenTo(width);
    // Matching widths append as they are. A narrower input is unpacked and repacked, so 1-byte
    // inputs into a 4-byte column are each written at 4 bytes.
    if (width == m_width) {
        m_values.append(values);
    } else {
        const qsizetype at = m_values.size();
        m_values.resize(at + rows * m_width);
        for (qsizetype row = 0; row < rows; ++row) {
            writePackedInteger(m_values.data() + at + row * m_width, m_width,
                               readPackedInteger(values.data() + row * width, width));
        }
    }
    m_size += rows;
}

void Column::appendDoubles(qsizetype rows, QByteArrayView nullBits, QByteArrayView values)
{
    if (!isDoubleKind(m_type))
        fail(QStringLiteral("doubles in a column of type %1").arg(int(m_type)));
    // The bitmap length is checked here, because the DateTime loop reads the bitmap before
    // appendNullBits would check it.
    if (values.size() != rows * 8 || (!nullBits.isEmpty() && nullBits.size() < bitmapSize(rows)))
        fail(QStringLiteral("%1 bytes of doubles for %2 rows").arg(values.size()).arg(rows));
    if (m_type == FieldType::DateTime) {
        for (qsizetype row = 0; row < rows; ++row) {
            const bool null = !nullBits.isEmpty() && (quint8(nullBits[row >> 3]) >> (row & 7) & 1) != 0;
            const double days = qFromLittleEndian<double>(values.data() + row * 8);
            // NULL rows are exempt, so their stored day number is not checked.
            if (!null && std::isnan(normalizedJetDays(days)))
                fail(QStringLiteral("day number %1 is not a date-time").arg(days));
        }
    }
    appendNullBits(rows, nullBits);
    m_values.append(values);
    m_size += rows;
}

void Column::appendPackedBytes(qsizetype rows, QByteArrayView nullBits, int lengthWidth, QByteArrayView lengths,
                               QByteArrayView bytes)
{
    if (!isBytesKind(m_type))
        fail(QStringLiteral("texts in a column of type %1").arg(int(m_type)));
    if (!isValidWidth(lengthWidth) || lengths.size() != rows * lengthWidth)
        fail(QStringLiteral("%1 bytes of %2-byte lengths for %3 rows").arg(lengths.size()).arg(lengthWidth).arg(rows));
    quint64 total = 0;
    for (qsizetype row = 0; row < rows; ++row) {
        const qint64 length = readPackedInteger(lengths.data() + row * lengthWidth, lengthWidth);
        // Each length must be non-negative and fit in the buffer, and together they must cover it
        // exactly, so offsets cannot run past it.
        if (length < 0 || quint64(length) > quint64(bytes.size()))
            fail(QStringLiteral("a text length of %1").arg(length));
        total += quint64(length);
    }
    if (total != quint64(bytes.size()))
        fail(QStringLiteral("text lengths add up to %1 of %2 bytes").arg(total).arg(bytes.size()));
    if (quint64(m_values.size()) + total > std::numeric_limits<quint32>::max())
        fail(QStringLiteral("more than 4 GiB of text in one column"));
    appendNullBits(rows, nullBits);
    // Offsets continue from the current end of the buffer. With a 10-byte buffer and lengths 3, 0
    // and 5, the new offsets are 13, 13 and 18.
    quint32 end = quint32(m_values.size());
    m_offsets.reserve(m_offsets.size() + size_t(rows));
    for (qsizetype row = 0; row < rows; ++row) {
        end += quint32(readPackedInteger(lengths.data() + row * lengthWidth, lengthWidth));
        m_offsets.push_back(end);
    }
    m_values.append(bytes);
    m_size += rows;
}

} // namespace kv::remote
