// The member ledger: top-ups, batch top-ups, points adjustments, redemptions and card bookings
// on a real server, each inside a server transaction, with its vouchers and guards.
#include "business/BusinessTestSupport.h"
#include "framework/business/MemberLedger.h"
#include "framework/business/ServerTransaction.h"
#include "text/JetDate.h"

using namespace kv;
using namespace kv::test;

namespace {

// Fixture for the member ledger tests. Each test books against the server through the client's
// socket connection, using session settings that the individual test adjusts first.
class Ledger : public BusinessTest {
protected:
    // Fixes the shift id so that top-up vouchers carry a known BCAut_ID: the first test expects 7,
    // and the batch test expects null. This only works if it runs after the base SetUp.
    void SetUp() override
    {
        BusinessTest::SetUp();
        session().ShiftAutID = 7;
        session().ShiftUserAutID = 0;
    }

    // A member in use of type 储值卡 unless more says otherwise.
    qint64 addMember(const QString& number, const QVariantMap& more = {})
    {
        // Writes every balance column as 0, so a test only needs to name the columns it cares
        // about; any key in more replaces the default with the same name.
        insertRow(QStringLiteral("P_VIP"),
                  {{QStringLiteral("P_VIP"), number},
                   {QStringLiteral("VIPType"), QStringLiteral("储值卡")},
                   {QStringLiteral("VIPStatus"), QStringLiteral("正常使用")},
                   {QStringLiteral("EFD"), QStringLiteral("总店")},
                   {QStringLiteral("VIPMoney"), 0},
                   {QStringLiteral("VIPRecord"), 0},
                   {QStringLiteral("VIPNoRecord"), 0},
                   {QStringLiteral("VIPUseRecord"), 0},
                   {QStringLiteral("VIPTotal"), 0},
                   {QStringLiteral("VIPTimes"), 0},
                   {QStringLiteral("VIPUseTimes"), 0}},
                  more);
        // Reads the id back by card number, so card numbers must be unique within a test. Each
        // test uses its own V1, V2, K1 and so on.
        return serverValue(QStringLiteral("select Aut_ID from P_VIP where P_VIP=?"), {number}).toLongLong();
    }

    // The column name is spliced into the SQL text, not bound, so it must be a literal column of
    // P_VIP. The member id is bound as a parameter.
    Money memberMoney(const char* column, qint64 member)
    {
        return serverMoney(QStringLiteral("select %1 from P_VIP where Aut_ID=?").arg(QLatin1String(column)), {member});
    }
    // Selects with no where clause, so the value is only meaningful while the table holds a single
    // row. That is why the tests assert a count of 1 before reading a voucher.
    QVariant voucher(const char* table, const char* column)
    {
        return serverValue(QStringLiteral("select %1 from %2").arg(QLatin1String(column), QLatin1String(table)));
    }
    // Counts all rows of the table, which the tests use to show that a refused or failed booking
    // left no voucher behind.
    int count(const char* table) { return serverValue(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt(); }

    // Runs work as one server transaction the way the windows do; what it showed is in messages().
    TransactionOutcome run(const std::function<void(MemberLedger&)>& work)
    {
        // A fresh ledger per call, on the same connection that runInTransaction uses, so the
        // work's writes are committed or rolled back with the transaction. The result is Done,
        // Refused or Failed.
        MemberLedger ledger(session(), client.dm.SocketCon());
        return runInTransaction(session(), client.dm.SocketCon(), [&] { work(ledger); });
    }
    // Runs the pre-checks outside any transaction; an empty string means the request would pass.
    QString check(const std::function<QString(MemberLedger&)>& work)
    {
        MemberLedger ledger(session(), client.dm.SocketCon());
        return work(ledger);
    }
    // Collects every message shown since the prompts were last cleared, so loops clear them before
    // each case.
    QStringList messages() { return client.ui.prompter->messages(); }
    // The text the tests compare against is the "china" message for the given code, exactly as the
    // prompter would show it.
    QString message(const QString& code) { return session().GetMessageText(QStringLiteral("china"), code); }

    // The fields are the member, paid amount, credited amount, remark, memo and store, in that
    // order. The voucher assertions read them back as P_Money, SJMoney, PRemark, PMemo and EFD.
    TopUpRequest topUpOf(qint64 member, const char* paid, const char* credited)
    {
        return {member, money(paid), money(credited), QStringLiteral("现金充值"), QStringLiteral("备注"), QStringLiteral("总店")};
    }
};

} // namespace

// 100 on the card, 300 paid and 330 credited: the voucher explains the balance of 430.
TEST_F(Ledger, ATopUpWritesItsVoucherWithTheBalanceBeforeAndAfter)
{
    // The starting balance of 100 is set directly on the card so that the voucher's before and
    // after (100, then 100 + 330 = 430) can be told apart from the 300 paid.
    const qint64 member = addMember(QStringLiteral("V1"), {{QStringLiteral("VIPMoney"), 100}});
    TopUpBooked booked;
    ASSERT_EQ(run([&](MemberLedger& ledger) { booked = ledger.topUp(topUpOf(member, "300", "330")); }),
              TransactionOutcome::Done);

    EXPECT_EQ(memberMoney("VIPMoney", member), money("430"));
    EXPECT_EQ(booked.balanceBefore, money("100"));
    EXPECT_EQ(booked.balanceAfter, money("430"));
    // The fixture leaves CHRecordType untouched, and here the top-up earns nothing, so no
    // P_VIPRecord row is written.
    EXPECT_TRUE(booked.pointsVoucherNo.isEmpty()) << "top-ups earn no points while points come at payment";
    EXPECT_EQ(count("P_VIPRecord"), 0);
    ASSERT_EQ(count("P_VIPMoney"), 1);
    // The voucher number returned to the caller is the same one stored in PYID.
    EXPECT_EQ(voucher("P_VIPMoney", "PYID").toString(), booked.voucherNo);
    EXPECT_TRUE(booked.voucherNo.startsWith(QStringLiteral("JH"))) << booked.voucherNo.toStdString();
    EXPECT_EQ(voucher("P_VIPMoney", "PAut_ID").toLongLong(), member);
    EXPECT_EQ(voucher("P_VIPMoney", "P_VIP").toString(), QStringLiteral("V1"));
    EXPECT_EQ(voucher("P_VIPMoney", "VIPMoney").toDouble(), 100);
    EXPECT_EQ(voucher("P_VIPMoney", "P_Money").toDouble(), 300);
    EXPECT_EQ(voucher("P_VIPMoney", "SJMoney").toDouble(), 330);
    EXPECT_EQ(voucher("P_VIPMoney", "TotalMoney").toDouble(), 430);
    EXPECT_EQ(voucher("P_VIPMoney", "BCAut_ID").toInt(), 7);
    EXPECT_EQ(voucher("P_VIPMoney", "PRemark").toString(), QStringLiteral("现金充值"));
    EXPECT_EQ(voucher("P_VIPMoney", "PMemo").toString(), QStringLiteral("备注"));
    EXPECT_EQ(voucher("P_VIPMoney", "EFD").toString(), QStringLiteral("总店"));
    EXPECT_EQ(voucher("P_VIPMoney", "Operator").toString(), QStringLiteral("前台收银"));
    // P_Date is stored as Jet day numbers; converting it back must land exactly on the fixed clock
    // of the test harness.
    EXPECT_EQ(fromJetDays(voucher("P_VIPMoney", "P_Date").toDouble()), FixedNow);
}

// With points at top-up (CHRecordType 1) and 10 per point, 300 paid earns 30 points.
TEST_F(Ledger, ATopUpEarnsPointsWithAVoucherOfTheirOwnWhenTopUpsEarn)
{
    // With CHRecordType 1 the top-up earns points at 1 per 10 paid: 300 / 10 = 30. These are added
    // to both earned (40 to 70) and redeemable (25 to 55) points.
    session().CHRecordType = 1;
    session().RecordMoney = 10;
    const qint64 member = addMember(QStringLiteral("V1"), {{QStringLiteral("VIPMoney"), 100},
                                                            {QStringLiteral("VIPRecord"), 40},
                                                            {QStringLiteral("VIPNoRecord"), 25}});
    TopUpBooked booked;
    ASSERT_EQ(run([&](MemberLedger& ledger) { booked = ledger.topUp(topUpOf(member, "300", "330")); }),
              TransactionOutcome::Done);

    EXPECT_EQ(booked.points, money("30"));
    EXPECT_EQ(memberMoney("VIPRecord", member), money("70"));
    EXPECT_EQ(memberMoney("VIPNoRecord", member), money("55"));
    ASSERT_EQ(count("P_VIPRecord"), 1);
    EXPECT_EQ(voucher("P_VIPRecord", "PYID").toString(), booked.pointsVoucherNo);
    EXPECT_TRUE(booked.pointsVoucherNo.startsWith(QStringLiteral("JF"))) << booked.pointsVoucherNo.toStdString();
    EXPECT_EQ(voucher("P_VIPRecord", "VIPRecord").toDouble(), 40);
    EXPECT_EQ(voucher("P_VIPRecord", "P_Record").toDouble(), 30);
    // The top-up points voucher leaves TotalRecord null, unlike an adjustment, which fills it in.
    EXPECT_TRUE(voucher("P_VIPRecord", "TotalRecord").isNull());
    EXPECT_EQ(voucher("P_VIPRecord", "PRemark").toString(), QStringLiteral("充值积分"));
    EXPECT_EQ(voucher("P_VIPRecord", "PAut_ID").toLongLong(), member);

    // Points follow the amount paid to four decimals; a money-back top-up takes them back.
    session().RecordMoney = 3;
    // At 3 per point, -100 paid gives -100 / 3 = -33.3333, rounded to four decimals. Earned points
    // then go from 70 to 36.6667, and the balance from 430 to 330.
    ASSERT_EQ(run([&](MemberLedger& ledger) { booked = ledger.topUp(topUpOf(member, "-100", "-100")); }),
              TransactionOutcome::Done);
    EXPECT_EQ(booked.points, money("-33.3333"));
    EXPECT_EQ(memberMoney("VIPMoney", member), money("330"));
    EXPECT_EQ(memberMoney("VIPRecord", member), money("36.6667"));
}

TEST_F(Ledger, TopUpsThatWouldBeWrongAreRefusedBeforeAndInsideTheTransaction)
{
    const qint64 storedValue = addMember(QStringLiteral("V1"), {{QStringLiteral("VIPMoney"), 100}});
    const qint64 countCard = addMember(QStringLiteral("C1"), {{QStringLiteral("VIPType"), QStringLiteral("计次卡")}});
    const struct {
        const char* what;
        qint64 member;
        const char* paid;
        const char* credited;
        const char* code;
    } cases[] = {
        {"a count card", countCard, "100", "100", "9260"},
        {"nothing paid", storedValue, "0", "0", "2041"},
        {"credited of the other sign", storedValue, "100", "-100", "9262"},
        {"credited nothing for money paid", storedValue, "100", "0", "9262"},
        {"paid back more than the card holds", storedValue, "-100.01", "-100.01", "9261"},
    };
    // Each case is tried twice, first by the pre-check and then inside a transaction. Both must
    // refuse with the same code, and the transaction must show exactly that one message.
    for (const auto& c : cases) {
        client.ui.prompter->prompts.clear();
        const TopUpRequest request = topUpOf(c.member, c.paid, c.credited);
        // The check and the booking each get their own ledger, so the refusal inside the
        // transaction is found again and does not depend on the check having run.
        EXPECT_EQ(check([&](MemberLedger& ledger) { return ledger.checkTopUp(request); }), QLatin1String(c.code)) << c.what;
        EXPECT_EQ(run([&](MemberLedger& ledger) { ledger.topUp(request); }), TransactionOutcome::Refused) << c.what;
        EXPECT_EQ(messages(), QStringList{message(QLatin1String(c.code))}) << c.what;
    }
    // None of the five refusals wrote a voucher or touched the balance of 100; -100.01 was refused
    // because it is one cent more than the card holds.
    EXPECT_EQ(count("P_VIPMoney"), 0);
    EXPECT_EQ(memberMoney("VIPMoney", storedValue), money("100"));

    // Paying back exactly what the card holds is fine.
    EXPECT_EQ(run([&](MemberLedger& ledger) { ledger.topUp(topUpOf(storedValue, "-100", "-100")); }),
              TransactionOutcome::Done);
    // A refund of exactly -100 brings the balance to zero, which is allowed.
    EXPECT_EQ(memberMoney("VIPMoney", storedValue), Money());
}

// Each write of a top-up failing on the server leaves nothing of the top-up, with its message.
TEST_F(Ledger, AFailureAtEachWriteOfATopUpLeavesNothing)
{
    // Points at top-up are switched on so that the second case really reaches the P_VIPRecord
    // insert.
    session().CHRecordType = 1;
    const qint64 member = addMember(QStringLiteral("V1"), {{QStringLiteral("VIPMoney"), 100}});
    const struct {
        const char* what;
        const char* trigger;
        const char* code;
    } cases[] = {
        {"the voucher", "before insert on P_VIPMoney", "1030"},
        {"the points voucher", "before insert on P_VIPRecord", "1039"},
        {"the member", "before update on P_VIP", "1030"},
    };
    for (const auto& c : cases) {
        client.ui.prompter->prompts.clear();
        // The SQLite trigger aborts the one statement under test, so each case fails at a
        // different write of the same top-up.
        serverSql(QStringLiteral("create trigger refuse %1 begin select raise(abort, 'refused'); end").arg(QLatin1String(c.trigger)));
        // Only "not Done" is required, since either refusal or failure must leave nothing behind.
        EXPECT_NE(run([&](MemberLedger& ledger) { ledger.topUp(topUpOf(member, "300", "300")); }), TransactionOutcome::Done)
            << c.what;
        // Dropped before the checks and before the next iteration, which creates a trigger with
        // the same name again.
        serverSql(QStringLiteral("drop trigger refuse"));
        EXPECT_EQ(messages(), QStringList{message(QLatin1String(c.code))}) << c.what;
        // The voucher, the points voucher and the member balances all stay as they were, so
        // whichever write fails, the writes before it were rolled back too.
        EXPECT_EQ(count("P_VIPMoney"), 0) << c.what;
        EXPECT_EQ(count("P_VIPRecord"), 0) << c.what;
        EXPECT_EQ(memberMoney("VIPMoney", member), money("100")) << c.what;
        EXPECT_EQ(memberMoney("VIPRecord", member), Money()) << c.what;
    }
}

// Another workstation tops up the card after this one showed it: both top-ups count, and this
// voucher's balance before is the one the card held when it was written.
TEST_F(Ledger, ATopUpMadeMeanwhileOnAnotherConnectionIsKept)
{
    const qint64 member = addMember(QStringLiteral("V1"), {{QStringLiteral("VIPMoney"), 100}});
    // The pre-check passes on the balance of 100 seen at this point.
    EXPECT_TRUE(check([&](MemberLedger& ledger) { return ledger.checkTopUp(topUpOf(member, "300", "330")); }).isEmpty());

    std::unique_ptr<remote::Connection> other = server.connect();
    // Committed on a separate connection before the top-up runs, bringing the card to 150.
    other->execute(QStringLiteral("DPSQL3"), QStringLiteral("update P_VIP set VIPMoney=VIPMoney+50 where Aut_ID=?"), {member});

    ASSERT_EQ(run([&](MemberLedger& ledger) { ledger.topUp(topUpOf(member, "300", "330")); }), TransactionOutcome::Done);
    EXPECT_EQ(memberMoney("VIPMoney", member), money("480"));
    // The voucher holds 150, not the 100 that was checked: the balance is read again inside the
    // transaction, and 150 + 330 = 480 is what gets stored.
    EXPECT_EQ(voucher("P_VIPMoney", "VIPMoney").toDouble(), 150);
    EXPECT_EQ(voucher("P_VIPMoney", "TotalMoney").toDouble(), 480);
}

TEST_F(Ledger, ABatchTopUpCreditsEveryCardOnceWithItsOwnVoucherOrNothingAtAll)
{
    const qint64 first = addMember(QStringLiteral("V1"), {{QStringLiteral("VIPMoney"), 100}});
    const qint64 second = addMember(QStringLiteral("V2"), {{QStringLiteral("VIPMoney"), 5}});
    // The first card is listed twice; the amounts are 50 paid and 60 credited; the remark, memo
    // and store come after them.
    BatchTopUpRequest request{{first, second, first}, money("50"), money("60"), QStringLiteral("赠送充值"),
                              QStringLiteral("活动"), QStringLiteral("一分店")};
    QStringList numbers;
    ASSERT_EQ(run([&](MemberLedger& ledger) { numbers = ledger.batchTopUp(request); }), TransactionOutcome::Done);

    // A duplicated id is credited once, so two cards give two voucher numbers. The balances rise
    // by the credited 60, not the paid 50: 100 to 160 and 5 to 65.
    EXPECT_EQ(numbers.size(), 2);
    EXPECT_EQ(memberMoney("VIPMoney", first), money("160"));
    EXPECT_EQ(memberMoney("VIPMoney", second), money("65"));
    auto column = [this](const char* name, const QString& number) {
        return serverValue(QStringLiteral("select %1 from P_VIPMoney where P_VIP=?").arg(QLatin1String(name)), {number});
    };
    EXPECT_EQ(column("VIPMoney", QStringLiteral("V2")).toDouble(), 5) << "the balance before, read inside the transaction";
    EXPECT_EQ(column("P_Money", QStringLiteral("V2")).toDouble(), 50);
    EXPECT_EQ(column("SJMoney", QStringLiteral("V2")).toDouble(), 60);
    EXPECT_EQ(column("PAut_ID", QStringLiteral("V2")).toLongLong(), second);
    EXPECT_EQ(column("EFD", QStringLiteral("V2")).toString(), QStringLiteral("一分店"));
    EXPECT_EQ(column("PRemark", QStringLiteral("V2")).toString(), QStringLiteral("赠送充值"));
    EXPECT_EQ(column("PMemo", QStringLiteral("V2")).toString(), QStringLiteral("活动"));
    // Unlike the single top-up, a batch voucher leaves both the shift id and TotalMoney null.
    EXPECT_TRUE(column("BCAut_ID", QStringLiteral("V2")).isNull()) << "a batch top-up belongs to no shift";
    EXPECT_TRUE(column("TotalMoney", QStringLiteral("V2")).isNull());

    // A card no longer of stored value, or one whose update fails, undoes the whole batch.
    const qint64 changed = addMember(QStringLiteral("V3"), {{QStringLiteral("VIPType"), QStringLiteral("积分卡")}});
    request.memberAutIds = {first, changed};
    // The card of type 积分卡 is refused for the whole batch, so even the first card, listed before
    // it, gets nothing.
    EXPECT_EQ(run([&](MemberLedger& ledger) { ledger.batchTopUp(request); }), TransactionOutcome::Refused);
    // Aborts only the update of V2, after the first card has already been written in the same
    // transaction.
    serverSql(QStringLiteral("create trigger refuse before update on P_VIP when new.P_VIP='V2' "
                             "begin select raise(abort, 'refused'); end"));
    request.memberAutIds = {first, second};
    // A failing write counts as Failed, not Refused.
    EXPECT_EQ(run([&](MemberLedger& ledger) { ledger.batchTopUp(request); }), TransactionOutcome::Failed);
    // Prompts were not cleared, so both messages appear, from the refused run and from the failed
    // run, in that order.
    EXPECT_EQ(messages(), (QStringList{message(QStringLiteral("9260")), message(QStringLiteral("1030"))}));
    // Still only the two vouchers of the first batch, and the first card still holds 160, so
    // neither run left any partial writes.
    EXPECT_EQ(count("P_VIPMoney"), 2);
    EXPECT_EQ(memberMoney("VIPMoney", first), money("160"));
}

// A member with 120 points adjusted by -20.
TEST_F(Ledger, AnAdjustmentWritesThePointsBeforeAndAfterAndChangesEarnedAndRedeemable)
{
    const qint64 member = addMember(QStringLiteral("V1"), {{QStringLiteral("VIPRecord"), 120}, {QStringLiteral("VIPNoRecord"), 70}});
    QString number;
    ASSERT_EQ(run([&](MemberLedger& ledger) {
                  number = ledger.adjustPoints({member, money("-20"), QStringLiteral("积分扣减"), QStringLiteral("补录"),
                                                QStringLiteral("总店")});
              }),
              TransactionOutcome::Done);
    EXPECT_EQ(voucher("P_VIPRecord", "PYID").toString(), number);
    // The voucher records the earned points before the change (120), the change itself (-20) and
    // the result (100).
    EXPECT_EQ(voucher("P_VIPRecord", "VIPRecord").toDouble(), 120);
    EXPECT_EQ(voucher("P_VIPRecord", "P_Record").toDouble(), -20);
    EXPECT_EQ(voucher("P_VIPRecord", "TotalRecord").toDouble(), 100);
    EXPECT_EQ(voucher("P_VIPRecord", "PRemark").toString(), QStringLiteral("积分扣减"));
    EXPECT_EQ(memberMoney("VIPRecord", member), money("100"));
    // Redeemable points drop by the same 20 (70 to 50), while used points stay at zero.
    EXPECT_EQ(memberMoney("VIPNoRecord", member), money("50"));
    EXPECT_EQ(memberMoney("VIPUseRecord", member), Money());

    const struct {
        const char* points;
        const char* code;
    } refused[] = {{"0", "2042"}, {"-50.5", "9263"}};
    // A zero adjustment is refused on its own. -50.5 is refused because it goes half a point past
    // the 50 redeemable points left after the first adjustment.
    for (const auto& c : refused) {
        const PointsAdjustment adjustment{member, money(c.points), QStringLiteral("积分扣减"), {}, QStringLiteral("总店")};
        EXPECT_EQ(check([&](MemberLedger& ledger) { return ledger.checkAdjustment(adjustment); }), QLatin1String(c.code));
        EXPECT_EQ(run([&](MemberLedger& ledger) { ledger.adjustPoints(adjustment); }), TransactionOutcome::Refused);
    }
    // Neither refusal wrote a voucher or changed the redeemable points.
    EXPECT_EQ(count("P_VIPRecord"), 1);
    EXPECT_EQ(memberMoney("VIPNoRecord", member), money("50"));
}

// 50 of 80 redeemable points redeemed for a stored value of 10, then 20 for two gifts.
TEST_F(Ledger, ARedemptionTakesRedeemablePointsForStoredValueOrAGift)
{
    const qint64 member = addMember(QStringLiteral("V1"), {{QStringLiteral("VIPRecord"), 200},
                                                            {QStringLiteral("VIPNoRecord"), 80},
                                                            {QStringLiteral("VIPUseRecord"), 120},
                                                            {QStringLiteral("VIPMoney"), 40}});
    ASSERT_EQ(run([&](MemberLedger& ledger) {
                  ledger.redeemPoints({member, money("50"), QStringLiteral("积分换储值"), {}, QStringLiteral("总店"), 0, {},
                                       money("10")});
              }),
              TransactionOutcome::Done);
    auto column = [this](const char* name, const char* kind) {
        return serverValue(QStringLiteral("select %1 from P_VIPDHRecord where PRemark=?").arg(QLatin1String(name)),
                           {QString::fromUtf8(kind)});
    };
    // In the redemption voucher, TotalRecord holds the 80 redeemable points before the change, and
    // VIPRecord holds the 200 earned ones.
    EXPECT_EQ(column("TotalRecord", "积分换储值").toDouble(), 80);
    EXPECT_EQ(column("VIPRecord", "积分换储值").toDouble(), 200);
    EXPECT_EQ(column("P_Record", "积分换储值").toDouble(), 50);
    EXPECT_EQ(column("VIPMoney", "积分换储值").toDouble(), 40);
    EXPECT_EQ(column("SJMoney", "积分换储值").toDouble(), 10);
    EXPECT_EQ(column("P_Money", "积分换储值").toDouble(), 0);
    EXPECT_EQ(column("Amount", "积分换储值").toDouble(), 0);
    EXPECT_TRUE(column("G_Name", "积分换储值").isNull());
    EXPECT_TRUE(column("PYID", "积分换储值").toString().startsWith(QStringLiteral("DH")));
    // Redeemable points go 80 - 50 = 30, used points 120 + 50 = 170, and the balance 40 + 10 = 50.
    EXPECT_EQ(memberMoney("VIPNoRecord", member), money("30"));
    EXPECT_EQ(memberMoney("VIPUseRecord", member), money("170"));
    EXPECT_EQ(memberMoney("VIPMoney", member), money("50"));
    EXPECT_EQ(memberMoney("VIPRecord", member), money("200")) << "earned points stay for the upgrades";

    // A goods row to redeem against. Its AG_ID is read back because the redemption names goods by
    // that id.
    insertRow(QStringLiteral("B_Goods"), {{QStringLiteral("G_ID"), QStringLiteral("G9")}, {QStringLiteral("G_Name"), QStringLiteral("毛巾")},
                                          {QStringLiteral("GType"), QStringLiteral("商品")}, {QStringLiteral("G_Unit"), QStringLiteral("条")}},
              {});
    const qint64 towel = serverValue(QStringLiteral("select AG_ID from B_Goods where G_ID='G9'")).toLongLong();
    // The gift carries a credited value of 99, which must not reach the card.
    ASSERT_EQ(run([&](MemberLedger& ledger) {
                  ledger.redeemPoints({member, money("20"), QStringLiteral("积分换赠品"), {}, QStringLiteral("总店"), towel,
                                       money("2"), money("99")});
              }),
              TransactionOutcome::Done);
    // For a gift, SJMoney is 0 and the balance stays at 50. The goods columns are copied from
    // B_Goods, and Amount is the quantity of 2.
    EXPECT_EQ(column("SJMoney", "积分换赠品").toDouble(), 0);
    EXPECT_EQ(column("AG_ID", "积分换赠品").toLongLong(), towel);
    EXPECT_EQ(column("G_ID", "积分换赠品").toString(), QStringLiteral("G9"));
    EXPECT_EQ(column("G_Name", "积分换赠品").toString(), QStringLiteral("毛巾"));
    EXPECT_EQ(column("G_Unit", "积分换赠品").toString(), QStringLiteral("条"));
    EXPECT_EQ(column("GType", "积分换赠品").toString(), QStringLiteral("商品"));
    EXPECT_EQ(column("Amount", "积分换赠品").toDouble(), 2);
    EXPECT_EQ(memberMoney("VIPMoney", member), money("50"));
    // 30 - 20 = 10 redeemable points remain.
    EXPECT_EQ(memberMoney("VIPNoRecord", member), money("10"));
}

TEST_F(Ledger, RedemptionsThatCannotBeBookedAreRefused)
{
    const qint64 member = addMember(QStringLiteral("V1"), {{QStringLiteral("VIPNoRecord"), 30}});
    const qint64 pointsCard = addMember(QStringLiteral("P1"), {{QStringLiteral("VIPType"), QStringLiteral("积分卡")},
                                                                {QStringLiteral("VIPNoRecord"), 30}});
    // Has earned points but no redeemable ones, so it is refused with the same code as redeeming
    // zero points.
    const qint64 nothingToRedeem = addMember(QStringLiteral("N1"), {{QStringLiteral("VIPRecord"), 40}});
    const QString gift = QStringLiteral("积分换赠品");
    const QString value = QStringLiteral("积分换储值");
    const struct {
        const char* what;
        qint64 member;
        const char* points;
        QString kind;
        qint64 goods;
        const char* quantity;
        const char* credited;
        const char* code;
    } cases[] = {
        {"no points", member, "0", value, 0, "0", "10", "2043"},
        {"points typed for a member with none to redeem", nothingToRedeem, "5", value, 0, "0", "10", "2043"},
        {"a gift without goods", member, "10", gift, 0, "1", "0", "2044"},
        {"a gift of goods that are gone", member, "10", gift, 999, "1", "0", "2044"},
        {"a gift without quantity", member, "10", gift, 1, "0", "0", "2045"},
        {"stored value of nothing", member, "10", value, 0, "0", "0", "2046"},
        {"more points than redeemable", member, "30.5", value, 0, "0", "10", "9263"},
        {"stored value onto a points card", pointsCard, "10", value, 0, "0", "10", "9260"},
    };
    // Cases whose checks pass earlier guards reach later ones: 30.5 points pass every other test
    // and fail only on the 30 redeemable.
    for (const auto& c : cases) {
        const Redemption redemption{c.member, money(c.points), c.kind, {}, QStringLiteral("总店"), c.goods, money(c.quantity),
                                    money(c.credited)};
        // The case with goods id 999 is only run through the transaction; its pre-check is not
        // asserted.
        if (c.goods != 999) {
            EXPECT_EQ(check([&](MemberLedger& ledger) { return ledger.checkRedemption(redemption); }), QLatin1String(c.code))
                << c.what;
        }
        EXPECT_EQ(run([&](MemberLedger& ledger) { ledger.redeemPoints(redemption); }), TransactionOutcome::Refused) << c.what;
    }
    // No redemption voucher was written, and the 30 redeemable points are untouched.
    EXPECT_EQ(count("P_VIPDHRecord"), 0);
    EXPECT_EQ(memberMoney("VIPNoRecord", member), money("30"));
}

// A spending is booked relative to what the card holds and only within its guards.
TEST_F(Ledger, ACardBookingKeepsTheBalanceAndTheUsesWithinTheirBounds)
{
    // A card with 100 stored and 3 of 5 bought uses already taken.
    const qint64 card = addMember(QStringLiteral("V1"), {{QStringLiteral("VIPMoney"), 100}, {QStringLiteral("VIPTimes"), 5},
                                                          {QStringLiteral("VIPUseTimes"), 3}});
    const struct {
        const char* what;
        qint64 member;
        const char* storedValue;
        const char* uses;
        bool usesWithinBought;
        CardBookingResult result;
    } cases[] = {
        {"more than the balance", card, "100.01", "0", false, CardBookingResult::BalanceTooLow},
        {"more uses than bought", card, "0", "3", true, CardBookingResult::UsesExceeded},
        {"a member that is gone", 999, "0", "0", false, CardBookingResult::NoMember},
        {"uses past those bought, unguarded", card, "0", "3", false, CardBookingResult::Booked},
        {"the whole balance and the last uses", card, "100", "0", true, CardBookingResult::Booked},
    };
    // Every booking, refused or not, must finish the transaction as Done. The refusal is reported
    // in the result, not as a transaction outcome.
    for (const auto& c : cases) {
        CardBookingResult result = CardBookingResult::NoMember;
        ASSERT_EQ(run([&](MemberLedger& ledger) {
                      // Each call adds 20 to the total and 2 points; the boolean asks for uses to
                      // be kept within those bought.
                      result = ledger.bookCard({c.member, money(c.storedValue), money(c.uses), c.usesWithinBought,
                                                money("20"), money("2")});
                  }),
                  TransactionOutcome::Done);
        // Guarded, 3 more uses would make 6 of 5, so they are refused. Unguarded, they go through.
        EXPECT_EQ(result, c.result) << c.what;
    }
    // Only the two booked cases changed the card: uses 3 + 3 = 6, total 2 × 20 = 40, and points 2
    // × 2 = 4 both earned and redeemable.
    EXPECT_EQ(memberMoney("VIPMoney", card), Money());
    EXPECT_EQ(memberMoney("VIPUseTimes", card), money("6"));
    EXPECT_EQ(memberMoney("VIPTotal", card), money("40"));
    EXPECT_EQ(memberMoney("VIPRecord", card), money("4"));
    EXPECT_EQ(memberMoney("VIPNoRecord", card), money("4"));
}

// Stored value and uses are taken only from a card as it is when the booking runs: in use, and of
// stored value for stored value. Nothing of a refused booking changes the card.
TEST_F(Ledger, ACardIsBookedAsItIsWhenTheBookingRuns)
{
    // 挂失 is a status other than 正常使用, and the card still holds money and uses.
    const QVariantMap lost{{QStringLiteral("VIPStatus"), QStringLiteral("挂失")}, {QStringLiteral("VIPMoney"), 100},
                           {QStringLiteral("VIPTimes"), 5}};
    const QVariantMap counted{{QStringLiteral("VIPType"), QStringLiteral("计次卡")}, {QStringLiteral("VIPMoney"), 100},
                              {QStringLiteral("VIPTimes"), 5}};
    const struct {
        const char* what;
        QVariantMap card;
        const char* storedValue;
        const char* uses;
        CardBookingResult result;
    } cases[] = {
        {"stored value of a card that became a count card", counted, "30", "0", CardBookingResult::NotStoredValueCard},
        {"stored value of a lost card", lost, "30", "0", CardBookingResult::CardNotInUse},
        {"uses of a lost card", lost, "0", "1", CardBookingResult::CardNotInUse},
        {"only the total and points of a lost card", lost, "0", "0", CardBookingResult::Booked},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh card, K1 to K4, so that no change from one case can show up in
        // the next.
        const qint64 card = addMember(QStringLiteral("K%1").arg(++number), c.card);
        CardBookingResult result = CardBookingResult::NoMember;
        ASSERT_EQ(run([&](MemberLedger& ledger) {
                      result = ledger.bookCard({card, money(c.storedValue), money(c.uses), true, money("20"), money("2")});
                  }),
                  TransactionOutcome::Done);
        EXPECT_EQ(result, c.result);
        const bool booked = c.result == CardBookingResult::Booked;
        // Stored value and uses never move here, even for the booked case, which asks for neither.
        EXPECT_EQ(memberMoney("VIPMoney", card), money("100"));
        EXPECT_EQ(memberMoney("VIPUseTimes", card), Money());
        // Only the last case is booked, and it still adds its total of 20 despite the card's
        // status.
        EXPECT_EQ(memberMoney("VIPTotal", card), booked ? money("20") : Money());
    }
}

// Points never go below zero by a refund or an adjustment; points added are always taken.
TEST_F(Ledger, PointsNeverGoBelowZero)
{
    // One point per unit paid, earned at top-up.
    session().CHRecordType = 1;
    session().RecordMoney = 1;
    const qint64 member = addMember(QStringLiteral("V1"), {{QStringLiteral("VIPMoney"), 200},
                                                            {QStringLiteral("VIPRecord"), 100},
                                                            {QStringLiteral("VIPNoRecord"), 5}});
    // Redeemable points start at -95, already below zero.
    const qint64 negative = addMember(QStringLiteral("V2"), {{QStringLiteral("VIPRecord"), 0},
                                                              {QStringLiteral("VIPNoRecord"), -95}});
    const auto adjustment = [](qint64 who, const char* points) {
        return PointsAdjustment{who, money(points), QStringLiteral("积分调整"), {}, QStringLiteral("总店")};
    };
    const struct {
        const char* what;
        std::function<void(MemberLedger&)> book;
        std::function<QString(MemberLedger&)> check;
        // An empty code means the check must return an empty string and the booking must be Done.
        const char* code;   // empty: booked
    } cases[] = {
        {"a refund taking back more points than are left", [&](MemberLedger& l) { l.topUp(topUpOf(member, "-100", "-100")); },
         [&](MemberLedger& l) { return l.checkTopUp(topUpOf(member, "-100", "-100")); }, "9381"},
        {"points taken away past those left", [&](MemberLedger& l) { l.adjustPoints(adjustment(member, "-6")); },
         [&](MemberLedger& l) { return l.checkAdjustment(adjustment(member, "-6")); }, "9263"},
        {"points added to a card below zero", [&](MemberLedger& l) { l.adjustPoints(adjustment(negative, "10")); },
         [&](MemberLedger& l) { return l.checkAdjustment(adjustment(negative, "10")); }, ""},
        {"a refund within the points left", [&](MemberLedger& l) { l.topUp(topUpOf(member, "-5", "-5")); },
         [&](MemberLedger& l) { return l.checkTopUp(topUpOf(member, "-5", "-5")); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The check runs before the booking in each case, so it sees the balances left by the
        // cases before it.
        EXPECT_EQ(check(c.check), QLatin1String(c.code));
        // The first character of the code decides the outcome: any code means Refused, and an
        // empty one means Done.
        EXPECT_EQ(run(c.book), *c.code ? TransactionOutcome::Refused : TransactionOutcome::Done);
    }
    // Only the -5 refund was booked: 200 - 5 = 195 in money, and 5 points taken from both earned
    // (100 to 95) and redeemable (5 to 0).
    EXPECT_EQ(memberMoney("VIPMoney", member), money("195"));
    EXPECT_EQ(memberMoney("VIPNoRecord", member), Money());
    EXPECT_EQ(memberMoney("VIPRecord", member), money("95"));
    // Adding 10 to -95 gives -85: points added are booked even while the total stays below zero.
    EXPECT_EQ(memberMoney("VIPNoRecord", negative), money("-85"));
}

TEST_F(Ledger, PointsOfASpendingFollowTheRules)
{
    const struct {
        int recordType;
        int chRecordType;
        int recordMoney;
        const char* type;
        const char* points;
    } cases[] = {
        {0, 0, 10, "积分卡", "17.1"}, {0, 0, 10, "储值卡", "17.1"}, {0, 1, 10, "储值卡", "0"},
        {0, 1, 10, "积分卡", "17.1"}, {1, 0, 10, "积分卡", "0"},    {0, 0, 0, "积分卡", "171"},
    };
    // One ledger serves all the cases, so pointsForSpending must read the session settings at each
    // call.
    MemberLedger ledger(session(), client.dm.SocketCon());
    for (const auto& c : cases) {
        session().RecordType = c.recordType;
        session().CHRecordType = c.chRecordType;
        session().RecordMoney = c.recordMoney;
        // 171 spent at 10 per point earns 17.1. With CHRecordType 1 a card of type 储值卡 earns
        // nothing while a 积分卡 card still does. RecordType 1 gives 0, and a RecordMoney of 0 gives
        // the amount itself, 171.
        EXPECT_EQ(ledger.pointsForSpending(money("171"), QString::fromUtf8(c.type)), money(c.points))
            << c.recordType << c.chRecordType << c.type;
    }
}

// A card whose balances were never set (an imported member) is booked as from nothing.
TEST_F(Ledger, BalancesNeverSetCountAsNothing)
{
    // Only the number, type and status are set, so the balance columns get the table's defaults
    // instead of the fixture's zeros.
    serverSql(QStringLiteral("insert into P_VIP(P_VIP,VIPType,VIPStatus) values('V9','储值卡','正常使用')"));
    const qint64 member = serverValue(QStringLiteral("select Aut_ID from P_VIP where P_VIP='V9'")).toLongLong();
    session().CHRecordType = 1;
    // The top-up must start from an unset balance and still end with 100 on the card and points
    // earned.
    ASSERT_EQ(run([&](MemberLedger& ledger) { ledger.topUp(topUpOf(member, "100", "100")); }), TransactionOutcome::Done);
    CardBookingResult result = CardBookingResult::NoMember;
    ASSERT_EQ(run([&](MemberLedger& ledger) {
                  // The booking takes 30 stored value and 1 unguarded use, and adds a total of 30
                  // and 3 points.
                  result = ledger.bookCard({member, money("30"), money("1"), false, money("30"), money("3")});
              }),
              TransactionOutcome::Done);
    EXPECT_EQ(result, CardBookingResult::Booked);
    EXPECT_EQ(memberMoney("VIPMoney", member), money("70"));
    // 100 points from the top-up plus 3 from the booking, in both earned and redeemable points.
    // The balance is 100 - 30 = 70.
    EXPECT_EQ(memberMoney("VIPRecord", member), money("103"));
    EXPECT_EQ(memberMoney("VIPNoRecord", member), money("103"));
    EXPECT_EQ(memberMoney("VIPTotal", member), money("30"));
    EXPECT_EQ(memberMoney("VIPUseTimes", member), money("1"));
}
