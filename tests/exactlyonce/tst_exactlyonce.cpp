// Every kind of save a workstation makes, through the real server and a proxy that loses the save's
// answer (the server kept it) or the save itself (it never reached the server). The workstation
// asks the server before anything else happens and tells the operator what it holds: kept, and the
// window is done; not kept, and the changes are still there. Then the staff's next step: OK again,
// another workstation looking, or KVDesk started again after the server could not be asked. The
// server holds each save exactly once, whatever the step.
#include "ExactlyOnceSupport.h"

#include "framework/business/TimedServiceLines.h"
#include "frontdesk/billlist/BillList.h"
#include "frontdesk/billmoves/BillMoves.h"
#include "frontdesk/checkout/CheckoutBill.h"
#include "frontdesk/consumption/ConsumptionBill.h"
#include "frontdesk/openbill/BillOpening.h"
#include "frontdesk/shift/CashierShift.h"
#include "frontdesk/workday/BusinessStart.h"
#include "journals/JournalEditDialog.h"
#include "members/UBaseVIPCreate.h"
#include "members/UBaseVIPDHRecord.h"
#include "members/UBaseVIPEdit.h"
#include "members/UBaseVIPMoney.h"
#include "members/UBaseVIPMoneyPL.h"
#include "members/UBaseVIPRecord.h"
#include "sales/MemberSale.h"
#include "stock/UBaseStockEdit.h"

#include "framework/grids/AmountEdit.h"

#include <QSpinBox>
#include <QTest>

using namespace kv;
using namespace kv::frontdesk;
using namespace kv::members;
using namespace kv::test;
using Cut = InterposingProxy::Cut;

namespace {

// The card number added in SetUp. The statements in saveKinds hard-code 'V1', so they must change
// with it.
const QString Card = QStringLiteral("V1");

// SaveKind's functions take ExactlyOnce& before the class is defined.
class ExactlyOnce;

// One kind of save: what it needs laid out, the operator's OK, and what the server holds of it
// (statements of one value each, read from the file, or by another workstation through the server).
struct SaveKind {
    const char* name;
    // Runs before the snapshot of held, so what it lays out counts as the state before the save.
    std::function<void(ExactlyOnce&)> prepare;   // what the server holds before (bills, shifts); may be empty
    // Runs once before the first save, and again after a restart when the save was lost. It must
    // leave the window ready for save without a second enter otherwise.
    std::function<void(ExactlyOnce&)> enter;     // the window opened and filled in
    // Called again on the same window after the cut unless the program restarts, so a second call
    // must be valid.
    std::function<void(ExactlyOnce&)> save;
    // Each statement must return a single value; held and heldElsewhere join them with "/".
    QStringList held;
    // Must differ from the value before the save, or kept and not kept could not be told apart.
    QString once;   // what held reads, joined by "/", once the save was kept
};

// cases() hands these out in turn, in this order, which caseName's table mirrors.
enum class NextStep { OkAgain, OtherWorkstation, Restart };

struct Case {
    SaveKind kind;
    Cut cut;
    NextStep next;
};

// Lets gtest print a failing parameter by its kind's name rather than its raw bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.kind.name;
}

class ExactlyOnce : public ExactlyOnceDesk, public ::testing::WithParamInterface<Case> {
public:
    void SetUp() override
    {
        ExactlyOnceDesk::SetUp();
        addRoom(QStringLiteral("A01"));
        addRoom(QStringLiteral("A02"));
        addRoom(QStringLiteral("A03"));
        // B01 and B02 are given a different area from the A rooms.
        addRoom(QStringLiteral("B01"), QStringLiteral("大厅"));
        addRoom(QStringLiteral("B02"), QStringLiteral("大厅"));
        addTechnician(QStringLiteral("J001"));
        addTechnician(QStringLiteral("J002"));
        // V1 starts with 1000 in money and 200 points, the bases of the balances expected in
        // saveKinds.
        cardId = addCard(Card, "1000");
        // Printing becomes a no-op so saves that print do not stop the test.
        session().dialogs().printWithTemplate = [](const PrintRequest&) {};
        addType(schema::TypeKind::PaymentWay, QStringLiteral("现金"));
        addType(schema::TypeKind::Bank, QStringLiteral("工商银行"));
        addType(schema::TypeKind::IncomeContent, QStringLiteral("房租"));
        addType(schema::TypeKind::MemberClass, QStringLiteral("金卡"));
        // Eight true answers for the prompter's questions.
        client.ui.prompter->answers = QList<bool>(8, true);
    }

    // Reads the Aut_ID of a bill's line of goods, needed by the technician rows.
    qint64 lineOf(const QString& bill, const QString& goods)
    {
        return serverValue(QStringLiteral("select Aut_ID from D_XFDetail where BNo=? and G_ID=?"), {bill, goods}).toLongLong();
    }

    // Numbers as numbers, whatever their column's type: 1300.0 and 1300.00 are both "1300".
    static QString shownValue(const QVariant& value)
    {
        // A missing row or NULL reads "none", so a sum over no rows compares as "none", not 0.
        if (!value.isValid() || value.isNull())
            return QStringLiteral("none");
        const QString text = value.toString();
        bool number = false;
        const double amount = text.toDouble(&number);
        // For example, "1300.00" parses to 1300 and prints "1300", while "A03" fails to parse and
        // stays as it is.
        return number ? QString::number(amount) : text;
    }

    QString held(const QStringList& statements)
    {
        QStringList values;
        for (const QString& sql : statements)
            values << shownValue(serverValue(sql));
        return values.join(u'/');
    }

    // What another workstation sees of it through the server.
    QString heldElsewhere(const QStringList& statements)
    {
        // Built on server, not on the proxy, so the proxy's cut does not touch it.
        SecondWorkstation other(server);
        QStringList values;
        for (const QString& sql : statements) {
            ClientDataset rows;
            rows.setConnection(&other.dm.SocketCon());
            rows.open(sql);
            // Treated like held(): no row or a NULL field becomes "none".
            values << shownValue(rows.isEmpty() || rows.field(0).isNull() ? QVariant() : QVariant(rows.field(0).asString()));
        }
        return values.join(u'/');
    }

    // Defined after the class is complete, because the lambdas use its members.
    static std::vector<SaveKind> saveKinds();

    template <typename Window>
    std::unique_ptr<MemberVoucherWindow> voucherWindow(const std::function<void(Window&)>& fill)
    {
        auto window = std::make_unique<Window>(session(), client.dm);
        // Set before show, so the window opens on card V1.
        window->MemberAutID = cardId;
        window->show();
        fill(*window);
        // Returned through the base, so all voucher rows share voucher and its ok().
        return window;
    }

    // A sale of the card V1: one line of goods, of the quantity given.
    void newSale(sales::MemberSale::Kind kind, const QString& goods, int quantity)
    {
        // A fresh sale each time, on the client's own server connection.
        sale = std::make_unique<sales::MemberSale>(session(), client.dm.SocketCon(), kind);
        sale->loadCatalogues();
        sale->openEmpty();
        ASSERT_TRUE(sale->LoadMember(Card, false, -1));
        sale->CopyMemberToLine();
        ASSERT_TRUE(sale->addGoods(goods));
        // Set after the goods line exists, so it applies to that line.
        sale->setQuantity(Money::fromWhole(quantity));
    }

    // The whole text for a message code, as the operator would see it.
    QString message(const char* code) { return session().GetMessageText(QStringLiteral("china"), QString::fromLatin1(code)); }

    // A message that begins with text was shown (its details follow it).
    bool wasShown(const QString& text) const
    {
        // Prefix match for messages that carry details after their text; exact ones are checked
        // with contains.
        const QStringList messages = shown();
        return std::any_of(messages.begin(), messages.end(), [&](const QString& shownText) { return shownText.startsWith(text); });
    }

    // What the rows leave behind for their save and next step.
    qint64 cardId = 0;
    QString bill;
    QString otherBill;
    std::unique_ptr<ConsumptionBill> consumption;
    std::unique_ptr<BillOpening> opening;
    std::unique_ptr<MemberVoucherWindow> voucher;
    std::unique_ptr<TFrmBaseVIPMoneyPL> batchTopUp;
    std::unique_ptr<TFrmBaseVIPEdit> memberEditor;
    std::unique_ptr<TFrmBaseVIPCreate> cardRun;
    std::unique_ptr<sales::MemberSale> sale;
    std::unique_ptr<TFrmBaseStockEdit> stockEditor;
    std::unique_ptr<TFrmBaseInComeEdit> journalEditor;
    std::unique_ptr<CashierShift> shift;
    std::unique_ptr<CheckoutBill> checkout;
};

} // namespace

std::vector<SaveKind> ExactlyOnce::saveKinds()
{
    const QString cardMoney = QStringLiteral("select VIPMoney from P_VIP where P_VIP='V1'");
    const QString cardPoints = QStringLiteral("select VIPNoRecord from P_VIP where P_VIP='V1'");
    return {
        {"the consumption window's lines",
         [](ExactlyOnce& t) { t.bill = t.openBill(QStringLiteral("A01")); },
         [](ExactlyOnce& t) {
             t.consumption = std::make_unique<ConsumptionBill>(t.session(), t.client.dm);
             ASSERT_TRUE(t.consumption->open(t.bill));
             // Answers the quantity prompt with 3, giving one G001 line of amount 3: "1/3".
             t.session().dialogs().inputNumber = [](bool, Money) { return QStringLiteral("3"); };
             ASSERT_TRUE(t.consumption->addGoods(QStringLiteral("G001")));
             ASSERT_TRUE(t.consumption->enterAmount());
         },
         [](ExactlyOnce& t) { t.consumption->saveAndReport(); },
         {QStringLiteral("select count(*) from D_XFDetail where G_ID='G001'"),
          QStringLiteral("select sum(Amount) from D_XFDetail where G_ID='G001'")},
         QStringLiteral("1/3")},
        {"opening a bill", nullptr,
         [](ExactlyOnce& t) {
             t.opening = std::make_unique<BillOpening>(t.session(), t.client.dm);
             ASSERT_TRUE(t.opening->startNew(QStringLiteral("A03"), QString()));
         },
         [](ExactlyOnce& t) { t.opening->save(); },
         {QStringLiteral("select count(*) from D_XFMaster where R_ID='A03'")}, QStringLiteral("1")},
        {"a top-up", nullptr,
         [](ExactlyOnce& t) {
             // 300 paid and credited: 1000 + 300 = 1300, with one money row.
             t.voucher = t.voucherWindow<TFrmBaseVIPMoney>([](TFrmBaseVIPMoney& w) {
                 w.paidBox()->setText(QStringLiteral("300"));
                 w.creditedBox()->setText(QStringLiteral("300"));
             });
         },
         [](ExactlyOnce& t) { t.voucher->ok(); },
         {QStringLiteral("select count(*) from P_VIPMoney"), cardMoney}, QStringLiteral("1/1300")},
        {"a batch top-up", nullptr,
         [](ExactlyOnce& t) {
             t.batchTopUp = std::make_unique<TFrmBaseVIPMoneyPL>(t.session(), t.client.dm);
             t.batchTopUp->show();
             t.batchTopUp->fromBox()->setText(Card);
             t.batchTopUp->toBox()->setText(Card);
             // From V1 to V1 selects the one card: 1000 + 100 = 1100.
             t.batchTopUp->selectCards();
             t.batchTopUp->paidBox()->setText(QStringLiteral("100"));
             t.batchTopUp->creditedBox()->setText(QStringLiteral("100"));
         },
         [](ExactlyOnce& t) { t.batchTopUp->ok(); },
         {QStringLiteral("select count(*) from P_VIPMoney"), cardMoney}, QStringLiteral("1/1100")},
        {"a points adjustment", nullptr,
         [](ExactlyOnce& t) {
             // V1 starts with 200 points: 200 − 20 = 180.
             t.voucher = t.voucherWindow<TFrmBaseVIPRecord>([](TFrmBaseVIPRecord& w) { w.pointsBox()->setText(QStringLiteral("-20")); });
         },
         [](ExactlyOnce& t) { t.voucher->ok(); },
         {QStringLiteral("select count(*) from P_VIPRecord"), cardPoints}, QStringLiteral("1/180")},
        {"a redemption", nullptr,
         [](ExactlyOnce& t) {
             t.voucher = t.voucherWindow<TFrmBaseVIPDHRecord>([](TFrmBaseVIPDHRecord& w) {
                 w.kindBox()->setCurrentIndex(1);
                 w.pointsBox()->setText(QStringLiteral("50"));
                 // Uses 50 of V1's 200 points, leaving 150.
                 w.creditedBox()->setText(QStringLiteral("10"));
             });
         },
         [](ExactlyOnce& t) { t.voucher->ok(); },
         {QStringLiteral("select count(*) from P_VIPDHRecord"), cardPoints}, QStringLiteral("1/150")},
        {"a new member with an opening amount", nullptr,
         [](ExactlyOnce& t) {
             t.memberEditor = std::make_unique<TFrmBaseVIPEdit>(t.session(), t.client.dm);
             // -1 makes the editor create a new member, not edit one.
             t.memberEditor->setEditAutId(-1);
             t.memberEditor->show();
             setText(*t.memberEditor, "edtP_VIP", QStringLiteral("8001"));
             setText(*t.memberEditor, "edtVIPName", QStringLiteral("张三"));
             setText(*t.memberEditor, "edtVIPMoney", QStringLiteral("500"));
         },
         [](ExactlyOnce& t) { t.memberEditor->ok(); },
         {QStringLiteral("select count(*) from P_VIP where P_VIP='8001'"),
          QStringLiteral("select count(*) from P_VIPMoney where P_VIP='8001'"),
          QStringLiteral("select sum(SJMoney) from P_VIPMoney where P_VIP='8001'")},
         QStringLiteral("1/1/500")},
        {"a run of new cards with opening amounts", nullptr,
         [](ExactlyOnce& t) {
             t.cardRun = std::make_unique<TFrmBaseVIPCreate>(t.session(), t.client.dm);
             t.cardRun->show();
             t.cardRun->prefixBox()->setText(QStringLiteral("K"));
             t.cardRun->startBox()->setText(QStringLiteral("0001"));
             // Three cards from K0001, each with 100, so three members from 'K' and three money
             // rows.
             t.cardRun->countBox()->setValue(3);
             t.cardRun->amountBox()->setText(QStringLiteral("100"));
             t.cardRun->generate();
         },
         [](ExactlyOnce& t) { t.cardRun->ok(); },
         {QStringLiteral("select count(*) from P_VIP where P_VIP>='K' and P_VIP<'L'"),
          QStringLiteral("select count(*) from P_VIPMoney")},
         QStringLiteral("3/3")},
        {"a member sale", nullptr,
         [](ExactlyOnce& t) { t.newSale(sales::MemberSale::Kind::SaleWindow, QStringLiteral("G001"), 1); },
         [](ExactlyOnce& t) { t.sale->checkout(); },
         {QStringLiteral("select count(*) from D_YW"), cardMoney}, QStringLiteral("1/992")},
        {"the full-screen cashier's sale", nullptr,
         [](ExactlyOnce& t) { t.newSale(sales::MemberSale::Kind::Cashier, QStringLiteral("G002"), 2); },
         [](ExactlyOnce& t) { t.sale->checkout(); },
         {QStringLiteral("select count(*) from D_YW"), cardMoney}, QStringLiteral("1/984")},
        {"a stock document", nullptr,
         [](ExactlyOnce& t) {
             t.stockEditor = t.openEditor();
             StockTest::typeLine(*t.stockEditor, {QStringLiteral("G001"), QStringLiteral("10"), {}});
             // Keeps the typed line in the document, so ok() then saves the whole document.
             t.stockEditor->addSave();
         },
         [](ExactlyOnce& t) { t.stockEditor->ok(); },
         {QStringLiteral("select count(*) from D_YWStore"), QStringLiteral("select sum(Amount) from D_YWStore")},
         QStringLiteral("1/10")},
        {"an income voucher", nullptr,
         [](ExactlyOnce& t) {
             t.journalEditor = std::make_unique<TFrmBaseInComeEdit>(t.session(), t.client.dm);
             t.journalEditor->setProperty(CommandTagProperty, t.journalEditor->kind().command);
             t.journalEditor->show();
             // Each box picks its last item. activated is emitted by hand because setCurrentIndex
             // alone does not emit it, and the window reacts to activated.
             for (QComboBox* box : {&t.journalEditor->payWayBox(), &t.journalEditor->bankBox(), &t.journalEditor->contentBox()}) {
                 box->setCurrentIndex(box->count() - 1);
                 emit box->activated(box->currentIndex());
             }
             AmountEdit& amount = t.journalEditor->amountBox();
             amount.selectAll();
             // Cleared first, so the keystrokes make 500 and do not append to a default amount.
             amount.del();
             QTest::keyClicks(&amount, QStringLiteral("500"));
         },
         [](ExactlyOnce& t) { t.journalEditor->ok(); },
         {QStringLiteral("select count(*) from B_InCome"), QStringLiteral("select sum(IMoney) from B_InCome")},
         QStringLiteral("1/500")},
        {"opening the cashier's shift", nullptr,
         [](ExactlyOnce& t) {
             // SetUp set shift 7. −1 leaves no open shift to collide with the one being opened.
             t.session().ShiftAutID = -1;
             t.shift = std::make_unique<CashierShift>(t.session(), t.client.dm);
             t.shift->show();
         },
         [](ExactlyOnce& t) { t.shift->openShift(QStringLiteral("早班"), Money::fromWhole(200)); },
         {QStringLiteral("select count(*) from D_PosBC where isJB=0"), QStringLiteral("select sum(BCMoney) from D_PosBC")},
         QStringLiteral("1/200")},
        {"handing the shift over",
         [](ExactlyOnce& t) {
             // An open shift on this machine from an hour before FixedNow, then loaded into the
             // session so handOver has a shift to close.
             t.serverSql(QStringLiteral("insert into D_PosBC(POSBC,BCMoney,NetMac,uAut_ID,Operator,isJB,BeginDate) "
                                        "values('早班',200,?,'1','前台收银',0,?)"),
                         {t.session().getNetMac(), FixedNow.addSecs(-3600)});
             t.session().LoadCurrentShift();
         },
         [](ExactlyOnce& t) {
             t.shift = std::make_unique<CashierShift>(t.session(), t.client.dm);
             t.shift->show();
             // The shift report is built with no arguments before handOver.
             t.shift->buildReport({});
         },
         [](ExactlyOnce& t) { t.shift->handOver(); },
         {QStringLiteral("select count(*) from D_PosBC where isJB<>0")}, QStringLiteral("1")},
        {"reopening a settled bill",
         [](ExactlyOnce& t) {
             t.bill = t.openBill(QStringLiteral("B02"));
             // Settles the bill directly on the server, so reopening it needs the manager
             // signature given below.
             t.serverSql(QStringLiteral("update D_XFMaster set isFinish=-1,GType=0,GTotal=88 where BNo=?"), {t.bill});
         },
         nullptr,
         [](ExactlyOnce& t) {
             // The manager signature is supplied without a dialog.
             BillReopening(t.session(), t.client.dm, [] { return ManagerSignature{QStringLiteral("M001"), QStringLiteral("王经理")}; })
                 .reopen(t.bill);
         },
         {QStringLiteral("select count(*) from D_XFMaster where isFinish=0"), QStringLiteral("select count(*) from D_XFLog")},
         QStringLiteral("1/1")},
        {"changing a bill's room",
         [](ExactlyOnce& t) { t.bill = t.openBill(QStringLiteral("A01")); },
         nullptr,
         [](ExactlyOnce& t) { BillMoves(t.session(), t.client.dm).changeRoom(t.bill, QStringLiteral("A01"), QStringLiteral("A03")); },
         {QStringLiteral("select R_ID from D_XFMaster"), QStringLiteral("select count(*) from B_XFRoom where RStatus=1"),
          QStringLiteral("select count(*) from D_XFLog")},
         QStringLiteral("A03/1/1")},
        {"merging two bills",
         [](ExactlyOnce& t) {
             t.bill = t.openBill(QStringLiteral("A01"));
             t.otherBill = t.openBill(QStringLiteral("B01"));
         },
         nullptr,
         [](ExactlyOnce& t) {
             // B01's bill merges into A01's, leaving one open bill with one merged-bill line.
             BillMoves(t.session(), t.client.dm).merge(t.bill, QStringLiteral("A01"), OpenBillEntry{QStringLiteral("B01"), t.otherBill});
         },
         {QStringLiteral("select count(*) from D_XFMaster where isFinish=0"),
          QStringLiteral("select count(*) from D_XFDetail where G_Name='合并账单房费'")},
         QStringLiteral("1/1")},
        {"splitting a room off a bill",
         [](ExactlyOnce& t) { t.bill = t.openBill(QStringLiteral("A01"), {QStringLiteral("A02")}); },
         nullptr,
         [](ExactlyOnce& t) { BillMoves(t.session(), t.client.dm).split(t.bill, {QStringLiteral("A02")}); },
         {QStringLiteral("select count(*) from D_XFMaster"), QStringLiteral("select count(*) from D_XFMasterRoom")},
         QStringLiteral("2/2")},
        {"the start of business",
         [](ExactlyOnce& t) { t.serverSql(QStringLiteral("update B_Emp set EStatus='上钟'")); },
         nullptr,
         [](ExactlyOnce& t) { BusinessStart(t.session(), t.client.dm).run(); },
         {QStringLiteral("select count(*) from B_Emp where isJS<>0 and EStatus='上钟'")}, QStringLiteral("0")},
        {"a technician's start of a service",
         [](ExactlyOnce& t) {
             t.bill = t.openBill(QStringLiteral("A01"));
             // A timed service line with no technician and no start, which start() fills in.
             t.serverSql(QStringLiteral("insert into D_XFDetail(BNo,R_ID,G_ID,G_Name,UseTime,Amount,S_Price,YPrice,Total) "
                                        "values(?,'A01','S001','足疗60分钟',60,1,128,128,128)"),
                         {t.bill});
         },
         nullptr,
         [](ExactlyOnce& t) {
             TimedServiceLines(t.session(), t.client.dm)
                 .start(t.lineOf(t.bill, QStringLiteral("S001")), QStringLiteral("J001"), QStringLiteral("技师J001"));
         },
         {QStringLiteral("select count(*) from D_XFDetail where BeginDate is not null"),
          QStringLiteral("select EStatus from B_Emp where EID='J001'")},
         QStringLiteral("1/上钟")},
        {"a technician's end of a service",
         [](ExactlyOnce& t) {
             t.bill = t.openBill(QStringLiteral("A01"));
             t.serverSql(QStringLiteral("insert into D_XFDetail(BNo,R_ID,G_ID,G_Name,UseTime,Amount,S_Price,YPrice,Total,EID,"
                                        "EName,BeginDate) values(?,'A01','S001','足疗60分钟',60,1,128,128,128,'J001','技师J001',?)"),
                         {t.bill, FixedNow.addSecs(-1800)});
             t.serverSql(QStringLiteral("update B_Emp set EStatus='上钟' where EID='J001'"));
         },
         nullptr,
         [](ExactlyOnce& t) { TimedServiceLines(t.session(), t.client.dm).end(t.lineOf(t.bill, QStringLiteral("S001"))); },
         {QStringLiteral("select count(*) from D_XFDetail where EndDate is not null"),
          QStringLiteral("select EStatus from B_Emp where EID='J001'")},
         QStringLiteral("1/空闲")},
        {"a cash settlement",
         [](ExactlyOnce& t) { t.bill = t.openBill(QStringLiteral("A01")); },
         [](ExactlyOnce& t) {
             // The checkout works on the client's own server connection with default dialogs.
             t.checkout = std::make_unique<CheckoutBill>(t.session(), t.client.dm.SocketCon(), CheckoutDialogs{});
             t.checkout->RoomID = QStringLiteral("A01");
             t.checkout->BillNo = t.bill;
             t.checkout->show();
         },
         [](ExactlyOnce& t) { t.checkout->settle(SettlementKind::Cash); },
         {QStringLiteral("select count(*) from D_XFMaster where isFinish<>0"),
          QStringLiteral("select count(*) from B_XFRoom where RStatus=1")},
         QStringLiteral("1/0")},
    };
}

namespace {

std::vector<Case> cases()
{
    std::vector<Case> all;
    int row = 0;
    for (const SaveKind& kind : ExactlyOnce::saveKinds()) {
        // Every next step comes by in turn; each kind meets both cuts.
        const NextStep next = NextStep(row++ % 3);
        all.push_back({kind, Cut::DropAnswer, next});
        all.push_back({kind, Cut::DropRequest, next});
    }
    return all;
}

// For example, index 5 is the third kind's second case, a lost save with Restart:
// "5_SaveLost_Restart". Kind names are not used because they hold spaces.
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    static const char* const steps[] = {"OkAgain", "OtherWorkstation", "Restart"};
    return QStringLiteral("%1_%2_%3")
        .arg(info.index)
        .arg(QLatin1String(info.param.cut == Cut::DropAnswer ? "AnswerLost" : "SaveLost"))
        .arg(QLatin1String(steps[int(info.param.next)]))
        .toStdString();
}

} // namespace

TEST_P(ExactlyOnce, TheServerHoldsTheSaveOnceAndTheOperatorIsToldWhatItHolds)
{
    const Case& c = GetParam();
    SCOPED_TRACE(c.kind.name);
    if (c.kind.prepare)
        c.kind.prepare(*this);
    if (c.kind.enter)
        c.kind.enter(*this);
    // An ASSERT inside prepare or enter only returns from its lambda, so its failure is checked
    // here.
    ASSERT_FALSE(HasFatalFailure());
    const QString before = held(c.kind.held);
    ASSERT_NE(before, c.kind.once);
    // Cleared so the checks below see only what the save showed.
    client.ui.prompter->prompts.clear();
    // A dropped answer means the server did get the save.
    const bool reached = c.cut == Cut::DropAnswer;
    const bool restart = c.next == NextStep::Restart;
    // Restarting: once the save is cut, the server cannot be reached and the settings dialog is
    // closed without a change.
    InterposingProxy& cutting = *proxy;
    // Only the next save is cut. On Restart, the proxy then turns unreachable, so asking the
    // server about the save fails too.
    proxy->cutNext(isSave, c.cut, restart ? std::function<void()>([&cutting] { cutting.setUnreachable(true); }) : nullptr);

    try {
        c.kind.save(*this);
    } catch (const std::exception& error) {
        // Errors nobody caught go to the handler, as they would at the program's top level.
        handler->handle(error);   // what the program's top level does with an error nobody caught
    }

    // Exactly one cut proves the save went through the proxy once and was not retried past the
    // cut.
    ASSERT_EQ(proxy->cuts(), 1) << shown().join(u'\n').toStdString();
    // Asked at once: kept means once, lost means unchanged.
    EXPECT_EQ(held(c.kind.held), reached ? c.kind.once : before);
    EXPECT_FALSE(shown().contains(message("1030"))) << shown().join(u'\n').toStdString();
    if (!restart) {
        EXPECT_TRUE(shown().contains(message(reached ? "9370" : "9371"))) << shown().join(u'\n').toStdString();
        // An answered question about the save must not end the connection.
        EXPECT_EQ(ended->count(), 0);
        // The operator presses OK again: a kept save is not made twice, one not kept is made once.
        client.ui.prompter->prompts.clear();
        try {
            c.kind.save(*this);
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
        // Either way the server now holds exactly one save: a kept one is not repeated and a lost
        // one is made.
        EXPECT_EQ(held(c.kind.held), c.kind.once);
        if (c.next == NextStep::OtherWorkstation) {
            // A second workstation reading through the server must see the same.
            EXPECT_EQ(heldElsewhere(c.kind.held), c.kind.once);
        }
        return;
    }

    // The save could not be asked about: the operator is told, and the program ends.
    EXPECT_TRUE(shown().contains(message("9372")));
    // Prefix match: this message carries details after its text.
    EXPECT_TRUE(wasShown(message("9373"))) << shown().join(u'\n').toStdString();
    // The connection must end on its own within 5000 ms.
    EXPECT_TRUE(ended->wait(5000));

    // KVDesk starts again on this workstation: as soon as it is connected, it asks about the save.
    proxy->setUnreachable(false);
    client.ui.prompter->prompts.clear();
    // A new handler and connection, as at a fresh start. Connecting must settle the earlier save
    // before returning.
    connectThroughProxy();
    const QString told = message(reached ? "9374" : "9375");
    EXPECT_TRUE(wasShown(told)) << shown().join(u'\n').toStdString();
    EXPECT_EQ(held(c.kind.held), reached ? c.kind.once : before);
    // Nothing about the earlier save may be left for a later start.
    EXPECT_TRUE(connection->lostSaves().earlierSaves().entries().isEmpty());
    if (!reached) {
        // Told that nothing was kept, the operator enters it again: once.
        if (c.kind.enter)
            c.kind.enter(*this);
        // A second cut is not armed, so this save goes through.
        c.kind.save(*this);
        EXPECT_EQ(held(c.kind.held), c.kind.once);
    }
}

// caseName gives each instance a readable name built from its index, cut and next step.
INSTANTIATE_TEST_SUITE_P(EveryKindOfSave, ExactlyOnce, ::testing::ValuesIn(cases()), caseName);
