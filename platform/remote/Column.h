#pragma once
// The values of one field for many rows, stored by type instead of as a value object per cell:
// integers, money (in 1/10 000) and booleans (0 or 1) as integers packed to the narrowest byte
// width that holds every one of them; doubles and date-times (Jet day numbers, whole seconds) as
// doubles; texts (UTF-8) and binary values in one buffer with offsets; nested packets in a list.
// A bitmap marks the NULL rows. The wire carries the same arrays (docs/protocol.md).
#include "remote/FieldType.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace kv::remote {

struct DataPacket;

class Column {
public:
    explicit Column(FieldType type = FieldType::Text);
    Column(const Column& other);
    Column(Column&& other) noexcept;
    Column& operator=(const Column& other);
    Column& operator=(Column&& other) noexcept;
    ~Column();

    FieldType type() const { return m_type; }
    qsizetype size() const { return m_size; }
    bool isNull(qsizetype row) const
    {
        return m_nullCount > 0 && (row >> 3) < m_nulls.size() && (quint8(m_nulls[row >> 3]) >> (row & 7) & 1) != 0;
    }
    qsizetype nullCount() const { return m_nullCount; }
    // About the memory the values take, nested packets left out.
    qsizetype byteSize() const { return m_values.size() + m_nulls.size() + qsizetype(m_offsets.size()) * 4; }

    // Integer, Money (units) and Boolean (0 or 1) columns; 0 for NULL.
    qint64 integerAt(qsizetype row) const;
    // Double and DateTime (the day number) columns; 0 for NULL.
    double doubleAt(qsizetype row) const;
    // Text and Memo (UTF-8) and Blob columns; empty for NULL.
    QByteArrayView bytesAt(qsizetype row) const;
    // A text, empty but not null for an empty value; a null QString for NULL.
    QString textAt(qsizetype row) const;
    // Dataset columns; an empty packet for NULL.
    const DataPacket& packetAt(qsizetype row) const;
    // The value in its C++ type (docs/protocol.md), an invalid QVariant for NULL. Date-times
    // become local date-times here, and only here.
    QVariant valueAt(qsizetype row) const;

    void reserve(qsizetype rows);
    // Room for rows whose arrays take valueBytes, as a result read before took.
    void reserve(qsizetype rows, qsizetype valueBytes);
    // Gives back room reserved well beyond what the rows take.
    void squeeze();
    void appendNull();
    void appendInteger(qint64 value);   // Integer, Money units, Boolean 0 or 1
    void appendDouble(double value);    // Double, DateTime day number
    void appendBytes(QByteArrayView bytes);
    void appendPacket(DataPacket packet);
    // Converts the value to the column's type where no information is lost, as a sender does
    // (docs/protocol.md); throws ProtocolError for a value that does not fit.
    void appendValue(const QVariant& value);

    // The arrays as they travel, for the codec.
    const QByteArray& nullBits() const { return m_nulls; }   // empty while no row is NULL
    int integerWidth() const { return m_width; }
    const QByteArray& packedValues() const { return m_values; }   // integers, doubles, or bytes
    qsizetype byteLength(qsizetype row) const { return m_offsets[row + 1] - m_offsets[row]; }

    // Appends rows as they travel, checking them; throws ProtocolError for arrays that do not
    // fit the row count or the column's type. nullBits may be empty (no NULL among the rows).
    void appendPackedIntegers(qsizetype rows, QByteArrayView nullBits, int width, QByteArrayView values);
    void appendDoubles(qsizetype rows, QByteArrayView nullBits, QByteArrayView values);
    void appendPackedBytes(qsizetype rows, QByteArrayView nullBits, int lengthWidth, QByteArrayView lengths,
                           QByteArrayView bytes);
    void appendNulls(qsizetype rows);
    // Appends one row of a column of the same type.
    void appendFrom(const Column& source, qsizetype row);
    // Appends every row of a column of the same type.
    void appendAll(const Column& source);

private:
    void markNull(qsizetype row);
    void appendNullBits(qsizetype rows, QByteArrayView nullBits);
    void widenTo(int width);
    void checkType(bool fits, const char* operation) const;

    FieldType m_type;
    qsizetype m_size = 0;
    qsizetype m_nullCount = 0;
    QByteArray m_nulls;              // bit (row % 8) of byte (row / 8) set: the row is NULL
    int m_width = 1;                 // bytes per packed integer: 1, 2, 4 or 8
    QByteArray m_values;
    std::vector<quint32> m_offsets;  // texts and blobs: where each value starts, and the end
    std::vector<DataPacket> m_packets;
};

// A whole number as an integer column takes it (also a whole double and a bool); nullopt for
// other values.
std::optional<qint64> wireIntegerOf(const QVariant& value);
// The day number of a QDateTime, QDate or QTime (NaN for an invalid one); nullopt for others.
std::optional<double> wireDaysOf(const QVariant& value);
// What a column of each type takes of a value, as appendValue converts it; nullopt when the
// value does not fit. A date-time column also takes a stored day number, to the second (NaN: NULL).
std::optional<double> wireDoubleOf(const QVariant& value);
std::optional<qint64> wireMoneyUnitsOf(const QVariant& value);
std::optional<bool> wireBooleanOf(const QVariant& value);
std::optional<double> wireDayNumberOf(const QVariant& value);

// The narrowest of 1, 2, 4 and 8 bytes that holds the signed value.
int integerWidthOf(qint64 value);
qint64 readPackedInteger(const char* at, int width);
void writePackedInteger(char* at, int width, qint64 value);

} // namespace kv::remote
