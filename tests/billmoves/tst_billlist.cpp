// The business bill list's statement, period and colours, and reopening a settled bill.
#include "billmoves/BillMovesTestSupport.h"
#include "dataset/ClientDataset.h"
#include "frontdesk/billlist/BillList.h"
#include "frontdesk/billmoves/BillMoves.h"
#include "frontdesk/shift/CashierShift.h"
#include "text/SqlText.h"

#include <QApplication>

using namespace kv;
using namespace kv::frontdesk;
using namespace kv::test;

namespace {

// Fixture over BillMovesTest with helpers that settle bills, either straight in the server tables
// or through CheckoutBill, and reopen them through one shared BillReopening. It also reads back
// the business bill list's rows as text.
class BillListTest : public BillMovesTest {
protected:
    // Settles the bill as checkout does: the header with the kind, its room rows with -1.
    void settle(const QString& bill, int kind, QVariantMap more = {})
    {
        // QVariantMap::insert replaces an existing key, so a caller's isFinish or GType in more is
        // overwritten by -1 and the given kind.
        more.insert(QStringLiteral("isFinish"), -1);
        more.insert(QStringLiteral("GType"), kind);
        // GathDate falls back to FixedNow only when the caller gave none; the period test passes
        // its own settling time here.
        if (!more.contains(QStringLiteral("GathDate")))
            more.insert(QStringLiteral("GathDate"), FixedNow);
        // The map iterates in key order, so each "key=?" stays paired with its value. For example,
        // {GType, GathDate, isFinish} yields "GType=?,GathDate=?,isFinish=?", because 'T' sorts
        // before 'a' and lowercase keys come last.
        QStringList assignments;
        QVariantList values;
        for (auto it = more.cbegin(); it != more.cend(); ++it) {
            assignments << it.key() + QStringLiteral("=?");
            values << it.value();
        }
        // The bill number goes last because the where placeholder follows every set placeholder.
        values << bill;
        serverSql(QStringLiteral("update D_XFMaster set %1 where BNo=?").arg(assignments.join(u',')), values);
        // Every room row gets GType -1 rather than the header's kind, so the list shows a bill
        // settled this way once, under its header room and kind.
        serverSql(QStringLiteral("update D_XFMasterRoom set isFinish=-1,GType=-1 where BNo=?"), {bill});
    }

    // Settles the bill at the checkout at the session's time under the shift: cash, or signed off
    // by manager M002.
    void settleAtCheckout(const QString& bill, SettlementKind kind, int shift, const QDateTime& at)
    {
        // From here on the session's clock returns at, which the checkout takes as its settling
        // time; later calls keep this clock until it is set again.
        session().setClock([at] { return at; });
        // The user, shift and shift user are set so the settlement is booked under shift; the
        // shift test later finds BCAut_ID equal to the shift passed here.
        session().UserAutID = 1;
        session().ShiftAutID = shift;
        session().ShiftUserAutID = 1;
        // Every return prompt of the checkout is answered yes, with 现金 as the way of payment.
        session().dialogs().askGathReturn = [](Money) {
            return GathReturnAnswer{true, QString(), QString(), QStringLiteral("现金"), QString()};
        };
        CheckoutDialogs dialogs;
        // The sign-off dialog always signs as M002; the sign-off test finds that number in the
        // header's QEID.
        dialogs.signOff = [] { return ManagerSignature{QStringLiteral("M002"), QStringLiteral("李经理")}; };
        // The checkout works over the client's socket connection and is pointed at the bill's own
        // header room before it is shown.
        CheckoutBill checkout(session(), client.dm.SocketCon(), dialogs);
        checkout.RoomID = header(bill, "R_ID").toString();
        checkout.BillNo = bill;
        checkout.show();
        // An ASSERT in a void helper only leaves the helper; the calling test goes on after a
        // failed settlement, with the prompted messages in the failure text.
        ASSERT_TRUE(checkout.settle(kind)) << messages().join(u'|').toStdString();
    }

    // Reopens the bill through the fixture's BillReopening with the clock at at, and requires the
    // Reopened outcome.
    void reopenAt(const QString& bill, const QDateTime& at)
    {
        session().setClock([at] { return at; });
        // One yes is queued because a reopen asks the operator one question; the sign-off test
        // checks that 2099 is the only question asked.
        client.ui.prompter->answers = {true};
        ASSERT_EQ(reopening.reopen(bill), BillReopening::Outcome::Reopened) << messages().join(u'|').toStdString();
    }

    // Returns the bill list's rows for condition as "BNo R_ID GTName" strings. The condition must
    // be a bare SQL expression, since it is appended after " where "; "1=1" lists everything.
    // Ordering by BNo, R_ID and GType makes the result comparable with a fixed list.
    QStringList listed(const QString& condition)
    {
        ClientDataset rows;
        rows.setConnection(&client.dm.SocketCon());
        rows.open(billListStatement(Branch) + QStringLiteral(" where ") + condition + QStringLiteral(" order by BNo,R_ID,GType"));
        QStringList found;
        for (rows.first(); !rows.eof(); rows.next())
            found << rows.field("BNo").asString() + u' ' + rows.field("R_ID").asString() + u' ' + rows.field("GTName").asString();
        return found;
    }

    // signOffs counts how often BillReopening asked for a manager, and manager is what it gets
    // back. Resetting manager makes the sign-off come back empty.
    int signOffs = 0;
    std::optional<ManagerSignature> manager = ManagerSignature{QStringLiteral("M001"), QStringLiteral("王经理")};
    // Members initialise in declaration order, so signOffs and manager exist before reopening. The
    // lambda reads manager through this at call time, so a test can change or reset it after
    // construction.
    BillReopening reopening{session(), client.dm, [this] {
                                ++signOffs;
                                return manager;
                            }};
};

TEST_F(BillListTest, HeadersAndRoomRowsSettledOnTheirOwnAreListedOnceWithTheirKinds)
{
    const QString whole = openBill({QStringLiteral("A01"), QStringLiteral("A02")});
    const QString byRoom = openBill({QStringLiteral("A03"), QStringLiteral("A04")});
    const QString open = openBill({QStringLiteral("A05")});
    // Only whole's header is settled, as cash (kind 0); its room rows get GType -1 from settle.
    settle(whole, 0);
    // byRoom's header stays open while its two room rows are settled on their own, A03 with kind 3
    // and A04 with kind 1.
    serverSql(QStringLiteral("update D_XFMasterRoom set isFinish=-1,GType=3 where BNo=? and R_ID='A03'"), {byRoom});
    serverSql(QStringLiteral("update D_XFMasterRoom set isFinish=-1,GType=1 where BNo=? and R_ID='A04'"), {byRoom});
    // A settled bill of OtherBranch is inserted directly; it is absent from the expected list
    // because the statement is built for Branch.
    serverSql(QStringLiteral("insert into D_XFMaster(BNo,R_ID,OpenDate,GType,isFinish,EFD) values('XF-OTHER','C01',?,0,-1,?)"),
              {FixedNow, OtherBranch});

    // whole appears once, under A01, although it has two rooms. byRoom shows its open header under
    // A03 as 未结账 plus its two settled room rows. So kind 3 reads 会员挂账, kind 1 reads 经理签单, kind 0
    // reads 现金收款, and an unsettled row reads 未结账.
    EXPECT_EQ(listed(QStringLiteral("1=1")),
              (QStringList{whole + QStringLiteral(" A01 现金收款"), byRoom + QStringLiteral(" A03 未结账"),
                           byRoom + QStringLiteral(" A03 会员挂账"), byRoom + QStringLiteral(" A04 经理签单"),
                           open + QStringLiteral(" A05 未结账")}));
}

// 实收金额 is what the guest handed over: cash or card taken, every part of a joint payment
// (stored value included), nothing for a sign-off or a free bill.
TEST_F(BillListTest, TheReceivedAmountCountsEveryKindTheBillWasPaidBy)
{
    // Each entry is a settlement kind, the header columns to write and the expected SSTotal text.
    // In the kind-0 entry the shown 59.4 is GTotal although CashTotal holds 100. In the kind-4
    // entries the parts come to 59.4: 20 plus 39.4, 0 plus 59.4, and 50 (20 cash and 30 bank card)
    // plus 9.4 ticket.
    const struct {
        int kind;
        QVariantMap columns;
        const char* received;
    } bills[] = {
        {0, {{QStringLiteral("GTotal"), 59.4}, {QStringLiteral("CashTotal"), 100}}, "59.4"},
        {4, {{QStringLiteral("GTotal"), 20}, {QStringLiteral("CashTotal"), 20}, {QStringLiteral("CriedCardTotal"), 39.4}}, "59.4"},
        {4, {{QStringLiteral("GTotal"), 0}, {QStringLiteral("CriedCardTotal"), 59.4}}, "59.4"},
        {4, {{QStringLiteral("GTotal"), 50}, {QStringLiteral("CashTotal"), 20}, {QStringLiteral("BankCardTotal"), 30},
             {QStringLiteral("TicketTotal"), 9.4}}, "59.4"},
        {1, {{QStringLiteral("GTotal"), 0}}, "0"},
        {2, {{QStringLiteral("GTotal"), 0}}, "0"},
    };
    QStringList expected;
    int room = 1;
    for (const auto& paid : bills) {
        // The rooms run A01, A02 and so on: the number is padded to two digits with '0', so 1
        // becomes "01".
        const QString bill = openBill({QStringLiteral("A%1").arg(room++, 2, 10, QLatin1Char('0'))});
        settle(bill, paid.kind, paid.columns);
        // The expectation goes through Money so it has the list's "0.00" form: "59.4" becomes
        // "59.40" and "0" becomes "0.00". The optional from parse is dereferenced unchecked, so
        // each received text must parse.
        expected << bill + u' ' + Money::parse(QString::fromLatin1(paid.received))->format(u"0.00");
    }
    ClientDataset rows;
    rows.setConnection(&client.dm.SocketCon());
    // There is no where clause, and the rows are compared in BNo order against the expectations
    // built in opening order. The test therefore needs openBill's bill numbers to sort in the
    // order the bills were opened.
    rows.open(billListStatement(Branch) + QStringLiteral(" order by BNo"));
    QStringList shown;
    for (rows.first(); !rows.eof(); rows.next())
        shown << rows.field("BNo").asString() + u' ' + rows.field("SSTotal").asMoney().format(u"0.00");
    EXPECT_EQ(shown, expected);
}

TEST_F(BillListTest, ThePeriodIsByOpeningOrBySettlingTimeToTheSecond)
{
    const QString early = openBill({QStringLiteral("A01")});
    const QString late = openBill({QStringLiteral("A02")});
    // early opens one second before dayBegin and is settled half an hour after it. late keeps the
    // opening time openBill gave it, which the first check shows falls inside the day.
    serverSql(QStringLiteral("update D_XFMaster set OpenDate=? where BNo=?"), {QDateTime(QDate(2024, 3, 4), QTime(23, 59, 59)), early});
    settle(early, 0, {{QStringLiteral("GathDate"), QDateTime(QDate(2024, 3, 5), QTime(0, 30, 0))}});
    const QDateTime dayBegin(QDate(2024, 3, 5), QTime(0, 0, 0));
    const QDateTime dayEnd(QDate(2024, 3, 5), QTime(23, 59, 59));

    // With false the period applies to the opening time, so only late is listed; early opened one
    // second too soon.
    EXPECT_EQ(listed(billPeriodCondition(false, dayBegin, dayEnd)), QStringList{late + QStringLiteral(" A02 未结账")});
    // With true the period applies to the settling time: early's settlement is inside the day, and
    // late has none.
    EXPECT_EQ(listed(billPeriodCondition(true, dayBegin, dayEnd)), QStringList{early + QStringLiteral(" A01 现金收款")});
    // An end one second before early's settlement excludes it, so the bound is compared to the
    // second.
    EXPECT_EQ(listed(billPeriodCondition(true, dayBegin, QDateTime(QDate(2024, 3, 5), QTime(0, 29, 59)))), QStringList{});
    // The first show compares the opening day less one with the second date: bills opened on the
    // day after it are listed too.
    EXPECT_EQ(listed(billFirstShowCondition(QDate(2024, 3, 4), QDate(2024, 3, 4))),
              (QStringList{early + QStringLiteral(" A01 现金收款"), late + QStringLiteral(" A02 未结账")}));
    // With the first date on late's opening day, early, which opened the day before, drops out; so
    // the first date bounds the opening day from below.
    EXPECT_EQ(listed(billFirstShowCondition(QDate(2024, 3, 5), QDate(2024, 3, 6))), QStringList{late + QStringLiteral(" A02 未结账")});
}

TEST_F(BillListTest, RowsAreColouredByTheirSettlementKind)
{
    // The palette is passed in so the kind-1 case follows whatever Highlight colour the
    // application palette has.
    const QPalette palette = QApplication::palette();
    const struct {
        int kind;
        QColor colour;
    } cases[] = {{3, Qt::red}, {2, Qt::blue}, {1, palette.color(QPalette::Highlight)}, {4, Qt::black}, {0, Qt::black}, {-1, Qt::black}};
    for (const auto& row : cases)
        EXPECT_EQ(billRowColour(row.kind, palette), row.colour) << row.kind;
}

TEST_F(BillListTest, AReopenedSignOffBillIsOpenAgainWithoutItsSignatureAndLogged)
{
    const QString bill = openBill({QStringLiteral("A01"), QStringLiteral("A02")});
    // The time charge starts two hours before FixedNow, and the settlement below is one hour
    // before it, so 60 minutes are charged.
    serverSql(QStringLiteral("update D_XFMaster set XFBeginDate=? where BNo=?"), {FixedNow.addSecs(-2 * 3600), bill});
    settleAtCheckout(bill, SettlementKind::SignOff, 7, FixedNow.addSecs(-3600));
    EXPECT_EQ(header(bill, "QEID").toString(), QStringLiteral("M002"));

    reopenAt(bill, FixedNow);

    // The reopen asks exactly one question, 2099; the manager's signature comes from the fixture's
    // callback and is not a prompt.
    EXPECT_EQ(questions(), QStringList{message("2099")});
    EXPECT_EQ(header(bill, "isFinish").toInt(), 0);
    EXPECT_EQ(header(bill, "GType").toInt(), 0);
    // The sign-off's manager number and name are cleared, and CashTotal goes back to zero.
    EXPECT_TRUE(header(bill, "QEID").isNull());
    EXPECT_TRUE(header(bill, "QEName").isNull());
    EXPECT_EQ(headerMoney(bill, "CashTotal"), Money());
    EXPECT_EQ(header(bill, "GathUser").toString(), QStringLiteral("前台收银")) << "kept until settled again";
    // Both room rows are open again and stay at GType -1.
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFMasterRoom where BNo=? and isFinish=0 and GType=-1"), {bill}), 2);
    // The log keeps the settlement entry and adds the reopen entry. The reopen names M001 from the
    // fixture's manager, the original kind and an original amount of 0.00.
    EXPECT_EQ(column(QStringLiteral("select HLOG from D_XFLog where BNo=? order by Aut_ID"), {bill}),
              (QStringList{QStringLiteral("经理签单结账 : 工号:M002  经理名称:李经理"),
                           QStringLiteral("反结账操作 : 经理工号:M001  经理名称:王经理  原结账方式:经理签单  原收款金额:0.00")}));
    // Once reopened the header has GType 0, which the list reads as 现金收款 even though the bill is
    // open.
    EXPECT_EQ(listed(QStringLiteral("BNo=") + sql::quote(bill)), QStringList{bill + QStringLiteral(" A01 现金收款")});
    EXPECT_EQ(roomState(QStringLiteral("A01")), 0) << "the rooms stay free; the bill is settled again from the list";

    // Recalculating at FixedNow, an hour after the settlement, still gives 60 minutes: the hour
    // from XFBeginDate to the settlement, not the two hours to now.
    session().RecalcBill(bill);
    EXPECT_EQ(header(bill, "RTime").toInt(), 60) << "the time ends where it was settled";
}

TEST_F(BillListTest, AReopenedBillCountsInNoShiftUntilItIsSettledAgainAtCheckout)
{
    const QString bill = openBill({QStringLiteral("A01")});
    serverSql(QStringLiteral("update D_XFMaster set XFBeginDate=? where BNo=?"), {FixedNow.addSecs(-2 * 3600), bill});
    settleAtCheckout(bill, SettlementKind::Cash, 7, FixedNow.addSecs(-3600));
    // firstDue is kept to compare with the cash of the second settlement.
    const Money firstDue = headerMoney(bill, "GTotal");
    CashierShift shifts(session(), client.dm);
    // figures returns the bill count as text, so the comparison is with "1", not 1.
    EXPECT_EQ(shifts.figures(7).bills, QStringLiteral("1"));

    reopenAt(bill, FixedNow);
    // After the reopen, shift 7 no longer counts the bill or its cash.
    EXPECT_EQ(shifts.figures(7).bills, QStringLiteral("0"));
    EXPECT_EQ(shifts.figures(7).cash, Money());

    // The second settlement is made under shift 8 at FixedNow, an hour after the first.
    settleAtCheckout(bill, SettlementKind::Cash, 8, FixedNow);
    // RTime stays 60 because the time charge ends at the first settlement, so shift 8's cash
    // equals the first due amount.
    EXPECT_EQ(header(bill, "RTime").toInt(), 60) << "charged up to the first settlement";
    EXPECT_NE(header(bill, "isFinish").toInt(), 0);
    EXPECT_EQ(header(bill, "BCAut_ID").toInt(), 8);
    EXPECT_EQ(shifts.figures(8).bills, QStringLiteral("1"));
    EXPECT_EQ(shifts.figures(8).cash, firstDue);
}

// The end of the time charge is the first settlement's, however often the bill is settled and
// reopened again.
TEST_F(BillListTest, ABillSettledAndReopenedTwiceIsChargedItsTimeOnce)
{
    const QString bill = openBill({QStringLiteral("A01")});
    serverSql(QStringLiteral("update D_XFMaster set XFBeginDate=? where BNo=?"), {FixedNow.addSecs(-2 * 3600), bill});
    // Two hours after XFBeginDate with the first settlement an hour before FixedNow, the room
    // charge is one hour, which is 88.
    settleAtCheckout(bill, SettlementKind::Cash, 7, FixedNow.addSecs(-3600));
    const Money firstDue = headerMoney(bill, "GTotal");
    const Money roomCharge = headerMoney(bill, "RTotal");
    EXPECT_EQ(roomCharge, money("88"));

    // Reopened at FixedNow, settled again an hour later and reopened two hours after FixedNow.
    // Each later recalculation still ends the time at the first settlement.
    reopenAt(bill, FixedNow);
    settleAtCheckout(bill, SettlementKind::Cash, 7, FixedNow.addSecs(3600));
    reopenAt(bill, FixedNow.addSecs(2 * 3600));
    session().RecalcBill(bill);

    // RTime, RTotal and GTotal all equal their values from the first settlement.
    EXPECT_EQ(header(bill, "RTime").toInt(), 60);
    EXPECT_EQ(headerMoney(bill, "RTotal"), roomCharge);
    EXPECT_EQ(headerMoney(bill, "GTotal"), firstDue);
}

// A bill merged into another was closed without a settlement; its room part is charged on the
// other bill.
TEST_F(BillListTest, ABillMergedIntoAnotherIsNotReopened)
{
    const QString bill = openBill({QStringLiteral("A01")});
    const QString merged = openBill({QStringLiteral("A04")});
    BillMoves moves(session(), client.dm);
    client.ui.prompter->answers = {true};
    // merged's single room A04 is merged into bill at A01, which closes merged without a
    // settlement.
    ASSERT_EQ(moves.merge(bill, QStringLiteral("A01"), {QStringLiteral("A04"), merged}), BillMoves::Outcome::Done);
    const QString before = snapshot();

    client.ui.prompter->answers = {true};
    // The reopen is refused with 9342 before any manager is asked, and the snapshot shows nothing
    // was written.
    EXPECT_EQ(reopening.reopen(merged), BillReopening::Outcome::Refused);

    EXPECT_EQ(messages(), QStringList{message("9342")});
    EXPECT_EQ(signOffs, 0);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(BillListTest, ABillWithAMemberCardIsRefusedBeforeTheManagerIsAsked)
{
    const QString bill = openBill({QStringLiteral("A01")});
    // The cash settlement carries member card 5 in VIPAut_ID, which makes the reopen refuse with
    // 2100.
    settle(bill, 0, {{QStringLiteral("VIPAut_ID"), 5}});
    const QString before = snapshot();
    client.ui.prompter->answers = {true};
    EXPECT_EQ(reopening.reopen(bill), BillReopening::Outcome::Refused);
    EXPECT_EQ(messages(), QStringList{message("2100")});
    // The refusal comes before the sign-off: signOffs is still 0, and no table changed.
    EXPECT_EQ(signOffs, 0);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(BillListTest, AReopenNeedsTheOperatorsYesTheManagerAndASettledBill)
{
    const QString bill = openBill({QStringLiteral("A01")});
    // GTotal 88 is set so there is a settled amount to take back.
    settle(bill, 0, {{QStringLiteral("GTotal"), 88}});
    const QString before = snapshot();

    // The operator's no cancels before the manager is asked.
    client.ui.prompter->answers = {false};
    EXPECT_EQ(reopening.reopen(bill), BillReopening::Outcome::Cancelled);
    EXPECT_EQ(signOffs, 0);

    // An empty signature cancels after one sign-off request, and leaves every table as it was.
    manager.reset();
    client.ui.prompter->answers = {true};
    EXPECT_EQ(reopening.reopen(bill), BillReopening::Outcome::Cancelled);
    EXPECT_EQ(signOffs, 1);
    EXPECT_EQ(snapshot(), before);

    manager = ManagerSignature{QStringLiteral("M001"), QStringLiteral("王经理")};
    // afterStep is called with the name of each finished step; throwing after "rooms" breaks the
    // reopen midway. The refusal, the unchanged snapshot and message 1030 show the written steps
    // were undone.
    reopening.afterStep = [](const QString& step) {
        if (step == QStringLiteral("rooms"))
            throw std::runtime_error("the connection broke");
    };
    client.ui.prompter->answers = {true};
    EXPECT_EQ(reopening.reopen(bill), BillReopening::Outcome::Refused);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(messages().last(), message("1030"));

    reopening.afterStep = nullptr;
    // The bill is reopened behind the reopening's back. The snapshot is taken after that write, so
    // the refusal with 9200 is checked to change nothing further.
    serverSql(QStringLiteral("update D_XFMaster set isFinish=0 where BNo=?"), {bill});
    const QString reopenedElsewhere = snapshot();
    client.ui.prompter->answers = {true};
    EXPECT_EQ(reopening.reopen(bill), BillReopening::Outcome::Refused);
    EXPECT_EQ(messages().last(), message("9200"));
    EXPECT_EQ(snapshot(), reopenedElsewhere);
}

} // namespace
