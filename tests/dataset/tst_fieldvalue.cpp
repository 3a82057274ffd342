#include "dataset/DatasetErrors.h"
#include "dataset/FieldValue.h"
#include "text/JetDate.h"

#include "FakeModule.h"

#include <gtest/gtest.h>

#include <QSize>

#include <optional>

using namespace kv;
using kv::test::fieldDef;
using remote::FieldDef;
using remote::FieldType;

namespace {

template <typename T>
using Expect = std::optional<T>;   // nullopt: the getter throws FieldConversionError

constexpr std::nullopt_t Throws = std::nullopt;

Money money(const char* text)
{
    return *Money::parse(QString::fromUtf8(text));
}

QVariant moneyValue(const char* text)
{
    return QVariant::fromValue(money(text));
}

QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

struct ReadCase {
    const char* name;
    FieldType type;
    QVariant stored;
    Expect<QString> asString;
    Expect<qint64> asInteger;
    Expect<Money> asMoney;
    Expect<double> asDouble;
    Expect<QDateTime> asDateTime;
    Expect<bool> asBoolean;
};

template <typename T, typename Getter>
void expectRead(const ReadCase& row, const char* getterName, const Expect<T>& expected, Getter getter)
{
    const FieldDef def = fieldDef(QStringLiteral("F"), row.type);
    SCOPED_TRACE(std::string(row.name) + " read " + getterName);
    if (!expected) {
        EXPECT_THROW(getter(row.stored, def), FieldConversionError);
        return;
    }
    T actual{};
    ASSERT_NO_THROW(actual = getter(row.stored, def));
    EXPECT_EQ(actual, *expected);
}

} // namespace

TEST(FieldValue, EveryGetterOnEveryFieldTypeFollowsTheTable)
{
    const QDateTime may1 = at(2024, 5, 1, 10, 30);
    const ReadCase rows[] = {
        {"NULL text", FieldType::Text, QVariant(), "", 0, Money(), 0.0, QDateTime(), false},
        {"NULL date-time", FieldType::DateTime, QVariant(), "", 0, Money(), 0.0, QDateTime(), false},
        {"NULL money", FieldType::Money, QVariant(), "", 0, Money(), 0.0, QDateTime(), false},
        {"integer", FieldType::Integer, qint64(12), "12", 12, money("12"), 12.0, at(1900, 1, 11), true},
        {"integer zero", FieldType::Integer, qint64(0), "0", 0, Money(), 0.0, at(1899, 12, 30), false},
        {"double half rounds to even", FieldType::Double, 2.5, "2.5", 2, money("2.5"), 2.5, at(1900, 1, 1, 12), true},
        {"double odd half rounds up", FieldType::Double, 3.5, "3.5", 4, money("3.5"), 3.5, at(1900, 1, 2, 12), true},
        {"double sum shows 15 digits", FieldType::Double, 0.1 + 0.2, "0.3", 0, money("0.3"), 0.1 + 0.2,
         at(1899, 12, 30, 7, 12), true},
        {"money", FieldType::Money, moneyValue("12.5"), "12.5", 12, money("12.5"), 12.5, at(1900, 1, 11, 12), true},
        {"money smallest unit", FieldType::Money, moneyValue("-0.0001"), "-0.0001", 0, money("-0.0001"), -0.0001,
         fromJetDays(-0.0001), true},
        {"boolean true", FieldType::Boolean, true, "True", 1, money("1"), 1.0, Throws, true},
        {"boolean false", FieldType::Boolean, false, "False", 0, Money(), 0.0, Throws, false},
        {"date-time", FieldType::DateTime, may1, "2024-05-01 10:30:00", Throws, Throws, toJetDays(may1), may1, Throws},
        {"text decimal", FieldType::Text, QStringLiteral("12.5"), "12.5", Throws, money("12.5"), 12.5, Throws, Throws},
        {"text integer", FieldType::Text, QStringLiteral(" 42 "), " 42 ", 42, money("42"), 42.0, Throws, Throws},
        {"text empty reads as NULL", FieldType::Text, QString(""), "", 0, Money(), 0.0, QDateTime(), false},
        {"text not a number", FieldType::Text, QStringLiteral("12x"), "12x", Throws, Throws, Throws, Throws, Throws},
        {"text date", FieldType::Text, QStringLiteral("2024-05-01 10:30"), "2024-05-01 10:30", Throws, Throws, Throws,
         may1, Throws},
        {"text truth word", FieldType::Text, QStringLiteral("Yes"), "Yes", Throws, Throws, Throws, Throws, true},
        {"memo falsity word", FieldType::Memo, QStringLiteral("false"), "false", Throws, Throws, Throws, Throws, false},
        {"blob", FieldType::Blob, QByteArray("\x01\x02"), Throws, Throws, Throws, Throws, Throws, Throws},
        {"nested dataset", FieldType::Dataset, QVariant(), Throws, Throws, Throws, Throws, Throws, Throws},
    };
    for (const ReadCase& row : rows) {
        expectRead(row, "asString", row.asString, valueAsString);
        expectRead(row, "asInteger", row.asInteger, valueAsInteger);
        expectRead(row, "asMoney", row.asMoney, valueAsMoney);
        expectRead(row, "asDouble", row.asDouble, valueAsDouble);
        expectRead(row, "asDateTime", row.asDateTime, valueAsDateTime);
        expectRead(row, "asBoolean", row.asBoolean, valueAsBoolean);
    }
}

TEST(FieldValue, WritesConvertToTheFieldTypeOrRefuse)
{
    struct WriteCase {
        const char* name;
        FieldType type;
        QVariant written;
        Expect<QVariant> stored;   // nullopt: refused
    };
    const WriteCase rows[] = {
        {"money from text", FieldType::Money, QStringLiteral(" 12.50 "), moneyValue("12.5")},
        {"money from currency text", FieldType::Money, QStringLiteral("￥3.2"), moneyValue("3.2")},
        {"money from empty text is NULL", FieldType::Money, QStringLiteral(""), QVariant()},
        {"money from blank text is NULL", FieldType::Money, QStringLiteral("  "), QVariant()},
        {"money from word", FieldType::Money, QStringLiteral("abc"), Throws},
        {"money from int", FieldType::Money, 3, moneyValue("3")},
        {"money from double keeps its decimal text", FieldType::Money, 2.675, moneyValue("2.675")},
        {"money from double rounds the fifth decimal", FieldType::Money, 1.00005, moneyValue("1.0001")},
        {"money from date-time", FieldType::Money, at(2024, 1, 1), Throws},
        {"money from infinity", FieldType::Money, std::numeric_limits<double>::infinity(), Throws},
        {"integer from text", FieldType::Integer, QStringLiteral("42"), qint64(42)},
        {"integer from fraction text", FieldType::Integer, QStringLiteral("4.5"), Throws},
        {"integer from double rounds to even", FieldType::Integer, 4.5, qint64(4)},
        {"integer from double rounds odd half up", FieldType::Integer, 5.5, qint64(6)},
        {"integer from money", FieldType::Integer, moneyValue("2.5"), qint64(2)},
        {"integer from huge double", FieldType::Integer, 1e300, Throws},
        {"integer from unsigned above range", FieldType::Integer, QVariant::fromValue(quint64(1) << 63), Throws},
        {"integer from boolean", FieldType::Integer, true, qint64(1)},
        {"text from double", FieldType::Text, 12.5, QStringLiteral("12.5")},
        {"text from money", FieldType::Text, moneyValue("3.0"), QStringLiteral("3")},
        {"text from integer", FieldType::Text, qint64(-7), QStringLiteral("-7")},
        {"text from date-time", FieldType::Text, at(2024, 5, 1, 10, 30), QStringLiteral("2024-05-01 10:30:00")},
        {"text from date", FieldType::Text, QDate(2024, 5, 1), QStringLiteral("2024-05-01")},
        {"text from boolean", FieldType::Text, false, QStringLiteral("False")},
        {"text keeps empty text (not NULL)", FieldType::Text, QStringLiteral(""), QStringLiteral("")},
        {"text from bytes", FieldType::Text, QByteArray("x"), Throws},
        {"date-time from text", FieldType::DateTime, QStringLiteral("2024-05-01"), at(2024, 5, 1)},
        {"date-time from date is its midnight", FieldType::DateTime, QDate(2024, 5, 1), at(2024, 5, 1)},
        {"date-time from time is day 0", FieldType::DateTime, QTime(10, 30), at(1899, 12, 30, 10, 30)},
        {"date-time from day number", FieldType::DateTime, 45413.5, at(2024, 5, 1, 12)},
        {"date-time drops milliseconds", FieldType::DateTime, QDateTime(QDate(2024, 5, 1), QTime(8, 0, 1, 999)),
         at(2024, 5, 1, 8, 0, 1)},
        {"date-time from impossible date", FieldType::DateTime, QStringLiteral("2024-02-30"), Throws},
        {"date-time from boolean", FieldType::DateTime, true, Throws},
        {"boolean from text", FieldType::Boolean, QStringLiteral(" TRUE "), true},
        {"boolean from digit text", FieldType::Boolean, QStringLiteral("0"), false},
        {"boolean from other text", FieldType::Boolean, QStringLiteral("maybe"), Throws},
        {"boolean from number", FieldType::Boolean, 2, true},
        {"boolean from zero money", FieldType::Boolean, QVariant::fromValue(Money()), false},
        {"double from exponent text", FieldType::Double, QStringLiteral("1e3"), 1000.0},
        {"double from nan text", FieldType::Double, QStringLiteral("nan"), Throws},
        {"double from money", FieldType::Double, moneyValue("1.5"), 1.5},
        {"blob from bytes", FieldType::Blob, QByteArray("x"), QByteArray("x")},
        {"blob from text", FieldType::Blob, QStringLiteral("x"), Throws},
        {"NULL stays NULL", FieldType::Integer, QVariant(), QVariant()},
        {"nested dataset refuses values", FieldType::Dataset, qint64(1), Throws},
        {"unsupported type", FieldType::Text, QVariant::fromValue(QSize(1, 2)), Throws},
    };
    for (const WriteCase& row : rows) {
        SCOPED_TRACE(row.name);
        const FieldDef def = fieldDef(QStringLiteral("Price"), row.type);
        if (!row.stored) {
            EXPECT_THROW(convertValue(row.written, def), FieldConversionError);
            continue;
        }
        QVariant stored;
        ASSERT_NO_THROW(stored = convertValue(row.written, def));
        EXPECT_EQ(stored.isValid(), row.stored->isValid());
        EXPECT_TRUE(sameValue(stored, *row.stored, row.type))
            << stored.toString().toStdString() << " vs " << row.stored->toString().toStdString();
        if (stored.isValid() && row.type != FieldType::Money) {
            EXPECT_EQ(stored.metaType(), row.stored->metaType());
        }
    }
}

TEST(FieldValue, ConversionErrorsNameTheFieldAndTheValue)
{
    try {
        convertValue(QStringLiteral("12x"), fieldDef(QStringLiteral("VIPMoney"), FieldType::Money));
        FAIL() << "no exception";
    } catch (const FieldConversionError& error) {
        const QString message = QString::fromUtf8(error.what());
        EXPECT_TRUE(message.contains(QLatin1String("VIPMoney"))) << error.what();
        EXPECT_TRUE(message.contains(QLatin1String("12x"))) << error.what();
    }
}
