// The sale window as the back office uses it: a member, goods by code, "添加保存" (F9) and
// "添加保存并新增" (F10), checkout, the list of past sales, a saved sale viewed and printed, and
// New opening the cashier in cashier mode.
#include "sales/SaleTestSupport.h"

#include "framework/widgets/DataLabel.h"
#include "framework/grids/DataGrid.h"
#include "framework/grids/DateEdit.h"
#include "framework/lookup/LookupComboBox.h"
#include "sales/UBaseSale.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QTabWidget>

using namespace kv;
using namespace kv::sales;
using namespace kv::test;

namespace {

// The fixture adds V1 as a stored-value card, V2 as a count card and V3 as a discount card. Each
// has a balance of 500, a 0.9 discount, 10 uses bought and none taken, and no points.
class SaleWindowTest : public SaleTest {
protected:
    void SetUp() override
    {
        SaleTest::SetUp();
        session().UserIsSys = true;
        for (const auto& [number, type] : {std::pair{"V1", "储值卡"}, {"V2", "计次卡"}, {"V3", "折扣卡"}}) {
            addMember(QString::fromLatin1(number),
                      {{QStringLiteral("VIPType"), QString::fromUtf8(type)},
                       {QStringLiteral("VIPMoney"), 500},
                       {QStringLiteral("Discount"), 0.9},
                       {QStringLiteral("VIPTimes"), 10},
                       {QStringLiteral("VIPUseTimes"), 0},
                       {QStringLiteral("VIPTotal"), 0},
                       {QStringLiteral("VIPRecord"), 0},
                       {QStringLiteral("VIPNoRecord"), 0}});
        }
        // Every print request is kept in `printed` and nothing is printed, so a test can check the
        // template and datasets asked for.
        session().dialogs().printWithTemplate = [this](const PrintRequest& request) { printed << request; };
    }

    std::unique_ptr<TFrmBaseSale> openWindow()
    {
        auto window = std::make_unique<TFrmBaseSale>(session(), client.dm);
        window->show();
        // The list's period is the day of the session's clock.
        window->BeginDate().setDate(FixedNow.date());
        window->EndDate().setDate(FixedNow.date());
        // The load comes after both dates are set, so the list it reads is that day's.
        window->load();
        QApplication::setActiveWindow(window.get());
        return window;
    }

    // New, then the member typed into the member box.
    void startSale(TFrmBaseSale& window, const QString& member)
    {
        // The member search is stubbed to return id 0, so any search opened by New finds nobody
        // and shows no dialog.
        session().dialogs().findMember = [] { return qint64(0); };
        window.newRecord();
        typeInto(window.edtVIP, member);
    }

    void key(TFrmBaseSale& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Keys go to the goods code box, where a sale's focus sits after the member is entered, so
        // F5, F9, F10 and Ctrl+Return are all sent from there.
        QTest::keyClick(window.edtNo, Qt::Key(key), modifiers);
    }

    QList<PrintRequest> printed;
};

} // namespace

TEST_F(SaleWindowTest, ASaleByKeysIsSavedAndBookedInOne)
{
    auto window = openWindow();
    EXPECT_TRUE(window->isReadOnly());
    startSale(*window, QStringLiteral("V1"));
    EXPECT_EQ(window->sale().TCDSale.field(QStringLiteral("P_VIP")).asString(), QStringLiteral("V1"));
    EXPECT_TRUE(window->edtNo->hasFocus());

    // The code typed is 69G1 and the combo settles on G1, so the box finds goods by a code other
    // than the goods number.
    typeInto(window->edtNo, QStringLiteral("69G1"));
    EXPECT_EQ(window->goodsCombo->keyValue().toString(), QStringLiteral("G1"));
    EXPECT_EQ(window->edtPrice->text(), QStringLiteral("20.00"));
    EXPECT_EQ(window->edtDiscount->text(), QStringLiteral("0.9"));
    window->edtAmount->setText(QStringLiteral("3"));
    // F10 saves the line and opens a new one. After that the member box is locked.
    key(*window, Qt::Key_F10);
    EXPECT_FALSE(window->edtVIP->isEnabled()) << "the member of a sale cannot change once a line is saved";
    typeInto(window->edtNo, QStringLiteral("G2"));
    EXPECT_EQ(window->edtDiscount->text(), QStringLiteral("1")) << "goods without discount";
    // Ctrl+Return checks out. G1 gives 3 x 20 x 0.9 = 54, so G2 accounts for the other 55 of the
    // 109 booked, and V1's 500 falls to 391.
    key(*window, Qt::Key_Return, Qt::ControlModifier);

    EXPECT_EQ(messages(), QStringList{message("1029")});
    EXPECT_TRUE(window->isReadOnly());
    EXPECT_EQ(lines(QStringLiteral("isCal=-1 and BID=1")), 2);
    // Both lines carry one YID, so the two lines were saved as a single sale.
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from (select distinct YID from D_YW)")).toInt(), 1);
    EXPECT_EQ(serverMoney(QStringLiteral("select sum(Total) from D_YW")), money("109"));
    EXPECT_EQ(memberMoney("VIPMoney", QStringLiteral("V1")), money("391"));
    EXPECT_EQ(window->TCD().recordCount(), 2) << "the list shows the sale";
}

TEST_F(SaleWindowTest, TheEditorsAskForWhatALineNeeds)
{
    auto window = openWindow();
    session().dialogs().findMember = [] { return qint64(0); };
    window->newRecord();
    typeInto(window->edtNo, QStringLiteral("G1"));
    // Goods typed before a member give message 2033 and leave the combo empty.
    EXPECT_EQ(messages(), QStringList{message("2033")}) << "goods before the member";
    EXPECT_FALSE(window->goodsCombo->keyValue().isValid());

    typeInto(window->edtVIP, QStringLiteral("V1"));
    key(*window, Qt::Key_F9);
    session().AskSalesperson = true;
    typeInto(window->edtNo, QStringLiteral("G1"));
    key(*window, Qt::Key_F9);
    window->edtAmount->setText(QStringLiteral("0"));
    session().AskSalesperson = false;
    key(*window, Qt::Key_F9);
    // There is one message per step, in order: goods with no member, F9 with no goods, F9 while a
    // salesperson is asked for, and F9 with quantity 0.
    EXPECT_EQ(messages(), (messagesOf({"2033", "2010", "2059", "9280"})));
    EXPECT_EQ(window->sale().sums().total, Money()) << "nothing went into the line";
}

TEST_F(SaleWindowTest, PointsByAmountOrPerUnitAndNoneForStoredValueUnderTheTopUpRule)
{
    auto window = openWindow();
    startSale(*window, QStringLiteral("V3"));
    typeInto(window->edtNo, QStringLiteral("G1"));
    window->edtAmount->clear();
    QTest::keyClicks(window->edtAmount, QStringLiteral("3"));
    EXPECT_EQ(window->edtRecord->text(), QStringLiteral("6")) << "2 points a unit";
    // Ticking by amount recomputes the points from quantity, price and discount. The choice is
    // kept in the client setting VIPSaleRecord, which turns false when the box is cleared again.
    window->chkByAmount->click();
    EXPECT_EQ(window->edtRecord->text(), QStringLiteral("5.4")) << "3 x 20.00 x 0.9 / 10";
    window->edtPrice->clear();
    QTest::keyClicks(window->edtPrice, QStringLiteral("30"));
    EXPECT_EQ(window->edtRecord->text(), QStringLiteral("8.1")) << "3 x 30.00 x 0.9 / 10: the price typed counts";
    EXPECT_EQ(session().ReadClientSetting(QStringLiteral("VIPSaleRecord")), QStringLiteral("true"));
    window->chkByAmount->click();
    EXPECT_EQ(session().ReadClientSetting(QStringLiteral("VIPSaleRecord")), QStringLiteral("false"));

    // The V3 sale is cancelled before the stored-value card is tried. Under CHRecordType 1 that
    // card's line shows 0 points and the box is disabled.
    session().CHRecordType = 1;
    window->cancelSale();
    startSale(*window, QStringLiteral("V1"));
    typeInto(window->edtNo, QStringLiteral("G1"));
    EXPECT_EQ(window->edtRecord->text(), QStringLiteral("0"));
    EXPECT_FALSE(window->edtRecord->isEnabled());
}

// A second number that finds nobody, or a card that may not be used, leaves the sale with its member
// and that member on screen: the panel never goes blank while the sale still charges the card.
TEST_F(SaleWindowTest, AMistypedNumberOrARefusedCardLeavesTheSalesMemberOnScreen)
{
    // V4 is stopped, and its card code is what the swipe stub below returns.
    addMember(QStringLiteral("V4"), {{QStringLiteral("VIPStatus"), QStringLiteral("停止使用")}, {QStringLiteral("P_Code"), QStringLiteral("CARD-4")}});
    auto window = openWindow();
    // Finds the member number on the member panel as the first DataLabel whose text starts with V.
    const auto shownNumber = [&] {
        for (const DataLabel* label : child<QWidget>(*window, "GBMember").findChildren<DataLabel*>()) {
            if (label->text().startsWith(u'V'))
                return label->text();
        }
        return QString();
    };
    startSale(*window, QStringLiteral("V1"));
    EXPECT_EQ(shownNumber(), QStringLiteral("V1"));
    typeInto(window->edtVIP, QStringLiteral("V9"));
    EXPECT_EQ(shownNumber(), QStringLiteral("V1")) << "a number nobody has";
    session().dialogs().swipeCard = [] { return std::optional<QString>(QStringLiteral("CARD-4")); };
    // F5 reads the card through the swipe stub; the stopped card is refused with 2051 and V1 stays
    // the sale's member.
    key(*window, Qt::Key_F5);
    EXPECT_EQ(messages(), messagesOf({"2051"}));
    EXPECT_EQ(shownNumber(), QStringLiteral("V1")) << "a stopped card";

    typeInto(window->edtNo, QStringLiteral("G1"));
    key(*window, Qt::Key_Return, Qt::ControlModifier);
    // The sale still charges V1: G1 at 20 x 0.9 is 18, and 500 - 18 = 482.
    EXPECT_EQ(memberMoney("VIPMoney", QStringLiteral("V1")), money("482"));
}

// The points boxes may be overtyped, but a minus sign is not taken: a sale never takes points away
// from the card (redeemable points below nothing, with no points voucher to explain it).
TEST_F(SaleWindowTest, ThePointsOfALineTakeNoMinusSign)
{
    auto window = openWindow();
    startSale(*window, QStringLiteral("V3"));
    typeInto(window->edtNo, QStringLiteral("G1"));
    for (QLineEdit* box : {window->edtFLMoney, window->edtRecord}) {
        box->setFocus();
        box->selectAll();
        // "-50" is typed over the whole text, and the box keeps only 50.
        QTest::keyClicks(box, QStringLiteral("-50"));
        EXPECT_EQ(box->text(), QStringLiteral("50")) << box->objectName().toStdString();
    }
    key(*window, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(messages(), QStringList{message("1029")});
    // The checkout adds the 50 typed to V3's VIPNoRecord, so no negative value reached the card.
    EXPECT_EQ(memberMoney("VIPNoRecord", QStringLiteral("V3")), money("50"));
}

TEST_F(SaleWindowTest, ACountCardSaleHasOneLineOfUses)
{
    auto window = openWindow();
    startSale(*window, QStringLiteral("V2"));
    // On a count card the quantity label reads as uses, and the save-and-add button is hidden.
    EXPECT_EQ(child<QLabel>(*window, "LabelAmount").text(), QStringLiteral("次数:"));
    EXPECT_FALSE(child<QAbstractButton>(*window, "sbtSaveAdd").isVisible());
    typeInto(window->edtNo, QStringLiteral("S1"));
    window->edtAmount->setText(QStringLiteral("2"));
    key(*window, Qt::Key_F10);
    EXPECT_EQ(window->sale().TCDSale.recordCount(), 1);
    window->checkout();
    // The checkout counts the 2 uses as taken and leaves the 500 balance untouched.
    EXPECT_EQ(memberMoney("VIPUseTimes", QStringLiteral("V2")), money("2"));
    EXPECT_EQ(memberMoney("VIPMoney", QStringLiteral("V2")), money("500"));
}

TEST_F(SaleWindowTest, TheChangeWindowOfPointsAndDiscountCardsFollowsTheOption)
{
    auto window = openWindow();
    for (bool option : {false, true}) {
        session().SaleChangeWindow = option;
        // With changeConfirmed false, a change window that is shown is cancelled. With the option
        // off, the sale saves without one. With it on, the single window shown is cancelled and
        // that sale is not saved.
        changeConfirmed = false;
        startSale(*window, QStringLiteral("V3"));
        typeInto(window->edtNo, QStringLiteral("G1"));
        window->checkout();
        EXPECT_EQ(lines(), 1) << option;
        window->cancelSale();
    }
    EXPECT_EQ(changeWindows, 1);
    EXPECT_EQ(lines(), 1) << "the cancelled change window saved nothing";
}

TEST_F(SaleWindowTest, ASavedSaleIsViewedAndPrintedNotChanged)
{
    auto window = openWindow();
    startSale(*window, QStringLiteral("V1"));
    typeInto(window->edtNo, QStringLiteral("G1"));
    window->checkout();
    // Cancelling after checkout empties the entry, so openCurrent below must reload the saved
    // lines from the list.
    window->cancelSale();
    EXPECT_FALSE(window->sale().hasLines());
    window->Grid().view()->setFocus();
    window->openCurrent();
    EXPECT_TRUE(window->isReadOnly());
    EXPECT_EQ(window->sale().TCDSale.recordCount(), 1);
    EXPECT_FALSE(window->edtNo->isEnabled());
    // A checkout on a saved sale that is opened read-only saves no second line.
    window->checkout();
    EXPECT_EQ(lines(), 1);
    int toppedUp = 0;
    session().dialogs().memberActions.topUp = [&](qint64) { ++toppedUp; };
    click(*window, "sbtTopUp");
    EXPECT_EQ(toppedUp, 1) << "the member of a saved sale may be topped up; the sale stays as saved";
    EXPECT_FALSE(window->sale().TCDSale.hasChanges());
    // Ctrl+P in the lines grid prints with template 883002. The member dataset comes first and the
    // lines dataset second.
    QTest::keyClick(window->GridSale->view(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed[0].templateNumber, QStringLiteral("883002"));
    ASSERT_EQ(printed[0].datasets.size(), 2u);
    EXPECT_EQ(printed[0].datasets[0].name, QStringLiteral("CDVIP"));
    EXPECT_EQ(printed[0].datasets[1].name, QStringLiteral("TCDSale"));
    EXPECT_FALSE(child<QWidget>(*window, "sptDelete").isVisible()) << "lines are deleted through the grid menu only";
}

TEST_F(SaleWindowTest, CashierModeOpensTheCashierFromNew)
{
    session().PosMode = true;
    auto window = openWindow();
    auto& pages = child<QTabWidget>(*window, "PageControl1");
    EXPECT_FALSE(pages.isTabVisible(pages.indexOf(window->entryPage())));
    EXPECT_EQ(child<QAbstractButton>(*window, "sptNew").text(), QStringLiteral("消费收银"));
    EXPECT_FALSE(child<QWidget>(*window, "sptOK").isVisible());
    // The Tag is set before New is clicked. In cashier mode, New then shows FrmBaseSalePos through
    // the runner and starts no sale in this window.
    window->setProperty("Tag", 3002);
    child<QAbstractButton>(*window, "sptNew").click();
    EXPECT_EQ(runner().shown, QStringList{QStringLiteral("FrmBaseSalePos")});
}
