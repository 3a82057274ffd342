#pragma once
// The money and points of a member sale and the checks a member card passes before it pays: plain
// arithmetic on exact amounts, so that every rule can be checked by a table without a window.
#include "framework/business/MemberLedger.h"
#include "text/Money.h"

#include <QDate>
#include <QString>

namespace kv::sales {

// What every line of a member sale is stored with.
inline const QString MemberSaleBillType = QStringLiteral("会员消费");
inline constexpr int MemberSaleKind = 1;   // D_YW.BID

// The points rules of the session that a sale uses.
struct PointsRules {
    int recordMoney = 1;    // amount per point; a stored 0 counts as 1
    int recordType = 0;     // 0: points by amount, otherwise by the goods' points per unit
    int chRecordType = 0;   // not 0: stored-value cards earn their points at top-up instead
};

// The discount factor of a line: goods sold without member discount (isCH) pay in full.
Money lineDiscount(bool noDiscount, Money memberDiscount);
// amount x price x discount, exact and rounded once to four decimals.
Money lineTotal(Money amount, Money price, Money discount);
// Whether money can hold the line's total.
bool lineFits(Money amount, Money price, Money discount);

// Whether a card of this type earns no points from a sale under the rules.
bool earnsNoSalePoints(const QString& cardType, const PointsRules& rules);
// The sale window's points of a line: with "金额积分" the amount spent over RecordMoney, else the
// goods' points per unit times the quantity.
Money saleWindowPoints(bool byAmount, Money amount, Money price, Money discount, Money pointsPerUnit,
                       const QString& cardType, const PointsRules& rules);
// The cashier's points of a line, by the points rule: the line's total over RecordMoney, or the
// goods' points per unit times the quantity.
Money cashierPoints(Money total, Money amount, Money pointsPerUnit, const QString& cardType, const PointsRules& rules);

// What the checks of a member card look at.
struct MemberStanding {
    QString type;
    QString status;
    Money usesBought;    // VIPTimes
    Money usesTaken;     // VIPUseTimes
    bool expires = false;   // isXQ
    QDate endDate;
};

// The message code when the card may not be used today ("2051" not in use, "2063" uses used up,
// "2064" expired), empty when it may.
QString memberRefusal(const MemberStanding& member, QDate today);
// "2098" when the card cannot take uses more uses, empty when it can.
QString usesRefusal(const MemberStanding& member, Money uses);

// Quantities above 0 and prices of 0 or more only: a sale never credits a card.
bool acceptableLine(Money amount, Money price);

struct SaleSums {
    Money total;    // sum of Total
    Money points;   // sum of JRecord
    Money amount;   // sum of Amount
};

// What a sale books on its member's card through the member ledger.
CardBooking saleBooking(qint64 memberAutId, const QString& cardType, Money usesBought, const SaleSums& sums);

} // namespace kv::sales
