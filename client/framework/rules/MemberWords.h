#pragma once
// The words member cards and their vouchers are stored with (P_VIP.VIPType and VIPStatus, the
// remarks of the vouchers the system writes itself).
#include <QString>

namespace kv {

inline const QString StoredValueCard = QStringLiteral("储值卡");
inline const QString CountCard = QStringLiteral("计次卡");
inline const QString PeriodCard = QStringLiteral("包年卡");
inline const QString PointsCard = QStringLiteral("积分卡");
inline const QString DiscountCard = QStringLiteral("折扣卡");
inline const QString MemberInUse = QStringLiteral("正常使用");
inline const QString MemberStopped = QStringLiteral("停止使用");
inline const QString InitialAmountRemark = QStringLiteral("制卡初始金额");
inline const QString TopUpPointsRemark = QStringLiteral("充值积分");
inline const QString GiftRedemptionRemark = QStringLiteral("积分换赠品");

} // namespace kv
