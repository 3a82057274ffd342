// One day of a stored-value card worked through the windows staff use - the card made with an
// initial amount, a top-up earning points, a sale at the cashier and one at the sale window, points
// exchanged for stored value, a batch top-up - and the card checked against its vouchers and sales:
// the balance is what the vouchers credited less what the sales took, the points what the points
// vouchers gave less what was exchanged.
#include "sales/SaleTestSupport.h"

#include "framework/grids/DateEdit.h"
#include "framework/lookup/LookupComboBox.h"
#include "members/UBaseVIPDHRecord.h"
#include "members/UBaseVIPEdit.h"
#include "members/UBaseVIPMoney.h"
#include "members/UBaseVIPMoneyPL.h"
#include "sales/UBaseSale.h"
#include "sales/UBaseSalePos.h"

using namespace kv;
using namespace kv::members;
using namespace kv::sales;
using namespace kv::test;

namespace {

class ScriptedDay : public SaleTest {
protected:
    Money sum(const char* column, const char* table, const char* condition = "1=1")
    {
        return serverMoney(QStringLiteral("select Sum(%1) from %2 where PAut_ID=? and %3")
                               .arg(QLatin1String(column), QLatin1String(table), QLatin1String(condition)),
                           {card});
    }
    Money held(const char* column)
    {
        return serverMoney(QStringLiteral("select %1 from P_VIP where Aut_ID=?").arg(QLatin1String(column)), {card});
    }
    Money sold(const char* column)
    {
        return serverMoney(QStringLiteral("select Sum(%1) from D_YW where VIPAut_ID=? and isCal=-1").arg(QLatin1String(column)),
                           {card});
    }

    qint64 card = 0;
};

} // namespace

TEST_F(ScriptedDay, TheCardHoldsWhatItsVouchersAndSalesSay)
{
    session().UserIsSys = true;
    session().CHRecordType = 1;   // stored-value cards earn their points at top-up
    session().dialogs().printWithTemplate = [](const PrintRequest&) {};

    TFrmBaseVIPEdit editor(session(), client.dm);
    editor.setEditAutId(-1);
    editor.show();
    setText(editor, "edtP_VIP", QStringLiteral("8001"));
    setText(editor, "edtVIPName", QStringLiteral("张三"));
    setText(editor, "edtVIPMoney", QStringLiteral("500"));
    editor.ok();
    card = member("Aut_ID", QStringLiteral("8001")).toLongLong();
    ASSERT_GT(card, 0);

    TFrmBaseVIPMoney topUp(session(), client.dm);
    topUp.MemberAutID = card;
    topUp.show();
    topUp.paidBox()->setText(QStringLiteral("300"));
    topUp.creditedBox()->setText(QStringLiteral("330"));
    topUp.ok();

    TFrmBaseSalePos cashier(session(), client.dm);
    cashier.show();
    for (const char* text : {"8001", "G1", "G2"}) {
        cashier.edtNo->setText(QString::fromLatin1(text));
        cashier.boxEntered();
    }
    cashier.checkout();

    TFrmBaseSale saleWindow(session(), client.dm);
    saleWindow.show();
    saleWindow.BeginDate().setDate(FixedNow.date());
    saleWindow.EndDate().setDate(FixedNow.date());
    session().dialogs().findMember = [] { return qint64(0); };
    saleWindow.newRecord();
    typeInto(saleWindow.edtVIP, QStringLiteral("8001"));
    typeInto(saleWindow.edtNo, QStringLiteral("S1"));
    saleWindow.checkout();

    TFrmBaseVIPDHRecord redemption(session(), client.dm);
    redemption.MemberAutID = card;
    redemption.show();
    redemption.kindBox()->setCurrentIndex(1);
    redemption.pointsBox()->setText(QStringLiteral("20"));
    redemption.creditedBox()->setText(QStringLiteral("8"));
    redemption.ok();

    TFrmBaseVIPMoneyPL batch(session(), client.dm);
    batch.show();
    batch.fromBox()->setText(QStringLiteral("8001"));
    batch.toBox()->setText(QStringLiteral("8001"));
    batch.selectCards();
    batch.paidBox()->setText(QStringLiteral("50"));
    batch.creditedBox()->setText(QStringLiteral("60"));
    batch.ok();

    EXPECT_EQ(messages(), messagesOf({"1029", "1029", "1029", "1029", "1029"}));
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from D_YW where VIPAut_ID=?"), {card}).toInt(), 3);
    // 500 + 330 - (20 + 55 + 128) + 8 + 60
    EXPECT_EQ(held("VIPMoney"), money("695"));
    EXPECT_EQ(held("VIPMoney"), sum("SJMoney", "P_VIPMoney") + sum("SJMoney", "P_VIPDHRecord") - sold("Total"));
    EXPECT_EQ(held("VIPTotal"), sold("Total"));
    EXPECT_EQ(held("VIPRecord"), sum("P_Record", "P_VIPRecord") + sold("JRecord"));
    EXPECT_EQ(held("VIPNoRecord"), sum("P_Record", "P_VIPRecord") + sold("JRecord") - sum("P_Record", "P_VIPDHRecord"));
    EXPECT_EQ(held("VIPNoRecord"), money("10"));
}
