#include "text/VariantNumbers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kv;

TEST(VariantNumbers, EveryIntegerTypeIsAWholeNumberAndNothingElseIs)
{
    const struct {
        const char* name;
        QVariant value;
        std::optional<qint64> whole;
        bool floating;
    } cases[] = {
        {"int", QVariant(-7), -7, false},
        {"uint", QVariant(7u), 7, false},
        {"qint64 minimum", QVariant::fromValue(std::numeric_limits<qint64>::min()), std::numeric_limits<qint64>::min(), false},
        {"quint64 at the qint64 maximum", QVariant::fromValue(quint64(std::numeric_limits<qint64>::max())),
         std::numeric_limits<qint64>::max(), false},
        {"quint64 beyond qint64", QVariant::fromValue(quint64(std::numeric_limits<qint64>::max()) + 1), std::nullopt, false},
        {"unsigned long beyond qint64", QVariant::fromValue(std::numeric_limits<unsigned long>::max()), std::nullopt, false},
        {"long", QVariant::fromValue(-5L), -5, false},
        {"short", QVariant::fromValue(short(-3)), -3, false},
        {"unsigned short", QVariant::fromValue(ushort(65535)), 65535, false},
        {"signed char", QVariant::fromValue(static_cast<signed char>(-2)), -2, false},
        {"unsigned char", QVariant::fromValue(uchar(200)), 200, false},
        {"char", QVariant::fromValue('A'), 65, false},
        {"bool", QVariant(true), std::nullopt, false},
        {"QChar", QVariant(QChar(u'A')), std::nullopt, false},
        {"double", QVariant(2.0), std::nullopt, true},
        {"float", QVariant(2.0f), std::nullopt, true},
        {"text of a number", QVariant(QStringLiteral("12")), std::nullopt, false},
        {"null", QVariant(), std::nullopt, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(wholeNumberOf(test.value), test.whole);
        EXPECT_EQ(isFloatingType(test.value.typeId()), test.floating);
        if (test.whole) {
            EXPECT_TRUE(isIntegerType(test.value.typeId()));
        }
    }
}
