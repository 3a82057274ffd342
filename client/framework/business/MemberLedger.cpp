#include "framework/business/MemberLedger.h"

#include "dataset/ClientDataset.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/rules/MemberWords.h"
#include "framework/business/ServerTransaction.h"
#include "remote/Connection.h"

#include <QSet>

namespace kv {

namespace {

// The providers the member windows have always used: the member row, the top-up and
// redemption vouchers, the points vouchers.
const QString MemberProvider = QStringLiteral("DPSQL3");
const QString VoucherProvider = QStringLiteral("DPSQL2");
const QString PointsProvider = QStringLiteral("DPSQL4");

QVariant amount(Money value)
{
    return QVariant::fromValue(value);
}

bool isUseCard(const QString& type)
{
    return type == CountCard || type == PeriodCard;
}

} // namespace

bool usesAreLimited(const QString& cardType, Money usesBought)
{
    return cardType == CountCard || (cardType == PeriodCard && usesBought.sign() > 0);
}

struct MemberLedger::Member {
    bool found = false;
    qint64 autId = 0;
    QString number;
    QString type;
    QString branch;
    Money balance;
    Money earned;       // VIPRecord
    Money redeemable;   // VIPNoRecord
};

MemberLedger::MemberLedger(TCanYinPublic& session, remote::Connection& server)
    : m_session(session)
    , m_server(server)
{
}

MemberLedger::Member MemberLedger::readMember(qint64 memberAutId) const
{
    ClientDataset row;
    row.loadPacket(m_server.open(MemberProvider,
                                 QStringLiteral("select Aut_ID,P_VIP,VIPType,EFD,VIPMoney,VIPRecord,VIPNoRecord "
                                                "from P_VIP where Aut_ID=?"),
                                 {memberAutId}));
    Member member;
    if (row.isEmpty())
        return member;
    member.found = true;
    member.autId = row.field(QStringLiteral("Aut_ID")).asInteger();
    member.number = row.field(QStringLiteral("P_VIP")).asString();
    member.type = row.field(QStringLiteral("VIPType")).asString();
    member.branch = row.field(QStringLiteral("EFD")).asString();
    member.balance = row.field(QStringLiteral("VIPMoney")).asMoney();
    member.earned = row.field(QStringLiteral("VIPRecord")).asMoney();
    member.redeemable = row.field(QStringLiteral("VIPNoRecord")).asMoney();
    return member;
}

MemberLedger::Member MemberLedger::requireMember(qint64 memberAutId) const
{
    Member member = readMember(memberAutId);
    if (!member.found)
        throw Refusal{QStringLiteral("1030")};
    return member;
}

void MemberLedger::insertRow(const QString& provider, const QString& table,
                             const QList<std::pair<const char*, QVariant>>& values)
{
    QStringList columns;
    QVariantList params;
    for (const auto& [column, value] : values) {
        columns << QString::fromLatin1(column);
        params << value;
    }
    const QStringList marks(columns.size(), QStringLiteral("?"));
    m_server.execute(provider,
                     QStringLiteral("insert into %1(%2) values(%3)").arg(table, columns.join(u','), marks.join(u',')),
                     params);
}

void MemberLedger::requireOneRow(int changed, const QString& code) const
{
    if (changed != 1)
        throw Refusal{code};
}

// ---- rules -------------------------------------------------------------------------------------------

Money MemberLedger::pointsForSpending(Money spent, const QString& cardType) const
{
    if (m_session.RecordType != 0 || (cardType == StoredValueCard && m_session.CHRecordType != 0))
        return {};
    return spent / Money::fromWhole(std::max(m_session.RecordMoney, 1));
}

Money MemberLedger::pointsForTopUp(Money paid) const
{
    if (m_session.CHRecordType == 0)
        return {};
    return paid / Money::fromWhole(std::max(m_session.RecordMoney, 1));
}

QString MemberLedger::refusalOfTopUp(const TopUpRequest& request, const Member& member) const
{
    if (member.type != StoredValueCard)
        return QStringLiteral("9260");
    if (request.paid.isZero())
        return QStringLiteral("2041");
    if (request.credited.sign() != request.paid.sign())
        return QStringLiteral("9262");
    if ((member.balance + request.credited).sign() < 0)
        return QStringLiteral("9261");
    // A refund takes back the points its top-up earned, but never below zero.
    const Money points = pointsForTopUp(request.paid);
    if ((member.redeemable + points).sign() < 0 || (member.earned + points).sign() < 0)
        return QStringLiteral("9381");
    return {};
}

QString MemberLedger::refusalOfAdjustment(const PointsAdjustment& adjustment, const Member& member) const
{
    if (adjustment.points.isZero())
        return QStringLiteral("2042");
    // Points added are always taken, whatever the card holds.
    if (adjustment.points.sign() < 0
        && ((member.redeemable + adjustment.points).sign() < 0 || (member.earned + adjustment.points).sign() < 0))
        return QStringLiteral("9263");
    return {};
}

QString MemberLedger::refusalOfRedemption(const Redemption& redemption, const Member& member) const
{
    // Without redeemable points no points can be entered: what was typed counts as none.
    if (redemption.points.sign() <= 0 || member.redeemable.sign() <= 0)
        return QStringLiteral("2043");
    if (redemption.kind == GiftRedemptionRemark) {
        if (redemption.giftGoodsId <= 0)
            return QStringLiteral("2044");
        if (redemption.giftQuantity.sign() <= 0)
            return QStringLiteral("2045");
    } else {
        if (redemption.credited.sign() <= 0)
            return QStringLiteral("2046");
        // Stored value on a card that can neither spend it nor be topped up would be lost.
        if (member.type != StoredValueCard)
            return QStringLiteral("9260");
    }
    if (redemption.points > member.redeemable)
        return QStringLiteral("9263");
    return {};
}

QString MemberLedger::checkTopUp(const TopUpRequest& request) const
{
    const Member member = readMember(request.memberAutId);
    return member.found ? refusalOfTopUp(request, member) : QStringLiteral("1030");
}

QString MemberLedger::checkAdjustment(const PointsAdjustment& adjustment) const
{
    const Member member = readMember(adjustment.memberAutId);
    return member.found ? refusalOfAdjustment(adjustment, member) : QStringLiteral("1030");
}

QString MemberLedger::checkRedemption(const Redemption& redemption) const
{
    const Member member = readMember(redemption.memberAutId);
    return member.found ? refusalOfRedemption(redemption, member) : QStringLiteral("1030");
}

// ---- stored value ------------------------------------------------------------------------------------

QString MemberLedger::writeTopUpVoucher(const TopUpRequest& request, const Member& member, bool single)
{
    const QString number = m_session.NewBillNo(QStringLiteral("Stock"), QStringLiteral("P_VIPMoney"), QStringLiteral("PYID"));
    QList<std::pair<const char*, QVariant>> values{
        {"PYID", number},
        {"P_Date", m_session.now()},
        {"PAut_ID", member.autId},
        {"P_VIP", member.number},
        {"VIPMoney", amount(member.balance)},
        {"P_Money", amount(request.paid)},
        {"SJMoney", amount(request.credited)},
        {"PRemark", request.kind},
        {"PMemo", request.memo},
        {"EFD", request.branch},
        {"Operator", m_session.UserName},
    };
    // Only a single top-up takes the money into the open shift and states the balance after.
    if (single) {
        values.append({"TotalMoney", amount(member.balance + request.credited)});
        values.append({"BCAut_ID", m_session.ShiftAutID});
    }
    insertRow(VoucherProvider, QStringLiteral("P_VIPMoney"), values);
    return number;
}

TopUpBooked MemberLedger::topUp(const TopUpRequest& request)
{
    const Member member = requireMember(request.memberAutId);
    if (const QString refusal = refusalOfTopUp(request, member); !refusal.isEmpty())
        throw Refusal{refusal};

    TopUpBooked booked;
    booked.balanceBefore = member.balance;
    booked.balanceAfter = member.balance + request.credited;
    booked.voucherNo = writeTopUpVoucher(request, member, true);

    booked.points = pointsForTopUp(request.paid);
    if (m_session.CHRecordType != 0) {
        booked.pointsVoucherNo =
            m_session.NewBillNo(QStringLiteral("Record"), QStringLiteral("P_VIPRecord"), QStringLiteral("PYID"));
        try {
            insertRow(PointsProvider, QStringLiteral("P_VIPRecord"),
                      {{"PYID", booked.pointsVoucherNo},
                       {"P_Date", m_session.now()},
                       {"PAut_ID", member.autId},
                       {"P_VIP", member.number},
                       {"VIPRecord", amount(member.earned)},
                       {"Operator", m_session.UserName},
                       {"EFD", request.branch},
                       {"PRemark", TopUpPointsRemark},
                       {"P_Record", amount(booked.points)}});
        } catch (const remote::RemoteError& error) {
            if (error.kind() != remote::ErrorKind::ServerError)
                throw;
            throw Refusal{QStringLiteral("1039")};
        }
    }

    requireOneRow(m_server.execute(MemberProvider,
                                   QStringLiteral("Update P_VIP set VIPMoney=Nz(VIPMoney,0)+?,VIPRecord=Nz(VIPRecord,0)+?,"
                                                  "VIPNoRecord=Nz(VIPNoRecord,0)+? where Aut_ID=? and Nz(VIPMoney,0)+?>=0 "
                                                  "and (?>=0 or (Nz(VIPRecord,0)+?>=0 and Nz(VIPNoRecord,0)+?>=0))"),
                                   {amount(request.credited), amount(booked.points), amount(booked.points),
                                    member.autId, amount(request.credited), amount(booked.points),
                                    amount(booked.points), amount(booked.points)}),
                  QStringLiteral("9261"));
    return booked;
}

QStringList MemberLedger::batchTopUp(const BatchTopUpRequest& request)
{
    QStringList numbers;
    QSet<qint64> done;
    for (const qint64 memberAutId : request.memberAutIds) {
        if (done.contains(memberAutId))
            continue;
        done.insert(memberAutId);
        const TopUpRequest one{memberAutId, request.paid, request.credited, request.kind, request.memo, request.branch};
        const Member member = requireMember(memberAutId);
        if (const QString refusal = refusalOfTopUp(one, member); !refusal.isEmpty())
            throw Refusal{refusal};
        numbers << writeTopUpVoucher(one, member, false);
        requireOneRow(m_server.execute(MemberProvider,
                                       QStringLiteral("Update P_VIP set VIPMoney=Nz(VIPMoney,0)+? where Aut_ID=? and Nz(VIPMoney,0)+?>=0"),
                                       {amount(request.credited), memberAutId, amount(request.credited)}),
                      QStringLiteral("9261"));
    }
    return numbers;
}

QString MemberLedger::bookInitialAmount(qint64 memberAutId, Money initial)
{
    const Member member = requireMember(memberAutId);
    const QString number = m_session.NewBillNo(QStringLiteral("Stock"), QStringLiteral("P_VIPMoney"), QStringLiteral("PYID"));
    try {
        insertRow(VoucherProvider, QStringLiteral("P_VIPMoney"),
                  {{"PYID", number},
                   {"P_Date", m_session.now()},
                   {"PAut_ID", member.autId},
                   {"BCAut_ID", m_session.ShiftAutID},
                   {"P_VIP", member.number},
                   {"VIPMoney", 0},
                   {"Operator", m_session.UserName},
                   {"EFD", member.branch},
                   {"PRemark", InitialAmountRemark},
                   {"P_Money", amount(initial)},
                   {"SJMoney", amount(initial)},
                   {"PMemo", QString()}});
    } catch (const remote::RemoteError& error) {
        if (error.kind() != remote::ErrorKind::ServerError)
            throw;
        throw Refusal{QStringLiteral("1039")};
    }
    return number;
}

// ---- points ------------------------------------------------------------------------------------------

QString MemberLedger::adjustPoints(const PointsAdjustment& adjustment)
{
    const Member member = requireMember(adjustment.memberAutId);
    if (const QString refusal = refusalOfAdjustment(adjustment, member); !refusal.isEmpty())
        throw Refusal{refusal};
    const QString number = m_session.NewBillNo(QStringLiteral("Record"), QStringLiteral("P_VIPRecord"), QStringLiteral("PYID"));
    insertRow(PointsProvider, QStringLiteral("P_VIPRecord"),
              {{"PYID", number},
               {"P_Date", m_session.now()},
               {"PAut_ID", member.autId},
               {"P_VIP", member.number},
               {"VIPRecord", amount(member.earned)},
               {"P_Record", amount(adjustment.points)},
               {"TotalRecord", amount(member.earned + adjustment.points)},
               {"PRemark", adjustment.kind},
               {"PMemo", adjustment.memo},
               {"EFD", adjustment.branch},
               {"Operator", m_session.UserName}});
    requireOneRow(m_server.execute(MemberProvider,
                                   QStringLiteral("Update P_VIP set VIPRecord=Nz(VIPRecord,0)+?,VIPNoRecord=Nz(VIPNoRecord,0)+? "
                                                  "where Aut_ID=? and (?>=0 or (Nz(VIPRecord,0)+?>=0 and Nz(VIPNoRecord,0)+?>=0))"),
                                   {amount(adjustment.points), amount(adjustment.points), member.autId,
                                    amount(adjustment.points), amount(adjustment.points), amount(adjustment.points)}),
                  QStringLiteral("9263"));
    return number;
}

QString MemberLedger::redeemPoints(const Redemption& redemption)
{
    const Member member = requireMember(redemption.memberAutId);
    if (const QString refusal = refusalOfRedemption(redemption, member); !refusal.isEmpty())
        throw Refusal{refusal};
    const bool gift = redemption.kind == GiftRedemptionRemark;
    QList<std::pair<const char*, QVariant>> goods{{"Amount", 0}};
    if (gift) {
        ClientDataset item;
        item.loadPacket(m_server.open(QStringLiteral("DPSQL"),
                                      QStringLiteral("select AG_ID,GType,G_ID,G_Name,G_Unit from B_Goods where AG_ID=?"),
                                      {redemption.giftGoodsId}));
        if (item.isEmpty())
            throw Refusal{QStringLiteral("2044")};
        goods = {{"AG_ID", item.field(QStringLiteral("AG_ID")).value()},
                 {"GType", item.field(QStringLiteral("GType")).asString()},
                 {"G_ID", item.field(QStringLiteral("G_ID")).asString()},
                 {"G_Name", item.field(QStringLiteral("G_Name")).asString()},
                 {"G_Unit", item.field(QStringLiteral("G_Unit")).asString()},
                 {"Amount", amount(redemption.giftQuantity)}};
    }
    const Money credited = gift ? Money() : redemption.credited;
    const QString number = m_session.NewBillNo(QStringLiteral("VIPDH"), QStringLiteral("P_VIPDHRecord"), QStringLiteral("PYID"));
    insertRow(VoucherProvider, QStringLiteral("P_VIPDHRecord"),
              QList<std::pair<const char*, QVariant>>{{"PYID", number},
                                                      {"P_Date", m_session.now()},
                                                      {"PAut_ID", member.autId},
                                                      {"P_VIP", member.number},
                                                      {"PType", QString()},
                                                      {"VIPRecord", amount(member.earned)},
                                                      {"TotalRecord", amount(member.redeemable)},
                                                      {"P_Record", amount(redemption.points)},
                                                      {"VIPMoney", amount(member.balance)},
                                                      {"P_Money", 0},
                                                      {"SJMoney", amount(credited)},
                                                      {"PRemark", redemption.kind},
                                                      {"PMemo", redemption.memo},
                                                      {"EFD", redemption.branch},
                                                      {"Operator", m_session.UserName}}
                  + goods);
    requireOneRow(m_server.execute(MemberProvider,
                                   QStringLiteral("Update P_VIP set VIPUseRecord=Nz(VIPUseRecord,0)+?,VIPNoRecord=Nz(VIPNoRecord,0)-?,"
                                                  "VIPMoney=Nz(VIPMoney,0)+? where Aut_ID=? and Nz(VIPNoRecord,0)-?>=0"),
                                   {amount(redemption.points), amount(redemption.points), amount(credited),
                                    member.autId, amount(redemption.points)}),
                  QStringLiteral("9263"));
    return number;
}

// ---- spending ----------------------------------------------------------------------------------------

// The card is checked by the statement that books it, as it is then: stored value is taken only from
// a stored-value card, and stored value or uses only from a card in use.
CardBookingResult MemberLedger::bookCard(const CardBooking& booking)
{
    const Money guardedUses = booking.usesWithinBought ? booking.uses : Money();
    const bool spendsCard = !booking.storedValue.isZero() || !booking.uses.isZero();
    const int booked = m_server.execute(
        QStringLiteral("PBBL2"),
        QStringLiteral("Update P_VIP set VIPMoney=Nz(VIPMoney,0)-?,VIPUseTimes=Nz(VIPUseTimes,0)+?,VIPTotal=Nz(VIPTotal,0)+?,"
                       "VIPRecord=Nz(VIPRecord,0)+?,VIPNoRecord=Nz(VIPNoRecord,0)+? where Aut_ID=? and (?=0 or Nz(VIPMoney,0)>=?) "
                       "and (?=0 or Nz(VIPUseTimes,0)+?<=Nz(VIPTimes,0)) and (?=0 or VIPType=?) and (?=0 or VIPStatus=?)"),
        {amount(booking.storedValue), amount(booking.uses), amount(booking.total), amount(booking.points),
         amount(booking.points), booking.memberAutId, amount(booking.storedValue), amount(booking.storedValue),
         amount(guardedUses), amount(guardedUses), amount(booking.storedValue), StoredValueCard, spendsCard ? 1 : 0,
         MemberInUse});
    if (booked == 1)
        return CardBookingResult::Booked;
    ClientDataset card;
    card.loadPacket(m_server.open(QStringLiteral("PBBL2"),
                                  QStringLiteral("select VIPMoney,VIPType,VIPStatus from P_VIP where Aut_ID=?"),
                                  {booking.memberAutId}));
    if (card.isEmpty())
        return CardBookingResult::NoMember;
    if (spendsCard && card.field(QStringLiteral("VIPStatus")).asString() != MemberInUse)
        return CardBookingResult::CardNotInUse;
    if (!booking.storedValue.isZero() && card.field(QStringLiteral("VIPType")).asString() != StoredValueCard)
        return CardBookingResult::NotStoredValueCard;
    if (!booking.storedValue.isZero() && card.field(QStringLiteral("VIPMoney")).asMoney() < booking.storedValue)
        return CardBookingResult::BalanceTooLow;
    return CardBookingResult::UsesExceeded;
}

CardBookingResult MemberLedger::bookBill(const QString& billNo, Money settledStoredValue)
{
    ClientDataset bill;
    bill.loadPacket(m_server.open(QStringLiteral("DPSQL1"),
                                  QStringLiteral("select Aut_ID,Total,VIPAut_ID from D_XFMaster where BNo=?"), {billNo}));
    const qint64 member = bill.isEmpty() ? 0 : bill.field(QStringLiteral("VIPAut_ID")).asInteger();
    // Stored value settled with no card to take it from is refused, never recorded as paid.
    const CardBookingResult noCard =
        settledStoredValue.isZero() ? CardBookingResult::NoMember : CardBookingResult::CardNotInUse;
    if (member <= 0)
        return noCard;
    ClientDataset card;
    card.loadPacket(m_server.open(QStringLiteral("PBBL2"), QStringLiteral("select VIPType,VIPTimes from P_VIP where Aut_ID=?"), {member}));
    if (card.isEmpty())
        return noCard;
    ClientDataset roomRows;
    roomRows.loadPacket(m_server.open(QStringLiteral("DPSQL2"),
                                      QStringLiteral("select count(*) as RoomRows from D_XFMasterRoom where BNo=?"),
                                      {billNo}));
    const QString type = card.field(QStringLiteral("VIPType")).asString();
    CardBooking booking;
    booking.memberAutId = member;
    booking.total = bill.field(QStringLiteral("Total")).asMoney();
    // Stored value the checkout settled is taken as settled: a card that stopped being a stored-value
    // card since refuses it.
    booking.storedValue = settledStoredValue;
    booking.uses = isUseCard(type) ? Money::fromWhole(roomRows.field(QStringLiteral("RoomRows")).asInteger()) : Money();
    // Uses taken elsewhere since the card was attached to the bill must not be spent twice.
    booking.usesWithinBought = usesAreLimited(type, card.field(QStringLiteral("VIPTimes")).asMoney());
    booking.points = pointsForSpending(booking.total, type);
    const CardBookingResult result = bookCard(booking);
    if (result == CardBookingResult::Booked)
        m_server.execute(QStringLiteral("DPSQL1"), QStringLiteral("Update D_XFMaster set isCal=true where Aut_ID=?"),
                         {bill.field(QStringLiteral("Aut_ID")).value()});
    return result;
}

} // namespace kv
