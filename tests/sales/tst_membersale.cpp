// A member sale without a window: the checkout by card type, what two tills selling to one card
// at once and a member changed meanwhile do, a failure midway, the password, and the numbering of
// sales and lines.
#include "sales/SaleTestSupport.h"

#include "dataset/ClientDataset.h"
#include "scramble/Scramble.h"

using namespace kv;
using namespace kv::sales;
using namespace kv::test;

namespace {

using Result = MemberSale::CheckoutResult;

// Drives MemberSale directly, without its window, against a real server, and checks the stored
// lines in D_YW and the member row in P_VIP after each checkout. addCard sets any counter a test
// leaves out to 0 and the discount to 1, so each case states only what it varies. OtherTill opens
// a second workstation with its own connection and shift, so two sales can race on one card. The
// tests pair each Stopped result with the message raised and with unchanged server rows. Dialogs
// such as the password and the top-up are scripted closures that can act on the server midway
// through a checkout.
class SaleCheckout : public SaleTest {
protected:
    qint64 addCard(const QString& number, const QString& type, const char* balance, QVariantMap more = {})
    {
        more.insert(QStringLiteral("VIPType"), type);
        more.insert(QStringLiteral("VIPMoney"), money(balance).toDouble());
        // Each counter keeps any value the caller passed and is otherwise set to 0; Discount
        // defaults to 1 the same way.
        for (const char* column : {"VIPTotal", "VIPRecord", "VIPNoRecord", "VIPUseRecord", "VIPTimes", "VIPUseTimes"})
            more.insert(QString::fromLatin1(column), more.value(QString::fromLatin1(column), 0));
        more.insert(QStringLiteral("Discount"), more.value(QStringLiteral("Discount"), 1));
        // Returns what addMember returns for the new member.
        return addMember(number, more);
    }

    // A second workstation on the same server, with a shift of its own.
    struct OtherTill {
        explicit OtherTill(quint16 port)
        {
            // Connects to the test server on localhost at the given port.
            dm.SocketCon().connectTo(QStringLiteral("127.0.0.1"), port);
            dm.openGridSettings();
            session.UserAutID = 1;
            // Shift 8 is recorded as opened by user 1, the till's own user.
            session.ShiftAutID = 8;
            session.ShiftUserAutID = 1;
            session.RecordMoney = 10;
            session.BranchID = QStringLiteral("总店");
            // This till's dialogs are answered by its own scripted interaction, separate from the
            // main till's.
            session.interaction() = ui.interaction();
        }
        // dm is declared before session, which is built with dm's address, so dm exists first.
        TDM dm;
        TCanYinPublic session{&dm};
        ScriptedInteraction ui;
    };
};

} // namespace

TEST_F(SaleCheckout, EachCardTypeBooksWhatItPaysWith)
{
    session().RecordType = 1;   // the cashier's points: per goods unit
    session().UserIsSys = true;
    // The top-up does nothing here, so a short balance stays short.
    session().dialogs().memberActions.topUp = [](qint64) {};
    // With G1 at 20 and 2 points, G2 at 55 and 5 points, and S1 at 128 and 10 points: a balance of
    // 60 pays 3 x G1 exactly, down to 0, earning 6 points, while 59.99 stops. The count card buys
    // S1 once and G1 twice, 3 + 1 + 2 = 6 uses, 168 spent and 10 + 4 points; with one use left it
    // refuses two. The year card has no bought uses yet goes from 40 to 41. The points card pays
    // nothing from its balance: 75 spent and 7 points.
    const struct {
        const char* what;
        QString type;
        const char* balance;
        int usesBought;
        int usesTaken;
        QStringList goods;   // each at quantity 1, then the last set to `quantity`
        int quantity;
        const char* message;   // empty: saved
        const char* balanceAfter;
        int usesAfter;
        const char* totalAfter;
        const char* pointsAfter;
    } cases[] = {
        {"stored value, exact balance", QStringLiteral("储值卡"), "60", 0, 0, {"G1"}, 3, "", "0", 0, "60", "6"},
        {"stored value, a cent short", QStringLiteral("储值卡"), "59.99", 0, 0, {"G1"}, 3, "2036", "59.99", 0, "0", "0"},
        {"count card adds the quantity to its uses", QStringLiteral("计次卡"), "0", 10, 3, {"S1", "G1"}, 2, "", "0", 6, "168", "14"},
        {"count card with one use left, two asked", QStringLiteral("计次卡"), "0", 10, 9, {"S1"}, 2, "2098", "0", 9, "0", "0"},
        {"year card without uses bought", QStringLiteral("包年卡"), "0", 0, 40, {"S1"}, 1, "", "0", 41, "128", "10"},
        {"points card", QStringLiteral("积分卡"), "0", 0, 0, {"G1", "G2"}, 1, "", "0", 0, "75", "7"},
    };
    int number = 0;
    for (const auto& c : cases) {
        const QString member = QStringLiteral("C%1").arg(++number);
        addCard(member, c.type, c.balance,
                {{QStringLiteral("VIPTimes"), c.usesBought}, {QStringLiteral("VIPUseTimes"), c.usesTaken}});
        const int linesBefore = lines();
        auto sale = newSale(MemberSale::Kind::Cashier);
        sell(*sale, member, QStringList(c.goods));
        // Only the last line takes the case's quantity.
        sale->setQuantity(Money::fromWhole(c.quantity));
        // Prompts left by earlier cases are cleared before each checkout.
        client.ui.prompter->prompts.clear();
        const Result result = sale->checkout();
        if (*c.message) {
            EXPECT_EQ(result, Result::Stopped) << c.what;
            EXPECT_EQ(messages(), QStringList{message(c.message)}) << c.what;
            // A stopped checkout adds no line.
            EXPECT_EQ(lines(), linesBefore) << c.what;
        } else {
            EXPECT_EQ(result, Result::Saved) << c.what;
            EXPECT_TRUE(messages().isEmpty()) << c.what << ": " << messages().join(u' ').toStdString();
            // A saved checkout books each goods line with isCal=-1 under the member's number.
            EXPECT_EQ(lines(QStringLiteral("P_VIP='%1' and isCal=-1").arg(member)), c.goods.size()) << c.what;
        }
        EXPECT_EQ(memberMoney("VIPMoney", member), money(c.balanceAfter)) << c.what;
        EXPECT_EQ(memberMoney("VIPUseTimes", member), Money::fromWhole(c.usesAfter)) << c.what;
        EXPECT_EQ(memberMoney("VIPTotal", member), money(c.totalAfter)) << c.what;
        EXPECT_EQ(memberMoney("VIPRecord", member), money(c.pointsAfter)) << c.what;
        // VIPRecord and VIPNoRecord both end equal to the points earned.
        EXPECT_EQ(memberMoney("VIPNoRecord", member), money(c.pointsAfter)) << c.what;
    }
}

TEST_F(SaleCheckout, EachLineKeepsWhatTheDeskTookInCashForTheShift)
{
    const QString cash = QStringLiteral("现金");
    const QString bankCard = QStringLiteral("银联刷卡");
    // G1 and G2 together cost 75. Cash taken at the desk is kept only for the points card paid in
    // cash and for the discount card in the sale window without the change window; a bank card,
    // stored value or a count card keep 0.
    const struct {
        const char* what;
        MemberSale::Kind kind;
        QString type;
        QString payWay;
        bool saleChangeWindow;
        const char* cashKept;   // sum of SFTotal over the sale's lines
    } cases[] = {
        {"points card, cash at the cashier", MemberSale::Kind::Cashier, QStringLiteral("积分卡"), cash, true, "75"},
        {"points card, bank card at the cashier", MemberSale::Kind::Cashier, QStringLiteral("积分卡"), bankCard, true, "0"},
        {"stored value", MemberSale::Kind::Cashier, QStringLiteral("储值卡"), cash, true, "0"},
        {"count card", MemberSale::Kind::Cashier, QStringLiteral("计次卡"), cash, true, "0"},
        {"discount card, sale window without the change window", MemberSale::Kind::SaleWindow, QStringLiteral("折扣卡"), cash,
         false, "75"},
        {"discount card, sale window, bank card", MemberSale::Kind::SaleWindow, QStringLiteral("折扣卡"), bankCard, true, "0"},
    };
    int number = 0;
    for (const auto& c : cases) {
        const QString member = QStringLiteral("K%1").arg(++number);
        // A balance of 500 and 10 uses let every card type pay for both goods.
        addCard(member, c.type, "500", {{QStringLiteral("VIPTimes"), 10}});
        // The payment way that the change dialog answers with.
        payWay = c.payWay;
        // Whether the sale window asks for change at all.
        session().SaleChangeWindow = c.saleChangeWindow;
        auto sale = newSale(c.kind);
        sell(*sale, member, {QStringLiteral("G1"), QStringLiteral("G2")});
        ASSERT_EQ(sale->checkout(), Result::Saved) << c.what;
        EXPECT_EQ(serverMoney(QStringLiteral("select coalesce(sum(SFTotal),0) from D_YW where P_VIP='%1'").arg(member)),
                  money(c.cashKept))
            << c.what;
    }
}

TEST_F(SaleCheckout, ABalanceShortOpensTheTopUpAndEveryLineShowsTheNewBalance)
{
    session().UserIsSys = true;
    addCard(QStringLiteral("V1"), QStringLiteral("储值卡"), "50");
    QList<qint64> toppedUp;
    session().dialogs().memberActions.topUp = [&](qint64 member) {
        toppedUp << member;
        serverSql(QStringLiteral("update P_VIP set VIPMoney=VIPMoney+100 where Aut_ID=?"), {member});
    };
    auto sale = newSale(MemberSale::Kind::Cashier);
    // Three G1 lines cost 60 against a balance of 50.
    sell(*sale, QStringLiteral("V1"), {QStringLiteral("G1"), QStringLiteral("G1"), QStringLiteral("G1")});
    // The short balance stops the checkout and calls the top-up once, for this member; the top-up
    // adds 100.
    EXPECT_EQ(sale->checkout(), Result::Stopped);
    EXPECT_EQ(toppedUp, QList<qint64>{sale->memberAutId()});
    EXPECT_EQ(lines(), 0);
    // Every line is refreshed to 150, not only the current one.
    for (int row = 0; row < sale->TCDSale.recordCount(); ++row)
        EXPECT_EQ(sale->TCDSale.row(row).field(QStringLiteral("VIPMoney")).asMoney(), money("150")) << row;

    // The operator checks out again, on the new balance.
    EXPECT_EQ(sale->checkout(), Result::Saved);
    // 150 - 60 leaves 90.
    EXPECT_EQ(memberMoney("VIPMoney", QStringLiteral("V1")), money("90"));
}

TEST_F(SaleCheckout, TheTopUpNeedsItsRight)
{
    session().UserIsSys = false;
    addCard(QStringLiteral("V1"), QStringLiteral("储值卡"), "5");
    int toppedUp = 0;
    session().dialogs().memberActions.topUp = [&](qint64) { ++toppedUp; };
    auto sale = newSale(MemberSale::Kind::Cashier);
    sell(*sale, QStringLiteral("V1"), {QStringLiteral("G1")});
    EXPECT_EQ(sale->checkout(), Result::Stopped);
    // The short balance is reported, then the missing right, and the top-up is never called.
    EXPECT_EQ(messages(), (messagesOf({"2036", "0011"})));
    EXPECT_EQ(toppedUp, 0);
}

// Till B sells to the card while till A asks its guest for the password: A's balance check
// before the transaction passed on what it read, the one inside the transaction does not.
TEST_F(SaleCheckout, TwoTillsSellingToOneCardNeverOverdrawIt)
{
    // The card has a password, so each till's checkout asks for it.
    addCard(QStringLiteral("V1"), QStringLiteral("储值卡"), "100",
            QVariantMap{{QStringLiteral("VIPPWD"), *scramblePassword(QStringLiteral("8866"))}});
    OtherTill tillB(server.port());
    MemberSale saleB(tillB.session, tillB.dm.SocketCon(), MemberSale::Kind::Cashier);
    saleB.loadCatalogues();
    tillB.session.dialogs().askMemberPassword = [] { return std::optional<QString>(QStringLiteral("8866")); };
    ASSERT_TRUE(saleB.LoadMember(QStringLiteral("V1"), false, -1));
    saleB.CopyMemberToLine();
    ASSERT_TRUE(saleB.addGoods(QStringLiteral("G1")));
    // B buys 4 x G1 = 80; A, below, buys 3 x G1 = 60 from the same 100.
    saleB.setQuantity(Money::fromWhole(4));

    auto saleA = newSale(MemberSale::Kind::Cashier);
    sell(*saleA, QStringLiteral("V1"), {QStringLiteral("G1")});
    saleA->setQuantity(Money::fromWhole(3));
    Result resultB = Result::Stopped;
    // A's password answer runs B's whole checkout first, so B commits between A's first balance
    // read and A's transaction.
    session().dialogs().askMemberPassword = [&] {
        resultB = saleB.checkout();
        return std::optional<QString>(QStringLiteral("8866"));
    };
    EXPECT_EQ(saleA->checkout(), Result::Stopped);
    EXPECT_EQ(resultB, Result::Saved);
    EXPECT_EQ(messages(), QStringList{message("2036")});
    // Only B's 80 is taken: 100 - 80 = 20, with one stored line.
    EXPECT_EQ(memberMoney("VIPMoney", QStringLiteral("V1")), money("20"));
    EXPECT_EQ(lines(), 1);
}

TEST_F(SaleCheckout, AMemberChangedMeanwhileIsBookedAsItIsNow)
{
    addCard(QStringLiteral("V1"), QStringLiteral("储值卡"), "50", {{QStringLiteral("VIPTotal"), 300}});
    auto sale = newSale(MemberSale::Kind::Cashier);
    sell(*sale, QStringLiteral("V1"), {QStringLiteral("S1")});
    // Another workstation tops the card up after the member was entered.
    serverSql(QStringLiteral("update P_VIP set VIPMoney=200,VIPTotal=310 where P_VIP='V1'"));
    // Checkout reads the member again: 200 - 128 = 72 and 310 + 128 = 438.
    EXPECT_EQ(sale->checkout(), Result::Saved);
    EXPECT_EQ(memberMoney("VIPMoney", QStringLiteral("V1")), money("72"));
    EXPECT_EQ(memberMoney("VIPTotal", QStringLiteral("V1")), money("438"));
    EXPECT_EQ(serverMoney(QStringLiteral("select VIPMoney from D_YW")), money("200")) << "the line copies the member as booked";

    // A card stopped meanwhile pays nothing.
    sale = newSale(MemberSale::Kind::Cashier);
    sell(*sale, QStringLiteral("V1"), {QStringLiteral("G1")});
    // Stopping the card after it was entered must still refuse the sale.
    serverSql(QStringLiteral("update P_VIP set VIPStatus='停止使用' where P_VIP='V1'"));
    EXPECT_EQ(sale->checkout(), Result::Stopped);
    EXPECT_EQ(messages().last(), message("2051"));
    // Only the first sale's line remains.
    EXPECT_EQ(lines(), 1);
}

TEST_F(SaleCheckout, AFailureMidwayKeepsNothingAndTheSaleCanBeCheckedOutAgain)
{
    addCard(QStringLiteral("V1"), QStringLiteral("储值卡"), "500");
    auto sale = newSale(MemberSale::Kind::Cashier);
    sell(*sale, QStringLiteral("V1"), {QStringLiteral("G1"), QStringLiteral("S1")});
    for (const char* failing : {"lines", "card"}) {
        // The hook throws as soon as the named step has run, first for lines, then for card.
        sale->afterStep = [failing](const QString& step) {
            if (step == QLatin1String(failing))
                throw std::runtime_error("injected");
        };
        EXPECT_EQ(sale->checkout(), Result::Stopped) << failing;
        // Each failure stops with message 1030, and the lines and the balance stay as they were.
        EXPECT_EQ(messages().last(), message("1030")) << failing;
        EXPECT_EQ(lines(), 0) << failing;
        EXPECT_EQ(memberMoney("VIPMoney", QStringLiteral("V1")), money("500")) << failing;
    }
    sale->afterStep = nullptr;
    EXPECT_EQ(sale->checkout(), Result::Saved);
    EXPECT_EQ(lines(QStringLiteral("isCal=-1")), 2);
    // G1 at 20 plus S1 at 128 is 148, so 500 becomes 352.
    EXPECT_EQ(memberMoney("VIPMoney", QStringLiteral("V1")), money("352"));
    // A sale that is already saved has nothing left to save.
    EXPECT_EQ(sale->checkout(), Result::NothingToSave);
}

// A checkout whose commit went through while its reply was lost looks failed; the next attempt
// must not book the card a second time.
TEST_F(SaleCheckout, ASaleNumberWithSavedLinesIsNotSavedAgain)
{
    addCard(QStringLiteral("V1"), QStringLiteral("储值卡"), "500");
    auto first = newSale(MemberSale::Kind::Cashier);
    sell(*first, QStringLiteral("V1"), {QStringLiteral("G1")});
    const QString number = first->TCDSale.field(QStringLiteral("YID")).asString();
    auto again = newSale(MemberSale::Kind::Cashier);
    sell(*again, QStringLiteral("V1"), {QStringLiteral("G1")});
    again->TCDSale.edit();
    // The second sale is given the first sale's number.
    again->TCDSale.field(QStringLiteral("YID")).setAsString(number);
    again->TCDSale.post();
    ASSERT_EQ(first->checkout(), Result::Saved);
    EXPECT_EQ(again->checkout(), Result::Stopped);
    EXPECT_EQ(messages(), QStringList{message("9281")});
    EXPECT_EQ(lines(), 1);
    // Only one 20 was taken: 500 - 20 = 480.
    EXPECT_EQ(memberMoney("VIPMoney", QStringLiteral("V1")), money("480"));
}

TEST_F(SaleCheckout, ThePasswordIsTheMembersAndNoLineCarriesIt)
{
    addCard(QStringLiteral("V1"), QStringLiteral("储值卡"), "500",
            QVariantMap{{QStringLiteral("VIPPWD"), *scramblePassword(QStringLiteral("8866"))}});
    // Three answers in turn, one per checkout: cancelled, wrong, right.
    QList<std::optional<QString>> typed = {std::nullopt, QStringLiteral("1234"), QStringLiteral("8866")};
    session().dialogs().askMemberPassword = [&] { return typed.takeFirst(); };
    auto sale = newSale(MemberSale::Kind::SaleWindow);
    ASSERT_TRUE(sale->LoadMember(QStringLiteral("V1"), false, -1));
    sale->CopyMemberToLine();
    ASSERT_TRUE(sale->SaveLine({QStringLiteral("G1"), money("1"), money("20"), money("1"), money("2"), {}, {}}));
    EXPECT_EQ(sale->checkout(), Result::Stopped);
    EXPECT_EQ(sale->checkout(), Result::Stopped);
    EXPECT_EQ(lines(), 0);
    EXPECT_EQ(sale->checkout(), Result::Saved);
    // Each of the first two refused attempts raises one message; the third saves.
    EXPECT_EQ(messages(), (messagesOf({"2034", "2035"})));
    // The stored line holds no password.
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from D_YW where VIPPWD is null")).toInt(), 1);
}

TEST_F(SaleCheckout, QuantitiesAndPricesASaleCannotHaveAreRefused)
{
    addCard(QStringLiteral("V1"), QStringLiteral("储值卡"), "500");
    auto sale = newSale(MemberSale::Kind::Cashier);
    sell(*sale, QStringLiteral("V1"), {QStringLiteral("G1")});
    // A negative price stops the checkout before anything is booked.
    sale->setPrice(-money("20"));
    EXPECT_EQ(sale->checkout(), Result::Stopped);
    EXPECT_EQ(messages(), QStringList{message("9280")});
    EXPECT_EQ(memberMoney("VIPMoney", QStringLiteral("V1")), money("500"));
    EXPECT_EQ(lines(), 0);
}

TEST_F(SaleCheckout, NoShiftOrAnotherOperatorsShiftSellsNothing)
{
    addCard(QStringLiteral("V1"), QStringLiteral("储值卡"), "500");
    auto sale = newSale(MemberSale::Kind::Cashier);
    sell(*sale, QStringLiteral("V1"), {QStringLiteral("G1")});
    // A shift id of -1 stops the checkout as having no shift.
    session().ShiftAutID = -1;
    EXPECT_EQ(sale->checkout(), Result::Stopped);
    session().ShiftAutID = 7;
    // A shift opened by user 2 stops it with the second message.
    session().ShiftUserAutID = 2;
    EXPECT_EQ(sale->checkout(), Result::Stopped);
    EXPECT_EQ(messages(), (messagesOf({"2060", "2061"})));
    EXPECT_EQ(lines(), 0);
}

TEST_F(SaleCheckout, SalesGetTheirOwnNumbersAndTheLinesOfASaleShareOne)
{
    addCard(QStringLiteral("V1"), QStringLiteral("积分卡"), "0");
    auto sale = newSale(MemberSale::Kind::SaleWindow);
    sale->keepNumber = true;
    for (int round = 0; round < 2; ++round) {
        // Each round starts a new sale, which draws its own sale number.
        sale->StartNewSale();
        ASSERT_TRUE(sale->LoadMember(QStringLiteral("V1"), false, -1));
        sale->CopyMemberToLine();
        ASSERT_TRUE(sale->SaveLine({QStringLiteral("G1"), money("1"), money("20"), money("1"), money("2"), {}, {}}));
        // The second line joins the same sale.
        sale->appendLineOfSale();
        ASSERT_TRUE(sale->SaveLine({QStringLiteral("G2"), money("1"), money("55"), money("1"), money("5"), {}, {}}));
        ASSERT_EQ(sale->checkout(), Result::Saved);
    }
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from (select distinct YID from D_YW)")).toInt(), 2);
    // Within one sale, both lines share the member and the shift and match the fixed filters, so
    // there are 2 distinct tuples, one per sale.
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from (select distinct YID,VIPAut_ID,BCAut_ID from D_YW "
                                         "where BID=1 and BillType='会员消费' and EFD='总店')")).toInt(),
              2);
    // All four lines of the two rounds have different line numbers.
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from (select distinct KID from D_YW)")).toInt(), 4);
}

TEST_F(SaleCheckout, TheCashierNumbersLinesFromOneAtEachOpening)
{
    addCard(QStringLiteral("V1"), QStringLiteral("积分卡"), "0");
    for (int opening = 0; opening < 2; ++opening) {
        auto sale = newSale(MemberSale::Kind::Cashier);
        sell(*sale, QStringLiteral("V1"), {QStringLiteral("G1"), QStringLiteral("G2")});
        ASSERT_EQ(sale->checkout(), Result::Saved);
    }
    // Each new cashier sale numbers its lines from 1 again, while the two sales keep different
    // sale numbers.
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from D_YW where KID=1")).toInt(), 2);
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from D_YW where KID=2")).toInt(), 2);
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from (select distinct YID from D_YW)")).toInt(), 2);
}

TEST_F(SaleCheckout, TheMembersLookupRefusesCardsThatCannotBeUsed)
{
    addCard(QStringLiteral("V1"), QStringLiteral("储值卡"), "10", {{QStringLiteral("VIPStatus"), QStringLiteral("停止使用")}});
    addCard(QStringLiteral("V2"), QStringLiteral("计次卡"), "0", {{QStringLiteral("VIPTimes"), 5}, {QStringLiteral("VIPUseTimes"), 5}});
    addCard(QStringLiteral("V3"), QStringLiteral("储值卡"), "10",
            {{QStringLiteral("isXQ"), -1}, {QStringLiteral("EndDate"), FixedNow.addDays(-1)}});
    addCard(QStringLiteral("V4"), QStringLiteral("储值卡"), "10",
            {{QStringLiteral("VIPMobile"), QStringLiteral("13912345678")}, {QStringLiteral("P_Code"), QStringLiteral("CARD-4")}});
    auto sale = newSale(MemberSale::Kind::Cashier);
    // A stopped card, a count card with all 5 uses taken, a card past its end date, an unknown
    // number and a quoted injection are all refused; only the first three raise messages.
    for (const char* number : {"V1", "V2", "V3", "V9", "x' or '1'='1"})
        EXPECT_FALSE(sale->LoadMember(QString::fromLatin1(number), false, -1)) << number;
    EXPECT_EQ(messages(), (messagesOf({"2051", "2063", "2064"})));
    // Spaces around a mobile number are ignored.
    EXPECT_TRUE(sale->LoadMember(QStringLiteral(" 13912345678 "), false, -1));
    // With the second argument true, the lookup matches P_Code.
    EXPECT_TRUE(sale->LoadMember(QStringLiteral("CARD-4"), true, -1));
    EXPECT_FALSE(sale->LoadMember(QStringLiteral("V4"), true, -1)) << "a card is found by its code only";
}

TEST_F(SaleCheckout, GoodsAreFoundByCodeBarcodeOrInitialsBound)
{
    auto sale = newSale(MemberSale::Kind::Cashier);
    // The code, the barcode (69 plus the code) and the initials (PY plus the code) each resolve to
    // G2.
    EXPECT_EQ(sale->FindGoodsByCode(QStringLiteral("G2")), QStringLiteral("G2"));
    EXPECT_EQ(sale->FindGoodsByCode(QStringLiteral("69G2")), QStringLiteral("G2"));
    EXPECT_EQ(sale->FindGoodsByCode(QStringLiteral("PYG2")), QStringLiteral("G2"));
    // A quoted injection finds nothing.
    EXPECT_EQ(sale->FindGoodsByCode(QStringLiteral("x' or G_ID<>'")), QString());
    addGoods(QStringLiteral("G3"), QStringLiteral("同码"), 1, 0, false);
    serverSql(QStringLiteral("update B_Goods set G_PY='PYG2' where G_ID='G3'"));
    EXPECT_EQ(sale->FindGoodsByCode(QStringLiteral("PYG2")), QString()) << "two goods share the initials";
}

TEST_F(SaleCheckout, DeletingLinesAsTheCashierDoes)
{
    addCard(QStringLiteral("V1"), QStringLiteral("储值卡"), "500");
    auto sale = newSale(MemberSale::Kind::Cashier);
    sell(*sale, QStringLiteral("V1"), {QStringLiteral("G1"), QStringLiteral("G2")});
    // The first removal drops one of the two lines.
    sale->removeLine();
    EXPECT_EQ(sale->TCDSale.recordCount(), 1);
    sale->removeLine();
    ASSERT_TRUE(sale->hasLines()) << "the only line loses its goods, the member stays";
    EXPECT_TRUE(sale->hasMember());
    EXPECT_FALSE(sale->lineHasGoods());
    // With no goods on the line, the sum is zero.
    EXPECT_EQ(sale->sums().total, Money());
    sale->removeLine();
    EXPECT_FALSE(sale->isOpen()) << "the sale and its member leave the screen";
}

// A member without a discount of their own pays in full, as at the front desk; a second member
// entered after goods were chosen for the first is refused while those goods are there, so no
// line keeps the first member's price.
TEST_F(SaleCheckout, TheMembersDiscountPricesTheirOwnGoodsOnly)
{
    // D1 halves prices; E1 has no discount value at all.
    addCard(QStringLiteral("D1"), QStringLiteral("折扣卡"), "0", {{QStringLiteral("Discount"), 0.5}});
    addCard(QStringLiteral("E1"), QStringLiteral("折扣卡"), "0", {{QStringLiteral("Discount"), QVariant()}});
    const auto sale = newSale(sales::MemberSale::Kind::Cashier);
    sell(*sale, QStringLiteral("E1"), {QStringLiteral("G1")});
    // E1's line costs G1's full 20.
    EXPECT_EQ(sale->sums().total, money("20"));

    // D1 is refused while E1's goods remain, and E1 stays both on the line and as the shown
    // member.
    EXPECT_FALSE(sale->LoadMember(QStringLiteral("D1"), false, -1));
    EXPECT_EQ(messages(), QStringList{message("9382")});
    EXPECT_EQ(sale->TCDSale.field(QStringLiteral("P_VIP")).asString(), QStringLiteral("E1"));
    EXPECT_EQ(sale->CDVIP.field(QStringLiteral("P_VIP")).asString(), QStringLiteral("E1")) << "the sale's member stays shown";
    ASSERT_EQ(sale->checkout(), sales::MemberSale::CheckoutResult::Saved);
    // Only the full 20 is booked.
    EXPECT_EQ(serverMoney(QStringLiteral("select sum(Total) from D_YW")), money("20"));
}
