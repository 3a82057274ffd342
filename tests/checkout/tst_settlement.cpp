// Settling a bill: the amounts stored, one transaction for everything, two cashiers on one bill,
// the member card booking, the shift gate and the refusals.
#include "checkout/CheckoutTestSupport.h"
#include "text/JetDate.h"
#include "common/LostAnswerTransport.h"
#include "devices/CustomerDisplay.h"

using namespace kv;
using namespace kv::frontdesk;
using namespace kv::test;

namespace {

// Fixture for the settlement tests, built on CheckoutTest. Its helpers queue the dialog answers
// that several tests share, so each test sets up only what differs from the worked bill.
class Settlement : public CheckoutTest {
protected:
    // Looks up a message text by its code in the "china" set. Expectations then compare against
    // exactly the text the checkout showed through the prompter.
    QString message(const char* code) { return session().GetMessageText(QStringLiteral("china"), QString::fromLatin1(code)); }

    // The joint dialog puts the whole worked bill on card V1's stored value.
    void payWholeBillFromCardV1()
    {
        // The 171 put on stored value is the whole amount due of the worked bill, so nothing is
        // left for cash, bank card or voucher.
        JointPayment joint;
        joint.storedValue = money("171");
        joint.storedValueCardNo = QStringLiteral("V1");
        answers.joint = joint;
    }

    // The guest pays by bank card through the change window; the save then fails after the rooms.
    void payByCardAndFailTheSave(CheckoutBill& checkout)
    {
        // Empty cash and change fields with a card way and a reference make the change window
        // answer as an approved bank card payment. Later tests expect this reference to be kept
        // after the save fails.
        answers.changeWindow.push_back({true, QString(), QString(), QStringLiteral("银联刷卡"), QStringLiteral("REF0000000000000001")});
        // The hook runs after each named step of the save. Throwing a server error after "rooms"
        // makes the save fail once the rooms were written, so callers can check that none of it
        // was kept.
        checkout.afterStep = [](const QString& step) {
            if (step == QStringLiteral("rooms"))
                throw remote::RemoteError(remote::ErrorKind::ServerError, QStringLiteral("disk full"));
        };
        // Only an EXPECT, so the calling test still goes on to check what the failed save left
        // behind.
        EXPECT_FALSE(checkout.settle(SettlementKind::Cash));
        // Cleared so that a later settle on the same checkout is not failed again by the hook.
        checkout.afterStep = nullptr;
    }
};

TEST_F(Settlement, TheWorkedBillIsSettledInCashEndToEnd)
{
    // The worked bill comes to 171 due; the expected totals below are derived from it.
    openWorkedBill();
    auto checkout = this->checkout();
    checkout->show();
    EXPECT_EQ(checkout->amountDue(), money("171"));
    // Each settle that reaches the change window takes one answer from this queue. A settle that
    // finds the queue empty gets no answer there.
    answers.changeWindow.push_back(cashPaid());

    ASSERT_TRUE(checkout->settle(SettlementKind::Cash));

    // The change window was shown once, with the 171 due.
    EXPECT_EQ(answers.dueShown, QList<Money>{money("171")});
    EXPECT_TRUE(checkout->Saved);
    EXPECT_TRUE(checkout->isSettled());
    // A settled bill has isFinish -1 here; the refusal tests check 0 for a bill left open.
    EXPECT_EQ(bill("isFinish").toInt(), -1);
    EXPECT_EQ(bill("GType").toInt(), 0);
    EXPECT_EQ(billMoney("GTotal"), money("171"));
    EXPECT_EQ(billMoney("Total"), money("171"));
    // 190 consumed less the 19 of YHTotal gives the 171 total. 19 is a tenth of 190, matching the
    // bill's discount of 0.9.
    EXPECT_EQ(billMoney("XFTotal"), money("190"));
    EXPECT_EQ(billMoney("YHTotal"), money("19"));
    EXPECT_EQ(billMoney("RTotal"), money("120"));
    EXPECT_EQ(bill("GWay").toString(), QStringLiteral("现金"));
    // The shift id of this session. The second workstation in TwoWorkstationsSettleOneBillOnlyOnce
    // uses shift 8, so a wrong shift would show there.
    EXPECT_EQ(bill("BCAut_ID").toInt(), 7);
    EXPECT_EQ(bill("GathUser").toString(), QStringLiteral("前台收银"));
    // Both room rows of the worked bill are marked as finished with GType -1.
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from D_XFMasterRoom where BNo=? and isFinish=-1 and GType=-1"), {Bill}).toInt(), 2);
    // Every room of the bill is free again; another bill's room is not touched.
    EXPECT_EQ(openRoomsOfBill(), 0);
    // A03 belongs to another bill and keeps its RStatus of 1 through the settlement.
    EXPECT_EQ(serverValue(QStringLiteral("select RStatus from B_XFRoom where R_ID='A03'")).toInt(), 1);
    EXPECT_TRUE(logTexts().isEmpty());
    // Settling again is refused because the bill is now read-only.
    EXPECT_FALSE(checkout->settle(SettlementKind::Cash)) << "a settled bill is read-only";
}

// The cash the guest handed over is stored, so the change can be shown from the bill later; a
// card paid through the change window stores its amount as the card's.
TEST_F(Settlement, ACashSettlementStoresTheCashTakenOrTheCardAmount)
{
    // Each case pairs one change window answer with the expected CashTotal, BankCardTotal and
    // change. For the first case, 500 handed over against 171 due leaves 329 change, and CashTotal
    // stores the 500 taken.
    const struct {
        const char* intent;
        GathReturnAnswer answer;
        const char* cash;
        const char* card;
        const char* change;
    } cases[] = {
        {"500 handed over", {true, QStringLiteral("500"), QStringLiteral("329.00"), QStringLiteral("现金"), QString()}, "500",
         "0", "329"},
        {"the exact amount", cashPaid(), "171", "0", "0"},
        {"a bank card", {true, QString(), QString(), QStringLiteral("银联刷卡"), QStringLiteral("REF1")}, "0", "171", "0"},
    };
    // Each case first deletes the bill tables so that openWorkedBill creates the bill afresh.
    // Otherwise the bill settled by the previous case would refuse to settle again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.intent);
        serverSql(QStringLiteral("delete from D_XFMaster"));
        serverSql(QStringLiteral("delete from D_XFMasterRoom"));
        serverSql(QStringLiteral("delete from D_XFDetail"));
        openWorkedBill();
        auto checkout = this->checkout();
        checkout->show();
        answers.changeWindow.push_back(c.answer);

        ASSERT_TRUE(checkout->settle(SettlementKind::Cash));

        // GTotal is 171 whichever way the guest paid; only the cash and card columns differ
        // between cases.
        EXPECT_EQ(billMoney("GTotal"), money("171"));
        EXPECT_EQ(billMoney("CashTotal"), money(c.cash));
        EXPECT_EQ(billMoney("BankCardTotal"), money(c.card));
        // The change is read from the checkout, not the bill: 329 only when 500 was handed over, 0
        // for exact cash and for the card.
        EXPECT_EQ(checkout->changeGiven(), money(c.change));
    }
}

// One row for each settlement kind other than cash, with the columns and the log line that kind
// leaves on the bill.
struct KindCase {
    const char* name;
    SettlementKind kind;
    // Expected GType: SignOff 1, Free 2, MemberCredit 3, Joint 4, against 0 for cash in
    // TheWorkedBillIsSettledInCashEndToEnd.
    int gType;
    // Expected GTotal. A joint payment collects 161, the 71 cash plus 90 bank card; the 10 voucher
    // of the 171 is not counted.
    const char* collected;
    // The single log line the kind writes, compared in full, spaces included.
    const char* logText;
};

class SettlementKinds : public Settlement, public ::testing::WithParamInterface<KindCase> {};

TEST_P(SettlementKinds, StoreTheirKindAmountAndLog)
{
    const KindCase& row = GetParam();
    // A points card with zero balance, so booking the card and member credit need no stored value.
    const qint64 member = addCard(QStringLiteral("V1"), QStringLiteral("积分卡"), "0");
    // The bill is opened with card V1 and a customer name already on it; the member credit log
    // line shows both.
    openWorkedBill({{QStringLiteral("P_VIP"), QStringLiteral("V1")}, {QStringLiteral("VIPAut_ID"), member},
                    {QStringLiteral("CName"), QStringLiteral("张先生")}});
    // Every kind gets the same manager, reason and joint answers. Each kind uses only the answers
    // it asks for.
    answers.manager = ManagerSignature{QStringLiteral("M001"), QStringLiteral("王经理")};
    answers.reason = QStringLiteral("老客户优惠");
    JointPayment joint;
    joint.cash = money("71");
    joint.bankCard = money("90");
    joint.bankCardNo = QStringLiteral("6222");
    joint.voucher = money("10");
    joint.voucherNo = QStringLiteral("Q1");
    answers.joint = joint;
    // One yes for the confirmation question a kind may ask. A failed settle prints the prompter
    // texts to show why it was refused.
    client.ui.prompter->answers = {true};
    auto checkout = this->checkout();
    checkout->show();

    ASSERT_TRUE(checkout->settle(row.kind)) << client.ui.prompter->texts().join(u'|').toStdString();

    EXPECT_EQ(bill("GType").toInt(), row.gType);
    EXPECT_EQ(billMoney("GTotal"), money(row.collected));
    EXPECT_EQ(logTexts(), QStringList{QString::fromUtf8(row.logText)});
    EXPECT_EQ(openRoomsOfBill(), 0);
    // The card is credited with the bill's total whatever was collected, and marked as booked.
    EXPECT_EQ(cardMoney("VIPTotal", member), money("171"));
    // 17.1 is a tenth of the 171 credited to VIPTotal.
    EXPECT_EQ(cardMoney("VIPRecord", member), money("17.1"));
    // isCal -1 is how the bill shows its card was booked.
    // AStoredValuePaymentWhoseAnswerWasLostIsChargedOnce checks it too.
    EXPECT_EQ(bill("isCal").toInt(), -1);
}

// Test names come from each row's name field.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SettlementKinds,
    ::testing::Values(KindCase{"SignOff", SettlementKind::SignOff, 1, "0", "经理签单结账 : 工号:M001  经理名称:王经理"},
                      KindCase{"Free", SettlementKind::Free, 2, "0", " 免单操作 : 原因:老客户优惠"},
                      KindCase{"MemberCredit", SettlementKind::MemberCredit, 3, "0", " 会员挂账 : 卡号:V1  持卡人:张先生"},
                      KindCase{"Joint", SettlementKind::Joint, 4, "161", " 联合结账 收款方式 : "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Settlement, JointPaymentStoresItsPartsOrTheHotelAccount)
{
    openWorkedBill();
    JointPayment hotel;
    hotel.hotelAccount = QStringLiteral("H808");
    answers.joint = hotel;
    auto checkout = this->checkout();
    checkout->show();
    // The amount due is overtyped to 150 before the joint dialog, so the check below can tell the
    // total from the amount due.
    checkout->overtypeAmountDue(QStringLiteral("150"));

    ASSERT_TRUE(checkout->settle(SettlementKind::Joint));

    // The joint dialog splits the bill's total, not the amount due.
    EXPECT_EQ(answers.jointAmounts, QList<Money>{money("171")});
    // With a hotel account, the bill stores the account and collects nothing itself.
    EXPECT_EQ(bill("HotelID").toString(), QStringLiteral("H808"));
    EXPECT_EQ(billMoney("GTotal"), Money());
}

TEST_F(Settlement, TwoWorkstationsSettleOneBillOnlyOnce)
{
    openWorkedBill();
    // A second data module connects to the same test server, so both workstations see the same
    // bill rows.
    TDM otherDm;
    otherDm.SocketCon().connectTo(QStringLiteral("127.0.0.1"), server.port());
    TCanYinPublic other(&otherDm);
    other.interaction() = client.ui.interaction();
    other.BranchID = session().BranchID;
    // Shift 8 differs from this session's shift 7, so counting the bill in both shifts would show
    // in the sum below.
    other.UserAutID = 2;
    other.ShiftAutID = 8;
    other.ShiftUserAutID = 2;
    // Same fixed clock as this session, so both settlements would write the same times.
    other.setClock([] { return FixedNow; });
    AnsweringDialogs otherAnswers;
    // The other workstation has its own answer queue, so its change window does not take this
    // session's answer.
    otherAnswers.install(other);
    otherAnswers.changeWindow.push_back(cashPaid());
    CheckoutBill second(other, otherDm.SocketCon(), otherAnswers.checkoutDialogs());
    // Both checkouts point at the same bill number.
    second.BillNo = Bill;

    auto first = checkout();
    first->show();
    // Both windows load the bill while it is still open, so the second one holds a view that
    // settling the first makes stale.
    second.show();
    answers.changeWindow.push_back(cashPaid());
    ASSERT_TRUE(first->settle(SettlementKind::Cash));

    // The second settle is refused although its own change window answer is queued.
    EXPECT_FALSE(second.settle(SettlementKind::Cash));
    EXPECT_FALSE(second.Saved);
    EXPECT_TRUE(second.isSettled()) << "the second workstation shows the bill as settled";
    // The bill keeps the shift of the workstation that settled it.
    EXPECT_EQ(bill("BCAut_ID").toInt(), 7);
    // The shifts count the bill once.
    EXPECT_EQ(serverMoney(QStringLiteral("select sum(GTotal) from D_XFMaster where isFinish<>0 and BCAut_ID in (7,8)")),
              money("171"));
    // Both sessions share one prompter through interaction(), so the second workstation's message
    // appears in client.ui.prompter.
    EXPECT_TRUE(client.ui.prompter->messages().contains(message("9191")));
}

// Another workstation put another card of the same discount on the bill while this one had it
// open: the payment split here was for the card shown here, and must not be taken from the other.
TEST_F(Settlement, StoredValueIsNotTakenFromACardAttachedElsewhereMeanwhile)
{
    const qint64 shown = openStoredValueBill("500");
    // A second stored-value card with the same 500, so the checks below can tell which card would
    // have been charged.
    const qint64 other = addCard(QStringLiteral("V2"), QStringLiteral("储值卡"), "500");
    payWholeBillFromCardV1();
    auto checkout = this->checkout();
    checkout->show();
    {
        auto elsewhere = this->checkout();
        elsewhere->show();
        ASSERT_TRUE(elsewhere->attachCardByNumber(QStringLiteral("V2")));
    }

    // This window still has the split for the card it showed, so the settle is refused.
    EXPECT_FALSE(checkout->settle(SettlementKind::Joint));

    // The same message as for an amount due that moved; after it the window shows the bill as it
    // is now.
    EXPECT_EQ(messages(), QStringList{message("9192")});
    EXPECT_EQ(bill("isFinish").toInt(), 0);
    // Neither card lost any stored value.
    EXPECT_EQ(cardMoney("VIPMoney", shown), money("500"));
    EXPECT_EQ(cardMoney("VIPMoney", other), money("500"));
    EXPECT_EQ(checkout->CDVIP.field(QStringLiteral("P_VIP")).asString(), QStringLiteral("V2")) << "the bill is shown as it is now";
}

TEST_F(Settlement, AFailureAfterTheRoomsKeepsNothingAndARetrySavesAll)
{
    const qint64 member = openStoredValueBill("500");
    auto checkout = this->checkout();
    checkout->show();

    payByCardAndFailTheSave(*checkout);

    // The failed save shows message 1030. Everything it wrote is gone, as the checks up to the log
    // show.
    EXPECT_EQ(messages(), QStringList{message("1030")});
    EXPECT_FALSE(checkout->Saved);
    EXPECT_EQ(bill("isFinish").toInt(), 0);
    // Both room rows are still open, though the rooms step had run before the failure.
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from D_XFMasterRoom where BNo=? and isFinish=0"), {Bill}).toInt(), 2);
    EXPECT_EQ(openRoomsOfBill(), 2);
    // No card was booked, so VIPTotal is empty.
    EXPECT_EQ(cardMoney("VIPTotal", member), Money());
    EXPECT_TRUE(logTexts().isEmpty());

    // No new change window answer is queued. The retry succeeds because the approval kept from the
    // failed attempt is reused.
    ASSERT_TRUE(checkout->settle(SettlementKind::Cash));

    // The card was charged once: the retry uses the kept approval without asking again.
    EXPECT_EQ(answers.dueShown.size(), 1);
    // Message 9198 is shown when the kept approval is used.
    EXPECT_TRUE(messages().contains(message("9198")));
    EXPECT_EQ(bill("isFinish").toInt(), -1);
    EXPECT_EQ(bill("GWay").toString(), QStringLiteral("银联刷卡"));
    EXPECT_EQ(bill("BankCardNo").toString(), QStringLiteral("REF0000000000000001"));
    EXPECT_EQ(openRoomsOfBill(), 0);
    EXPECT_EQ(cardMoney("VIPTotal", member), money("171"));
    // Only the successful save writes a log line, with the amount and the kept reference.
    EXPECT_EQ(logTexts(), QStringList{QStringLiteral("银联刷卡 : 金额:171.00  参考号:REF0000000000000001")});
}

// A settled bill leaves the board and KVTech, so a service still running on it ends with the
// settlement, in its transaction: its minutes counted to the settlement, its technician free, its
// amount kept. A failed save leaves it running; waiting and ended services stay as they are.
TEST_F(Settlement, ARunningServiceEndsWithTheSettlementAndFreesItsTechnician)
{
    // A fixed settlement time of 15:00, so the ended time and the minutes of the running service
    // are exact.
    const QDateTime settledAt(QDate(2026, 12, 14), QTime(15, 0, 0));
    session().setClock([settledAt] { return settledAt; });
    openWorkedBill();
    // Inserts a technician with status 上钟 and an 88 service of theirs on room A01 with TotalTime
    // 7. It returns the new Aut_ID as the highest one in the table.
    const auto addService = [&](const char* technician, const QVariant& begin, const QVariant& end) {
        serverSql(QStringLiteral("insert into B_Emp(EID,EName,EStatus) values(?,?,?)"),
                  {QString::fromLatin1(technician), QString::fromLatin1(technician), QStringLiteral("上钟")});
        serverSql(QStringLiteral("insert into D_XFDetail(BNo,R_ID,G_Name,S_Price,YPrice,Amount,Discount,Total,UseTime,"
                                 "EID,BeginDate,EndDate,TotalTime) values(?,'A01','足疗',88,88,1,1,88,60,?,?,?,7)"),
                  {Bill, QString::fromLatin1(technician), begin, end});
        return serverValue(QStringLiteral("select max(Aut_ID) from D_XFDetail")).toLongLong();
    };
    // Began 50 minutes before the settlement and has no end: a running service.
    const qint64 running = addService("J1", settledAt.addSecs(-50 * 60), QVariant());
    // No begin and no end: a service still waiting.
    const qint64 waiting = addService("J2", QVariant(), QVariant());
    // Began 90 and ended 30 minutes before the settlement: an ended service.
    const qint64 ended = addService("J3", settledAt.addSecs(-90 * 60), settledAt.addSecs(-30 * 60));
    const auto line = [&](const char* column, qint64 id) {
        return serverValue(QStringLiteral("select %1 from D_XFDetail where Aut_ID=?").arg(QString::fromLatin1(column)), {id});
    };
    const auto technician = [&](const char* id) {
        return serverValue(QStringLiteral("select EStatus from B_Emp where EID=?"), {QString::fromLatin1(id)}).toString();
    };
    auto checkout = this->checkout();
    checkout->show();
    // The amount due is read before settling, to show that ending the running service does not
    // change the bill.
    const Money due = checkout->amountDue();
    const Money serviceTotal = Money::fromDouble(line("Total", running).toDouble());   // as recomputed

    answers.changeWindow.push_back(cashPaid());
    // The save fails after the rooms step, to check that the ending of the service is part of the
    // same transaction.
    checkout->afterStep = [](const QString& step) {
        if (step == QStringLiteral("rooms"))
            throw remote::RemoteError(remote::ErrorKind::ServerError, QStringLiteral("disk full"));
    };
    EXPECT_FALSE(checkout->settle(SettlementKind::Cash));
    // After the failed save, the service still has no end and its technician is still 上钟.
    EXPECT_TRUE(line("EndDate", running).isNull());
    EXPECT_EQ(technician("J1"), QStringLiteral("上钟"));

    // The hook is cleared and a fresh cash answer queued, because the failed attempt used up the
    // first one.
    checkout->afterStep = nullptr;
    answers.changeWindow.push_back(cashPaid());
    ASSERT_TRUE(checkout->settle(SettlementKind::Cash));

    // EndDate is stored as a day number, converted back with fromJetDays; it equals the settlement
    // time.
    EXPECT_EQ(fromJetDays(line("EndDate", running).toDouble()), settledAt);
    // 15:00 minus a begin 50 minutes earlier gives 50 minutes.
    EXPECT_EQ(line("TotalTime", running).toInt(), 50);
    EXPECT_EQ(technician("J1"), QStringLiteral("空闲"));
    EXPECT_EQ(Money::fromDouble(line("Total", running).toDouble()), serviceTotal);
    // GTotal equals the due read before the first attempt.
    EXPECT_EQ(billMoney("GTotal"), due);
    // The waiting service keeps no begin and no end, and J2 stays 上钟 as inserted.
    EXPECT_TRUE(line("BeginDate", waiting).isNull());
    EXPECT_TRUE(line("EndDate", waiting).isNull());
    EXPECT_EQ(technician("J2"), QStringLiteral("上钟"));
    // The ended service keeps its end and the TotalTime of 7 it was inserted with, although its
    // begin and end are 60 minutes apart.
    EXPECT_EQ(fromJetDays(line("EndDate", ended).toDouble()), settledAt.addSecs(-30 * 60));
    EXPECT_EQ(line("TotalTime", ended).toInt(), 7);
    EXPECT_EQ(technician("J3"), QStringLiteral("上钟"));
}

TEST_F(Settlement, StoredValueIsBookedOnTopOfATopUpMadeMeanwhile)
{
    const qint64 member = openStoredValueBill("500");
    payWholeBillFromCardV1();
    auto checkout = this->checkout();
    checkout->show();
    // Another till tops the card up by 100 after this window loaded the card at 500.
    serverSql(QStringLiteral("update P_VIP set VIPMoney=VIPMoney+100 where Aut_ID=?"), {member});

    ASSERT_TRUE(checkout->settle(SettlementKind::Joint));

    // 500 plus the top-up of 100 less the 171 paid gives 429, so the top-up is kept.
    EXPECT_EQ(cardMoney("VIPMoney", member), money("429"));
    EXPECT_EQ(billMoney("CriedCardTotal"), money("171"));
    EXPECT_EQ(bill("CriedCardNo").toString(), QStringLiteral("V1"));
    // The whole bill was paid by stored value, so GTotal stays empty.
    EXPECT_EQ(billMoney("GTotal"), Money());
}

TEST_F(Settlement, AStoredValuePaymentAboveTheBalanceIsRefusedAndSavesNothing)
{
    const qint64 member = openStoredValueBill("500");
    JointPayment joint;
    joint.storedValue = money("171");
    // Only the stored-value amount is set, with no card number.
    answers.joint = joint;
    auto checkout = this->checkout();
    checkout->show();
    // Spent at another till meanwhile.
    serverSql(QStringLiteral("update P_VIP set VIPMoney=100 where Aut_ID=?"), {member});

    // 171 asked against a balance now of 100 is refused.
    EXPECT_FALSE(checkout->settle(SettlementKind::Joint));

    EXPECT_EQ(messages(), QStringList{message("9193")});
    // The balance stays at the 100 written by the other till.
    EXPECT_EQ(cardMoney("VIPMoney", member), money("100"));
    EXPECT_EQ(bill("isFinish").toInt(), 0);
    // Both rooms of the bill are still open.
    EXPECT_EQ(openRoomsOfBill(), 2);
}

// The card was checked when it was attached; by the time the bill is paid the member may have
// reported it lost, or the back office may have stopped or removed it.
TEST_F(Settlement, StoredValueIsNotSpentFromACardNoLongerInUse)
{
    // Each case changes or removes the card behind the attached bill after it was loaded.
    const struct {
        const char* what;
        const char* change;
    } cases[] = {
        {"reported lost", "update P_VIP set VIPStatus='挂失' where Aut_ID=?"},
        {"stopped", "update P_VIP set VIPStatus='停止使用' where Aut_ID=?"},
        {"removed", "delete from P_VIP where Aut_ID=?"},
    };
    // Each case clears the bill tables, the cards and the prompts, so every case opens a fresh
    // bill and card.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        serverSql(QStringLiteral("delete from D_XFMaster"));
        serverSql(QStringLiteral("delete from D_XFMasterRoom"));
        serverSql(QStringLiteral("delete from D_XFDetail"));
        serverSql(QStringLiteral("delete from P_VIP"));
        client.ui.prompter->prompts.clear();
        const qint64 member = openStoredValueBill("500");
        payWholeBillFromCardV1();
        auto checkout = this->checkout();
        checkout->show();
        // The change runs after the window loaded the card, as a member or back office would make
        // it meanwhile.
        serverSql(QString::fromUtf8(each.change), {member});

        EXPECT_FALSE(checkout->settle(SettlementKind::Joint));

        // Each case ends with message 2051 alone, the same as attaching a stopped card in
        // AWrongSecondCardNumberLeavesTheAttachedCardBooked.
        EXPECT_EQ(messages(), QStringList{message("2051")});
        EXPECT_EQ(bill("isFinish").toInt(), 0);
        EXPECT_EQ(openRoomsOfBill(), 2);
        // A deleted card has no balance left to read, so only the other cases check that the 500
        // is untouched.
        if (std::string(each.what) != "removed") {
            EXPECT_EQ(cardMoney("VIPMoney", member), money("500"));
        }
    }
}

// The connection breaks at the commit of a stored-value payment: the server kept it, the till heard
// nothing. The connection asks the server about the save's key before the checkout goes on: the bill
// is settled as after any settlement, and the card was charged once.
TEST_F(Settlement, AStoredValuePaymentWhoseAnswerWasLostIsChargedOnce)
{
    const qint64 member = openStoredValueBill("500");
    payWholeBillFromCardV1();
    // The client's connection is replaced by one that can drop a server answer on purpose.
    LostAnswerTransport& losing = connectLosingAnswers(client.dm.SocketCon(), server.port());
    auto checkout = this->checkout();
    checkout->show();
    // Only the next commit's answer is dropped. The server keeps the commit; the till hears
    // nothing back.
    losing.loseNextCommit();

    // The settle still reports success once the connection learns from the server that the save
    // was kept.
    EXPECT_TRUE(checkout->settle(SettlementKind::Joint));
    EXPECT_TRUE(checkout->Saved);
    EXPECT_TRUE(checkout->isSettled()) << "the till shows the bill as the server kept it";
    EXPECT_FALSE(checkout->settle(SettlementKind::Joint)) << "a settled bill is read-only";

    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
    // 500 less 171 gives 329, charged once; a second charge would leave 158.
    EXPECT_EQ(cardMoney("VIPMoney", member), money("329"));
    // The stored-value amount and card number are on the bill as after any settlement.
    EXPECT_EQ(billMoney("CriedCardTotal"), money("171"));
    EXPECT_EQ(bill("isCal").toInt(), -1);
}

TEST_F(Settlement, ACountCardPaysNothingAlsoAfterADiscountChange)
{
    // A count card with 10 uses and none taken yet.
    const qint64 member = addCard(QStringLiteral("C1"), QStringLiteral("计次卡"), "0", {{QStringLiteral("VIPTimes"), 10}});
    openWorkedBill();
    auto checkout = this->checkout();
    checkout->show();
    ASSERT_TRUE(checkout->attachCardByNumber(QStringLiteral("C1")));
    // With the count card attached, nothing is due in money.
    EXPECT_EQ(checkout->amountDue(), Money());
    answers.reason = QStringLiteral("老客户优惠");
    answers.number = QStringLiteral("0.8");
    // The number answer 0.8 is the new discount, and the reason answer goes into the log.
    ASSERT_TRUE(checkout->changeBillDiscount());
    // The discount change still leaves nothing due.
    EXPECT_EQ(checkout->amountDue(), Money());
    EXPECT_EQ(logTexts(), QStringList{QStringLiteral("修改折扣，改折扣为:0.8  备注:老客户优惠")});

    answers.changeWindow.push_back(cashPaid());
    ASSERT_TRUE(checkout->settle(SettlementKind::Cash));

    // The change window is shown with a zero amount.
    EXPECT_EQ(answers.dueShown, QList<Money>{Money()});
    EXPECT_EQ(billMoney("GTotal"), Money());
    // One use per room row of the bill.
    EXPECT_EQ(cardMoney("VIPUseTimes", member), money("2"));
}

// A count card pays with its uses: uses taken elsewhere after the card was attached (a member sale
// at another till) must not let the bill take uses the card no longer has.
TEST_F(Settlement, ACountCardDoesNotPayWithUsesTakenElsewhereMeanwhile)
{
    // 10 uses with 8 taken leaves two, just enough for the bill's two room rows.
    const qint64 member = addCard(QStringLiteral("C1"), QStringLiteral("计次卡"), "0",
                                  {{QStringLiteral("VIPTimes"), 10}, {QStringLiteral("VIPUseTimes"), 8}});
    openWorkedBill();
    auto checkout = this->checkout();
    checkout->show();
    ASSERT_TRUE(checkout->attachCardByNumber(QStringLiteral("C1")));   // two uses left for two room rows
    // Another till takes one more use, leaving one for two rows.
    serverSql(QStringLiteral("update P_VIP set VIPUseTimes=VIPUseTimes+1 where Aut_ID=?"), {member});
    answers.changeWindow.push_back(cashPaid());

    // The settle is refused rather than taking a use the card no longer has.
    EXPECT_FALSE(checkout->settle(SettlementKind::Cash));

    EXPECT_EQ(messages(), QStringList{message("2098")});
    // The count stays at the 9 written by the other till; the bill took none.
    EXPECT_EQ(cardMoney("VIPUseTimes", member), money("9"));
    EXPECT_EQ(bill("isFinish").toInt(), 0);
    EXPECT_EQ(openRoomsOfBill(), 2);
}

TEST_F(Settlement, AnAmountDueThatMovedSinceItWasShownIsNotSettled)
{
    openWorkedBill();
    auto checkout = this->checkout();
    checkout->show();
    // Another workstation adds a line.
    addLine("10", "1");
    answers.changeWindow.push_back(cashPaid());

    // The window showed 171, but the bill now comes to more, so the settle is refused.
    EXPECT_FALSE(checkout->settle(SettlementKind::Cash));

    EXPECT_EQ(messages(), QStringList{message("9192")});
    EXPECT_EQ(bill("isFinish").toInt(), 0);
    // After the refusal the window holds the new amount: 171 plus the added line gives 180.
    EXPECT_EQ(checkout->amountDue(), money("180")) << "the bill on screen was reloaded";

    answers.changeWindow.push_back(cashPaid());
    // With the reloaded amount, a second cash settle goes through at 180.
    ASSERT_TRUE(checkout->settle(SettlementKind::Cash));
    EXPECT_EQ(billMoney("GTotal"), money("180"));
}

TEST_F(Settlement, AnOvertypedAmountKeepsTwoDecimalsAndIsLogged)
{
    openWorkedBill();
    auto checkout = this->checkout();
    checkout->show();
    // Three decimals are refused rather than rounded; "一百" is refused because it is no figure.
    EXPECT_FALSE(checkout->overtypeAmountDue(QStringLiteral("170.555")));
    EXPECT_FALSE(checkout->overtypeAmountDue(QStringLiteral("一百")));
    // Each refused overtype shows message 9196 once.
    EXPECT_EQ(messages(), (QStringList{message("9196"), message("9196")}));
    ASSERT_TRUE(checkout->overtypeAmountDue(QStringLiteral("170.5")));
    answers.changeWindow.push_back(cashPaid());

    ASSERT_TRUE(checkout->settle(SettlementKind::Cash));

    EXPECT_EQ(billMoney("GTotal"), money("170.5"));
    // The log keeps the old and new amounts, both with two decimals.
    EXPECT_EQ(logTexts(), QStringList{QStringLiteral("修改应收金额 : 原金额:171.00  新金额:170.50")});
}

TEST_F(Settlement, TheCustomerDisplayIsOpenedForAnOpenBillAndClosedWithTheWindow)
{
    // The customer display records each call made to it, so the exact sequence can be compared.
    auto display = std::make_shared<devices::RecordingCustomerDisplay>();
    session().devices().customerDisplay = display;
    // Display type 0 appears as the first argument of OpenCom and CloseCom.
    session().CustDisplayType = 0;
    openWorkedBill({{QStringLiteral("CName"), QStringLiteral("张先生")}});
    auto checkout = this->checkout();
    checkout->show();
    // Showing an open bill opens the display.
    EXPECT_TRUE(session().CustDisplayOpen);
    answers.changeWindow.push_back(cashPaid());
    ASSERT_TRUE(checkout->settle(SettlementKind::Cash));
    // Closing the window, not settling, closes the display.
    checkout->close();
    EXPECT_FALSE(session().CustDisplayOpen);
    // One open, one send with the customer's name and a zero amount, then one close.
    EXPECT_EQ(display->calls, (QStringList{QStringLiteral("OpenCom(0,COM1)"),
                                           QStringLiteral("SendCom(COM1,0,合计,张先生,0.00,欢迎光临)"),
                                           QStringLiteral("CloseCom(0)")}));

    // A settled bill opens no display; a display that fails to open is said once.
    display->calls.clear();
    // The bill is now settled, so showing it opens nothing.
    auto settled = this->checkout();
    settled->show();
    EXPECT_TRUE(display->calls.isEmpty());
    // Kind 0 is made to fail; the bill is reopened on the server and the same window shown again.
    display->failingKinds = {0};
    serverSql(QStringLiteral("update D_XFMaster set isFinish=0"));
    settled->show();
    EXPECT_FALSE(session().CustDisplayOpen);
    // The failure clears CustDisplayOpen and adds one message, with no retry.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("初始化客显错误！")});
}

TEST_F(Settlement, ACashSettlementPrintsTheReceiptDirectlyAndAVoidIsLogged)
{
    // PosPrint on makes the cash settlement print on its own.
    session().PosPrint = true;
    QList<PrintRequest> printed;
    session().dialogs().printWithTemplate = [&printed](const PrintRequest& request) { printed << request; };
    openWorkedBill();
    auto checkout = this->checkout();
    checkout->show();
    answers.changeWindow.push_back(cashPaid());
    ASSERT_TRUE(checkout->settle(SettlementKind::Cash));

    ASSERT_EQ(printed.size(), 1);
    // The template number is compared as stored, without meaning read into it.
    EXPECT_EQ(printed[0].templateNumber, QStringLiteral("8830092"));
    EXPECT_TRUE(printed[0].direct);
    // The receipt's last dataset is the bill's master record.
    EXPECT_EQ(printed[0].datasets.back().name, QStringLiteral("TCDMaster"));

    checkout->bankVoid = [] { return QStringLiteral("REF00000000000000077"); };
    // A void with a reference is logged. A void that returns an empty reference logs nothing, so
    // only one line is expected.
    checkout->voidBankPayment();
    checkout->bankVoid = [] { return QString(); };
    checkout->voidBankPayment();
    EXPECT_EQ(logTexts(), QStringList{QStringLiteral("银联撤销 : 参考号:REF00000000000000077")});
}

// The card booked is the one the stored bill names: a wrong number typed after the card was
// attached, or a card refused by its checks, leaves the attached card shown and booked.
TEST_F(Settlement, AWrongSecondCardNumberLeavesTheAttachedCardBooked)
{
    const qint64 member = addCard(QStringLiteral("V1"), QStringLiteral("储值卡"), "500");
    // V2 exists with 900 but is stopped, so its attach is refused by its checks.
    addCard(QStringLiteral("V2"), QStringLiteral("储值卡"), "900", {{QStringLiteral("VIPStatus"), QStringLiteral("停止使用")}});
    openWorkedBill();
    auto checkout = this->checkout();
    checkout->show();
    ASSERT_TRUE(checkout->attachCardByNumber(QStringLiteral("V1")));

    // V9 was never added; the attached card V1 stays.
    EXPECT_FALSE(checkout->attachCardByNumber(QStringLiteral("V9")));
    EXPECT_TRUE(checkout->hasCard());
    EXPECT_FALSE(checkout->attachCardByNumber(QStringLiteral("V2")));
    // Only the stopped card adds a message.
    EXPECT_EQ(messages(), QStringList{message("2051")});
    ASSERT_TRUE(checkout->hasCard());
    EXPECT_EQ(checkout->CDVIP.field(QStringLiteral("P_VIP")).asString(), QStringLiteral("V1"));

    payWholeBillFromCardV1();
    ASSERT_TRUE(checkout->settle(SettlementKind::Joint));

    // 500 less the 171 paid gives 329, taken from V1; V2 is not touched.
    EXPECT_EQ(cardMoney("VIPMoney", member), money("329"));
    EXPECT_EQ(cardMoney("VIPTotal", member), money("171"));
    EXPECT_EQ(cardMoney("VIPRecord", member), money("17.1"));
    // VIPNoRecord gets the same 17.1 as VIPRecord.
    EXPECT_EQ(cardMoney("VIPNoRecord", member), money("17.1"));
    EXPECT_EQ(bill("isCal").toInt(), -1);
    EXPECT_EQ(billMoney("CriedCardTotal"), money("171"));
}

// An attach or discount that cannot be saved says so, leaves the bill on screen as stored and
// books no card.
TEST_F(Settlement, AnAttachOrDiscountThatIsNotSavedChangesNothing)
{
    const qint64 member = addCard(QStringLiteral("V1"), QStringLiteral("积分卡"), "0");
    openWorkedBill();
    auto checkout = this->checkout();
    checkout->show();
    // Another workstation wrote the customer's name meanwhile, which the attach writes too.
    serverSql(QStringLiteral("update D_XFMaster set CName='李女士'"));

    // The attach also writes CName, which another workstation changed meanwhile, so the save fails
    // with 1030.
    EXPECT_FALSE(checkout->attachCardByNumber(QStringLiteral("V1")));
    EXPECT_EQ(messages(), QStringList{message("1030")});
    EXPECT_FALSE(checkout->hasCard());
    // Nothing of the failed attach stays pending in the window or on the bill.
    EXPECT_FALSE(checkout->TCDMaster.hasChanges());
    EXPECT_FALSE(bill("VIPAut_ID").isValid());

    // Another workstation writes GathRemark, which the discount change also writes, so that save
    // fails too.
    serverSql(QStringLiteral("update D_XFMaster set GathRemark='别处'"));
    answers.reason = QStringLiteral("老客户优惠");
    answers.number = QStringLiteral("0.5");
    EXPECT_FALSE(checkout->changeBillDiscount());
    EXPECT_EQ(messages().last(), message("1030"));
    // The window still shows the stored 0.9, not the 0.5 typed.
    EXPECT_EQ(checkout->TCDMaster.field(QStringLiteral("Discount")).asMoney(), money("0.9"));
    EXPECT_FALSE(checkout->TCDDetail.hasChanges());
    EXPECT_EQ(billMoney("Discount"), money("0.9"));

    answers.changeWindow.push_back(cashPaid());
    // The bill still settles in cash for 171 with no card booked.
    ASSERT_TRUE(checkout->settle(SettlementKind::Cash));
    EXPECT_EQ(cardMoney("VIPTotal", member), Money());
    EXPECT_EQ(billMoney("GTotal"), money("171"));
}

// The cashier closes the checkout after a bank card payment that did not save, and settles the
// bill later in a new one: the guest's card was charged already and must not be charged again.
TEST_F(Settlement, ABankApprovalIsKeptWhenTheCheckoutIsClosedAndOpenedAgain)
{
    openWorkedBill();
    {
        auto first = checkout();
        first->show();
        // The first window keeps the approval of the failed card payment and is destroyed at the
        // end of the block.
        payByCardAndFailTheSave(*first);
        ASSERT_TRUE(first->keptApproval());
    }

    auto again = checkout();
    again->show();
    // A new checkout on the same bill finds the approval.
    ASSERT_TRUE(again->keptApproval());
    ASSERT_TRUE(again->settle(SettlementKind::Cash));

    // The change window was shown only for the first attempt; the settle in the new window used
    // the kept approval.
    EXPECT_EQ(answers.dueShown.size(), 1) << "the change window and the terminal are not asked again";
    EXPECT_TRUE(messages().contains(message("9198")));
    EXPECT_EQ(bill("BankCardNo").toString(), QStringLiteral("REF0000000000000001"));
    EXPECT_EQ(billMoney("BankCardTotal"), money("171"));
    // A fresh checkout on the settled bill finds no approval.
    EXPECT_FALSE(checkout()->keptApproval()) << "a settled bill keeps no approval";
}

// KVDesk ends after a bank card payment that did not save: started again on this workstation, the
// bill's checkout still finds the approval, and the guest's card is not charged a second time.
TEST_F(Settlement, ABankApprovalIsKeptWhenTheProgramEndsBeforeTheBillIsSettled)
{
    openWorkedBill();
    {
        auto first = checkout();
        first->show();
        payByCardAndFailTheSave(*first);
    }

    // A new data module and session stand for the program started again on this workstation.
    TDM restartedDm;
    restartedDm.SocketCon().connectTo(QStringLiteral("127.0.0.1"), server.port());
    TCanYinPublic restarted(&restartedDm);
    // The session fields are copied from the first session, so branch, user and shift stay the
    // same.
    static_cast<SessionFields&>(restarted) = static_cast<const SessionFields&>(session());
    restarted.interaction() = client.ui.interaction();
    restarted.setClock([] { return FixedNow; });
    // The same answers are used, so dueShown counts the change windows of both runs together.
    CheckoutBill again(restarted, restartedDm.SocketCon(), answers.checkoutDialogs());
    // The restarted checkout gets its room and bill number set directly.
    again.RoomID = QStringLiteral("A01");
    again.BillNo = Bill;
    again.show();
    ASSERT_TRUE(again.keptApproval());
    ASSERT_TRUE(again.settle(SettlementKind::Cash));

    EXPECT_EQ(answers.dueShown.size(), 1) << "the change window and the terminal are not asked again";
    EXPECT_EQ(bill("BankCardNo").toString(), QStringLiteral("REF0000000000000001"));
    EXPECT_FALSE(checkout()->keptApproval()) << "a settled bill keeps no approval";
}

TEST_F(Settlement, AKeptBankApprovalRefusesEveryOtherKindUntilItIsUsedOrVoided)
{
    const qint64 member = addCard(QStringLiteral("V1"), QStringLiteral("积分卡"), "0");
    openWorkedBill({{QStringLiteral("P_VIP"), QStringLiteral("V1")}, {QStringLiteral("VIPAut_ID"), member},
                    {QStringLiteral("CName"), QStringLiteral("张先生")}});
    auto checkout = this->checkout();
    checkout->show();
    payByCardAndFailTheSave(*checkout);
    ASSERT_TRUE(checkout->keptApproval());
    answers.manager = ManagerSignature{QStringLiteral("M001"), QStringLiteral("王经理")};
    answers.reason = QStringLiteral("老客户优惠");
    JointPayment joint;
    joint.cash = money("171");
    answers.joint = joint;
    // Four yes answers, one for each kind's confirmation, so the refusal comes from the kept
    // approval, not from a no.
    client.ui.prompter->answers = {true, true, true, true};

    for (SettlementKind kind : {SettlementKind::SignOff, SettlementKind::Free, SettlementKind::MemberCredit,
                                SettlementKind::Joint}) {
        SCOPED_TRACE(int(kind));
        // The prompts are cleared so that messages() holds only this kind's refusal.
        client.ui.prompter->prompts.clear();
        EXPECT_FALSE(checkout->settle(kind));
        // Each kind is refused with 9343 and leaves the approval kept.
        EXPECT_EQ(messages(), QStringList{message("9343")});
        EXPECT_FALSE(checkout->isSettled());
        EXPECT_TRUE(checkout->keptApproval());
    }

    // Cash uses the kept approval, so the bill stores the card reference from the failed attempt.
    ASSERT_TRUE(checkout->settle(SettlementKind::Cash));
    EXPECT_EQ(bill("BankCardNo").toString(), QStringLiteral("REF0000000000000001"));
}

// A void cancels the approval of its own reference, from this bill's window or another's; a void
// of another payment leaves this bill's approval to be used.
TEST_F(Settlement, AVoidDropsExactlyTheApprovalItVoids)
{
    const struct {
        const char* name;
        const char* voided;
        bool fromOtherWindow;
        bool approvalUsed;
    } cases[] = {
        {"this payment voided here", "REF0000000000000001", false, false},
        {"this payment voided from another bill's window", "REF0000000000000001", true, false},
        {"another payment voided here", "REF0000000000000002", false, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case empties the bill tables and the log, so the log check sees only this case's
        // void.
        for (const char* table : {"D_XFMaster", "D_XFMasterRoom", "D_XFDetail", "D_XFLog"})
            serverSql(QStringLiteral("delete from %1").arg(QString::fromLatin1(table)));
        // Rooms A01 and A02 get back the status and bill number that the previous case's
        // settlement changed.
        serverSql(QStringLiteral("update B_XFRoom set RStatus=1,BNo=? where R_ID in ('A01','A02')"), {Bill});
        // The change window count and prompts start at zero for each case.
        answers.dueShown.clear();
        client.ui.prompter->prompts.clear();
        openWorkedBill();
        auto checkout = this->checkout();
        checkout->show();
        payByCardAndFailTheSave(*checkout);
        ASSERT_TRUE(checkout->keptApproval());

        auto otherWindow = this->checkout();
        // The other window points at a different bill, XF9, to check a void from another bill's
        // window.
        otherWindow->BillNo = QStringLiteral("XF9");
        CheckoutBill& voiding = test.fromOtherWindow ? *otherWindow : *checkout;
        voiding.bankVoid = [&test] { return QString::fromLatin1(test.voided); };
        voiding.voidBankPayment();
        // The approval survives only when another reference was voided.
        EXPECT_EQ(bool(checkout->keptApproval()), test.approvalUsed);
        EXPECT_EQ(logTexts(), QStringList{QStringLiteral("银联撤销 : 参考号:%1").arg(QString::fromLatin1(test.voided))});

        answers.changeWindow.push_back(cashPaid());
        ASSERT_TRUE(checkout->settle(SettlementKind::Cash));
        // After a void of this payment the guest pays afresh through the change window, so it
        // shows twice; otherwise once.
        EXPECT_EQ(answers.dueShown.size(), test.approvalUsed ? 1 : 2) << "the guest pays afresh only after the void";
        EXPECT_EQ(messages().contains(message("9198")), test.approvalUsed);
        // GWay shows whether the kept approval or the cash paid afresh settled the bill.
        EXPECT_EQ(bill("GWay").toString(), test.approvalUsed ? QStringLiteral("银联刷卡") : QStringLiteral("现金"));
        EXPECT_EQ(billMoney("GTotal"), money("171"));
        EXPECT_FALSE(checkout->keptApproval());
    }
}

TEST_F(Settlement, AnOvertypedAmountToSplitIsLoggedWithItsParts)
{
    openWorkedBill();
    JointPayment joint;
    // The overtyped 150 is split into 100 cash and 50 bank card.
    joint.amount = money("150");
    joint.cash = money("100");
    joint.bankCard = money("50");
    joint.bankCardNo = QStringLiteral("6222");
    answers.joint = joint;
    auto checkout = this->checkout();
    checkout->show();

    ASSERT_TRUE(checkout->settle(SettlementKind::Joint));

    EXPECT_EQ(billMoney("GTotal"), money("150"));
    // The overtype logs the old and new amounts with all four parts, followed by the joint
    // settlement's own line.
    EXPECT_EQ(logTexts(), (QStringList{QStringLiteral("联合结账修改金额 : 原金额:171.00  新金额:150.00  现金:100.00  代金券:0.00  "
                                                      "银行卡:50.00  储值卡:0.00"),
                                       QStringLiteral(" 联合结账 收款方式 : ")}));
}

struct RefusalCase {
    const char* name;
    int shift;
    int shiftUser;
    const char* code;
};

class ShiftGate : public Settlement, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ShiftGate, StopsEveryKindBeforeAnyDialog)
{
    openWorkedBill();
    // The row's shift and shift user replace those of the session before the checkout opens.
    session().ShiftAutID = GetParam().shift;
    session().ShiftUserAutID = GetParam().shiftUser;
    auto checkout = this->checkout();
    checkout->show();
    for (SettlementKind kind : {SettlementKind::Cash, SettlementKind::SignOff, SettlementKind::Free,
                                SettlementKind::MemberCredit, SettlementKind::Joint})
        EXPECT_FALSE(checkout->settle(kind));
    // No dialog is asked and no question put; the shift check comes first for every kind.
    EXPECT_EQ(answers.asked, 0);
    EXPECT_TRUE(client.ui.prompter->questions().isEmpty());
    // One message for each of the five kinds.
    EXPECT_EQ(messages(), QStringList(5, message(GetParam().code)));
    EXPECT_EQ(bill("isFinish").toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Shifts, ShiftGate,
                         ::testing::Values(RefusalCase{"NoOpenShift", -1, -1, "2060"},
                                           RefusalCase{"AnotherOperatorsShift", 7, 2, "2061"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Settlement, RefusalsSaveNothing)
{
    addCard(QStringLiteral("H1"), QStringLiteral("积分卡"), "0");
    const qint64 countCard = addCard(QStringLiteral("C1"), QStringLiteral("计次卡"), "0", {{QStringLiteral("VIPTimes"), 10}});
    // H1 is the house card, which is attached to the bill.
    session().HouseCardNo = QStringLiteral("H1");
    openWorkedBill({{QStringLiteral("P_VIP"), QStringLiteral("H1")}});
    auto checkout = this->checkout();
    checkout->show();

    // Member credit on the house card.
    client.ui.prompter->answers = {true};
    // Member credit on the house card is refused with 2082.
    EXPECT_FALSE(checkout->settle(SettlementKind::MemberCredit));
    // The change window cancelled.
    EXPECT_FALSE(checkout->settle(SettlementKind::Cash));
    // A negative amount due is no cash settlement.
    ASSERT_TRUE(checkout->overtypeAmountDue(QStringLiteral("-5")));
    // The negative amount is refused with 9190 before the change window, so only the cancelled
    // attempt reaches it.
    EXPECT_FALSE(checkout->settle(SettlementKind::Cash));
    // A joint payment with nothing due although the total is above 0.
    serverSql(QStringLiteral("update D_XFMaster set P_VIP='C1',VIPAut_ID=?,VIPType='计次卡'"), {countCard});
    // The bill is reloaded with a count card on it, so nothing is due although the total is above
    // 0.
    checkout->LoadBill();
    EXPECT_FALSE(checkout->settle(SettlementKind::Joint));

    // Three messages for four refusals, since the cancelled change window shows none.
    EXPECT_EQ(messages(), (QStringList{message("2082"), message("9190"), message("2084")}));
    EXPECT_EQ(answers.dueShown.size(), 1);
    // The joint refusal comes before the joint dialog is asked.
    EXPECT_TRUE(answers.jointAmounts.isEmpty());
    EXPECT_EQ(bill("isFinish").toInt(), 0);
    EXPECT_EQ(openRoomsOfBill(), 2);
}

} // namespace
