// Starting and ending a timed service wherever it is done: the minutes of a service, the guarded
// writes that record a start or an end once, and the technician's state changing with the line in
// one transaction - also through the front desk's consumption window.
#include "business/BusinessTestSupport.h"
#include "framework/rules/BillCalculator.h"
#include "framework/business/TimedServiceLines.h"
#include "frontdesk/consumption/ConsumptionBill.h"
#include "techboard/TechTestSupport.h"
#include "text/JetDate.h"

using namespace kv;
using namespace kv::test;

namespace {

const QDateTime NineFiftyEight(QDate(2026, 12, 12), QTime(9, 58, 0));

class TimedServiceTest : public TechTest {
protected:
    void SetUp() override
    {
        TechTest::SetUp();
        addTechnician(QStringLiteral("J001"));
        addTechnician(QStringLiteral("J002"));
        openBill(QStringLiteral("XF0001"), QStringLiteral("101"));
        waiting = addService(QStringLiteral("XF0001"), QStringLiteral("101"), QStringLiteral("足疗"));
    }

    using Outcome = TimedServiceLines::Outcome;
    TimedServiceLines lines{client.session, client.dm};
    qint64 waiting = 0;
};

} // namespace

TEST(ServiceMinutes, WholeSecondsRoundedToTheNearestMinuteAHalfToEven)
{
    const struct {
        const char* intent;
        QDateTime end;
        int minutes;
    } rows[] = {
        {"31 min 20 s", QDateTime(QDate(2026, 12, 12), QTime(10, 29, 20)), 31},
        {"31 min 30 s: the half goes to the even 32", QDateTime(QDate(2026, 12, 12), QTime(10, 29, 30)), 32},
        {"31 min 40 s", QDateTime(QDate(2026, 12, 12), QTime(10, 29, 40)), 32},
        {"32 min 30 s: the half goes to the even 32", QDateTime(QDate(2026, 12, 12), QTime(10, 30, 30)), 32},
        {"milliseconds do not count", QDateTime(QDate(2026, 12, 12), QTime(10, 30, 30, 999)), 32},
        {"30 s rounds to 0", NineFiftyEight.addSecs(30), 0},
        {"90 s rounds to 2", NineFiftyEight.addSecs(90), 2},
        {"over midnight", QDateTime(QDate(2026, 12, 13), QTime(0, 1, 0)), 843},
        {"an end before the begin", NineFiftyEight.addSecs(-600), 0},
        {"no end", QDateTime(), 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(serviceMinutes(NineFiftyEight, row.end), row.minutes) << row.intent;
    EXPECT_EQ(serviceMinutes(QDateTime(), NineFiftyEight), 0) << "no begin";
}

TEST_F(TimedServiceTest, AStartIsRecordedOnceWithTheTechnicianServing)
{
    EXPECT_EQ(lines.start(waiting, QStringLiteral("J001"), QStringLiteral("技师J001")), Outcome::Done);
    EXPECT_EQ(line(waiting, "EID").toString(), QStringLiteral("J001"));
    EXPECT_EQ(line(waiting, "EName").toString(), QStringLiteral("技师J001"));
    EXPECT_EQ(line(waiting, "BeginDate").toDouble(), toJetDays(FixedNow));
    EXPECT_EQ(employeeState(QStringLiteral("J001")), QStringLiteral("上钟"));

    now = FixedNow.addSecs(120);
    EXPECT_EQ(lines.start(waiting, QStringLiteral("J002"), QStringLiteral("技师J002")), Outcome::Changed)
        << "started already: a second start changes nothing";
    EXPECT_EQ(line(waiting, "EID").toString(), QStringLiteral("J001"));
    EXPECT_EQ(line(waiting, "BeginDate").toDouble(), toJetDays(FixedNow));
    EXPECT_EQ(employeeState(QStringLiteral("J002")), QStringLiteral("空闲"));
}

TEST_F(TimedServiceTest, AServiceOfASettledBillIsNotStarted)
{
    settleBill(QStringLiteral("XF0001"));
    EXPECT_EQ(lines.start(waiting, QStringLiteral("J001"), QStringLiteral("技师J001")), Outcome::Changed);
    EXPECT_TRUE(line(waiting, "BeginDate").isNull());
    EXPECT_EQ(employeeState(QStringLiteral("J001")), QStringLiteral("空闲"));
}

TEST_F(TimedServiceTest, AnEndIsRecordedOnceByTheLinesTechnicianWithItsMinutes)
{
    now = NineFiftyEight;
    ASSERT_EQ(lines.start(waiting, QStringLiteral("J001"), QStringLiteral("技师J001")), Outcome::Done);
    now = QDateTime(NineFiftyEight.date(), QTime(10, 30, 30));

    EXPECT_EQ(lines.end(waiting, QStringLiteral("J002")), Outcome::Changed) << "not J002's service";
    EXPECT_TRUE(line(waiting, "EndDate").isNull());
    EXPECT_EQ(employeeState(QStringLiteral("J001")), QStringLiteral("上钟"));

    EXPECT_EQ(lines.end(waiting, QStringLiteral("J001")), Outcome::Done);
    EXPECT_EQ(line(waiting, "EndDate").toDouble(), toJetDays(now));
    EXPECT_EQ(line(waiting, "TotalTime").toInt(), 32);
    EXPECT_EQ(employeeState(QStringLiteral("J001")), QStringLiteral("空闲"));

    serverSql(QStringLiteral("update B_Emp set EStatus='上钟' where EID='J001'"));
    now = now.addSecs(600);
    EXPECT_EQ(lines.end(waiting, QStringLiteral("J001")), Outcome::Changed) << "ended already";
    EXPECT_EQ(line(waiting, "TotalTime").toInt(), 32);
    EXPECT_EQ(employeeState(QStringLiteral("J001")), QStringLiteral("上钟")) << "serving someone else by now";
    EXPECT_EQ(lines.end(waiting), Outcome::Changed);
}

// The line and the technician's state are one transaction: a state the server refuses to write
// keeps the line as it was.
TEST_F(TimedServiceTest, ALineChangesOnlyTogetherWithItsTechniciansState)
{
    serverSql(QStringLiteral("create trigger refuse_state before update of EStatus on B_Emp "
                             "begin select raise(abort, 'state refused'); end"));
    EXPECT_THROW(lines.start(waiting, QStringLiteral("J001"), QStringLiteral("技师J001")), remote::RemoteError);
    EXPECT_TRUE(line(waiting, "BeginDate").isNull());
    EXPECT_TRUE(line(waiting, "EID").isNull());

    serverSql(QStringLiteral("update D_XFDetail set EID='J001',BeginDate=? where Aut_ID=?"), {FixedNow, waiting});
    now = FixedNow.addSecs(3600);
    EXPECT_THROW(lines.end(waiting, QStringLiteral("J001")), remote::RemoteError);
    EXPECT_TRUE(line(waiting, "EndDate").isNull());
    EXPECT_EQ(lines.start(waiting, QStringLiteral("J002"), QStringLiteral("技师J002")), Outcome::Changed)
        << "no transaction was left open";
}

// One service, one number of minutes, wherever it ended: the consumption window counts them as the
// board does, where the room time would round 32.5 up.
TEST_F(TimedServiceTest, TheConsumptionWindowStopsWithTheSameMinutes)
{
    now = NineFiftyEight;
    ASSERT_EQ(lines.start(waiting, QStringLiteral("J001"), QStringLiteral("技师J001")), Outcome::Done);
    ConsumptionBill bill(session(), client.dm);
    ASSERT_TRUE(bill.open(QStringLiteral("XF0001")));
    ASSERT_TRUE(bill.lines().locate(QStringLiteral("Aut_ID"), waiting));

    now = QDateTime(NineFiftyEight.date(), QTime(10, 30, 30));
    ASSERT_TRUE(bill.stopService()) << messages().join(u'|').toStdString();

    EXPECT_EQ(line(waiting, "TotalTime").toInt(), 32);
    EXPECT_EQ(BillCalculator::elapsedMinutes(NineFiftyEight, now), 33) << "the room time's rule stays its own";
    EXPECT_EQ(employeeState(QStringLiteral("J001")), QStringLiteral("空闲"));
}
