// Work on many members at once: the batch top-up, the run of new member numbers, the batch card
// creation with its initial-amount vouchers, and the member list that opens it.
#include "members/MemberTestSupport.h"

#include "common/LostAnswerTransport.h"

#include "framework/business/MemberLedger.h"
#include "framework/business/ServerTransaction.h"
#include "framework/grids/DataGrid.h"
#include "members/MemberNumbers.h"
#include "members/MemberSelection.h"
#include "members/UBaseVIP.h"
#include "members/UBaseVIPCreate.h"
#include "members/UBaseVIPMoneyPL.h"
#include "members/UBaseVIPSearch.h"

#include <QCheckBox>
#include <QSpinBox>
#include <QTreeWidget>

using namespace kv;
using namespace kv::members;
using namespace kv::test;

namespace {

// Reads one field, P_VIP by default, from every row in order, so the test can compare a list as
// strings.
QStringList listed(const ClientDataset& rows, const char* field = "P_VIP")
{
    QStringList values;
    for (int row = 0; row < rows.recordCount(); ++row)
        values << rows.row(row).field(QLatin1String(field)).asString();
    return values;
}

} // namespace

TEST(MemberNumbers, RunsSkipAvoidedAndTakenNumbersAndEndWhenNoneQualify)
{
    // Each case gives a run, the numbers already taken, the numbers expected, and whether the run
    // reached its count.
    const struct {
        const char* what;
        NumberRun run;
        QStringList taken;
        QStringList expected;
        bool complete;
    } cases[] = {
        {"prefix, leading zeros, a taken number", {"V", "0098", 3, true, {"4", "7"}}, {"V0099"}, {"V0098", "V0100", "V0101"}, true},
        {"one digit grows", {"", "8", 5, true, {"4", "7"}}, {}, {"8", "9", "10", "11", "12"}, true},
        {"other avoided digits", {"", "8", 5, true, {"1", "7"}}, {}, {"8", "9", "20", "22", "23"}, true},
        {"avoiding off", {"", "8", 3, false, {"8", "9"}}, {}, {"8", "9", "10"}, true},
        {"an empty avoided text avoids nothing", {"A", "1", 2, true, {"", "3"}}, {}, {"A1", "A2"}, true},
        {"the prefix holds an avoided text", {"4", "1", 3, true, {"4", "7"}}, {}, {}, false},
    };
    // Traced: in the first case V0099 is taken, so three numbers need V0100 and V0101, keeping the
    // width of 0098. With 1 and 7 avoided, 10 to 19 and 21 contain a 1 and are skipped, leaving 8,
    // 9, 20, 22, 23. An empty avoided text would be in every number, so it is ignored. A prefix of
    // 4 with 4 avoided can produce no number, so the run is empty and incomplete.
    for (const auto& c : cases) {
        const GeneratedNumbers generated =
            generateMemberNumbers(c.run, [&](const QString& number) { return c.taken.contains(number); });
        EXPECT_EQ(generated.numbers, c.expected) << c.what;
        EXPECT_EQ(generated.complete, c.complete) << c.what;
    }
    // Every candidate taken: the run ends after the limit of skipped candidates.
    const GeneratedNumbers full = generateMemberNumbers({"", "1", 2, false, {}}, [](const QString&) { return true; }, 50);
    EXPECT_TRUE(full.numbers.isEmpty());
    EXPECT_FALSE(full.complete);
}

TEST(MemberSelection, ConditionsAreBoundAndIncompleteRangesRefused)
{
    // The arguments are class, first number and last number. No class and no range is refused, and
    // so is a range with only one end, with or without a class; each refusal carries a message
    // code.
    EXPECT_EQ(storedValueCardsQuery({}, {}, {}).refusal, QStringLiteral("2053"));
    EXPECT_EQ(storedValueCardsQuery({}, QStringLiteral("V1"), {}).refusal, QStringLiteral("2052"));
    EXPECT_EQ(storedValueCardsQuery(QStringLiteral("金卡"), {}, QStringLiteral("V9")).refusal, QStringLiteral("2052"));
    // A class containing a quote and "or 1=1" stays a bound parameter, and the SQL text holds only
    // placeholders. The type 储值卡 is bound as the first parameter.
    const MemberQuery both = storedValueCardsQuery(QStringLiteral("金' or 1=1"), QStringLiteral("V1"), QStringLiteral("V9"));
    EXPECT_TRUE(both.refusal.isEmpty());
    EXPECT_EQ(both.sql, QStringLiteral("select * from P_VIP where VIPType=? and VIPClass=? and P_VIP>=? and P_VIP<=?"));
    EXPECT_EQ(both.params, (QVariantList{QStringLiteral("储值卡"), QStringLiteral("金' or 1=1"), QStringLiteral("V1"), QStringLiteral("V9")}));
}

namespace {

class BatchWindows : public MemberTest {
protected:
    // Adds two member classes, 金卡 and 银卡, under the base type 会员等级; the windows' class boxes list
    // these.
    void SetUp() override
    {
        MemberTest::SetUp();
        insertRow(QStringLiteral("B_BaseType"), {{QStringLiteral("BType"), QStringLiteral("会员等级")},
                                                  {QStringLiteral("TName"), QStringLiteral("金卡")}},
                  {});
        insertRow(QStringLiteral("B_BaseType"), {{QStringLiteral("BType"), QStringLiteral("会员等级")},
                                                  {QStringLiteral("TName"), QStringLiteral("银卡")}},
                  {});
    }
};

} // namespace

TEST_F(BatchWindows, TheBatchTopUpListsStoredValueCardsOnceAndCreditsThemAll)
{
    // V03 is a points card, and V10 sorts after V02 as text, so the selections below list neither.
    addMember(QStringLiteral("V01"), {{QStringLiteral("VIPClass"), QStringLiteral("金卡")}, {QStringLiteral("VIPMoney"), 10}});
    addMember(QStringLiteral("V02"), {{QStringLiteral("VIPClass"), QStringLiteral("银卡")}, {QStringLiteral("VIPMoney"), 20}});
    addMember(QStringLiteral("V03"), {{QStringLiteral("VIPClass"), QStringLiteral("金卡")}, {QStringLiteral("VIPType"), QStringLiteral("积分卡")}});
    addMember(QStringLiteral("V10"), {{QStringLiteral("VIPClass"), QStringLiteral("银卡")}});
    TFrmBaseVIPMoneyPL window(session(), client.dm);
    window.show();
    EXPECT_TRUE(window.classBox()->currentText().isEmpty());

    // With nothing chosen, and then with only a first number, both selections are refused before
    // anything is listed.
    window.selectCards();
    window.fromBox()->setText(QStringLiteral("V01"));
    window.selectCards();
    EXPECT_EQ(messages(), messagesOf({"2053", "2052"}));

    chooseText(window, "cbVIPClass", QStringLiteral("金卡"));
    window.fromBox()->clear();
    // Class only: V01 is the stored-value 金卡 card, while V03 has that class but is a points card.
    window.selectCards();
    EXPECT_EQ(listed(window.CDList), QStringList{"V01"});
    // Numbers from V01 to V02 as text: V10 sorts after V02.
    window.classBox()->setCurrentIndex(0);
    window.fromBox()->setText(QStringLiteral("V01"));
    window.toBox()->setText(QStringLiteral("V02"));
    window.selectCards();
    EXPECT_EQ(listed(window.CDList), (QStringList{"V01", "V02"})) << "a card already listed is not listed again";
    // The lookup adds a stored-value card, a points card nothing.
    for (const char* number : {"V10", "V03"}) {
        // Each press of Add opens the member search, which the script types into. V10 is added;
        // V03, a points card, is not.
        runner().scripts << [number](QDialog& dialog) {
            typeInto(dynamic_cast<TFrmBaseVIPSearch&>(dialog).Edit1, QLatin1String(number));
        };
        click(window, "btnAdd");
    }
    EXPECT_EQ(listed(window.CDList), (QStringList{"V01", "V02", "V10"}));
    // Selecting row 2, which holds V10, and deleting removes only that card from the list.
    window.Grid().view()->setCurrentIndex(window.Grid().view()->model()->index(2, 0));
    click(window, "btnDelete");
    EXPECT_EQ(listed(window.CDList), (QStringList{"V01", "V02"}));

    client.ui.prompter->prompts.clear();
    // The first OK, with no amounts filled in, is refused; the paid and credited amounts are
    // entered after it.
    window.ok();
    window.paidBox()->setText(QStringLiteral("100"));
    window.creditedBox()->setText(QStringLiteral("120"));
    chooseText(window, "cbPRemark", QStringLiteral("赠送充值"));
    window.ok();
    EXPECT_EQ(messages(), messagesOf({"2055", "1029"}));
    EXPECT_TRUE(window.saved());
    EXPECT_FALSE(child<QPushButton>(window, "btnOK").isEnabled());
    EXPECT_FALSE(child<QPushButton>(window, "btnAdd").isEnabled());
    // Each listed card gets the credited amount, not the paid one: 10+120 = 130 and 20+120 = 140.
    // V10 was removed and is untouched.
    EXPECT_EQ(member("VIPMoney", QStringLiteral("V01")).toDouble(), 130);
    EXPECT_EQ(member("VIPMoney", QStringLiteral("V02")).toDouble(), 140);
    EXPECT_EQ(member("VIPMoney", QStringLiteral("V10")).toDouble(), 0);
    // One voucher per card, each with no shift id, as the test expects.
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from P_VIPMoney where PRemark='赠送充值' and BCAut_ID is null")).toInt(), 2);

    TFrmBaseVIPMoneyPL empty(session(), client.dm);
    empty.show();
    client.ui.prompter->prompts.clear();
    // OK on an empty list is refused with its own message.
    empty.ok();
    EXPECT_EQ(messages(), messagesOf({"2054"}));
}

// The connection breaks at the commit, or before the commit reaches the server: the connection asks
// the server about the save's key before the window goes on. Kept, the window is done and OK again
// credits nobody twice; not kept, the run is still there and OK again credits every card once.
TEST_F(BatchWindows, ABatchTopUpWhoseAnswerWasLostIsCreditedOnce)
{
    addMember(QStringLiteral("V01"), {{QStringLiteral("VIPMoney"), 10}});
    addMember(QStringLiteral("V02"), {{QStringLiteral("VIPMoney"), 20}});
    // When reached is true, the commit arrives and only its answer is lost; when false, the
    // connection breaks before the commit arrives.
    for (const bool reached : {true, false}) {
        SCOPED_TRACE(reached ? "the answer lost" : "the commit lost");
        // Each pass starts from the same balances with no vouchers, so both passes can expect the
        // same result.
        serverSql(QStringLiteral("delete from P_VIPMoney"));
        serverSql(QStringLiteral("update P_VIP set VIPMoney=10 where P_VIP='V01'"));
        serverSql(QStringLiteral("update P_VIP set VIPMoney=20 where P_VIP='V02'"));
        client.ui.prompter->prompts.clear();
        // Reconnects the session to the same server through a transport that can lose an answer.
        LostAnswerTransport& losing = connectLosingAnswers(client.dm.SocketCon(), server.port());
        TFrmBaseVIPMoneyPL window(session(), client.dm);
        window.show();
        window.fromBox()->setText(QStringLiteral("V01"));
        window.toBox()->setText(QStringLiteral("V02"));
        window.selectCards();
        window.paidBox()->setText(QStringLiteral("100"));
        window.creditedBox()->setText(QStringLiteral("100"));
        if (reached)
            losing.loseNextCommit();
        else
            losing.breakBeforeNextCommit();
        window.ok();
        EXPECT_EQ(window.saved(), reached);
        // Only a kept save shows its success message. A lost commit shows none, and neither case
        // shows a refusal.
        EXPECT_EQ(messages(), reached ? messagesOf({"1029"}) : QStringList()) << "no 1030: nothing was refused";
        EXPECT_EQ(count("P_VIPMoney"), reached ? 2 : 0);

        // The second OK either does nothing, because the save was kept, or saves the run once.
        // Either way there are two vouchers and balances of 10+100 and 20+100.
        window.ok();
        EXPECT_TRUE(window.saved());
        EXPECT_EQ(count("P_VIPMoney"), 2);
        EXPECT_EQ(member("VIPMoney", QStringLiteral("V01")).toDouble(), 110);
        EXPECT_EQ(member("VIPMoney", QStringLiteral("V02")).toDouble(), 120);
    }
}

namespace {

class CardCreation : public BatchWindows {
protected:
    // Replaces any earlier window with a new one holding the same inputs: prefix V, start 0098,
    // three cards, avoiding on, class 金卡.
    TFrmBaseVIPCreate& open()
    {
        window = std::make_unique<TFrmBaseVIPCreate>(session(), client.dm);
        window->show();
        window->prefixBox()->setText(QStringLiteral("V"));
        window->startBox()->setText(QStringLiteral("0098"));
        window->countBox()->setValue(3);
        window->avoidBox()->setChecked(true);
        chooseText(*window, "cbVIPClass", QStringLiteral("金卡"));
        return *window;
    }

    std::unique_ptr<TFrmBaseVIPCreate> window;
};

} // namespace

// Stored-value cards of 100: the cards and a voucher each, naming the card it was made for, in one
// transaction from the operator's shift.
TEST_F(CardCreation, CardsAreSavedWithTheirInitialVouchers)
{
    // V0099 already exists, so the run skips it.
    addMember(QStringLiteral("V0099"));
    open().amountBox()->setText(QStringLiteral("100"));
    window->generate();
    EXPECT_EQ(listed(window->CDCards), (QStringList{"V0098", "V0100", "V0101"}));
    window->generate();
    // Generating again with the same inputs lists three cards, not six.
    EXPECT_EQ(window->CDCards.recordCount(), 3) << "a second run replaces the first";
    window->ok();
    EXPECT_EQ(messages(), messagesOf({"1029"}));
    EXPECT_TRUE(window->saved());
    // One member from before plus the three new cards.
    EXPECT_EQ(count("P_VIP"), 4);
    EXPECT_EQ(member("VIPMoney", QStringLiteral("V0100")).toDouble(), 100);
    EXPECT_EQ(member("VIPStatus", QStringLiteral("V0100")).toString(), QStringLiteral("正常使用"));
    EXPECT_EQ(member("VIPUpgrad", QStringLiteral("V0100")).toString(), QStringLiteral("不升级"));
    EXPECT_EQ(member("EFD", QStringLiteral("V0100")).toString(), QStringLiteral("总店"));
    EXPECT_EQ(member("VIPClass", QStringLiteral("V0100")).toString(), QStringLiteral("金卡"));
    // Each voucher must name its own card's number, the remark, 100, and shift 7 from MemberTest's
    // SetUp; exactly one per card, three in all.
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from P_VIPMoney M inner join P_VIP V on M.PAut_ID=V.Aut_ID "
                                         "where M.P_VIP=V.P_VIP and M.PRemark='制卡初始金额' and M.SJMoney=100 and M.BCAut_ID=7"))
                  .toInt(),
              3);
}

TEST_F(CardCreation, CardsThatCannotAllBeSavedAreNotSavedAtAll)
{
    open().amountBox()->setText(QStringLiteral("100"));
    window->generate();
    // Another workstation takes a number meanwhile: the unique number refuses the whole run.
    addMember(QStringLiteral("V0100"));
    window->ok();
    EXPECT_EQ(messages(), messagesOf({"1030"}));
    EXPECT_FALSE(window->saved());
    // Only the member added meanwhile exists; no card or voucher from the run was kept.
    EXPECT_EQ(count("P_VIP"), 1);
    EXPECT_EQ(count("P_VIPMoney"), 0);

    // Without an open shift the money is not taken.
    serverSql(QStringLiteral("delete from P_VIP"));
    client.ui.prompter->prompts.clear();
    // The test uses a ShiftAutID of -1 for no open shift.
    session().ShiftAutID = -1;
    window->ok();
    EXPECT_EQ(messages(), messagesOf({"2060"}));
    EXPECT_EQ(count("P_VIP"), 0);
    // The amount box emptied, or another type chosen, after the cards were generated changes
    // nothing of the cards listed: they still take money, so still a shift.
    for (const auto& change : std::initializer_list<std::function<void()>>{
             [this] { window->amountBox()->setText(QStringLiteral("0")); },
             [this] { chooseText(*window, "cbVIPType", QStringLiteral("积分卡")); }}) {
        client.ui.prompter->prompts.clear();
        change();
        window->ok();
        EXPECT_EQ(messages(), messagesOf({"2060"}));
        EXPECT_EQ(count("P_VIP"), 0);
        EXPECT_EQ(count("P_VIPMoney"), 0);
    }
    // Cards without an amount need no shift.
    window->generate();
    window->ok();
    EXPECT_EQ(count("P_VIP"), 3);
    EXPECT_EQ(count("P_VIPMoney"), 0);
}

// The discount is the factor a member pays, from 0 to 1: "9" typed for 9折 (nine times every price)
// or a sign (sales that pay the card) are not taken, as in the member editor.
TEST_F(CardCreation, TheDiscountTakesOnlyAFactorFromZeroToOne)
{
    open();
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {{"9", ""}, {"-0.5", "0.5"}, {"1.5", "1."}, {"0.85", "0.85"}, {"1", "1"}};
    for (const auto& c : cases) {
        window->discountBox()->clear();
        QTest::keyClicks(window->discountBox(), QLatin1String(c.typed));
        EXPECT_EQ(window->discountBox()->text(), QLatin1String(c.shown)) << c.typed;
    }
    window->discountBox()->clear();
    // "9" leaves the box empty, and an empty discount is saved as 1.
    QTest::keyClicks(window->discountBox(), QStringLiteral("9"));
    window->generate();
    window->ok();
    EXPECT_EQ(member("Discount", QStringLiteral("V0098")).toDouble(), 1) << "an empty discount is none";
}

TEST_F(CardCreation, MissingInputsAndRunsThatCannotEndAreTold)
{
    const struct {
        const char* what;
        std::function<void(TFrmBaseVIPCreate&)> change;
        const char* code;
    } cases[] = {
        {"no start number", [](TFrmBaseVIPCreate& w) { w.startBox()->clear(); }, "2037"},
        {"no class", [](TFrmBaseVIPCreate& w) { w.classBox()->setCurrentIndex(-1); }, "2039"},
        {"no count", [](TFrmBaseVIPCreate& w) { w.countBox()->setValue(0); }, "2040"},
        {"a prefix to avoid", [](TFrmBaseVIPCreate& w) { w.prefixBox()->setText(QStringLiteral("4")); }, "9264"},
    };
    // Each case opens a new window with every input filled, changes one, and generates. Only that
    // case's message code appears, and no cards are listed.
    for (const auto& c : cases) {
        client.ui.prompter->prompts.clear();
        c.change(open());
        window->generate();
        EXPECT_EQ(messages(), messagesOf({c.code})) << c.what;
        EXPECT_TRUE(window->CDCards.isEmpty()) << c.what;
    }
}

TEST_F(BatchWindows, TheMemberListGroupsAndOpensTheCardCreation)
{
    addMember(QStringLiteral("V01"), {{QStringLiteral("VIPClass"), QStringLiteral("金卡")}});
    addMember(QStringLiteral("P01"), {{QStringLiteral("VIPType"), QStringLiteral("积分卡")}});
    TFrmBaseVIP list(session(), client.dm);
    list.show();
    // Both members are listed at first; they are of two different types.
    EXPECT_EQ(list.TCD().recordCount(), 2);
    QTreeWidget& tree = list.TV();
    ASSERT_GT(tree.topLevelItemCount(), 0);
    // The points-card node is searched for anywhere in the tree; choosing it lists only P01.
    const QList<QTreeWidgetItem*> points = tree.findItems(QStringLiteral("积分卡"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(points.size(), 1);
    list.chooseTreeNode(points.first());
    EXPECT_EQ(listed(list.TCD()), QStringList{"P01"});
    list.chooseTreeNode(tree.topLevelItem(0));
    EXPECT_EQ(list.TCD().recordCount(), 2) << "the root lists every card";

    // The creation dialog is scripted to make two points cards of class 银卡 starting at 500, then
    // generate and save them.
    runner().scripts << [](QDialog& dialog) {
        auto& creation = dynamic_cast<TFrmBaseVIPCreate&>(dialog);
        creation.startBox()->setText(QStringLiteral("500"));
        creation.countBox()->setValue(2);
        chooseText(creation, "cbVIPType", QStringLiteral("积分卡"));
        chooseText(creation, "cbVIPClass", QStringLiteral("银卡"));
        creation.generate();
        creation.ok();
    };
    click(list, "CreateVIP");
    EXPECT_EQ(runner().shown.last(), QStringLiteral("FrmBaseVIPCreate"));
    // Four members after the dialog, because the list is read again once the cards are saved.
    EXPECT_EQ(list.TCD().recordCount(), 4) << "the list is read again after the cards were saved";
}

// A day at the desk: a card made with an initial amount, a top-up that earns points, a points
// adjustment, a redemption for stored value and a batch top-up. Every balance is what its
// vouchers say.
TEST_F(CardCreation, ADayOfVouchersExplainsEveryBalance)
{
    session().CHRecordType = 1;
    session().RecordMoney = 10;
    open().amountBox()->setText(QStringLiteral("200"));
    // A single card, created with 200 on it.
    window->countBox()->setValue(1);
    window->generate();
    window->ok();
    // The card's Aut_ID is the key every ledger call below takes.
    const qint64 card = member("Aut_ID", QStringLiteral("V0098")).toLongLong();
    ASSERT_GT(card, 0);

    MemberLedger ledger(session(), client.dm.SocketCon());
    // Runs one piece of ledger work in its own transaction and returns true only if it ends as
    // Done.
    const auto book = [this](const std::function<void()>& work) {
        return runInTransaction(session(), client.dm.SocketCon(), work) == TransactionOutcome::Done;
    };
    ASSERT_TRUE(book([&] { ledger.topUp({card, money("300"), money("330"), QStringLiteral("现金充值"), {}, QStringLiteral("总店")}); }));
    ASSERT_TRUE(book([&] { ledger.adjustPoints({card, money("-5"), QStringLiteral("积分扣减"), {}, QStringLiteral("总店")}); }));
    ASSERT_TRUE(book([&] {
        ledger.redeemPoints({card, money("20"), QStringLiteral("积分换储值"), {}, QStringLiteral("总店"), 0, {}, money("8")});
    }));
    ASSERT_TRUE(book([&] {
        ledger.batchTopUp({{card}, money("50"), money("60"), QStringLiteral("赠送充值"), {}, QStringLiteral("总店")});
    }));
    // A top-up that would go wrong leaves no trace in either.
    EXPECT_FALSE(book([&] { ledger.topUp({card, money("-999"), money("-999"), QStringLiteral("现金充值"), {}, QStringLiteral("总店")}); }));

    // Sums a column over every row of the given table that belongs to the card.
    const auto sum = [this, card](const char* column, const char* table) {
        return serverMoney(QStringLiteral("select Sum(%1) from %2 where PAut_ID=?").arg(QLatin1String(column), QLatin1String(table)),
                           {card});
    };
    const auto held = [this, card](const char* column) {
        return serverMoney(QStringLiteral("select %1 from P_VIP where Aut_ID=?").arg(QLatin1String(column)), {card});
    };
    // Traced: 200 from creation, 330 credited by the top-up, 8 from the redemption and 60 from the
    // batch top-up make 598.
    EXPECT_EQ(held("VIPMoney"), money("598"));
    // The money on the card equals its money vouchers plus the stored value its redemptions
    // recorded.
    EXPECT_EQ(held("VIPMoney"), sum("SJMoney", "P_VIPMoney") + sum("SJMoney", "P_VIPDHRecord"));
    EXPECT_EQ(held("VIPRecord"), sum("P_Record", "P_VIPRecord"));
    // Points left are points earned less points used, and the points used are what the redemptions
    // recorded.
    EXPECT_EQ(held("VIPNoRecord"), sum("P_Record", "P_VIPRecord") - sum("P_Record", "P_VIPDHRecord"));
    EXPECT_EQ(held("VIPUseRecord"), sum("P_Record", "P_VIPDHRecord"));
    EXPECT_EQ(held("VIPNoRecord"), money("5"));
}
