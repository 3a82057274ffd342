#pragma once
// A workstation with an open shift over a real server, goods to sell, and helpers to put a member
// sale together as the two windows do and to read back what the checkout kept.
#include "members/MemberTestSupport.h"
#include "sales/MemberSale.h"

namespace kv::test {

class SaleTest : public MemberTest {
protected:
    void SetUp() override
    {
        MemberTest::SetUp();
        session().RecordMoney = 10;
        // The guest pays points and discount cards' sales in cash (unless payWay says otherwise):
        // 100 handed over.
        session().dialogs().askGathReturnEx = [this](Money due) {
            ++changeWindows;
            return GathReturnAnswer{changeConfirmed, QStringLiteral("100.00"), (money("100") - due).format(u"0.00"),
                                    payWay, QString()};
        };
        session().dialogs().askGathReturn = session().dialogs().askGathReturnEx;
        // Goods with their points per unit; G2 is sold without member discount.
        addGoods(QStringLiteral("G1"), QStringLiteral("矿泉水"), 20, 2, false);
        addGoods(QStringLiteral("G2"), QStringLiteral("红酒"), 55, 5, true);
        addGoods(QStringLiteral("S1"), QStringLiteral("足疗"), 128, 10, false);
    }

    void addGoods(const QString& code, const QString& name, double price, double points, bool noDiscount)
    {
        insertRow(QStringLiteral("B_Goods"),
                  {{QStringLiteral("G_ID"), code},
                   {QStringLiteral("G_Name"), name},
                   {QStringLiteral("G_BarCode"), QStringLiteral("69") + code},
                   {QStringLiteral("G_PY"), QStringLiteral("PY") + code},
                   {QStringLiteral("G_Unit"), QStringLiteral("瓶")},
                   {QStringLiteral("S_Price"), price},
                   {QStringLiteral("FLMoney"), points},
                   {QStringLiteral("isCH"), noDiscount ? -1 : 0}},
                  {});
    }

    std::unique_ptr<sales::MemberSale> newSale(sales::MemberSale::Kind kind)
    {
        auto sale = std::make_unique<sales::MemberSale>(session(), client.dm.SocketCon(), kind);
        sale->loadCatalogues();
        sale->openEmpty();
        return sale;
    }

    // The member by number, then one line per goods code at its sale price, as the cashier adds them.
    void sell(sales::MemberSale& sale, const QString& member, const QStringList& goods)
    {
        ASSERT_TRUE(sale.LoadMember(member, false, -1)) << member.toStdString();
        sale.CopyMemberToLine();
        for (const QString& code : goods)
            ASSERT_TRUE(sale.addGoods(code)) << code.toStdString();
    }

    int changeWindows = 0;
    bool changeConfirmed = true;
    QString payWay = QStringLiteral("现金");

    int lines(const QString& where = QStringLiteral("1=1"))
    {
        return serverValue(QStringLiteral("select count(*) from D_YW where ") + where).toInt();
    }
    Money memberMoney(const char* column, const QString& number)
    {
        return serverMoney(QStringLiteral("select %1 from P_VIP where P_VIP=?").arg(QString::fromLatin1(column)), {number});
    }
};

} // namespace kv::test
