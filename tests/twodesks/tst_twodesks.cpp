// Two workstations on one bill or one card through the real server: one acts, the other acts on
// what it read before, and the money of every bill and card involved must be right after both.
// Each case names the first desk's step, what the second desk does meanwhile, and what the server
// then holds: per bill (by its main room) the discount, the lines' total, the deposit, the room
// rows, the service minutes, whether it is settled and how; per card the balance, uses and points.
#include "billmoves/BillMovesTestSupport.h"

#include "framework/business/TimedServiceLines.h"
#include "frontdesk/billmoves/BillMoves.h"
#include "frontdesk/checkout/CheckoutBill.h"
#include "frontdesk/reminders/ReminderPass.h"

using namespace kv;
using namespace kv::frontdesk;
using namespace kv::test;

namespace {

// Card number shared by every card case: addCard inserts the card under it, checkouts attach by
// it, and the expected card rows start with it.
const QString Card = QStringLiteral("V1");

class TwoDesks;

// One parameter of the suite. Its money list is compared whole and in order with moneyHeld, so it
// lists bills in R_ID order and then cards in card-number order.
struct Case {
    const char* name;
    std::function<void(TwoDesks&)> act;   // both desks, in the order the case describes
    QStringList money;                    // what the server holds afterwards
};

// Lets googletest print a failing parameter by its case name instead of raw bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// The fixture's own session and client are the first desk, and `other` is a second workstation on
// the same server. The using-declarations make base members public so free helpers such as
// billOfTwoRooms and the case lambdas can call them.
class TwoDesks : public BillMovesTest, public ::testing::WithParamInterface<Case> {
public:
    using BillMovesTest::addLine;
    using BillMovesTest::header;
    using BillMovesTest::openBill;
    using BusinessTest::serverValue;
    using BusinessTest::session;
    using ServerSessionTest::client;
    using ServerSessionTest::serverSql;

    void SetUp() override
    {
        BillMovesTest::SetUp();
        // Both workstations get identical user and shift fields, so the desks differ only in the
        // steps a case makes them take.
        for (TCanYinPublic* each : {&session(), &other.session}) {
            each->UserAutID = 1;
            each->ShiftAutID = 7;
            each->ShiftUserAutID = 1;
            each->RecordMoney = 10;
        }
        // Answers each payment prompt on the first desk with the next queued answer, in queue
        // order. Once the queue is empty it returns a default-constructed answer.
        session().dialogs().askGathReturn = [this](Money) {
            if (payments.isEmpty())
                return GathReturnAnswer{};
            return payments.takeFirst();
        };
        // J001 is the technician named by the timed service line that the board-refresh case
        // inserts.
        addTechnician(QStringLiteral("J001"), QStringLiteral("上钟"));
    }

    // A card of type with the balance, discount and uses given.
    void addCard(const QString& type, const char* balance, double discount, int usesBought = 0, int usesTaken = 0)
    {
        // The card starts with status 正常使用 and zero total, record and points. The balance text
        // goes through money() before binding, so "500" is stored as 500.0.
        serverSql(QStringLiteral("insert into P_VIP(P_VIP,VIPName,VIPType,VIPStatus,VIPMoney,VIPTimes,VIPUseTimes,VIPTotal,"
                                 "VIPRecord,VIPNoRecord,Discount,VIPMobile,isXQ,EFD) "
                                 "values(?,'张先生',?,'正常使用',?,?,?,0,0,0,?,'13900001',0,?)"),
                  {Card, type, money(balance).toDouble(), usesBought, usesTaken, discount, Branch});
    }

    // The checkout window of the bill on a workstation.
    std::unique_ptr<CheckoutBill> checkout(const QString& bill, TCanYinPublic& desk, TDM& dm)
    {
        CheckoutDialogs dialogs;
        // Reads `joint` when the dialog is asked, not when the window is built, so a case can set
        // it after creating the window.
        dialogs.jointPayment = [this](Money, qint64) { return joint; };
        auto window = std::make_unique<CheckoutBill>(desk, dm.SocketCon(), dialogs);
        window->BillNo = bill;
        // The room comes from the bill header on the server, so a window built after a split or
        // merge sees the rooms as they are now.
        window->RoomID = header(bill, "R_ID").toString();
        return window;
    }
    std::unique_ptr<CheckoutBill> checkoutHere(const QString& bill) { return checkout(bill, session(), client.dm); }
    std::unique_ptr<CheckoutBill> checkoutThere(const QString& bill) { return checkout(bill, other.session, other.dm); }

    BillMoves movesThere()
    {
        // Queues one yes for the second desk's confirmation prompt, so a split or merge there goes
        // ahead without stopping.
        other.ui.prompter->answers = {true};
        return BillMoves(other.session, other.dm);
    }

    // Runs meanwhile once, the next time this workstation reads its clock: between what a step
    // read and what it writes.
    void meanwhile(std::function<void()> step)
    {
        // The step is moved out and cleared before it runs, so a clock read inside the step itself
        // does not run it again. Every read, the first included, returns FixedNow plus ten
        // minutes.
        session().setClock([this, step = std::move(step)]() mutable {
            if (step) {
                const auto once = std::move(step);
                step = nullptr;
                once();
            }
            return FixedNow.addSecs(10 * 60);
        });
    }

    // Bills by main room, then cards.
    QStringList moneyHeld()
    {
        QStringList held;
        // Reads straight from the server database, not through either desk, so it shows what both
        // desks actually committed.
        db::Database database = server.openDatabase();
        // Columns 7 to 9 are subqueries per bill: the sum of line totals, the count of room rows,
        // and TotalTime summed over timed lines only (UseTime > 0). A null discount reads as 1.
        db::Statement bills = database.prepare(QStringLiteral(
            "select M.R_ID, coalesce(M.Discount,1), M.YJTotal, M.isFinish, M.GWay, M.BankCardNo, M.GTotal, "
            "(select coalesce(sum(Total),0) from D_XFDetail D where D.BNo=M.BNo), "
            "(select count(*) from D_XFMasterRoom R where R.BNo=M.BNo), "
            "(select coalesce(sum(TotalTime),0) from D_XFDetail D where D.BNo=M.BNo and D.UseTime>0) "
            "from D_XFMaster M order by M.R_ID"));
        // Prints a column as money text. In the expected lists, discount 0.5 prints as "0.5" and 1
        // as "1".
        const auto yuan = [&](db::Statement& row, int column) {
            return Money::fromDouble(row.value(column).toDouble()).toString();
        };
        while (bills.step()) {
            const bool settled = bills.value(3).toInt() != 0;
            // A settled bill appends GTotal, GWay and BankCardNo, with no space between the last
            // two. A cash settlement with no card prints "settled 100 现金", and a merged-away bill
            // with an empty GWay ends in "settled -200 ".
            held << QStringLiteral("%1 discount %2 lines %3 deposit %4 rooms %5 minutes %6 %7")
                        .arg(bills.value(0).toString(), yuan(bills, 1), yuan(bills, 7), yuan(bills, 2),
                             bills.value(8).toString(), bills.value(9).toString(),
                             settled ? QStringLiteral("settled %1 %2%3")
                                           .arg(yuan(bills, 6), bills.value(4).toString(), bills.value(5).toString())
                                     : QStringLiteral("open"));
        }
        db::Statement cards = database.prepare(
            QStringLiteral("select P_VIP, VIPType, VIPMoney, VIPUseTimes, VIPNoRecord from P_VIP order by P_VIP"));
        while (cards.step()) {
            // Uses and points are printed through the money conversion too, just as the balance
            // is.
            held << QStringLiteral("%1 %2 balance %3 uses %4 points %5")
                        .arg(cards.value(0).toString(), cards.value(1).toString(), yuan(cards, 2), yuan(cards, 3),
                             yuan(cards, 4));
        }
        return held;
    }

    // The second workstation, connected to the same server as the first desk.
    SecondWorkstation other{server};
    // Answers for the first desk's payment prompts, consumed from the front.
    QList<GathReturnAnswer> payments;
    // What the joint-payment dialog returns. It stays empty unless a case fills it.
    std::optional<JointPayment> joint;
};

GathReturnAnswer cash()
{
    // An accepted answer paying in 现金, with every other field empty.
    return {true, QString(), QString(), QStringLiteral("现金"), QString()};
}

// A bill on A01 and A02 with tea on A01 (2 x 20) and beer on A02 (5 x 20).
QString billOfTwoRooms(TwoDesks& t)
{
    // Leaves line totals of 40 on A01 and 100 on A02. These are the numbers the split cases expect
    // to see divided between the two bills.
    const QString bill = t.openBill({QStringLiteral("A01"), QStringLiteral("A02")});
    t.addLine(bill, QStringLiteral("A01"), QStringLiteral("绿茶"), "20", "2");
    t.addLine(bill, QStringLiteral("A02"), QStringLiteral("啤酒"), "20", "5");
    return bill;
}

// A bill on A01 with tea (2 x 20) and the card attached at the first desk's checkout.
QString billWithCard(TwoDesks& t, const QString& type, const char* balance, int usesBought = 0)
{
    t.addCard(type, balance, 0.5, usesBought);
    const QString bill = t.openBill({QStringLiteral("A01")});
    t.addLine(bill, QStringLiteral("A01"), QStringLiteral("绿茶"), "20", "2");
    auto window = t.checkoutHere(bill);
    window->show();
    EXPECT_TRUE(window->attachCardByNumber(Card));
    return bill;
}

// The first desk settles the bill with a card attached while the second changes the card.
void settleAfterCardChange(TwoDesks& t, const QString& type, const char* balance, int usesBought, const char* change,
                           SettlementKind kind)
{
    const QString bill = billWithCard(t, type, balance, usesBought);
    // This window is opened before the card change, so it holds the card as it was when attached.
    auto window = t.checkoutHere(bill);
    window->show();
    // Runs the change on the server through the second desk's connection, binding the card number
    // as the only parameter.
    t.other.dm.SocketCon().execute(QStringLiteral("DPSQL"), QString::fromUtf8(change), {Card});
    JointPayment parts;
    // Pays the whole amount due from the card's stored value, with one cash answer queued in case
    // the first desk asks for a payment.
    parts.storedValue = window->amountDue();
    parts.storedValueCardNo = Card;
    t.joint = parts;
    t.payments << cash();
    // The settlement must fail, and the window must then show the card type the server now holds,
    // not the type it read earlier.
    EXPECT_FALSE(window->settle(kind));
    EXPECT_EQ(window->TCDMaster.field(QStringLiteral("VIPType")).asString(),
              t.serverValue(QStringLiteral("select VIPType from P_VIP where P_VIP=?"), {Card}).toString())
        << "the bill is shown with the card as it is";
}

const Case Cases[] = {
    {"a discount for a card attached after a split moved a line away stays on this bill",
     [](TwoDesks& t) {
         t.addCard(QStringLiteral("折扣卡"), "0", 0.5);
         const QString bill = billOfTwoRooms(t);
         auto window = t.checkoutHere(bill);
         window->show();
         // The split happens after this window loaded both lines. The first attach fails and
         // reloads the bill, and the second attach succeeds on the one line left.
         ASSERT_EQ(t.movesThere().split(bill, {QStringLiteral("A02")}), BillMoves::Outcome::Done);
         EXPECT_FALSE(window->attachCardByNumber(Card)) << "the window held the beer the split took";
         EXPECT_EQ(window->TCDDetail.recordCount(), 1) << "the bill is shown again as the split left it";
         EXPECT_TRUE(window->attachCardByNumber(Card));
     },
     {"A01 discount 0.5 lines 20 deposit 0 rooms 1 minutes 0 open", "A02 discount 1 lines 100 deposit 0 rooms 1 minutes 0 open",
      "V1 折扣卡 balance 0 uses 0 points 0"}},

    {"a recalculation that read the card before a detach writes no discount",
     [](TwoDesks& t) {
         const QString bill = billWithCard(t, QStringLiteral("折扣卡"), "0");
         auto there = t.checkoutThere(bill);
         t.meanwhile([&] {
             there->show();
             EXPECT_TRUE(there->detachCard());
         });
         t.checkoutHere(bill)->show();
     },
     {"A01 discount 1 lines 40 deposit 0 rooms 1 minutes 0 open", "V1 折扣卡 balance 0 uses 0 points 0"}},

    {"a void made from another bill's window cancels the payment it voids",
     [](TwoDesks& t) {
         const QString bill = t.openBill({QStringLiteral("A01")});
         t.addLine(bill, QStringLiteral("A01"), QStringLiteral("绿茶"), "20", "2");
         const QString otherBill = t.openBill({QStringLiteral("A03")});
         auto window = t.checkoutHere(bill);
         window->show();
         t.payments << GathReturnAnswer{true, QString(), QString(), QStringLiteral("银联刷卡"), QStringLiteral("REF1")};
         // Makes the first settlement throw a server error right after its rooms step, leaving a
         // bank payment referenced REF1 behind.
         window->afterStep = [](const QString& step) {
             if (step == QStringLiteral("rooms"))
                 throw remote::RemoteError(remote::ErrorKind::ServerError, QStringLiteral("disk full"));
         };
         EXPECT_FALSE(window->settle(SettlementKind::Cash));
         window->afterStep = nullptr;
         auto voiding = t.checkoutHere(otherBill);
         // The void is made from an unrelated bill's window. The later cash settlement of the
         // first bill must still succeed.
         voiding->bankVoid = [] { return QStringLiteral("REF1"); };
         voiding->voidBankPayment();
         t.payments << cash();
         EXPECT_TRUE(window->settle(SettlementKind::Cash));
     },
     {"A01 discount 1 lines 40 deposit 0 rooms 1 minutes 0 settled 100 现金", "A03 discount 1 lines 0 deposit 0 rooms 1 minutes 0 open"}},

    {"a bill edit opened before a merge keeps the merged deposit",
     [](TwoDesks& t) {
         const QString bill = t.openBill({QStringLiteral("A01")}, "0");
         const QString merged = t.openBill({QStringLiteral("A02")}, "200");
         // The edit loads the bill before the other desk merges A02 and its 200 deposit into it.
         // Saving the stale 50 must fail, leaving deposit 200 and both room rows on A01.
         BillOpening edit(t.session(), t.client.dm);
         ASSERT_TRUE(edit.startEdit(bill));
         ASSERT_EQ(t.movesThere().merge(bill, QStringLiteral("A01"), {QStringLiteral("A02"), merged}),
                   BillMoves::Outcome::Done);
         edit.setDeposit(money("50"));
         EXPECT_EQ(edit.save(), BillOpening::Outcome::Failed);
     },
     {"A01 discount 1 lines 40 deposit 200 rooms 2 minutes 0 open",
      "A02 discount 1 lines 0 deposit 200 rooms 0 minutes 0 settled -200 "}},

    {"a bill edit opened before a split leaves the new bill its room",
     [](TwoDesks& t) {
         const QString bill = billOfTwoRooms(t);
         // Loaded before the split, so saving the stale room list must fail, and A02 keeps its own
         // bill.
         BillOpening edit(t.session(), t.client.dm);
         ASSERT_TRUE(edit.startEdit(bill));
         ASSERT_EQ(t.movesThere().split(bill, {QStringLiteral("A02")}), BillMoves::Outcome::Done);
         edit.setRemark(QStringLiteral("改"));
         EXPECT_EQ(edit.save(), BillOpening::Outcome::Failed);
     },
     {"A01 discount 1 lines 40 deposit 0 rooms 1 minutes 0 open", "A02 discount 1 lines 100 deposit 0 rooms 1 minutes 0 open"}},

    {"the board's refresh keeps the minutes KVTech ended a service with",
     [](TwoDesks& t) {
         const QString bill = t.openBill({QStringLiteral("A01")});
         // Inserts a 60-minute timed service that began 30 minutes before FixedNow, with TotalTime
         // 0.
         t.serverSql(QStringLiteral("insert into D_XFDetail(BNo,R_ID,G_Name,S_Price,YPrice,Amount,Discount,Total,UseTime,"
                                    "BeginDate,EID,EName,TotalTime,EFD) values(?,'A01','足疗',88,88,1,1,88,60,?,'J001',"
                                    "'技师J001',0,?)"),
                    {bill, FixedNow.addSecs(-30 * 60), Branch});
         const qint64 line = t.serverValue(QStringLiteral("select Aut_ID from D_XFDetail where UseTime>0")).toLongLong();
         // The other desk ends the service while the board refresh is between its clock read and
         // its write. The refresh must leave the 30 minutes the end recorded.
         t.meanwhile([&] {
             EXPECT_EQ(TimedServiceLines(t.other.session, t.other.dm).end(line), TimedServiceLines::Outcome::Done);
         });
         ReminderPass(t.session(), t.client.dm).updateRunningTimes();
     },
     {"A01 discount 1 lines 88 deposit 0 rooms 1 minutes 30 open"}},

    {"stored value of a card made a points card after it was attached is refused",
     [](TwoDesks& t) {
         // The type change makes stored-value payment refused. The balance stays 500 and the bill
         // stays open.
         settleAfterCardChange(t, QStringLiteral("储值卡"), "500", 0, "update P_VIP set VIPType='积分卡' where P_VIP=?",
                               SettlementKind::Joint);
     },
     {"A01 discount 0.5 lines 20 deposit 0 rooms 1 minutes 0 open", "V1 积分卡 balance 500 uses 0 points 0"}},

    {"stored value of a card stopped after it was attached is refused",
     [](TwoDesks& t) {
         // A stopped card keeps its type, and its balance is left untouched.
         settleAfterCardChange(t, QStringLiteral("储值卡"), "500", 0, "update P_VIP set VIPStatus='停止使用' where P_VIP=?",
                               SettlementKind::Joint);
     },
     {"A01 discount 0.5 lines 20 deposit 0 rooms 1 minutes 0 open", "V1 储值卡 balance 500 uses 0 points 0"}},

    {"uses of a count card reported lost after it was attached are refused",
     [](TwoDesks& t) {
         // Cash settlement with a lost count card must not take any of its 10 bought uses.
         settleAfterCardChange(t, QStringLiteral("计次卡"), "0", 10, "update P_VIP set VIPStatus='挂失' where P_VIP=?",
                               SettlementKind::Cash);
     },
     {"A01 discount 0.5 lines 20 deposit 0 rooms 1 minutes 0 open", "V1 计次卡 balance 0 uses 0 points 0"}},
};

TEST_P(TwoDesks, MoneyIsRightAfterBothHaveActed)
{
    // Runs the case's steps on this fixture, then compares the server's money with the expected
    // list.
    GetParam().act(*this);
    EXPECT_EQ(moneyHeld(), GetParam().money);
}

// One test per entry of Cases, each with a fresh fixture from SetUp.
INSTANTIATE_TEST_SUITE_P(Cases, TwoDesks, ::testing::ValuesIn(Cases));

} // namespace
