/*
 * Runs the member bookkeeping against the server through one connection, with every statement sent
 * to the "DPSQL" provider through load, firstColumn or execute. Each step first selects what it
 * will touch and reports the count through stepStarted. It then works in batches of batchSize
 * through inBatches or updateByIds, reporting progress per batch, or per rule for upgrades. Point
 * credits re-read, mark and credit inside one transaction per batch, while status changes repeat
 * their selection condition in the update. The injected clock supplies "today" and the log times.
 */
#include "members/MemberCalculation.h"

#include "dataset/ClientDataset.h"
#include "dataset/DatasetTransaction.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/rules/MemberWords.h"
#include "remote/Connection.h"

#include <QMap>

namespace kv::members {

namespace {

const QString Provider = QStringLiteral("DPSQL");
// The RType values of P_VIPResumeVIP. Only ReferralOnce entries are checked when deciding who
// still earns a one-time referral.
const QString ReferralOnce = QStringLiteral("介绍");
const QString ReferralPerStep = QStringLiteral("消费");

QVariant amount(Money value)
{
    return QVariant::fromValue(value);
}

// Integer division drops the fraction, so 12.75 points count as 12 whole points.
qint64 wholePoints(Money points)
{
    return points.units() / Money::UnitsPerWhole;
}

} // namespace

CalculationRules CalculationRules::fromSession(const TCanYinPublic& session)
{
    CalculationRules rules;
    rules.recordType = session.RecordType;
    rules.storedValueRule = session.CHRecordType;
    rules.referralType = session.ResumeVIPType;
    rules.referralPoints = Money::fromWhole(session.ResumeVIPRecord);
    // A step below 1 in the session becomes 1, so creditReferralSteps never divides by zero.
    rules.pointsStep = std::max(session.VIPRecord, 1);
    rules.pointsPerStep = Money::fromWhole(session.VIPAddRecord);
    return rules;
}

QString placeholders(int count)
{
    // placeholders(3) gives "(?,?,?)". None of the callers here passes 0: each either has at least
    // one id or returns first.
    return QLatin1Char('(') + QStringList(count, QStringLiteral("?")).join(u',') + QLatin1Char(')');
}

MemberCalculation::MemberCalculation(remote::Connection& server, CalculationRules rules, std::function<QDateTime()> clock)
    : m_server(server)
    , m_rules(rules)
    , m_clock(std::move(clock))
{
    // The clamp is repeated because rules can also be built directly rather than through
    // fromSession.
    m_rules.pointsStep = std::max<qint64>(m_rules.pointsStep, 1);
}

void MemberCalculation::load(ClientDataset& rows, const QString& sql, const QVariantList& params)
{
    // The packet returned by the server replaces what rows held.
    rows.loadPacket(m_server.open(Provider, sql, params));
}

QVariantList MemberCalculation::firstColumn(const QString& sql, const QVariantList& params)
{
    ClientDataset rows;
    load(rows, sql, params);
    QVariantList values;
    values.reserve(rows.recordCount());
    for (int row = 0; row < rows.recordCount(); ++row)
        values << rows.row(row).field(0).value();
    return values;
}

int MemberCalculation::execute(const QString& sql, const QVariantList& params)
{
    return m_server.execute(Provider, sql, params);
}

void MemberCalculation::inBatches(int rows, bool inTransaction, const std::function<void(int begin, int end)>& work)
{
    // A batchSize below 1 counts as 1. With 1201 rows and 500, the batches are [0,500), [500,1000)
    // and [1000,1201), reported as 500, 1000 and 1201.
    const int size = std::max(batchSize, 1);
    for (int begin = 0; begin < rows; begin += size) {
        const int end = std::min(begin + size, rows);
        if (inTransaction) {
            // commit is reached only when work returns without throwing.
            DatasetTransaction transaction(m_server);
            work(begin, end);
            transaction.commit();
        } else {
            work(begin, end);
        }
        if (progressed)
            progressed(end);
    }
}

void MemberCalculation::updateByIds(const QVariantList& ids, const QString& sql, const QVariantList& params,
                                    bool reportProgress)
{
    // The fixed params come first and the batch's ids follow, matching sql whose own conditions
    // come before the trailing id list.
    const auto update = [&](int begin, int end) {
        execute(sql + placeholders(end - begin), params + ids.mid(begin, end - begin));
    };
    // Without progress reporting, the batching is the same but progressed is never called.
    // upgradeCards uses this path because it reports per rule instead.
    if (reportProgress) {
        inBatches(int(ids.size()), false, update);
        return;
    }
    for (int begin = 0; begin < ids.size(); begin += std::max(batchSize, 1))
        update(begin, std::min(begin + std::max(batchSize, 1), int(ids.size())));
}

void MemberCalculation::run()
{
    // Order matters: upgrades and per-step referrals read VIPRecord after step 1 has credited the
    // bill points.
    creditBillPoints();
    expireCards();
    stopUsedUpCards();
    upgradeCards();
    attachTopUpVouchers();
    creditReferrals();
}

// ---- step 1 ------------------------------------------------------------------------------------

void MemberCalculation::creditBillPoints()
{
    const QString sums = QStringLiteral(
        "Select M.VIPAut_ID,D.BNo,Sum(D.FLMoney*D.Amount) as JFTotal from D_XFMaster M,D_XFDetail D "
        "where M.BNo=D.BNo and M.VIPAut_ID>0 and M.isFinish=true and D.isCal=false");
    // Settled bills only: until then the card on a bill may still be swapped for the one that
    // pays, or the bill closed without payment, and its lines would stay credited to the wrong card.
    // A member's bills one after another, so that a batch credits each member once.
    const QVariantList bills = firstColumn(QStringLiteral("Select BNo from (%1 group by M.VIPAut_ID,D.BNo) B order by VIPAut_ID")
                                               .arg(sums));
    // The count reported is the number of bills, which is also the unit of the batches.
    if (stepStarted)
        stepStarted(Step::BillPoints, int(bills.size()));
    // Only with points per goods item; a stored-value card that earns at top-up earns nothing here.
    const bool credit = m_rules.recordType == 1;
    // When storedValueRule is set, the credit skips stored-value cards; the matching parameter is
    // appended for each member below.
    const QString creditSql = QStringLiteral(
        "Update P_VIP set VIPRecord=Nz(VIPRecord,0)+?,VIPNoRecord=Nz(VIPNoRecord,0)+? where Aut_ID=?%1")
                                  .arg(m_rules.storedValueRule != 0 ? QStringLiteral(" and Nz(VIPType,'')<>?") : QString());
    inBatches(int(bills.size()), true, [&](int begin, int end) {
        const QVariantList batch = bills.mid(begin, end - begin);
        // Summed again under the write lock: what another run marked meanwhile is not here.
        ClientDataset fresh;
        // The same sums, restricted to this batch. Bills whose lines another run has already
        // marked drop out, so summed holds only bills that still had unmarked lines.
        load(fresh, QStringLiteral("%1 and D.BNo in %2 group by M.VIPAut_ID,D.BNo").arg(sums, placeholders(int(batch.size()))),
             batch);
        if (fresh.isEmpty())
            return;
        QVariantList summed;
        // Because bills are ordered by member, a member's bills mostly fall in one batch, and the
        // map sums them into one credit per member.
        QMap<qint64, Money> points;
        for (int row = 0; row < fresh.recordCount(); ++row) {
            const RowView bill = fresh.row(row);
            summed << bill.field(QStringLiteral("BNo")).value();
            points[bill.field(QStringLiteral("VIPAut_ID")).asInteger()] += bill.field(QStringLiteral("JFTotal")).asMoney();
        }
        // Lines are marked in the same transaction as the credit, and are marked even when
        // crediting is off. So turning recordType to 1 later does not credit old bills.
        execute(QStringLiteral("Update D_XFDetail set isCal=true where isCal=false and BNo in ") + placeholders(int(summed.size())),
                summed);
        if (!credit)
            return;
        for (auto it = points.cbegin(); it != points.cend(); ++it) {
            // A zero total writes nothing.
            if (it.value().isZero())
                continue;
            // The points go into both VIPRecord and VIPNoRecord, followed by the member's Aut_ID.
            QVariantList params{amount(it.value()), amount(it.value()), it.key()};
            if (m_rules.storedValueRule != 0)
                params << StoredValueCard;
            execute(creditSql, params);
        }
    });
}

// ---- steps 2 to 5 ------------------------------------------------------------------------------

void MemberCalculation::expireCards()
{
    // A card expires the day after its end date.
    const QDateTime today = m_clock().date().startOfDay();
    // A card ending yesterday is caught today, because EndDate is before today's midnight; a card
    // ending today stays in use.
    const QString condition = QStringLiteral("isXQ=true and EndDate<? and VIPStatus=?");
    const QVariantList ids = firstColumn(QStringLiteral("Select Aut_ID from P_VIP where ") + condition, {today, MemberInUse});
    if (stepStarted)
        stepStarted(Step::Expiry, int(ids.size()));
    // Parameter order: new status, then the condition's date and status, then the batch ids
    // appended by updateByIds.
    updateByIds(ids, QStringLiteral("Update P_VIP set VIPStatus=? where %1 and Aut_ID in ").arg(condition),
                {MemberStopped, today, MemberInUse}, true);
}

void MemberCalculation::stopUsedUpCards()
{
    // A count card with 10 uses allowed and 10 used has VIPTimes<=VIPUseTimes and is stopped.
    const QString condition = QStringLiteral("VIPType=? and VIPStatus=? and VIPTimes<=VIPUseTimes");
    const QVariantList ids = firstColumn(QStringLiteral("Select Aut_ID from P_VIP where ") + condition, {CountCard, MemberInUse});
    if (stepStarted)
        stepStarted(Step::UsedUpCards, int(ids.size()));
    updateByIds(ids, QStringLiteral("Update P_VIP set VIPStatus=? where %1 and Aut_ID in ").arg(condition),
                {MemberStopped, CountCard, MemberInUse}, true);
}

void MemberCalculation::upgradeCards()
{
    ClientDataset rules;
    // Progress counts rules, not cards.
    load(rules, QStringLiteral("select * from P_VIPUpgrade"));
    if (stepStarted)
        stepStarted(Step::Upgrades, rules.recordCount());
    // A card only gets a lower discount, so it ends at the lowest of the rules it reaches,
    // whatever their order. A card still holding stored value or uses, or a period card within its
    // period, keeps its type, which what was paid for belongs to; class and discount change.
    const QString condition = QStringLiteral("VIPRecord>=? and Discount>?");
    // The IIf keeps the type in three cases: a stored-value card with money left, a count or
    // period card with uses left, and a period card without an end or not yet past it. Otherwise
    // the rule's type applies. Ten parameters follow in that order.
    const QString update = QStringLiteral(
        "Update P_VIP set VIPType=IIf((VIPType=? and Nz(VIPMoney,0)>0) or ((VIPType=? or VIPType=?) and "
        "Nz(VIPTimes,0)>Nz(VIPUseTimes,0)) or (VIPType=? and (EndDate is null or EndDate>=?)),VIPType,?),"
        "VIPClass=?,Discount=? where %1 and Aut_ID in ")
                               .arg(condition);
    // One "today" serves every rule in the run.
    const QDateTime today = m_clock().date().startOfDay();
    for (int row = 0; row < rules.recordCount(); ++row) {
        const RowView rule = rules.row(row);
        const QVariant threshold = amount(rule.field(QStringLiteral("RecordTotal")).asMoney());
        const QVariant discount = amount(rule.field(QStringLiteral("Discount")).asMoney());
        // Ids are selected per rule, after earlier rules have applied. A card already lowered to
        // this discount or below fails Discount>? and is skipped.
        const QVariantList ids = firstColumn(QStringLiteral("Select Aut_ID from P_VIP where ") + condition, {threshold, discount});
        updateByIds(ids, update,
                    {StoredValueCard, CountCard, PeriodCard, PeriodCard, today, rule.field(QStringLiteral("VIPType")).asString(),
                     rule.field(QStringLiteral("VIPClass")).asString(), discount, threshold, discount},
                    false);
        if (progressed)
            progressed(row + 1);
    }
}

void MemberCalculation::attachTopUpVouchers()
{
    // The update matches each voucher to its member by card number. A voucher whose number matches
    // no member keeps PAut_ID 0 and is selected again next run.
    const QVariantList ids = firstColumn(QStringLiteral("select Aut_ID from P_VIPMoney where PAut_ID=0"));
    if (stepStarted)
        stepStarted(Step::TopUpOwners, int(ids.size()));
    updateByIds(ids,
                QStringLiteral("Update P_VIPMoney inner join P_VIP on P_VIPMoney.P_VIP=P_VIP.P_VIP "
                               "set P_VIPMoney.PAut_ID=P_VIP.Aut_ID where P_VIPMoney.PAut_ID=0 and P_VIPMoney.Aut_ID in "),
                {}, true);
}

// ---- step 6 ------------------------------------------------------------------------------------

void MemberCalculation::creditReferrals()
{
    ClientDataset members;
    // Rule 0 selects members with a referrer and no ReferralOnce log yet.
    if (m_rules.referralType == 0) {
        load(members, QStringLiteral("Select P_VIP,ResumeVIP from P_VIP where P_VIP not in "
                                     "(select VIP from P_VIPResumeVIP where RType=?) and ResumeVIP<>''"),
             {ReferralOnce});
    } else {
        // Per step, only members above one step are read. With nothing covered yet, only they can
        // have a gain of more than one step.
        load(members, QStringLiteral("Select P_VIP,ResumeVIP,VIPRecord from P_VIP where ResumeVIP<>'' and VIPRecord>?"),
             {m_rules.pointsStep});
    }
    if (stepStarted)
        stepStarted(Step::Referrals, members.recordCount());
    // The log check, the credit and the log entry for each member in a batch share that batch's
    // transaction.
    inBatches(members.recordCount(), true, [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            const RowView member = members.row(row);
            const QString number = member.field(QStringLiteral("P_VIP")).asString();
            const QString referrer = member.field(QStringLiteral("ResumeVIP")).asString();
            if (m_rules.referralType == 0)
                creditReferralOnce(number, referrer);
            else
                creditReferralSteps(number, referrer, wholePoints(member.field(QStringLiteral("VIPRecord")).asMoney()));
        }
    });
}

void MemberCalculation::creditReferralOnce(const QString& member, const QString& referrer)
{
    ClientDataset logged;
    load(logged, QStringLiteral("select count(*) as Logged from P_VIPResumeVIP where VIP=? and RType=?"), {member, ReferralOnce});
    // This repeats the selection's check inside the transaction, so a member logged by another run
    // meanwhile earns nothing.
    if (logged.field(QStringLiteral("Logged")).asInteger() > 0)
        return;
    const Money points = m_rules.referralPoints;
    // A referrer who is no member (yet) is credited once he is.
    if (execute(QStringLiteral("Update P_VIP set VIPRecord=Nz(VIPRecord,0)+?,VIPNoRecord=Nz(VIPNoRecord,0)+? where P_VIP=?"),
                {amount(points), amount(points), referrer})
        == 0)
        return;
    // The log entry is what excludes this member from later runs of rule 0.
    execute(QStringLiteral("insert Into P_VIPResumeVIP(VIP,RVIP,RType,PerRecord,AddRecord,CalTime) Values (?,?,?,?,?,?)"),
            {member, referrer, ReferralOnce, amount(points), amount(points), m_clock()});
}

void MemberCalculation::creditReferralSteps(const QString& member, const QString& referrer, qint64 points)
{
    // The points read when the step began: credits of this run earn nothing further in it.
    ClientDataset covered;
    // The highest level already logged for this member marks the points the referrer has been
    // credited for.
    load(covered, QStringLiteral("select Max(VIPRecord) as VIPRecord from P_VIPResumeVIP where VIP=?"), {member});
    const qint64 coveredPoints = wholePoints(covered.field(QStringLiteral("VIPRecord")).asMoney());
    // With a step of 100, points of 350 and nothing covered, the gain is 350. That gives 3 steps,
    // credits 3×pointsPerStep and logs 300 as covered. At 420 points the gain over 300 is 120,
    // which gives one step more.
    const qint64 gain = points - coveredPoints;
    // A gain of exactly one step earns nothing yet.
    if (gain <= m_rules.pointsStep)
        return;
    const qint64 steps = gain / m_rules.pointsStep;
    const Money credited = m_rules.pointsPerStep * steps;
    if (execute(QStringLiteral("Update P_VIP set VIPRecord=Nz(VIPRecord,0)+?,VIPNoRecord=Nz(VIPNoRecord,0)+? where P_VIP=?"),
                {amount(credited), amount(credited), referrer})
        == 0)
        return;
    // The logged level is coveredPoints plus the whole steps, not the member's full points, so the
    // 50 left over from 350 counts towards the next step.
    execute(QStringLiteral("insert Into P_VIPResumeVIP(VIP,RVIP,RType,PerRecord,AddRecord,CalTime,VIPRecord,CalRecord) "
                           "Values (?,?,?,?,?,?,?,?)"),
            {member, referrer, ReferralPerStep, m_rules.pointsStep, amount(credited), m_clock(),
             coveredPoints + steps * m_rules.pointsStep, steps * m_rules.pointsStep});
}

} // namespace kv::members
