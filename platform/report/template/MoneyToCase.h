#pragma once
// An amount in Chinese capital numerals, as receipts and vouchers print it ("壹佰圆整").
#include "text/Money.h"

#include <QString>

namespace kv::report {

// The amount is rounded to two decimals half away from zero and its sign is dropped; zeros are
// compressed so that a run of zeros reads as one "零" and the group units 万, 亿 and 圆 stay.
// 234.56 gives "贰佰叁拾肆圆伍角陆分", 100 "壹佰圆整", 0 "圆整", 100000000 "壹亿圆整".
QString moneyToCase(Money amount);

} // namespace kv::report
