// The cashier shift: opening one, the handover report and what it counts as cash, the handover
// by the operator who opened it, and its printout.
#include "business/BusinessTestSupport.h"
#include "frontdesk/shift/CashierShift.h"

using namespace kv;
using namespace kv::frontdesk;
using namespace kv::test;

namespace {

const QString Workstation = QStringLiteral("00-1A-2B-3C-4D-5E");

class ShiftTest : public BusinessTest {
protected:
    void SetUp() override
    {
        BusinessTest::SetUp();
        session().UserAutID = 1;
        session().setNetMacSource([] { return Workstation; });
    }

    // An open shift of this workstation opened by operator 1 with the float; returns its number.
    qint64 openShiftRow(const char* openingFloat)
    {
        serverSql(QStringLiteral("insert into D_PosBC(POSBC,Operator,BeginDate,NetMac,BCMoney,uAut_ID,isJB) "
                                 "values('早班','前台收银',?,?,?,'1',0)"),
                  {FixedNow.addSecs(-8 * 3600), Workstation, money(openingFloat).toDouble()});
        session().LoadCurrentShift();
        return session().ShiftAutID;
    }

    void settled(const char* table, qint64 shift, int kind, QVariantMap more = {})
    {
        more.insert(QStringLiteral("BNo"), QStringLiteral("XF%1").arg(++m_bills));
        more.insert(QStringLiteral("BCAut_ID"), shift);
        more.insert(QStringLiteral("GType"), kind);
        if (!more.contains(QStringLiteral("isFinish")))
            more.insert(QStringLiteral("isFinish"), -1);
        const QStringList marks(more.size(), QStringLiteral("?"));
        serverSql(QStringLiteral("insert into %1(%2) values(%3)")
                      .arg(QString::fromLatin1(table), more.keys().join(u','), marks.join(u',')),
                  more.values());
    }

    void topUp(qint64 shift, const QString& kind, int paid)
    {
        serverSql(QStringLiteral("insert into P_VIPMoney(PYID,BCAut_ID,PRemark,P_Money,SJMoney) values(?,?,?,?,?)"),
                  {QStringLiteral("JH%1").arg(++m_bills), shift, kind, paid, paid});
    }

    QStringList reportLines(const QString& report, const QString& start)
    {
        QStringList found;
        for (const QString& line : report.split(u'\n')) {
            if (line.startsWith(start))
                found << line;
        }
        return found;
    }

    QVariant shiftValue(const char* column, qint64 shift)
    {
        return serverValue(QStringLiteral("select %1 from D_PosBC where Aut_ID=?").arg(QString::fromLatin1(column)), {shift});
    }

    CashierShift shift{session(), client.dm};
    int m_bills = 0;
};

TEST_F(ShiftTest, AShiftIsOpenedWithANameAndAFloat)
{
    shift.show();
    ASSERT_FALSE(shift.hasOpenShift());
    EXPECT_EQ(shift.shiftNames(), (QStringList{QStringLiteral("早班"), QStringLiteral("中班"), QStringLiteral("晚班")}));
    EXPECT_EQ(shift.CDBC.field("POSBC").asString(), QStringLiteral("早班"));

    EXPECT_FALSE(shift.openShift(QStringLiteral(" "), money("100")));
    EXPECT_EQ(client.ui.prompter->messages(), QStringList{session().GetMessageText(QStringLiteral("china"), QStringLiteral("2058"))});
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from D_PosBC")).toInt(), 0);
    // The float is cash in the drawer: never negative, and never a slip of the finger.
    const QString text = session().GetMessageText(QStringLiteral("china"), QStringLiteral("9420"));
    const QString negative = session().GetMessageText(QStringLiteral("china"), QStringLiteral("9421"));
    EXPECT_FALSE(shift.openShift(QStringLiteral("晚班"), money("-5")));
    EXPECT_FALSE(shift.openShift(QStringLiteral("晚班"), money("9999999999")));
    EXPECT_EQ(client.ui.prompter->messages().mid(1),
              (QStringList{negative.arg(QStringLiteral("备用金")), text.arg(QStringLiteral("备用金"), QStringLiteral("999999"))}));
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from D_PosBC")).toInt(), 0);

    ASSERT_TRUE(shift.openShift(QStringLiteral("晚班"), money("100")));
    const qint64 opened = serverValue(QStringLiteral("select Aut_ID from D_PosBC")).toLongLong();
    EXPECT_EQ(session().ShiftAutID, opened);
    EXPECT_EQ(session().ShiftUserAutID, 1);
    EXPECT_EQ(shiftValue("POSBC", opened).toString(), QStringLiteral("晚班"));
    EXPECT_EQ(shiftValue("NetMac", opened).toString(), Workstation);
    EXPECT_EQ(shiftValue("uAut_ID", opened).toString(), QStringLiteral("1"));
    EXPECT_EQ(shiftValue("Operator", opened).toString(), QStringLiteral("前台收银"));
    EXPECT_EQ(Money::fromDouble(shiftValue("BCMoney", opened).toDouble()), money("100"));
    EXPECT_EQ(shiftValue("isJB", opened).toInt(), 0);
    EXPECT_EQ(client.ui.prompter->messages().last(), session().GetMessageText(QStringLiteral("china"), QStringLiteral("1040")));

    shift.show();
    EXPECT_TRUE(shift.hasOpenShift()) << "the workstation's open shift is handed over, not opened again";
}

TEST_F(ShiftTest, TheDrawerCountsCashOnlyAndEverySettlementOnce)
{
    const qint64 mine = openShiftRow("100");
    settled("D_XFMaster", mine, 0, {{QStringLiteral("GTotal"), 50}, {QStringLiteral("GWay"), QStringLiteral("现金")}});
    settled("D_XFMaster", mine, 0, {{QStringLiteral("GTotal"), 30}, {QStringLiteral("GWay"), QStringLiteral("银联刷卡")}});
    settled("D_XFMaster", mine, 4, {{QStringLiteral("GTotal"), 100}, {QStringLiteral("CashTotal"), 60}, {QStringLiteral("BankCardTotal"), 40}});
    settled("D_XFMaster", mine, 1, {{QStringLiteral("GTotal"), 0}, {QStringLiteral("Total"), 150}});
    // A header and a room row that agree in every counted value are two settlements.
    settled("D_XFMaster", mine, 0, {{QStringLiteral("Aut_ID"), 900}, {QStringLiteral("GTotal"), 20}});
    settled("D_XFMasterRoom", mine, 0, {{QStringLiteral("Aut_ID"), 900}, {QStringLiteral("GTotal"), 20}});
    settled("D_XFMasterRoom", mine, -1, {{QStringLiteral("GTotal"), 500}});
    settled("D_XFMaster", mine, 0, {{QStringLiteral("GTotal"), 70}, {QStringLiteral("isFinish"), 0}});
    settled("D_XFMaster", mine + 1, 0, {{QStringLiteral("GTotal"), 1000}});
    topUp(mine, QStringLiteral("现金充值"), 200);
    topUp(mine, QStringLiteral("刷卡充值"), 300);

    shift.show();
    ASSERT_TRUE(shift.hasOpenShift());
    const QString report = shift.buildReport({});

    EXPECT_EQ(reportLines(report, QStringLiteral("消费单数")), QStringList{QStringLiteral("消费单数:  6")});
    EXPECT_EQ(reportLines(report, QStringLiteral("充值单数")), QStringList{QStringLiteral("充值单数:  2")});
    EXPECT_EQ(reportLines(report, QStringLiteral("【")),
              (QStringList{QStringLiteral("【现    金】 消费单数:  4"), QStringLiteral("【签    单】 消费单数:  1"),
                           QStringLiteral("【联合结账】 消费单数:  1")}));
    EXPECT_EQ(reportLines(report, QStringLiteral("消费收款金额")), QStringList{QStringLiteral("消费收款金额:  220")});
    EXPECT_EQ(reportLines(report, QStringLiteral("签单消费金额")), QStringList{QStringLiteral("签单消费金额:  150")});
    EXPECT_EQ(reportLines(report, QStringLiteral("免单消费金额")), QStringList{QStringLiteral("免单消费金额:  ")});
    EXPECT_EQ(reportLines(report, QStringLiteral("储值充值收款")), QStringList{QStringLiteral("储值充值收款:  500")});
    // Float 100, cash bills 50 + 20 + 20, the cash part 60 of the joint payment, the cash top-up 200.
    EXPECT_EQ(reportLines(report, QStringLiteral("实际现金")), QStringList{QStringLiteral("实际现金:  450")});
    EXPECT_EQ(shift.CDBC.field("MoneyTotal").asMoney(), money("450"));
}

TEST_F(ShiftTest, MemberSalesPaidInCashAreInTheDrawer)
{
    const qint64 mine = openShiftRow("100");
    settled("D_XFMaster", mine, 0, {{QStringLiteral("GTotal"), 50}, {QStringLiteral("GWay"), QStringLiteral("现金")}});
    const auto sold = [this](qint64 shift, const char* type, int total, QVariant cash) {
        serverSql(QStringLiteral("insert into D_YW(YID,BCAut_ID,BillType,VIPType,Total,SFTotal) values(?,?,'会员消费',?,?,?)"),
                  {QStringLiteral("XS%1").arg(++m_bills), shift, QString::fromUtf8(type), total, cash});
    };
    sold(mine, "积分卡", 18, 18);
    sold(mine, "折扣卡", 12, 12);
    sold(mine, "储值卡", 40, QVariant());
    sold(mine, "积分卡", 25, QVariant());   // paid by bank card
    sold(mine + 1, "积分卡", 99, 99);

    shift.show();
    const QString report = shift.buildReport({});
    EXPECT_EQ(reportLines(report, QStringLiteral("会员消费现金")), QStringList{QStringLiteral("会员消费现金:  30")});
    EXPECT_EQ(reportLines(report, QStringLiteral("实际现金")), QStringList{QStringLiteral("实际现金:  180")});
    EXPECT_EQ(shift.CDBC.field("MoneyTotal").asMoney(), money("180"));
}

TEST_F(ShiftTest, AnEmptyShiftReportsItsHeadAndTheFloat)
{
    const qint64 mine = openShiftRow("100");
    shift.show();
    ShiftCaptions captions;
    captions.number = QStringLiteral("班次");
    const QStringList lines = shift.buildReport(captions).split(u'\n');
    const QString separator(39, u'-');
    EXPECT_EQ(lines.mid(0, 9),
              (QStringList{separator, QStringLiteral("班次:  %1").arg(mine), QStringLiteral("班次名称:  早班"),
                           QStringLiteral("备用金:  100"), QStringLiteral("开班时间:  2024-03-05 06:07:09"),
                           QStringLiteral("开班人:  前台收银"), separator, QStringLiteral("交班时间:  2024-03-05 14:07:09"),
                           separator}));
    EXPECT_EQ(lines.mid(9),
              (QStringList{QStringLiteral("消费单数:  0"), QStringLiteral("充值单数:  0"), separator, separator,
                           QStringLiteral("消费收款金额:  "), QStringLiteral("签单消费金额:  "), QStringLiteral("免单消费金额:  "),
                           QStringLiteral("挂账消费金额:  "), QStringLiteral("储值充值收款:  "),
                           QStringLiteral("会员消费现金:  "), separator, QStringLiteral("实际现金:  100")}));
}

TEST_F(ShiftTest, OnlyTheOperatorWhoOpenedTheShiftHandsItOver)
{
    const qint64 mine = openShiftRow("100");
    settled("D_XFMaster", mine, 0, {{QStringLiteral("GTotal"), 50}});
    shift.show();
    shift.buildReport({});

    session().UserAutID = 2;
    EXPECT_FALSE(shift.handOver());
    EXPECT_EQ(client.ui.prompter->messages(), QStringList{session().GetMessageText(QStringLiteral("china"), QStringLiteral("2062"))});
    EXPECT_EQ(shiftValue("isJB", mine).toInt(), 0);
    EXPECT_TRUE(shiftValue("EndDate", mine).isNull());

    session().UserAutID = 1;
    ASSERT_TRUE(shift.handOver());
    EXPECT_NE(shiftValue("isJB", mine).toInt(), 0);
    EXPECT_EQ(Money::fromDouble(shiftValue("MoneyTotal", mine).toDouble()), money("150"));
    EXPECT_FALSE(shiftValue("EndDate", mine).isNull());
    EXPECT_EQ(session().ShiftAutID, -1);
    EXPECT_EQ(session().ShiftUserAutID, -1);
}

TEST_F(ShiftTest, TheHandoverPrintsTheReportAsTheVariablePOSBC)
{
    openShiftRow("100");
    PrintRequest printed;
    session().dialogs().printWithTemplate = [&printed](const PrintRequest& request) { printed = request; };
    shift.show();
    const QString report = shift.buildReport({});
    shift.print(nullptr);
    EXPECT_EQ(printed.templateNumber, QStringLiteral("883008"));
    EXPECT_EQ(printed.variables.value(QStringLiteral("POSBC")).toString(), report);
}

} // namespace
