// Amounts in Chinese capitals: every row of the documented rule, and the cases the rule got wrong.
#include "report/template/MoneyToCase.h"
#include "report/ReportTestSupport.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::report;

namespace {

struct CapitalCase {
    const char* amount;
    const char* capitals;
};

class MoneyToCaseTable : public ::testing::TestWithParam<CapitalCase> {};

TEST_P(MoneyToCaseTable, GivesTheCapitals)
{
    const Money amount = *Money::parse(QString::fromLatin1(GetParam().amount));
    EXPECT_EQ(moneyToCase(amount), QString::fromUtf8(GetParam().capitals)) << GetParam().amount;
}

INSTANTIATE_TEST_SUITE_P(DocumentedRule, MoneyToCaseTable,
                         ::testing::Values(CapitalCase{"0", "圆整"}, CapitalCase{"0.5", "圆零伍角整"},
                                           CapitalCase{"10.05", "壹拾圆零伍分"}, CapitalCase{"100", "壹佰圆整"},
                                           CapitalCase{"-100", "壹佰圆整"},
                                           CapitalCase{"234.56", "贰佰叁拾肆圆伍角陆分"},
                                           CapitalCase{"1005", "壹仟零伍圆整"}, CapitalCase{"100000", "壹拾万圆整"}));

// A zero 万 group right after 亿 no longer prints "亿万"; other groups and zeros stay as the rule
// has them.
INSTANTIATE_TEST_SUITE_P(WholeGroups, MoneyToCaseTable,
                         ::testing::Values(CapitalCase{"100000000", "壹亿圆整"},
                                           CapitalCase{"100010000", "壹亿零壹万圆整"},
                                           CapitalCase{"1000000000000", "壹万亿圆整"},
                                           CapitalCase{"120000005.3", "壹亿贰仟万零伍圆叁角整"},
                                           CapitalCase{"10000", "壹万圆整"},
                                           CapitalCase{"1.5", "壹圆伍角整"},
                                           CapitalCase{"0.07", "圆零柒分"}));

// More than two decimals are rounded half away from zero before the rule applies.
INSTANTIATE_TEST_SUITE_P(RoundedToCents, MoneyToCaseTable,
                         ::testing::Values(CapitalCase{"10.005", "壹拾圆零壹分"}, CapitalCase{"10.0049", "壹拾圆整"},
                                           CapitalCase{"-2.675", "贰圆陆角捌分"},
                                           CapitalCase{"99.999", "壹佰圆整"}));

} // namespace
