/*
 * Computes a stock line's total in 128-bit integer units and fills the current row of a lines
 * dataset from a goods row, a supplier row and an operator's entry. lineTotal multiplies the raw
 * units of its four values through times, divides once by the combined scale and rounds.
 * writeEntry calls lineTotal before writing any field. copyGoods and copySupplier share
 * copyColumns, which walks a fixed column map and copies null values as cleared fields.
 */
#include "stock/StockLine.h"

#include "dataset/ClientDataset.h"

#include <QStringList>

namespace kv::stock {

namespace {

using Wide = __int128;

// Checked multiply: throws MoneyOverflow instead of wrapping when the 128-bit product overflows,
// so the nested products in lineTotal either stay exact or fail.
Wide times(Wide a, Wide b)
{
    Wide product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        throw MoneyOverflow("stock line total out of range");
    return product;
}

// The columns of B_Goods and B_VC a line copies; the line's own names where they differ.
struct Copied {
    const char* line;
    const char* source;
};

constexpr Copied GoodsColumns[] = {
    {"AG_ID", "AG_ID"},         {"GType", "GType"},     {"G_ID", "G_ID"},           {"G_Name", "G_Name"},
    {"G_Unit", "G_Unit"},       {"G_BarCode", "G_BarCode"}, {"G_PY", "G_PY"},       {"TypeName", "TypeName"},
    {"MarkName", "MarkName"},   {"I_Price", "I_Price"}, {"S_Price", "S_Price"},     {"P_Price", "P_Price"},
    {"B_Price", "B_Price"},     {"XNum", "XNum"},       {"PArea", "PArea"},         {"MaxStoreNum", "MaxStoreNum"},
    {"MinStoreNum", "MinStoreNum"}, {"TCMoney", "TCMoney"}, {"Contraint", "Contraint"}, {"UseTime", "UseTime"},
    {"Remark", "Remark"},       {"FLMoney", "FLMoney"},
};

// VTypeName takes the supplier's TypeName, which keeps it apart from the goods' TypeName copied
// into the same line row; VCAut_ID likewise takes Aut_ID.
constexpr Copied SupplierColumns[] = {
    {"VCAut_ID", "Aut_ID"}, {"VCID", "VCID"},         {"VCType", "VCType"},   {"VCName", "VCName"},
    {"VTypeName", "TypeName"}, {"Man", "Man"},        {"Tel", "Tel"},         {"Mobile", "Mobile"},
    {"Address", "Address"}, {"E_Mail", "E_Mail"},     {"QQ_MSN", "QQ_MSN"},   {"Fax", "Fax"},
    {"Account1", "Account1"}, {"Account2", "Account2"}, {"CreidMoney", "CreidMoney"},
};

template <std::size_t N>
void copyColumns(ClientDataset& lines, const ClientDataset& source, const Copied (&columns)[N])
{
    for (const Copied& column : columns) {
        const FieldReader value = source.field(QLatin1String(column.source));
        const Field target = lines.field(QLatin1String(column.line));
        // A null source clears the target, so no value from an earlier copy survives in that
        // column.
        if (value.isNull())
            target.clear();
        else
            target.setValue(value.value());
    }
}

} // namespace

Money lineTotal(Money amount, Money price, Money discount, Money taxRate)
{
    // In units of 1/10 000: (100 + taxRate) / 100 is (1 000 000 + taxRate units) / 1 000 000.
    constexpr Wide Units = Money::UnitsPerWhole;
    // Example: taxRate 13 is 130 000 units, so taxFactor is 1 000 000 + 130 000 = 1 130 000, which
    // is 1.13 at a scale of 1 000 000.
    const Wide taxFactor = Wide(100) * Units + taxRate.units();
    // Three Money factors carry a scale of 10^12 and taxFactor one of 10^6; dividing the 10^18
    // scale by 10^14 leaves Money units. Example: amount 2, price 3.5, discount 1, tax 13: 20 000
    // x 35 000 x 10 000 x 1 130 000 = 7.91e18, divided by 1e14 gives 79 100, that is 7.91.
    const Wide numerator = times(times(times(amount.units(), price.units()), discount.units()), taxFactor);
    const Wide denominator = Units * Units * Units * 100;
    Wide quotient = numerator / denominator;
    const Wide remainder = numerator % denominator;
    // The remainder takes the numerator's sign, so its absolute value is compared; twice it
    // reaching the denominator means a fraction of at least one half, and the quotient steps one
    // unit away from zero.
    if (2 * (remainder < 0 ? -remainder : remainder) >= denominator)
        quotient += numerator < 0 ? -1 : 1;
    // The rounded quotient may still exceed the 64-bit range that Money units hold.
    if (quotient > std::numeric_limits<std::int64_t>::max() || quotient < std::numeric_limits<std::int64_t>::min())
        throw MoneyOverflow("stock line total out of range");
    return Money::fromUnits(std::int64_t(quotient));
}

void copyGoods(ClientDataset& lines, const ClientDataset& goods)
{
    copyColumns(lines, goods, GoodsColumns);
}

void copySupplier(ClientDataset& lines, const ClientDataset& supplier)
{
    copyColumns(lines, supplier, SupplierColumns);
}

void writeEntry(ClientDataset& lines, const StockEntry& entry, StockKind kind)
{
    // The total is computed first so that an overflow throws before any field of the row changes.
    const Money total = lineTotal(entry.amount, entry.price, entry.discount, entry.taxRate);
    lines.field(QStringLiteral("Amount")).setAsMoney(entry.amount);
    lines.field(QStringLiteral("YPrice")).setAsMoney(entry.price);
    lines.field(QStringLiteral("TaxRate")).setAsMoney(entry.taxRate);
    lines.field(QStringLiteral("DisCount")).setAsMoney(entry.discount);
    lines.field(QStringLiteral("Total")).setAsMoney(total);
    lines.field(QStringLiteral("MRemark")).setAsString(entry.remark);
    lines.field(QStringLiteral("isPay")).setAsBoolean(entry.onCredit);
    lines.field(QStringLiteral("IOType")).setAsInteger(kind.ioType);
    lines.field(QStringLiteral("DitAut_ID")).setAsInteger(kind.ditAutId);
}

} // namespace kv::stock
