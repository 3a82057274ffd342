#pragma once
// The one place that changes what a member card holds: stored value (P_VIP.VIPMoney), points
// (VIPRecord earned, VIPNoRecord redeemable, VIPUseRecord redeemed), uses (VIPUseTimes) and the
// total spent (VIPTotal). Every change leaves a voucher that explains it (top-ups P_VIPMoney,
// points P_VIPRecord, redemptions P_VIPDHRecord) or is booked from a bill or sale that does.
//
// Each operation runs inside a server transaction the caller began on the same connection
// (DatasetTransaction, which is BEGIN IMMEDIATE, usually through runInTransaction): it reads the
// member again inside it, checks, writes its vouchers with the values read there, and changes the
// member relative to what it holds with a guard in the same statement, so that a top-up made
// meanwhile on another workstation is kept and a balance never goes below what is allowed. A
// rule that refuses throws Refusal with its message code; a server failure throws
// remote::RemoteError. Either way the caller's transaction must be rolled back (runInTransaction
// does), and nothing of the operation is kept.
#include "text/Money.h"

#include <QList>
#include <QString>

namespace kv {

class TCanYinPublic;
namespace remote {
class Connection;
}

// A top-up of one stored-value card: paid is the money taken, credited what the card receives
// (a bonus may make it more).
struct TopUpRequest {
    qint64 memberAutId = 0;
    Money paid;        // P_Money; not 0, a negative amount pays money back
    Money credited;    // SJMoney; of the same sign as paid
    QString kind;      // PRemark: an entry of the "VIPMoney" list
    QString memo;      // PMemo
    QString branch;    // EFD
};

struct TopUpBooked {
    QString voucherNo;         // P_VIPMoney.PYID
    QString pointsVoucherNo;   // P_VIPRecord.PYID; empty when the top-up earned no points
    Money balanceBefore;
    Money balanceAfter;
    Money points;
};

// The same top-up for each of several stored-value cards (no shift, no points).
struct BatchTopUpRequest {
    QList<qint64> memberAutIds;
    Money paid;
    Money credited;
    QString kind;
    QString memo;
    QString branch;
};

struct PointsAdjustment {
    qint64 memberAutId = 0;
    Money points;      // P_Record: added, or taken away when negative
    QString kind;      // PRemark: an entry of the "VIPRecord" list
    QString memo;
    QString branch;
};

// Points exchanged for a gift (kind GiftRedemptionRemark) or for stored value (any other kind).
struct Redemption {
    qint64 memberAutId = 0;
    Money points;              // P_Record, taken from the redeemable points
    QString kind;              // PRemark: an entry of the "VIPDHRecord" list
    QString memo;
    QString branch;
    qint64 giftGoodsId = 0;    // B_Goods.AG_ID of the gift
    Money giftQuantity;
    Money credited;            // stored value credited for the points
};

// What a bill's settlement or a member sale books onto a card.
struct CardBooking {
    qint64 memberAutId = 0;
    Money storedValue;             // taken from VIPMoney, which never goes below 0 by it
    Money uses;                    // added to VIPUseTimes
    bool usesWithinBought = false; // refuse when VIPUseTimes + uses would pass VIPTimes
    Money total;                   // added to VIPTotal
    Money points;                  // added to VIPRecord and VIPNoRecord
};

enum class CardBookingResult {
    Booked,
    NoMember,
    CardNotInUse,         // stored value or uses of a card stopped, lost or removed
    NotStoredValueCard,   // stored value of a card of another type
    BalanceTooLow,
    UsesExceeded,
};

// A count card, and a year card with uses bought, cannot take more uses than it has left.
bool usesAreLimited(const QString& cardType, Money usesBought);

class MemberLedger {
public:
    // server must be the connection the session draws its voucher numbers on (the data
    // module's), since the numbers are checked inside the same transaction.
    MemberLedger(TCanYinPublic& session, remote::Connection& server);

    // ---- checks a window makes before it begins (no transaction needed) --------------------------
    // The message code that refuses the top-up for the member as stored now, empty when it may go
    // ahead: 9260 not a stored-value card, 2041 nothing paid, 9262 credited of the other sign,
    // 9261 the balance would go below 0, 9381 a refund would take the points below 0. The shift is
    // the window's to check.
    QString checkTopUp(const TopUpRequest& request) const;
    // 2042 no points, 9263 points taken away would go below 0 (points added are always taken).
    QString checkAdjustment(const PointsAdjustment& adjustment) const;
    // 2043 no points, or none the member can redeem, 2044 no gift, 2045 no gift quantity, 2046
    // nothing credited, 9263 more points than the member can redeem, 9260 stored value for a card
    // that holds none.
    QString checkRedemption(const Redemption& redemption) const;

    // ---- bookings (inside the caller's transaction) ---------------------------------------------
    // The top-up voucher, the points voucher "充值积分" when top-ups earn points (CHRecordType not 0;
    // paid / RecordMoney points, 1039 when it cannot be written), and the member's new balance.
    TopUpBooked topUp(const TopUpRequest& request);
    // One voucher and one relative update per member (each once, in the order given); the
    // voucher numbers in that order.
    QStringList batchTopUp(const BatchTopUpRequest& request);
    // The points voucher with the points before and after, and the member's points; its number.
    QString adjustPoints(const PointsAdjustment& adjustment);
    // The redemption voucher (with the gift's goods as stored now) and the member's points and
    // balance; its number.
    QString redeemPoints(const Redemption& redemption);
    // The voucher "制卡初始金额" of a card registered in this transaction with amount as its
    // balance (the member row already holds it); 1039 when it cannot be written.
    QString bookInitialAmount(qint64 memberAutId, Money amount);

    // A spending onto a card, relative and guarded; nothing changes unless Booked.
    CardBookingResult bookCard(const CardBooking& booking);
    // The settlement of room bill billNo onto the card of the member the stored bill names (none:
    // NoMember, nothing booked): the settled stored value, a use per room row of a count or
    // period card (within the uses it has left, when they are limited), the bill's total and its
    // points; the bill is marked booked (isCal).
    CardBookingResult bookBill(const QString& billNo, Money settledStoredValue);

    // The points a spending of amount earns on a card of cardType when points go by the amount
    // (RecordType 0): amount / RecordMoney, none for a stored-value card that earns at top-up
    // (CHRecordType not 0); none when points go per goods item.
    Money pointsForSpending(Money amount, const QString& cardType) const;
    // The points a top-up of paid earns: paid / RecordMoney when top-ups earn (CHRecordType not
    // 0), else none.
    Money pointsForTopUp(Money paid) const;

private:
    struct Member;
    Member readMember(qint64 memberAutId) const;
    QString refusalOfTopUp(const TopUpRequest& request, const Member& member) const;
    QString refusalOfAdjustment(const PointsAdjustment& adjustment, const Member& member) const;
    QString refusalOfRedemption(const Redemption& redemption, const Member& member) const;
    // Reads the member inside the transaction; 1030 when it is gone.
    Member requireMember(qint64 memberAutId) const;
    QString writeTopUpVoucher(const TopUpRequest& request, const Member& member, bool single);
    void insertRow(const QString& provider, const QString& table, const QList<std::pair<const char*, QVariant>>& values);
    void requireOneRow(int changed, const QString& code) const;

    TCanYinPublic& m_session;
    remote::Connection& m_server;
};

} // namespace kv
