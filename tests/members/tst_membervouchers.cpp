// The windows of one member's vouchers as the desk works them: the top-up with its printout, the
// points adjustment, the redemption and the member's history, opened from the member editor.
#include "members/MemberTestSupport.h"

#include "common/LostAnswerTransport.h"

#include "framework/grids/DataGrid.h"
#include "framework/grids/DateEdit.h"
#include "members/UBaseVIPDHRecord.h"
#include "members/UBaseVIPEdit.h"
#include "members/UBaseVIPHistory.h"
#include "members/UBaseVIPMoney.h"
#include "members/UBaseVIPRecord.h"
#include "members/UBaseVIPSearch.h"

#include <QStackedWidget>

using namespace kv;
using namespace kv::members;
using namespace kv::test;

namespace {

class VoucherWindows : public MemberTest {
protected:
    void SetUp() override
    {
        MemberTest::SetUp();
        // The print dialog is replaced by a recorder. It keeps each template number and a
        // "name:count" line for the datasets, such as "CDVIP:1 CDRecord:0 CDMoney:1". It also
        // keeps the SJMoney field of the last dataset, which holds the voucher's credited amount.
        session().dialogs().printWithTemplate = [this](const PrintRequest& request) {
            printed << request.templateNumber;
            QStringList names;
            for (const PrintDataset& dataset : request.datasets)
                names << dataset.name + u':' + QString::number(dataset.dataset->recordCount());
            printedDatasets << names.join(u' ');
            if (!request.datasets.empty())
                printedVoucher = request.datasets.back().dataset->field(QStringLiteral("SJMoney")).asString();
        };
        // V1 starts with VIPMoney 100, VIPRecord 120, VIPNoRecord 80 and VIPUseRecord 40. The
        // expected figures below are derived from these values, e.g. an adjustment of -20 leaves
        // 100 and 60.
        memberId = addMember(QStringLiteral("V1"), {{QStringLiteral("VIPMoney"), 100}, {QStringLiteral("VIPRecord"), 120},
                                                     {QStringLiteral("VIPNoRecord"), 80}, {QStringLiteral("VIPUseRecord"), 40}});
    }

    // Works for any voucher window that has a MemberAutID and a session and data module
    // constructor.
    template <typename Window>
    std::unique_ptr<Window> open(qint64 member)
    {
        auto window = std::make_unique<Window>(session(), client.dm);
        // The member is set before show, so the window displays that member's figures as soon as
        // it opens.
        window->MemberAutID = member;
        window->show();
        return window;
    }

    qint64 memberId = 0;
    QStringList printed;
    QStringList printedDatasets;
    QString printedVoucher;
};

} // namespace

TEST_F(VoucherWindows, ATopUpIsSavedFromTheOperatorsShiftAndPrinted)
{
    auto window = open<TFrmBaseVIPMoney>(memberId);
    EXPECT_EQ(window->shownValue(QStringLiteral("VIPMoney")), QStringLiteral("100.00"));
    EXPECT_EQ(window->kindBox()->currentText(), QStringLiteral("现金充值"));
    // Typed rather than set, so the window reacts as to typing and copies the amount into the
    // credited box. The credited box is then overwritten with 330.
    typeInto(window->paidBox(), QStringLiteral("300"));
    EXPECT_EQ(window->creditedBox()->text(), QStringLiteral("300")) << "the credited amount follows the amount paid";
    window->creditedBox()->setText(QStringLiteral("330"));

    // The print button shows the voucher as typed, before it is saved.
    click(*window, "btnPrint");
    // The print before OK carries the typed 330, and no P_VIPMoney row exists yet.
    EXPECT_EQ(printedVoucher, QStringLiteral("330"));
    EXPECT_EQ(count("P_VIPMoney"), 0);

    window->ok();
    EXPECT_EQ(messages(), messagesOf({"1029"}));
    EXPECT_TRUE(window->saved());
    EXPECT_FALSE(window->okButton()->isEnabled());
    EXPECT_FALSE(window->paidBox()->isEnabled());
    // The balance rises by the credited amount, not the paid one: 100 + 330 = 430.
    EXPECT_EQ(member("VIPMoney", QStringLiteral("V1")).toDouble(), 430);
    EXPECT_EQ(window->shownValue(QStringLiteral("VIPMoney")), QStringLiteral("430.00"));
    EXPECT_EQ(serverValue(QStringLiteral("select BCAut_ID from P_VIPMoney")).toInt(), 7);
    // After OK the stored voucher goes to template 883005 with the member and the points voucher.
    EXPECT_EQ(printed, (QStringList{"883005", "883005"}));
    EXPECT_EQ(printedDatasets.last(), QStringLiteral("CDVIP:1 CDRecord:0 CDMoney:1"));
    EXPECT_EQ(window->CDMoney.field(QStringLiteral("PYID")).asString(), window->voucherNo());
    EXPECT_EQ(window->CDMoney.field(QStringLiteral("TotalMoney")).asMoney(), money("430"));

    // A second OK on the saved window must leave the single stored row.
    window->ok();
    EXPECT_EQ(count("P_VIPMoney"), 1) << "a saved voucher is not saved again";
}

TEST_F(VoucherWindows, TopUpRefusalsComeBeforeTheShiftAndSaveNothing)
{
    // The first case needs a member of another card type, so one is added here.
    const qint64 countCard = addMember(QStringLiteral("C1"), {{QStringLiteral("VIPType"), QStringLiteral("计次卡")}});
    const struct {
        const char* what;
        qint64 member;
        const char* paid;
        const char* credited;
        int shift;
        const char* code;
    } cases[] = {
        {"a count card", countCard, "100", "100", -1, "9260"},
        {"nothing paid", memberId, "", "", -1, "2041"},
        {"credited of the other sign", memberId, "100", "-100", -1, "9262"},
        {"paid back more than held", memberId, "-200", "-200", -1, "9261"},
        {"no open shift", memberId, "100", "100", -1, "2060"},
        {"another operator's shift", memberId, "100", "100", 2, "2061"},
    };
    // Prompts are cleared for each case, so messages() holds only that case's single refusal.
    for (const auto& c : cases) {
        client.ui.prompter->prompts.clear();
        // Both shift fields get -1 (no shift) in the first five cases. The amount refusals
        // therefore show with no shift open, which proves they are checked before the shift. The
        // last case uses shift 2, which belongs to another operator.
        session().ShiftUserAutID = c.shift;
        session().ShiftAutID = c.shift;
        auto window = open<TFrmBaseVIPMoney>(c.member);
        window->paidBox()->setText(QLatin1String(c.paid));
        window->creditedBox()->setText(QLatin1String(c.credited));
        window->ok();
        EXPECT_EQ(messages(), messagesOf({c.code})) << c.what;
        EXPECT_FALSE(window->saved()) << c.what;
    }
    // Across all six refusals nothing was stored and nothing was printed.
    EXPECT_EQ(count("P_VIPMoney"), 0);
    EXPECT_TRUE(printed.isEmpty());
}

// The choose-member button shows the member found with a fresh voucher, also after a saved one.
TEST_F(VoucherWindows, ChoosingAnotherMemberStartsAFreshVoucher)
{
    // A second member with 5 on the card, for the lookup to find.
    addMember(QStringLiteral("V2"), {{QStringLiteral("VIPMoney"), 5}});
    auto window = open<TFrmBaseVIPMoney>(memberId);
    window->paidBox()->setText(QStringLiteral("50"));
    window->creditedBox()->setText(QStringLiteral("50"));
    // The first voucher is saved so the test shows that choosing again also resets a saved window.
    window->ok();
    ASSERT_TRUE(window->saved());

    // The scripted runner answers the lookup dialog opened by btnSelect by typing V2 into it.
    runner().scripts << [](QDialog& dialog) {
        typeInto(dynamic_cast<TFrmBaseVIPSearch&>(dialog).Edit1, QStringLiteral("V2"));
    };
    click(*window, "btnSelect");
    EXPECT_FALSE(window->saved());
    EXPECT_TRUE(window->okButton()->isEnabled());
    EXPECT_TRUE(window->paidBox()->text().isEmpty());
    EXPECT_EQ(window->shownValue(QStringLiteral("P_VIP")), QStringLiteral("V2"));
    EXPECT_EQ(window->shownValue(QStringLiteral("VIPMoney")), QStringLiteral("5.00"));
}

TEST_F(VoucherWindows, AnAdjustmentChangesThePointsAndFreezesTheWindow)
{
    auto window = open<TFrmBaseVIPRecord>(memberId);
    // A zero adjustment is refused with 2042. Then -81 is refused with 9263, since it is more than
    // the 80 the member holds in VIPNoRecord.
    window->pointsBox()->setText(QStringLiteral("0"));
    window->ok();
    window->pointsBox()->setText(QStringLiteral("-81"));
    window->ok();
    EXPECT_EQ(messages(), messagesOf({"2042", "9263"}));

    // Cleared so only the saved adjustment's message remains.
    client.ui.prompter->prompts.clear();
    window->pointsBox()->setText(QStringLiteral("-20"));
    window->ok();
    EXPECT_EQ(messages(), messagesOf({"1029"}));
    EXPECT_FALSE(window->pointsBox()->isEnabled());
    // Both point figures drop by 20: 120 to 100 and 80 to 60. The stored voucher records the new
    // total, 100.
    EXPECT_EQ(member("VIPRecord", QStringLiteral("V1")).toDouble(), 100);
    EXPECT_EQ(member("VIPNoRecord", QStringLiteral("V1")).toDouble(), 60);
    EXPECT_EQ(serverValue(QStringLiteral("select TotalRecord from P_VIPRecord")).toDouble(), 100);
    EXPECT_EQ(window->shownValue(QStringLiteral("VIPNoRecord")), QStringLiteral("60.00"));
}

// The kind chooses the page; the points box takes no more than the member can redeem.
TEST_F(VoucherWindows, ARedemptionShowsThePageOfItsKindAndBooksIt)
{
    // A goods row for the replaced goods finder to return later in the test.
    insertRow(QStringLiteral("B_Goods"), {{QStringLiteral("G_ID"), QStringLiteral("G9")}, {QStringLiteral("G_Name"), QStringLiteral("毛巾")},
                                          {QStringLiteral("G_Unit"), QStringLiteral("条")}},
              {});
    auto window = open<TFrmBaseVIPDHRecord>(memberId);
    // The first kind shows page 0; choosing index 1 switches to page 1.
    EXPECT_EQ(window->kindBox()->currentText(), QStringLiteral("积分换赠品"));
    EXPECT_EQ(window->shownPage(), 0);
    window->kindBox()->setCurrentIndex(1);
    EXPECT_EQ(window->shownPage(), 1);

    // validate() takes the text and cursor position by reference. 81 is above the member's 80
    // redeemable points and is not acceptable, while 80 is.
    QString typed = QStringLiteral("81");
    int position = 2;
    EXPECT_NE(window->pointsBox()->validator()->validate(typed, position), QValidator::Acceptable);
    typed = QStringLiteral("80");
    EXPECT_EQ(window->pointsBox()->validator()->validate(typed, position), QValidator::Acceptable);

    // The first OK lacks a credited amount and is refused with 2046. After 10 is entered it saves:
    // money 100 + 10 = 110 and points 80 - 50 = 30.
    window->pointsBox()->setText(QStringLiteral("50"));
    window->ok();
    window->creditedBox()->setText(QStringLiteral("10"));
    window->ok();
    EXPECT_EQ(messages(), messagesOf({"2046", "1029"}));
    EXPECT_EQ(member("VIPMoney", QStringLiteral("V1")).toDouble(), 110);
    EXPECT_EQ(member("VIPNoRecord", QStringLiteral("V1")).toDouble(), 30);

    // A gift chosen through the goods finder.
    client.ui.prompter->prompts.clear();
    // The finder is replaced to return G9 whatever is typed or asked.
    session().dialogs().findGoods = [](const QString&, bool) { return QStringLiteral("G9"); };
    // A fresh window on the same member, which now holds 110 and 30 after the first redemption.
    window = open<TFrmBaseVIPDHRecord>(memberId);
    window->pointsBox()->setText(QStringLiteral("20"));
    // Three OKs: without goods (2044), without a quantity (2045), then saved. Points fall 30 - 20
    // = 10 and money stays at 110.
    window->ok();
    window->findGoods();
    EXPECT_EQ(window->goodsBox()->currentText(), QStringLiteral("毛巾"));
    window->ok();
    window->quantityBox()->setText(QStringLiteral("2"));
    window->ok();
    EXPECT_EQ(messages(), messagesOf({"2044", "2045", "1029"}));
    EXPECT_EQ(serverValue(QStringLiteral("select G_Name from P_VIPDHRecord where PRemark='积分换赠品'")).toString(),
              QStringLiteral("毛巾"));
    EXPECT_EQ(member("VIPMoney", QStringLiteral("V1")).toDouble(), 110);
    EXPECT_EQ(member("VIPNoRecord", QStringLiteral("V1")).toDouble(), 10);
}

// The connection breaks at the commit of OK, or before the commit reaches the server: the connection
// asks the server about the save's key before the window goes on. Kept, the window is done as after
// any OK (and prints); not kept, the voucher is still there and OK again books it once.
TEST_F(VoucherWindows, AVoucherWhoseAnswerWasLostIsBookedOnce)
{
    // Each case builds a window ready for OK and names the table it writes and the member column
    // checked against its expected value afterwards.
    const struct {
        const char* what;
        std::function<std::unique_ptr<MemberVoucherWindow>()> type;
        const char* table;
        const char* column;
        double after;
    } cases[] = {
        {"a top-up",
         [this] {
             auto window = open<TFrmBaseVIPMoney>(memberId);
             window->paidBox()->setText(QStringLiteral("300"));
             window->creditedBox()->setText(QStringLiteral("330"));
             return std::unique_ptr<MemberVoucherWindow>(std::move(window));
         },
         "P_VIPMoney", "VIPMoney", 430},
        {"a points adjustment",
         [this] {
             auto window = open<TFrmBaseVIPRecord>(memberId);
             window->pointsBox()->setText(QStringLiteral("-20"));
             return std::unique_ptr<MemberVoucherWindow>(std::move(window));
         },
         "P_VIPRecord", "VIPNoRecord", 60},
        {"a redemption",
         [this] {
             auto window = open<TFrmBaseVIPDHRecord>(memberId);
             window->kindBox()->setCurrentIndex(1);
             window->pointsBox()->setText(QStringLiteral("50"));
             window->creditedBox()->setText(QStringLiteral("10"));
             return std::unique_ptr<MemberVoucherWindow>(std::move(window));
         },
         "P_VIPDHRecord", "VIPNoRecord", 30},
    };
    for (const auto& c : cases) {
        // true: the commit reaches the server and only its answer is lost. false: the connection
        // breaks before the commit is sent.
        for (const bool reached : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (reached ? ", the answer lost" : ", the commit lost"));
            // Each round empties the voucher table and restores the member's SetUp figures, so
            // every round starts from the same state.
            serverSql(QStringLiteral("delete from %1").arg(QLatin1String(c.table)));
            serverSql(QStringLiteral("update P_VIP set VIPMoney=100,VIPRecord=120,VIPNoRecord=80,VIPUseRecord=40"));
            client.ui.prompter->prompts.clear();
            printed.clear();
            // The losing transport is connected before the window is built, so the window works
            // over it.
            LostAnswerTransport& losing = connectLosingAnswers(client.dm.SocketCon(), server.port());
            auto window = c.type();
            // Armed after the window is built, so the next commit is the one made by OK.
            if (reached)
                losing.loseNextCommit();
            else
                losing.breakBeforeNextCommit();
            window->ok();
            // When the commit reached the server, the save is recognised as kept: saved, 1029 and
            // one row. When it did not, there is no message and no row.
            EXPECT_EQ(window->saved(), reached);
            EXPECT_EQ(messages(), reached ? messagesOf({"1029"}) : QStringList()) << "no 1030: nothing was refused";
            EXPECT_EQ(count(c.table), reached ? 1 : 0);

            // The second OK books only when the first did not. Either way there is exactly one
            // row, and the figure is 430 = 100 + 330, 60 = 80 - 20, or 30 = 80 - 50.
            window->ok();
            EXPECT_TRUE(window->saved());
            EXPECT_EQ(messages(), messagesOf({"1029"}));
            EXPECT_EQ(count(c.table), 1);
            EXPECT_EQ(member(c.column, QStringLiteral("V1")).toDouble(), c.after);
            // Only the top-up prints. printed is cleared each round, so value(0) is that round's
            // first print.
            if (std::string(c.table) == "P_VIPMoney") {
                EXPECT_EQ(printed.value(0), QStringLiteral("883005")) << "the top-up is printed as after any OK";
            }
        }
    }
}

// Settled bills of both tables in the period, this year when opened; open bills and other
// members' bills are not listed.
TEST_F(VoucherWindows, TheHistoryListsTheMembersSettledBillsOfThePeriod)
{
    // Inserts a bill of total 100 into the given table, with its number, member, GType and open
    // date at the start of the day.
    const auto bill = [this](const char* table, const char* number, qint64 member, int gType, QDate day) {
        serverSql(QStringLiteral("insert into %1(BNo,VIPAut_ID,GType,OpenDate,Total,EFD) values(?,?,?,?,100,'总店')")
                      .arg(QLatin1String(table)),
                  {QLatin1String(number), member, gType, day.startOfDay()});
    };
    const QDate today = FixedNow.date();
    // B1 and B4 are the member's settled bills this year, and B6 is one in the room table. B2
    // differs from B1 only by GType -1, the open bill. B3 belongs to another member, and B5 is
    // last year's.
    bill("D_XFMaster", "B1", memberId, 0, today);
    bill("D_XFMaster", "B2", memberId, -1, today);
    bill("D_XFMaster", "B3", memberId + 1, 0, today);
    bill("D_XFMaster", "B4", memberId, 3, QDate(today.year(), 1, 1));
    bill("D_XFMaster", "B5", memberId, 0, QDate(today.year() - 1, 12, 31));
    bill("D_XFMasterRoom", "B6", memberId, 1, QDate(today.year(), 12, 31));
    auto window = open<TFrmBaseVIPHistory>(memberId);
    // The window opens on this year, 1 January to 31 December of FixedNow's year.
    EXPECT_EQ(window->BeginDate().date(), QDate(today.year(), 1, 1));
    EXPECT_EQ(window->EndDate().date(), QDate(today.year(), 12, 31));
    QStringList bills;
    for (int row = 0; row < window->TCD.recordCount(); ++row)
        bills << window->TCD.row(row).field(QStringLiteral("BNo")).asString();
    // Sorted because rows from the two tables come in an order the test does not check.
    bills.sort();
    EXPECT_EQ(bills, (QStringList{"B1", "B4", "B6"}));

    // Switching to last year leaves only B5.
    window->choosePeriod(Period::LastYear);
    ASSERT_EQ(window->TCD.recordCount(), 1);
    EXPECT_EQ(window->TCD.field(QStringLiteral("BNo")).asString(), QStringLiteral("B5"));
}

// The editor's buttons open the member's windows; top-up, points and redemption need their right.
TEST_F(VoucherWindows, TheEditorOpensTheMembersWindows)
{
    TFrmBaseVIPEdit editor(session(), client.dm);
    editor.setEditAutId(memberId);
    editor.show();
    // The system user flag gives the right needed by the top-up, points and redemption buttons.
    session().UserIsSys = true;
    // Each click opens one window through the scripted runner, so the shown list gives them in
    // click order.
    for (const char* button : {"btnTopUp", "btnRecord", "btnHistory", "btnRedeem"})
        click(editor, button);
    EXPECT_EQ(runner().shown, (QStringList{"FrmBaseVIPMoney", "FrmBaseVIPRecord", "FrmBaseVIPHistory", "FrmBaseVIPDHRecord"}));
}
