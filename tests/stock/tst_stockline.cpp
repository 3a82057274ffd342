// The total of a stock line, computed exactly and rounded once, and what saving an entry writes
// into the line.
#include "dataset/ClientDataset.h"
#include "stock/StockLine.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Checks stock::lineTotal, which multiplies amount, price, discount and one plus the tax rate over
// a hundred exactly and rounds the product once to four decimals, half away from zero, throwing
// MoneyOverflow for a total Money cannot hold. It also checks stock::writeEntry, which writes a
// StockEntry into the current line together with its kind's direction and dictionary row. money()
// parses text to Money and dereferences the result, so every literal given to it must parse.
Money money(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

TEST(StockLineTotal, IsTheExactProductRoundedOnceHalfAwayFromZero)
{
    // Worked rows: 10 × 2.50 × 0.9 × 1.17 = 26.325; 1.5 × 0.0001 = 0.00015 rounds up to 0.0002; 3
    // × 0.3333 × 0.3333 × 1.17 = 0.38992… gives 0.3899, where rounding after each factor gives
    // 0.3333 × 1.17 = 0.38996… and 0.3900; 7 × 1.15 × 1.135 = 9.13675 ties and rounds to 9.1368.
    const struct {
        const char* intent;
        const char* amount;
        const char* price;
        const char* discount;
        const char* taxRate;
        const char* total;
    } cases[] = {
        {"a discount and a tax", "10", "2.50", "0.9", "17", "26.325"},
        {"stock-out: no tax, no discount", "4", "3.00", "1", "0", "12"},
        {"a tie in the fifth decimal rounds away from zero", "1.5", "0.0001", "1", "0", "0.0002"},
        {"just below the tie rounds down", "1.4999", "0.0001", "1", "0", "0.0001"},
        {"rounded once, not after each factor (0.3900 step by step)", "3", "0.3333", "0.3333", "17", "0.3899"},
        {"a tax rate with decimals, a tie again", "7", "1.15", "1", "13.5", "9.1368"},
        {"nothing bought", "0", "2.50", "0.9", "17", "0"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(stock::lineTotal(money(row.amount), money(row.price), money(row.discount), money(row.taxRate)),
                  money(row.total))
            << row.intent;
    }
}

TEST(StockLineTotal, ATotalMoneyCannotHoldIsRefused)
{
    // Squaring this amount gives about 1e20, which overflows whatever the discount and tax.
    const Money large = money("9999999999.9999");
    EXPECT_THROW(stock::lineTotal(large, large, Money::fromWhole(1), Money()), MoneyOverflow);
    EXPECT_THROW(stock::lineTotal(large, large, large, large), MoneyOverflow) << "no wrap-around in the wide product";
    // 100000 × 99999.99 × 1.17 = 11699998830 must still fit.
    EXPECT_NO_THROW(stock::lineTotal(money("100000"), money("99999.99"), Money::fromWhole(1), money("17")));
}

TEST(StockLineEntry, TheKindGivesTheDirectionAndAWrongTotalWritesNothing)
{
    // A bare packet with just the columns writeEntry fills: MRemark as text, isPay boolean, IOType
    // and DitAut_ID integers, the rest Money.
    const QStringList columns = {"Amount", "YPrice", "TaxRate", "DisCount", "Total", "MRemark", "isPay", "IOType", "DitAut_ID"};
    remote::DataPacket packet;
    for (const QString& name : columns) {
        const bool text = name == QLatin1String("MRemark");
        const bool flag = name == QLatin1String("isPay");
        const bool whole = name == QLatin1String("IOType") || name == QLatin1String("DitAut_ID");
        packet.fields.append({name,
                              text   ? remote::FieldType::Text
                              : flag ? remote::FieldType::Boolean
                              : whole ? remote::FieldType::Integer
                                      : remote::FieldType::Money,
                              50, remote::Nullable, {}, name, {}});
    }
    ClientDataset lines;
    lines.loadPacket(packet);
    lines.append();
    stock::StockEntry entry;
    entry.amount = money("10");
    entry.price = money("2.5");
    entry.discount = money("0.9");
    entry.taxRate = money("17");
    entry.remark = QStringLiteral("O'Brien");
    entry.onCredit = true;
    // The pair carries the kind's direction, -1, and its dictionary row, 17, copied into IOType
    // and DitAut_ID.
    stock::writeEntry(lines, entry, {-1, 17});
    EXPECT_EQ(lines.field(QStringLiteral("Total")).asMoney(), money("26.325"));
    EXPECT_EQ(lines.field(QStringLiteral("IOType")).asInteger(), -1);
    EXPECT_EQ(lines.field(QStringLiteral("DitAut_ID")).asInteger(), 17);
    EXPECT_TRUE(lines.field(QStringLiteral("isPay")).asBoolean());
    EXPECT_EQ(lines.field(QStringLiteral("MRemark")).asString(), QStringLiteral("O'Brien"));

    // Amount and price near 1e10 give a product beyond Money; writeEntry throws and Amount keeps
    // 10, so the total is computed before any field is written.
    entry.price = money("9999999999");
    entry.amount = money("9999999999");
    EXPECT_THROW(stock::writeEntry(lines, entry, {1, 17}), MoneyOverflow);
    EXPECT_EQ(lines.field(QStringLiteral("Amount")).asMoney(), money("10")) << "nothing of the refused entry is written";
}

} // namespace
