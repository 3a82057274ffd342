#pragma once
// The periodic bookkeeping of the member cards, in six steps: points of the goods on member bills,
// expiry of time-limited cards, stopping used-up count cards, upgrades by points, naming the
// member of top-up vouchers that lack it, and referral points.
//
// Points are credited in short server transactions, each of which sums, marks and credits the
// same rows (a batch of bills, a batch of referred members): an interrupted run never credits
// twice, since what it credited it also marked, and two runs at once credit once, since the second
// finds the rows marked when it gets the write lock. The other steps are single statements whose
// conditions are repeated in them, so a card changed meanwhile is left alone. A step reads the
// database afresh, so the upgrades see the points of step 1.
#include "text/Money.h"

#include <QDateTime>
#include <QVariantList>

#include <functional>

namespace kv {

class ClientDataset;
class TCanYinPublic;
namespace remote {
class Connection;
}

namespace members {

struct CalculationRules {
    int recordType = 0;          // 1: points per goods item are credited by step 1
    int storedValueRule = 0;     // CHRecordType: not 0, stored-value cards earn only at top-up
    int referralType = 0;        // 0 once per referred member, else per points step
    Money referralPoints;        // rule 0: points per referred member
    qint64 pointsStep = 1;       // rule 1: the referred member's points step, at least 1
    Money pointsPerStep;         // rule 1: the referrer's points per step

    static CalculationRules fromSession(const TCanYinPublic& session);
};

class MemberCalculation {
public:
    enum class Step { BillPoints = 1, Expiry, UsedUpCards, Upgrades, TopUpOwners, Referrals };
    static constexpr int StepCount = 6;

    MemberCalculation(remote::Connection& server, CalculationRules rules, std::function<QDateTime()> clock);

    // A step begins with rows to go through; then progressed(done) after each of them.
    std::function<void(Step step, int rows)> stepStarted;
    std::function<void(int done)> progressed;
    // Bills, cards or members per transaction or statement.
    int batchSize = 500;

    // The six steps in order. A failure throws (remote::RemoteError); what was committed stays
    // and the next run goes on from there.
    void run();

    void creditBillPoints();
    void expireCards();
    void stopUsedUpCards();
    void upgradeCards();
    void attachTopUpVouchers();
    void creditReferrals();

private:
    void load(ClientDataset& rows, const QString& sql, const QVariantList& params = {});
    QVariantList firstColumn(const QString& sql, const QVariantList& params = {});
    int execute(const QString& sql, const QVariantList& params = {});
    // Work over rows in batches, each batch in one server transaction when inTransaction;
    // progressed after each batch.
    void inBatches(int rows, bool inTransaction, const std::function<void(int begin, int end)>& work);
    // Updates the rows of the ids, a batch a statement, by sql ending in "Aut_ID in " (the list
    // follows); conditions repeated in sql leave a row changed meanwhile as it is.
    void updateByIds(const QVariantList& ids, const QString& sql, const QVariantList& params, bool reportProgress);
    void creditReferralOnce(const QString& member, const QString& referrer);
    void creditReferralSteps(const QString& member, const QString& referrer, qint64 points);

    remote::Connection& m_server;
    CalculationRules m_rules;
    std::function<QDateTime()> m_clock;
};

// "(?,?,?)" for count values.
QString placeholders(int count);

} // namespace members
} // namespace kv
