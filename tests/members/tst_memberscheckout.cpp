// The checkout with the member dialogs installed, as the front desk reaches them through the
// session: a swiped card attaches its member, "新会员" registers one, and a password set in the
// editor is the one the checkout asks for.
#include "checkout/CheckoutTestSupport.h"

#include "frontdesk/checkout/CheckoutWindows.h"
#include "frontdesk/checkout/UBaseRoomGath.h"
#include "frontdesk/shift/CashierShift.h"
#include "members/MemberCalculation.h"
#include "members/MemberTestSupport.h"
#include "members/UBaseVIPEdit.h"
#include "members/UBaseVIPPWD.h"
#include "members/UBaseVIPSearch.h"

#include <QCheckBox>

using namespace kv;
using namespace kv::members;
using namespace kv::test;

namespace {

class CheckoutWithMembers : public CheckoutTest {
protected:
    void SetUp() override
    {
        CheckoutTest::SetUp();
        installMemberDialogs(session(), client.dm);
        member = addCard(QStringLiteral("V1"), QStringLiteral("储值卡"), "300", {{QStringLiteral("P_Code"), QStringLiteral("V1-CARD")}});
        openWorkedBill();
    }

    std::unique_ptr<frontdesk::CheckoutBill> deskCheckout()
    {
        auto bill = std::make_unique<frontdesk::CheckoutBill>(session(), client.dm.SocketCon(),
                                                              frontdesk::checkoutDialogs(session(), client.dm));
        bill->RoomID = QStringLiteral("A01");
        bill->BillNo = Bill;
        bill->show();
        return bill;
    }

    ScriptedModalRunner& runner() { return *client.ui.runner; }

    void typeNext(const char* dialogName, const QString& text)
    {
        runner().scripts << [dialogName, text](QDialog& dialog) {
            EXPECT_EQ(dialog.objectName(), QString::fromLatin1(dialogName));
            typeInto(dialog.findChild<QLineEdit*>(QStringLiteral("Edit1")), text);
        };
    }

    qint64 member = 0;
};

} // namespace

TEST_F(CheckoutWithMembers, ASwipedCardAttachesItsMember)
{
    session().CardInputMode = 0;
    runner().scripts << [](QDialog& lookup) { dynamic_cast<TFrmBaseVIPSearch&>(lookup).Timer1Timer(); };
    typeNext("FrmBaseVIPCode", QStringLiteral("V1-CARD"));
    auto checkout = deskCheckout();
    checkout->lookupOrShowMember();
    EXPECT_EQ(runner().shown, (QStringList{QStringLiteral("FrmBaseVIPSearch"), QStringLiteral("FrmBaseVIPCode")}));
    EXPECT_EQ(bill("VIPAut_ID").toLongLong(), member);
    EXPECT_EQ(bill("P_VIP").toString(), QStringLiteral("V1"));

    // With the card attached, the member button shows the member without letting its data change.
    runner().scripts << [](QDialog& editor) { EXPECT_TRUE(dynamic_cast<TFrmBaseVIPEdit&>(editor).bReadOnly); };
    checkout->lookupOrShowMember();
    EXPECT_EQ(runner().shown.last(), QStringLiteral("FrmBaseVIPEdit"));
}

TEST_F(CheckoutWithMembers, NewMemberRegistersAMemberAndAttachesNothing)
{
    frontdesk::TFrmBaseRoomGath window(session(), client.dm, frontdesk::checkoutDialogs(session(), client.dm));
    window.RoomID = QStringLiteral("A01");
    window.BillNo = Bill;
    window.show();
    runner().scripts << [](QDialog& dialog) {
        auto& editor = dynamic_cast<TFrmBaseVIPEdit&>(dialog);
        EXPECT_FALSE(editor.bReadOnly);
        setText(editor, "edtP_VIP", QStringLiteral("V2"));
        editor.ok();
    };
    click(window, "bsSkinSpeedButton2");
    EXPECT_EQ(runner().shown, QStringList{QStringLiteral("FrmBaseVIPEdit")});
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from P_VIP where P_VIP='V2'")).toInt(), 1);
    EXPECT_TRUE(bill("VIPAut_ID").isNull());
}

TEST_F(CheckoutWithMembers, APasswordSetInTheEditorIsTheOneTheCheckoutAsksFor)
{
    {
        TFrmBaseVIPEdit editor(session(), client.dm);
        editor.setEditAutId(member);
        editor.show();
        typeNext("FrmBaseVIPPWD", QStringLiteral("8866"));
        editor.setPassword();
    }
    auto checkout = deskCheckout();
    typeNext("FrmBaseVIPPWD", QStringLiteral("1234"));
    EXPECT_FALSE(checkout->attachCardByNumber(QStringLiteral("V1")));
    EXPECT_EQ(messages().last(), session().GetMessageText(QStringLiteral("china"), QStringLiteral("2035")));
    typeNext("FrmBaseVIPPWD", QStringLiteral("8866"));
    EXPECT_TRUE(checkout->attachCardByNumber(QStringLiteral("V1")));
    EXPECT_EQ(bill("VIPAut_ID").toLongLong(), member);
}

// With points per goods item the batch calculation credits a desk bill's goods: it must credit the
// card that paid the bill, which is known only once the bill is settled.
TEST_F(CheckoutWithMembers, GoodsPointsOfADeskBillGoToTheCardThatPaidIt)
{
    session().RecordType = 1;
    serverSql(QStringLiteral("update D_XFDetail set FLMoney=2 where BNo=?"), {Bill});   // 2 items: 4 points
    const qint64 payer = addCard(QStringLiteral("V2"), QStringLiteral("积分卡"), "0");
    auto calculate = [this] {
        MemberCalculation(client.dm.SocketCon(), CalculationRules::fromSession(session()), [] { return FixedNow; }).run();
    };
    auto checkout = deskCheckout();
    ASSERT_TRUE(checkout->attachCardByNumber(QStringLiteral("V1")));
    calculate();   // the evening's run while the guests are still in the room

    // The wrong card was attached; the guest pays with his own.
    ASSERT_TRUE(checkout->detachCard());
    ASSERT_TRUE(checkout->attachCardByNumber(QStringLiteral("V2")));
    answers.changeWindow.push_back(cashPaid());
    ASSERT_TRUE(checkout->settle(frontdesk::SettlementKind::Cash));
    calculate();
    calculate();

    EXPECT_EQ(cardMoney("VIPRecord", member), Money());
    EXPECT_EQ(cardMoney("VIPRecord", payer), money("4"));
    EXPECT_EQ(cardMoney("VIPNoRecord", payer), money("4"));
}

// An evening at the desk through the windows: the card is typed in, the bill paid partly from the
// card and the rest in cash; the shift's cash counts the cash part only.
TEST_F(CheckoutWithMembers, AJointPaymentOfCardAndCashThroughTheWindows)
{
    serverSql(QStringLiteral("update P_VIP set VIPMoney=100 where Aut_ID=?"), {member});
    frontdesk::TFrmBaseRoomGath window(session(), client.dm, frontdesk::checkoutDialogs(session(), client.dm));
    window.RoomID = QStringLiteral("A01");
    window.BillNo = Bill;
    window.show();
    typeInto(window.findChild<QLineEdit*>(QStringLiteral("edtNo")), QStringLiteral("V1"));
    ASSERT_EQ(bill("VIPAut_ID").toLongLong(), member);

    runner().scripts << [](QDialog& joint) {
        QTest::mouseClick(joint.findChild<QCheckBox*>(QStringLiteral("CheckBox5")), Qt::LeftButton);   // card, up to its balance
        QTest::mouseClick(joint.findChild<QCheckBox*>(QStringLiteral("CheckBox2")), Qt::LeftButton);   // the rest in cash
        QTest::mouseClick(joint.findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    };
    QTest::keyClick(&window, Qt::Key_F8);
    ASSERT_EQ(runner().shown.last(), QStringLiteral("FrmBaseRoomGathLH"));

    const Money total = billMoney("Total");
    EXPECT_EQ(bill("isFinish").toInt(), -1);
    EXPECT_EQ(billMoney("CriedCardTotal"), money("100"));
    EXPECT_EQ(billMoney("CashTotal"), total - money("100"));
    EXPECT_EQ(cardMoney("VIPMoney", member), Money());
    EXPECT_EQ(cardMoney("VIPTotal", member), total);
    // Pressing the key again on the settled bill changes nothing.
    QTest::keyClick(&window, Qt::Key_F8);
    EXPECT_EQ(cardMoney("VIPMoney", member), Money());
    EXPECT_EQ(frontdesk::CashierShift(session(), client.dm).figures(7).cash, total - money("100"));
}
