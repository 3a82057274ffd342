#pragma once
// The words member cards are stored with (P_VIP.VIPType, VIPStatus) and the remark of the voucher
// that books a new card's initial stored value.
#include <QString>

namespace kv::members {

inline const QString StoredValueCard = QStringLiteral("储值卡");
inline const QString CountCard = QStringLiteral("计次卡");
inline const QString PeriodCard = QStringLiteral("包年卡");
inline const QString PointsCard = QStringLiteral("积分卡");
inline const QString DiscountCard = QStringLiteral("折扣卡");
inline const QString MemberInUse = QStringLiteral("正常使用");
inline const QString InitialAmountRemark = QStringLiteral("制卡初始金额");

} // namespace kv::members
