/*
 * Builds the goods packet that the dataset tests open and the expected deltas they compare
 * against. goodsPacket builds rows with goodsRow, in the field order of goodsFields, using
 * moneyValue and at for typed values. change and with build RowChange expectations from those
 * rows. expectRows checks a Delta the fake module recorded against them row by row, comparing
 * values through sameRow, which hands each field's type to sameValue.
 */
#pragma once
// Small packets shared by the dataset tests: a goods list with every field kind and text in
// Chinese and mixed case, and helpers to compare the deltas the fake module received.
#include "FakeModule.h"

#include "dataset/FieldValue.h"

#include <gtest/gtest.h>

namespace kv::test {

inline QVariant moneyValue(const char* text)
{
    // The text must be a valid amount. The parsed Money goes into the QVariant, so money fields
    // hold a Money rather than a number or string.
    return QVariant::fromValue(*Money::parse(QString::fromUtf8(text)));
}

inline QDateTime at(int year, int month, int day, int hour = 0, int minute = 0)
{
    // Seconds are always zero. A QDateTime built from a date and a time is in local time.
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// Aut_ID, G_ID, G_Name, S_Price (money), InDate, isCH, Amount (double), Total (expression).
inline QList<FieldDef> goodsFields()
{
    // Every field names B_Goods, but fieldDef leaves Total, which is ReadOnly and not Aut_ID, with
    // no base table or column. Tests index this order through their own column enum.
    const QString table = QStringLiteral("B_Goods");
    return {
        autoIdField(table),
        fieldDef(QStringLiteral("G_ID"), FieldType::Text, remote::Nullable, table),
        fieldDef(QStringLiteral("G_Name"), FieldType::Text, remote::Nullable, table),
        fieldDef(QStringLiteral("S_Price"), FieldType::Money, remote::Nullable, table),
        fieldDef(QStringLiteral("InDate"), FieldType::DateTime, remote::Nullable, table),
        fieldDef(QStringLiteral("isCH"), FieldType::Boolean, remote::Nullable, table),
        fieldDef(QStringLiteral("Amount"), FieldType::Double, remote::Nullable, table),
        fieldDef(QStringLiteral("Total"), FieldType::Money, remote::ReadOnly | remote::Nullable, table),
    };
}

inline QVariantList goodsRow(qint64 id, const QString& code, const QString& name, const QVariant& price,
                             const QVariant& date, const QVariant& isCh, const QVariant& amount, const QVariant& total)
{
    // The values must follow goodsFields' order. The id is wrapped as qint64 to match the Integer
    // Aut_ID field.
    return {QVariant::fromValue(id), code, name, price, date, isCh, amount, total};
}

inline DataPacket goodsPacket()
{
    // Three rows, indexed 0 to 2 by the tests. A01 has every value. B02 has a NULL InDate. C03 has
    // NULL price, amount and total.
    return DataPacket(goodsFields(), {
        goodsRow(1, QStringLiteral("A01"), QStringLiteral("可乐"), moneyValue("3.5"), at(2024, 5, 1, 10), false, 2.0,
                 moneyValue("7")),
        goodsRow(2, QStringLiteral("B02"), QStringLiteral("Beer"), moneyValue("12.5"), QVariant(), true, 1.0,
                 moneyValue("12.5")),
        goodsRow(3, QStringLiteral("C03"), QStringLiteral("茶"), QVariant(), at(2024, 4, 1), false, QVariant(),
                 QVariant()),
    });
}

inline DataPacket emptyPacket(const QList<FieldDef>& fields)
{
    // Fields with no rows: the packet of a select that matched nothing.
    DataPacket packet;
    packet.fields = fields;
    return packet;
}

inline bool sameRow(const QVariantList& a, const QVariantList& b, const QList<FieldDef>& fields)
{
    // Rows of different lengths never match, for example the empty original of an insert against a
    // full row.
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        // fields must have at least a.size() entries. The delta's own fields are passed, so values
        // compare by the type the delta declares.
        if (!sameValue(a[i], b[i], fields[i].type))
            return false;
    }
    return true;
}

inline std::string rowText(const QVariantList& row)
{
    QStringList parts;
    for (const QVariant& value : row)
        parts.append(value.isValid() ? value.toString() : QStringLiteral("NULL"));
    return ("[" + parts.join(QLatin1String(", ")) + "]").toStdString();
}

inline RowChange change(ChangeKind kind, QVariantList original, QVariantList current, QList<bool> assigned)
{
    RowChange result;
    result.kind = kind;
    result.original = std::move(original);
    result.current = std::move(current);
    result.assigned = std::move(assigned);
    return result;
}

// Every row of the delta equals the expected one: kind, originals, current values, assigned flags.
inline void expectRows(const Delta& delta, const QList<RowChange>& expected)
{
    // When the counts differ, ASSERT returns from this helper before the loop could index past
    // delta.rows.
    ASSERT_EQ(delta.rows.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("delta row " + std::to_string(i));
        const RowChange& actual = delta.rows[i];
        // Kinds compare as int so gtest can print them on failure.
        EXPECT_EQ(int(actual.kind), int(expected[i].kind));
        EXPECT_TRUE(sameRow(actual.original, expected[i].original, delta.fields))
            << rowText(actual.original) << " vs " << rowText(expected[i].original);
        EXPECT_TRUE(sameRow(actual.current, expected[i].current, delta.fields))
            << rowText(actual.current) << " vs " << rowText(expected[i].current);
        // Flags compare exactly, lengths included: a Delete expects an empty list, while an Insert
        // or Modify expects one flag per field.
        EXPECT_EQ(actual.assigned, expected[i].assigned);
    }
}

// The row with one value replaced.
inline QVariantList with(QVariantList row, int field, const QVariant& value)
{
    // row is taken by value, so the caller's row is untouched, and calls can nest to replace two
    // fields.
    row[field] = value;
    return row;
}

} // namespace kv::test
