// The batch member calculation on a real server: points of member bills, expiry, used-up count
// cards, upgrades, top-up vouchers without their member, referral points; runs that are repeated,
// interrupted or made at the same time by two workstations.
#include "members/MemberTestSupport.h"

#include "framework/shell/UMain.h"
#include "members/MemberCalculation.h"
#include "members/MemberWindows.h"
#include "members/UBaseVIPCalc.h"
#include "text/JetDate.h"

#include <QProgressBar>
#include <QTimer>

using namespace kv;
using namespace kv::members;
using namespace kv::test;

namespace {

// Every test here talks to the real server through the client's socket connection, and each one
// starts with RecordType set to 1. Under that setting the goods points on member bills are
// credited. Tests that need another rule change the session before they run.
class Calculation : public MemberTest {
protected:
    void SetUp() override
    {
        MemberTest::SetUp();
        session().RecordType = 1;
    }

    // The rules are read from the session each time an engine is built, so a session change made
    // before run() takes effect. The clock is pinned to FixedNow, so expiry checks and logged
    // times compare against a known moment.
    MemberCalculation engine(remote::Connection& server) { return {server, CalculationRules::fromSession(session()), [] { return FixedNow; }}; }
    // Each call builds a fresh engine with default settings, so nothing a previous run held in
    // memory reaches the next one.
    void run() { engine(client.dm.SocketCon()).run(); }

    // A bill of the member with lines of (points per item, quantity).
    void addBill(const QString& billNo, qint64 member, const QList<std::pair<double, double>>& lines)
    {
        // The header links the bill to the member's Aut_ID. A member of 0 is used below for a bill
        // that belongs to no member.
        serverSql(QStringLiteral("insert into D_XFMaster(BNo,R_ID,VIPAut_ID,isFinish,GType,EFD) values(?,'A01',?,-1,0,'总店')"),
                  {billNo, member});
        // Each line is written unmarked (isCal 0), with FLMoney as the points per item and Amount
        // as the quantity, so its worth is FLMoney times Amount.
        for (const auto& [points, quantity] : lines)
            serverSql(QStringLiteral("insert into D_XFDetail(BNo,R_ID,G_Name,FLMoney,Amount,isCal,EFD) values(?,'A01','茶',?,?,0,'总店')"),
                      {billNo, points, quantity});
    }
    // Counts unmarked lines over all bills on the server, not just one bill.
    int unmarkedLines() { return serverValue(QStringLiteral("select count(*) from D_XFDetail where isCal=0")).toInt(); }
    // Reads one column of the member row found by its card number. The column defaults to the
    // points balance.
    Money points(const QString& number, const char* column = "VIPRecord")
    {
        return serverMoney(QStringLiteral("select %1 from P_VIP where P_VIP=?").arg(QLatin1String(column)), {number});
    }
};

} // namespace

// Member 12's bill: goods of 2 points an item taken 3 times, and 0.5 taken 4 times.
TEST_F(Calculation, PointsOfTheGoodsOnMemberBillsAreCreditedOnceAndTheLinesMarked)
{
    const qint64 member = addMember(QStringLiteral("V12"));
    // Worth 2×3 + 0.5×4 = 6 + 2 = 8 points.
    addBill(QStringLiteral("B1"), member, {{2, 3}, {0.5, 4}});
    addBill(QStringLiteral("B2"), 0, {{5, 1}});   // no member: left as it is
    run();
    // VIPRecord and VIPNoRecord both receive the same 8.
    EXPECT_EQ(points(QStringLiteral("V12")), money("8"));
    EXPECT_EQ(points(QStringLiteral("V12"), "VIPNoRecord"), money("8"));
    // Both lines of B1 now carry the mark -1. The mark is what keeps a later run from crediting
    // them again.
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from D_XFDetail where BNo='B1' and isCal=-1")).toInt(), 2);
    // The one remaining unmarked line is B2's, because a bill without a member is neither credited
    // nor marked.
    EXPECT_EQ(unmarkedLines(), 1);

    run();
    EXPECT_EQ(points(QStringLiteral("V12")), money("8")) << "a second run adds nothing";

    // A line added to the bill afterwards is counted by the next run, alone.
    serverSql(QStringLiteral("insert into D_XFDetail(BNo,FLMoney,Amount,isCal) values('B1',1,1,0)"));
    run();
    EXPECT_EQ(points(QStringLiteral("V12")), money("9"));
}

// Every case still marks its lines. Only some rules credit them: each bill is worth 2×3 = 6, and
// the expected column gives either 0 or 6.
TEST_F(Calculation, PointsByAmountOrAStoredValueCardEarningAtTopUpOnlyMarkTheLines)
{
    const struct {
        const char* what;
        int recordType;
        int storedValueRule;
        const char* type;
        const char* credited;
    } cases[] = {
        {"points by the amount", 0, 0, "积分卡", "0"},
        {"a stored-value card earning at top-up", 1, 1, "储值卡", "0"},
        {"a stored-value card earning at payment", 1, 0, "储值卡", "6"},
        {"another card while stored value earns at top-up", 1, 1, "积分卡", "6"},
    };
    // Each case gets its own member and bill. Earlier bills are already marked by then, so they
    // add nothing to later cases.
    int bill = 0;
    for (const auto& c : cases) {
        session().RecordType = c.recordType;
        session().CHRecordType = c.storedValueRule;
        const QString number = QStringLiteral("M%1").arg(++bill);
        const qint64 member = addMember(number, {{QStringLiteral("VIPType"), QString::fromUtf8(c.type)}});
        addBill(number, member, {{2, 3}});
        run();
        EXPECT_EQ(points(number), money(c.credited)) << c.what;
        EXPECT_EQ(unmarkedLines(), 0) << c.what;
    }
}

// Two workstations run the calculation at the same moment: each bill is credited once.
TEST_F(Calculation, TwoRunsAtOnceCreditOnce)
{
    const qint64 member = addMember(QStringLiteral("V1"));
    for (int bill = 0; bill < 6; ++bill)
        addBill(QStringLiteral("B%1").arg(bill), member, {{1, 1}});
    // A second connection gives the second engine its own server session, as a second workstation
    // would have.
    std::unique_ptr<remote::Connection> other = server.connect();
    MemberCalculation first = engine(client.dm.SocketCon());
    MemberCalculation second = engine(*other);
    // With a batch size of 2, the six bills make three batches, so the progress callback gets a
    // chance to fire between them.
    first.batchSize = 2;
    second.batchSize = 2;
    // The second runs its whole step after the first read the bills and booked its first batch.
    bool interleaved = false;
    // std::exchange lets only the first progress call start the second engine. The second engine
    // then credits whatever the first has not yet marked.
    first.progressed = [&](int) {
        if (!std::exchange(interleaved, true))
            second.creditBillPoints();
    };
    first.creditBillPoints();
    EXPECT_TRUE(interleaved);
    // Six bills worth 1 each give 6, not 12. So the first engine, when it resumes, must skip lines
    // the second one already marked.
    EXPECT_EQ(points(QStringLiteral("V1")), money("6"));
    EXPECT_EQ(unmarkedLines(), 0);
}

// The write of the marks fails after the credit: nothing of that batch stays, and the next run
// credits it once.
TEST_F(Calculation, AFailureBetweenCreditAndMarkLeavesNothingTheNextRunCompletes)
{
    const qint64 member = addMember(QStringLiteral("V1"));
    addBill(QStringLiteral("B1"), member, {{2, 3}});
    addBill(QStringLiteral("B2"), member, {{1, 1}});
    // The trigger aborts only the marking of B2's line. B2's credit is therefore written, but its
    // mark is refused.
    serverSql(QStringLiteral("create trigger refuse before update of isCal on D_XFDetail when old.BNo='B2' "
                             "begin select raise(abort, 'disk full'); end"));
    MemberCalculation interrupted = engine(client.dm.SocketCon());
    // With a batch size of 1, B1 and B2 are committed separately. B1's batch survives and B2's is
    // rolled back as a whole.
    interrupted.batchSize = 1;
    EXPECT_THROW(interrupted.run(), remote::RemoteError);
    EXPECT_EQ(points(QStringLiteral("V1")), money("6")) << "the first bill's batch was committed";
    // The one unmarked line left is B2's. Its 1 point was not kept, because 6 is B1's 2×3 alone.
    EXPECT_EQ(unmarkedLines(), 1);

    serverSql(QStringLiteral("drop trigger refuse"));
    run();
    // After the trigger is gone, B2 is credited exactly once: 6 + 1 = 7.
    EXPECT_EQ(points(QStringLiteral("V1")), money("7"));
    EXPECT_EQ(unmarkedLines(), 0);
}

TEST_F(Calculation, ExpiredCardsAndUsedUpCountCardsAreStopped)
{
    // Midnight at the start of FixedNow's date, so end dates are compared by day.
    const QDateTime today = FixedNow.date().startOfDay();
    const struct {
        const char* number;
        QVariantMap values;
        const char* status;
    } cases[] = {
        {"ends today", {{QStringLiteral("isXQ"), -1}, {QStringLiteral("EndDate"), today}}, "正常使用"},
        {"ended yesterday", {{QStringLiteral("isXQ"), -1}, {QStringLiteral("EndDate"), today.addDays(-1)}}, "停止使用"},
        {"ended without a limit", {{QStringLiteral("isXQ"), 0}, {QStringLiteral("EndDate"), today.addDays(-9)}}, "正常使用"},
        {"count card used up",
         {{QStringLiteral("VIPType"), QStringLiteral("计次卡")}, {QStringLiteral("VIPTimes"), 10}, {QStringLiteral("VIPUseTimes"), 10}},
         "停止使用"},
        {"count card with uses left",
         {{QStringLiteral("VIPType"), QStringLiteral("计次卡")}, {QStringLiteral("VIPTimes"), 10}, {QStringLiteral("VIPUseTimes"), 9}},
         "正常使用"},
        {"stored value with no uses", {{QStringLiteral("VIPTimes"), 0}, {QStringLiteral("VIPUseTimes"), 0}}, "正常使用"},
    };
    for (const auto& c : cases)
        addMember(QString::fromUtf8(c.number), c.values);
    run();
    for (const auto& c : cases)
        EXPECT_EQ(member("VIPStatus", QString::fromUtf8(c.number)).toString(), QString::fromUtf8(c.status)) << c.number;
}

// Rules (1000 points, discount 0.9) and (2000, 0.8) in either order.
TEST_F(Calculation, UpgradesEndAtTheLowestDiscountReachedAndKeepTheTypeOfACardHoldingValueOrItsPeriod)
{
    // Both passes insert the same two rules in opposite orders. The result must not depend on the
    // order of the rule rows.
    for (const bool cheaperFirst : {false, true}) {
        // Clearing both tables keeps the first pass's members and rules out of the second pass.
        serverSql(QStringLiteral("delete from P_VIPUpgrade"));
        serverSql(QStringLiteral("delete from P_VIP"));
        const QVariantList silver{1000, QStringLiteral("积分卡"), QStringLiteral("银卡"), 0.9};
        const QVariantList gold{2000, QStringLiteral("折扣卡"), QStringLiteral("金卡"), 0.8};
        for (const QVariantList& rule : cheaperFirst ? QList{gold, silver} : QList{silver, gold})
            serverSql(QStringLiteral("insert into P_VIPUpgrade(RecordTotal,VIPType,VIPClass,Discount) values(?,?,?,?)"), rule);
        // These four keys are inserted after the extras, so they replace any of the same keys in
        // more. Every card starts at discount 1 and class 普通, which makes any change visible.
        const auto card = [this](const char* number, int points, const char* type, QVariantMap more = {}) {
            more.insert(QStringLiteral("VIPRecord"), points);
            more.insert(QStringLiteral("VIPType"), QString::fromUtf8(type));
            more.insert(QStringLiteral("Discount"), 1);
            more.insert(QStringLiteral("VIPClass"), QStringLiteral("普通"));
            addMember(QLatin1String(number), more);
        };
        // 2500 meets both thresholds, so the card ends at the lower discount of 0.8 and takes the
        // 2000 rule's type and class. 1500 meets only the 1000 rule, and 500 meets neither.
        card("P2500", 2500, "积分卡");
        card("P1500", 1500, "积分卡");
        card("P500", 500, "积分卡");
        // A stored-value card holding 80, a count card with 6 of 10 uses left, and a yearly card
        // thirty days from its end keep their type but take the class and discount. S0 has no
        // value left and YOLD has ended, so both take the rule's type.
        card("S2500", 2500, "储值卡", {{QStringLiteral("VIPMoney"), 80}});
        card("S0", 2500, "储值卡", {{QStringLiteral("VIPMoney"), 0}});
        card("C2500", 2500, "计次卡", {{QStringLiteral("VIPTimes"), 10}, {QStringLiteral("VIPUseTimes"), 4}});
        card("Y2500", 2500, "包年卡", {{QStringLiteral("EndDate"), FixedNow.addDays(30)}});
        card("YOLD", 2500, "包年卡", {{QStringLiteral("EndDate"), FixedNow.addDays(-1)}});
        run();
        const struct {
            const char* number;
            const char* type;
            const char* memberClass;
            const char* discount;
        } expected[] = {{"P2500", "折扣卡", "金卡", "0.8"},   {"P1500", "积分卡", "银卡", "0.9"},
                        {"P500", "积分卡", "普通", "1"},      {"S2500", "储值卡", "金卡", "0.8"},
                        {"S0", "折扣卡", "金卡", "0.8"},      {"C2500", "计次卡", "金卡", "0.8"},
                        {"Y2500", "包年卡", "金卡", "0.8"},   {"YOLD", "折扣卡", "金卡", "0.8"}};
        for (const auto& e : expected) {
            const QString number = QLatin1String(e.number);
            EXPECT_EQ(member("VIPType", number).toString(), QString::fromUtf8(e.type)) << e.number << cheaperFirst;
            EXPECT_EQ(member("VIPClass", number).toString(), QString::fromUtf8(e.memberClass)) << e.number << cheaperFirst;
            EXPECT_EQ(points(number, "Discount"), money(e.discount)) << e.number << cheaperFirst;
        }
    }
}

TEST_F(Calculation, TopUpVouchersWithoutTheirMemberAreGivenIt)
{
    const qint64 member = addMember(QStringLiteral("V1"));
    // Both vouchers start with PAut_ID 0. Only V1 exists as a member, so V404's voucher keeps 0.
    for (const char* number : {"V1", "V404"})
        serverSql(QStringLiteral("insert into P_VIPMoney(PYID,PAut_ID,P_VIP,SJMoney) values('JH1',0,?,100)"), {QLatin1String(number)});
    run();
    EXPECT_EQ(serverValue(QStringLiteral("select PAut_ID from P_VIPMoney where P_VIP='V1'")).toLongLong(), member);
    EXPECT_EQ(serverValue(QStringLiteral("select PAut_ID from P_VIPMoney where P_VIP='V404'")).toLongLong(), 0);
}

// Per referred member: 30 points once, however often the calculation runs; a referrer who is no
// member yet is credited once he is.
TEST_F(Calculation, AReferralPaysOutOncePerReferredMember)
{
    // ResumeVIPType 0 pays a fixed ResumeVIPRecord, here 30, per referred member.
    session().RecordType = 0;
    session().ResumeVIPType = 0;
    session().ResumeVIPRecord = 30;
    addMember(QStringLiteral("R1"));
    addMember(QStringLiteral("A"), {{QStringLiteral("ResumeVIP"), QStringLiteral("R1")}});
    addMember(QStringLiteral("B"), {{QStringLiteral("ResumeVIP"), QStringLiteral("R1")}});
    addMember(QStringLiteral("C"), {{QStringLiteral("ResumeVIP"), QStringLiteral("R9")}});
    run();
    // The second run must find both referrals already logged and pay nothing more. That is why two
    // referrals give 60, not 120.
    run();
    EXPECT_EQ(points(QStringLiteral("R1")), money("60"));
    EXPECT_EQ(points(QStringLiteral("R1"), "VIPNoRecord"), money("60"));
    // Only A and B are logged. C's referrer R9 is not a member yet, so C gets no row.
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from P_VIPResumeVIP where RType='介绍'")).toInt(), 2);
    EXPECT_EQ(serverValue(QStringLiteral("select AddRecord from P_VIPResumeVIP where VIP='A'")).toDouble(), 30);
    EXPECT_EQ(serverValue(QStringLiteral("select RVIP from P_VIPResumeVIP where VIP='A'")).toString(), QStringLiteral("R1"));
    // CalTime is stored as Jet day numbers and equals the engine's pinned clock.
    EXPECT_EQ(fromJetDays(serverValue(QStringLiteral("select CalTime from P_VIPResumeVIP where VIP='A'")).toDouble()), FixedNow);

    addMember(QStringLiteral("R9"));
    run();
    // Once R9 exists, the next run pays C's referral of 30.
    EXPECT_EQ(points(QStringLiteral("R9")), money("30"));
}

// Per points step of 100 with 5 points a step: at 100 nothing, at 250 ten, at 320 five more.
TEST_F(Calculation, AReferralPaysPerPointsStepOfTheReferredMember)
{
    session().RecordType = 0;
    // ResumeVIPType 1 pays VIPAddRecord points for each VIPRecord-sized step of the referred
    // member's points.
    session().ResumeVIPType = 1;
    session().VIPRecord = 100;
    session().VIPAddRecord = 5;
    addMember(QStringLiteral("R1"));
    addMember(QStringLiteral("A"), {{QStringLiteral("ResumeVIP"), QStringLiteral("R1")}, {QStringLiteral("VIPRecord"), 100}});
    const struct {
        int referredPoints;
        const char* referrerPoints;
        int logRows;
        int lastCovered;
        int lastCalculated;
    } runs[] = {{100, "0", 0, 0, 0}, {250, "10", 1, 200, 200}, {250, "10", 1, 200, 200}, {320, "15", 2, 300, 100}};
    for (const auto& r : runs) {
        serverSql(QStringLiteral("update P_VIP set VIPRecord=? where P_VIP='A'"), {r.referredPoints});
        run();
        EXPECT_EQ(points(QStringLiteral("R1")), money(r.referrerPoints)) << r.referredPoints;
        EXPECT_EQ(serverValue(QStringLiteral("select count(*) from P_VIPResumeVIP where RType='消费'")).toInt(), r.logRows);
        if (r.logRows > 0) {
            // Aut_ID order picks the newest log row for A.
            const QString last = QStringLiteral("select %1 from P_VIPResumeVIP where VIP='A' order by Aut_ID desc");
            EXPECT_EQ(serverValue(last.arg(QStringLiteral("VIPRecord"))).toInt(), r.lastCovered);
            EXPECT_EQ(serverValue(last.arg(QStringLiteral("CalRecord"))).toInt(), r.lastCalculated);
            EXPECT_EQ(serverValue(last.arg(QStringLiteral("PerRecord"))).toInt(), 100);
        }
    }
}

// The window started by KVDesk's exit runs by itself, shows each step and closes.
TEST_F(Calculation, TheWindowRunsTheStepsAndCloses)
{
    const qint64 member = addMember(QStringLiteral("V1"));
    addBill(QStringLiteral("B1"), member, {{2, 3}});
    TFrmBaseVIPCalc window(session(), client.dm);
    // With bAutoRun, showing the window starts Timer1. The test stops the timer and calls
    // calculate itself, so the run finishes before the checks.
    window.bAutoRun = true;
    window.show();
    ASSERT_TRUE(window.Timer1->isActive());
    window.Timer1->stop();
    window.calculate();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(points(QStringLiteral("V1")), money("6"));
    // The gauge's maximum follows the row count of the step being run, so after the last step it
    // reads 1.
    EXPECT_EQ(window.bsSkinGauge1->maximum(), 1) << "the last step had no rows";
}

// A failure at exit is shown and logged, and the program still ends.
TEST_F(Calculation, AFailureAtExitIsReportedAndTheProgramEnds)
{
    const qint64 member = addMember(QStringLiteral("V1"));
    addBill(QStringLiteral("B1"), member, {{2, 3}});
    // This trigger refuses every update of bill lines, so the first batch's marking fails.
    serverSql(QStringLiteral("create trigger refuse before update on D_XFDetail begin select raise(abort, 'disk full'); end"));
    TFrmMain frmMain(client.dm);
    frmMain.session().interaction() = client.ui.interaction();
    // The exit calculation shows the window modally. This script runs its calculation in place of
    // the window's timer.
    runner().scripts << [](QDialog& dialog) { static_cast<TFrmBaseVIPCalc&>(dialog).calculate(); };
    runExitCalculation(frmMain);
    EXPECT_FALSE(client.ui.prompter->messages().isEmpty());
    // The refused mark rolls back the credit of B1's 6 points along with it.
    EXPECT_EQ(points(QStringLiteral("V1")), Money());
}
