// Jet statements beyond the corpus, each class of Jet's behaviour in a table of statements with
// the value Jet gives, run as a client runs them: through the server, over the demonstration
// database and a few rows written by client SQL.
#include "JetCases.h"

#include "common/server/TestServer.h"
#include "text/JetDate.h"
#include "text/Money.h"
#include "text/TextOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

using namespace kv;
using namespace kv::test;
using remote::FieldType;

namespace {

using Case = JetCase;

constexpr auto Money = FieldType::Money;
constexpr auto DateTime = FieldType::DateTime;
constexpr auto Boolean = FieldType::Boolean;
constexpr auto Text = FieldType::Text;

// Rows written by client SQL on top of the demonstration rows: ten lines of 0.1 on one bill, a
// line of 0.7 and a bill header whose totals are 0.3 - 0.1 = 0.2.
const char* const kFixture[] = {
    "insert into D_XFMaster(BNo,R_ID,OpenDate,XFTotal,YHTotal,GTotal,isFinish,EFD) "
    "values('XF0001','A01',#2024-05-01 13:04:05#,0.3,0.1,0.2,true,'总店')",
    "insert into D_XFDetail(BNo,G_ID,G_Name,Total,isCH) values('XF0002','G007','七',0.7,false)",
    "update P_VIP set JoinDate=#2024-01-15#, EndDate=Null where P_VIP='V0001'",
};

// The one place that reads the rows of a packet.
QList<QVariantList> rowsOf(const remote::DataPacket& packet)
{
    QList<QVariantList> rows;
    for (qsizetype i = 0; i < packet.rowCount(); ++i)
        rows << packet.row(i);
    return rows;
}

class JetFidelityTest : public JetCaseSuite {
protected:
    static void SetUpTestSuite()
    {
        QStringList fixture;
        for (int line = 0; line < 10; ++line)
            fixture << QStringLiteral("insert into D_XFDetail(BNo,G_ID,G_Name,Total,isCH) values('XF0001','G001','矿泉水',0.1,false)");
        for (const char* statement : kFixture)
            fixture << QString::fromUtf8(statement);
        startServer(fixture);
    }
};

TEST_F(JetFidelityTest, MoneyArithmeticIsExact)
{
    expectAll({
        {"select Sum(Total) from D_XFDetail where BNo='XF0001'", "1", Money},
        {"select Int(Sum(Total)) from D_XFDetail where BNo='XF0001'", "1", Money},
        {"select BNo from D_XFDetail group by BNo having Sum(Total) >= 1", "XF0001"},
        {"select count(*) from D_XFMaster where XFTotal - YHTotal = GTotal and BNo='XF0001'", "1"},
        {"select XFTotal - YHTotal from D_XFMaster where BNo='XF0001'", "0.2", Money},
        {"select Int(Total*3*10) from D_XFDetail where G_ID='G007'", "21", Money},
        {"select Total*3, Total+0.35, 2*Total-0.1 from D_XFDetail where G_ID='G007'", "2.1|1.05|1.3", Money},
        {"select (Total+Total)*(1+2) from D_XFDetail where G_ID='G007'", "4.2", Money},
        {"select Nz(Sum(Total), 0) from D_XFDetail where BNo='none'", "0", Money},
        {"select CCur(1.23456), CCur(0.1)*3", "1.2346|0.3", Money},
        {"select Total/2 from D_XFDetail where G_ID='G007'", "0.35", FieldType::Double},
    });
}

TEST_F(JetFidelityTest, TrueIsMinusOne)
{
    execute("update B_Goods set isStore=5 where G_ID='S001'");
    expectAll({
        {"select G_ID from B_Goods where isCH = -1", "G002; G006; G011; G020; G021; S009"},
        {"select count(*) from B_Goods where isCH = 1", "0"},
        {"select G_ID from B_Goods where isCH = True", "G002; G006; G011; G020; G021; S009"},
        {"select Sum(isCH) from B_Goods where G_ID='G002'", "-1"},
        {"select CInt(True), CLng(False), True, False, Not False", "-1|0|-1|0|-1"},
        {"select CInt(isStore) from B_Goods where G_ID='S001'", "-1"},
        {"select 2 > 1, (1 = 2) + 0, IsNull(Null), CBool(7)", "-1|0|-1|-1"},
        {"select count(*) from B_Goods where (S_Price > 100) = True", "5"},
        {"select isCH from B_Goods where G_ID='G002'", "True", Boolean},
    });
}

TEST_F(JetFidelityTest, DatesStayDates)
{
    const QString today = dateText(QDate::currentDate());
    expectAll({
        {"select #2024-05-01#, #2024-05-01 10:30:00#", "2024-05-01|2024-05-01 10:30:00", DateTime},
        {"select #13/05/2024#, #05/13/2024#, #5/6/2024#", "2024-05-13|2024-05-13|2024-05-06", DateTime},
        {"select DateAdd('d', 1, #2024-05-31#)", "2024-06-01", DateTime},
        {"select DateValue('2024-05-01 10:00'), CDate('2024-05-02')", "2024-05-01|2024-05-02", DateTime},
        {"select DateSerial(2024, 13, 1), TimeSerial(25, 0, 0)", "2025-01-01|1899-12-31 01:00:00", DateTime},
        {"select #2024-05-01# + 1, #2024-05-02 06:00:00# - 1", "2024-05-02|2024-05-01 06:00:00", DateTime},
        {"select #2024-05-01# + #12:00:00#", "2024-05-01 12:00:00", DateTime},
        {"select IIf(1 = 1, #2024-05-01#, Null), Nz(EndDate, #2024-12-31#) from P_VIP where P_VIP='V0001'",
         "2024-05-01|2024-12-31", DateTime},
        {"select Max(OpenDate), Min(JoinDate) from D_XFMaster, P_VIP where BNo='XF0001'",
         "2024-05-01 13:04:05|2024-01-15", DateTime},
        {"select Date() from S_Sys", today.toUtf8().constData(), DateTime},
        {"select #2024-05-02# - #2024-05-01#", "1", FieldType::Double},
        // One rule writes a date as text, wherever Jet wants text of it.
        {"select CStr(#2024-05-01#), 'd' & #2024-05-01 10:30:00#, Left(JoinDate, 4) from P_VIP where P_VIP='V0001'",
         "2024-05-01|d2024-05-01 10:30:00|2024", Text},
        {"select Len(#2024-05-01#), Format(#2024-05-01#), Mid(#10:30:00#, 4)", "10|2024-05-01|30:00"},
        {"select P_VIP from P_VIP where JoinDate like '2024-01%'", "V0001"},
    });
}

TEST_F(JetFidelityTest, TextComparesWithoutCase)
{
    expectAll({
        {"select R_ID from B_XFRoom where Trim(R_ID)='a01'", "A01"},
        {"select 'A01' = 'a01', 'b' > 'A', 'x' <> 'X', 'a' < 'B', 'A' in ('a')", "-1|-1|0|-1|-1"},
        {"select R_ID from B_XFRoom where LCase(R_ID) in ('A01', 'B01') order by R_ID", "A01; B01"},
        {"select R_ID from B_XFRoom where R_ID & '' between 'a02' and 'b01' order by R_ID", "A02; B01"},
        {"select R_ID from B_XFRoom where UCase(R_ID) in (select LCase(R_ID) from B_XFRoom where MNum > 4)", "A02"},
        {"select Max(LCase(R_ID)), Min(UCase(R_ID) & '') from B_XFRoom", "b02|A01"},
        {"select count(*) from B_XFRoom R inner join B_XFRoom S on LCase(R.R_ID) = UCase(S.R_ID)", "4"},
        {"select count(*) from (select distinct LCase(R_ID) from B_XFRoom union select UCase(R_ID) from B_XFRoom) T",
         "4"},
        {"select UCase(Trim(R_ID)), count(*) from (select R_ID from B_XFRoom union all select LCase(R_ID) from B_XFRoom) T "
         "group by Trim(R_ID) order by 1",
         "A01|2; A02|2; B01|2; B02|2"},
        {"select count(*) from (select distinct R_ID & '' as X from (select R_ID from B_XFRoom union all "
         "select LCase(R_ID) from B_XFRoom) U) T",
         "4"},
    });
}

// The demonstration's goods by pinyin: cai, chao, cheng, ... zu liao, zu yu.
constexpr char AllGoodsByPinyin[] =
    "采耳; 炒面; 橙汁; 功能饮料; 瓜子; 汗蒸60分钟; 红酒; 花生; 肩颈按摩30分钟; 精油开背60分钟; 菊花茶; 可乐; 矿泉水; "
    "绿茶; 柠檬茶; 牛肉干; 啤酒; 普洱茶; 全身按摩90分钟; 薯片; 水果拼盘; 水饺; 苏打水; 泰式按摩90分钟; 铁观音; 洗浴; "
    "星河香烟(软); 星河香烟(硬); 修脚; 足疗60分钟; 足浴45分钟";
constexpr char AllGoodsByPinyinDescending[] =
    "足浴45分钟; 足疗60分钟; 修脚; 星河香烟(硬); 星河香烟(软); 洗浴; 铁观音; 泰式按摩90分钟; 苏打水; 水饺; "
    "水果拼盘; 薯片; 全身按摩90分钟; 普洱茶; 啤酒; 牛肉干; 柠檬茶; 绿茶; 矿泉水; 可乐; 菊花茶; 精油开背60分钟; "
    "肩颈按摩30分钟; 花生; 红酒; 汗蒸60分钟; 瓜子; 功能饮料; 橙汁; 炒面; 采耳";

TEST_F(JetFidelityTest, ChineseTextSortsByPinyin)
{
    // 矿泉水 kuang, 绿茶 lü, 全身按摩 quan, 足疗 zu; by code points 全 would come first.
    expectAll({
        {"select G_Name from B_Goods order by G_Name", AllGoodsByPinyin},
        {"select G_Name from B_Goods order by G_Name desc", AllGoodsByPinyinDescending},
        {"select Min(G_Name), Max(G_Name) from B_Goods", "采耳|足浴45分钟"},
        {"select G_Name from B_Goods where G_Name > '绿' order by 1",
         "绿茶; 柠檬茶; 牛肉干; 啤酒; 普洱茶; 全身按摩90分钟; 薯片; 水果拼盘; 水饺; 苏打水; 泰式按摩90分钟; 铁观音; 洗浴; "
         "星河香烟(软); 星河香烟(硬); 修脚; 足疗60分钟; 足浴45分钟"},
        {"select top 1 EName from B_Emp order by EName desc", "周强"},
        {"select G_Name from B_Goods where G_ID='G001' union select EName from B_Emp order by G_Name",
         "何小燕; 技师小李; 技师小周; 矿泉水; 林经理; 马军; 孙丽; 王经理; 赵小红; 周强"},
        {"select X from (select LCase(R_ID) as X from B_XFRoom union all select 'A0' from S_Sys) T order by X",
         "A0; a01; a02; b01; b02"},
    });
    // The server's order is the client dataset's.
    const QStringList names = {QStringLiteral("足疗60分钟"), QStringLiteral("矿泉水"), QStringLiteral("全身按摩90分钟"),
                               QStringLiteral("绿茶")};
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return compareText(a, b) < 0; });
    EXPECT_EQ(sorted.join(QStringLiteral("; ")).toStdString(), "矿泉水; 绿茶; 全身按摩90分钟; 足疗60分钟");
}

TEST_F(JetFidelityTest, LikeTakesCharacterListsAndRanges)
{
    expectAll({
        {"select R_ID from B_XFRoom where R_ID like '[ab]0[1-2]' order by R_ID", "A01; A02; B01; B02"},
        {"select R_ID from B_XFRoom where R_ID like '[!a]%' order by R_ID", "B01; B02"},
        {"select R_ID from B_XFRoom where R_ID like 'a0_' order by R_ID", "A01; A02"},
        {"select R_ID from B_XFRoom where R_ID like '%[2]' order by R_ID", "A02; B02"},
        {"select R_ID from B_XFRoom where R_ID not like '[a-a]%' order by R_ID", "B01; B02"},
        {"select G_Name from B_Goods where G_Name like '%[茶水]'", "矿泉水; 绿茶; 苏打水; 菊花茶; 普洱茶; 柠檬茶", std::nullopt, false},
        {"select 'a[b' like 'A[[]B', 'x*' like 'x[*]', '5%' like '5[%]', 'ab' like 'a[]b'", "-1|-1|-1|-1"},
        {"select 'abc' like 'A[A-C]C', 'b' like '[!a-c]', Null like 'a'", "-1|0|NULL"},
        {"select count(*) from B_Goods where S_Price like '1%'", "12"},
    });
}

TEST_F(JetFidelityTest, FormatKnowsJetsNamedAndCustomFormats)
{
    expectAll({
        {"select Format(1234.5, 'General Number'), Format(1234.5, 'Currency'), Format(-1234.5, 'Currency')",
         "1234.5|￥1,234.50|-￥1,234.50"},
        {"select Format(1234.567, 'Fixed'), Format(1234.567, 'Standard'), Format(0.1234, 'Percent'), "
         "Format(1234.5, 'Scientific')",
         "1234.57|1,234.57|12.34%|1.23E+03"},
        {"select Format(True, 'Yes/No'), Format(0, 'True/False'), Format(-1, 'On/Off')", "是|假|开"},
        {"select Format(#2024-05-01 13:04:05#, 'General Date'), Format(#2024-05-01#, 'Long Date'), "
         "Format(#2024-05-01#, 'Medium Date'), Format(#2024-05-01#, 'Short Date')",
         "2024-05-01 13:04:05|2024年5月1日|24-05-01|2024-05-01"},
        {"select Format(#13:04:05#, 'Long Time'), Format(#13:04:05#, 'Medium Time'), Format(#13:04:05#, 'Short Time')",
         "13:04:05|下午 1:04|13:04"},
        {"select Format(-5, '0.00;(0.00)'), Format(0, '0;-0;零'), Format(Null, '0;-0;零;空'), Format(3, '0;(0)')",
         "(5.00)|零|空|3"},
        {"select Format(#2024-05-01#, 'w'), Format(#2024-05-01#, 'ww'), Format(#2024-05-01#, 'ddd dddd'), "
         "Format(#2024-05-01#, 'mmm mmmm')",
         "4|18|周三 星期三|5月 五月"},
        {"select Format(#13:04:05#, 'hh:nn AM/PM'), Format(#09:04:05#, 'h:nn am/pm'), Format(#13:04:05#, 'h A/P'), "
         "Format(#13:04:05#, 'h a/p')",
         "01:04 PM|9:04 am|1 P|1 p"},
        {"select Format(12345, '0.0E+00'), Format(0.00012, '0.0E-00'), Format(12345, '0.0E-00'), Format(0, '0.00E+0')",
         "1.2E+04|1.2E-04|1.2E04|0.00E+0"},
        {"select Format('abc', '>'), Format('ABC', '<'), Format('abc', '@@@@@'), Format('abc', '!@@@@@'), "
         "Format('12345678', '@@@-@@@@@')",
         "ABC|abc|  abc|abc  |123-45678"},
        {"select Format(0.5, 'Percent'), Format(#2024-05-01#, 'Total: yyyy'), Format(#2024-05-01#, '\"Date\" d')",
         "50.00%|Total: 2024|Date 1"},
        {"select Format(1234.5, '#,##0.00元'), Format(5, '000-00'), Format(1.5, '0.0#'), Format(1, '0.##')",
         "1,234.50元|000-05|1.5|1."},
    });
}

TEST_F(JetFidelityTest, FunctionsJetHas)
{
    expectAll({
        {"select StrConv('hello world', 3), StrConv('abc', 1), StrConv('ABC', 2), StrConv('ab 1', 4), StrConv('ａｂ', 8)",
         "Hello World|ABC|abc|ａｂ　１|ab"},
        {"select Chr(65), Chr(-20319), Chr(45217), Asc('A'), Asc('啊'), Asc('ab')", "A|啊|啊|65|-20319|97"},
        {"select Switch(1 > 2, 'a', 2 > 1, 'b'), Switch(False, 1), Choose(2, 'a', 'b', 'c'), Choose(4, 'a', 'b')",
         "b|NULL|b|NULL"},
        {"select Sqr(16), Sgn(-5), Sgn(0), Exp(0), Log(1), Round(Atn(1) * 4, 5)", "4|-1|0|1|0|3.14159"},
        {"select Hex(255), Hex(-1), Hex(-40000), Oct(8), Hex(Null)", "FF|FFFF|FFFF63C0|10|NULL"},
        {"select Rnd(-3) = Rnd(-3), Rnd() < 1 and Rnd() >= 0", "-1|-1"},
        {"select Space(3) & 'x', String(3, 'ab'), String(2, 65), LCase('ABC'), UCase('abc')", "   x|aaa|AA|abc|ABC"},
        {"select Weekday(#2024-05-01#), Weekday(#2024-05-01#, 2), WeekdayName(4), WeekdayName(1, True, 2), "
         "MonthName(5), MonthName(12, True)",
         "4|3|星期三|周一|五月|12月"},
        {"select Asc(G_Name) from B_Goods where G_ID='G002'", "-15668"},
    });
}

TEST_F(JetFidelityTest, DivisionByZeroIsAnError)
{
    expectAll({
        {"select 1/0", "error: Division by zero"},
        {"select 0/0", "error: Overflow"},
        {"select 5 \\ 0", "error: Division by zero"},
        {"select 5 Mod 0", "error: Division by zero"},
        {"select Total/0 from D_XFDetail", "error: Division by zero"},
        {"select 1/2, 7 \\ 2, 7 Mod 2, Null/0", "0.5|3|1|NULL"},
    });
}

TEST_F(JetFidelityTest, TopReturnsTies)
{
    // Rooms seat 4 (A01), 6 (A02), 1 (B01) and 1 (B02).
    expectAll({
        {"select top 1 R_ID from B_XFRoom order by MNum", "B01; B02", std::nullopt, false},
        {"select top 3 R_ID, MNum from B_XFRoom order by MNum", "B01|1; B02|1; A01|4", std::nullopt, false},
        {"select top 2 R_ID from B_XFRoom order by MNum desc", "A02; A01"},
        {"select top 1 R_ID, MNum from B_XFRoom order by 2, R_ID", "B01|1"},
        {"select top 1 R_ID, MNum * 2 as Seats from B_XFRoom order by Seats", "B01|2; B02|2", std::nullopt, false},
        {"select top 1 RType, count(*) as N from B_XFRoom group by RType order by count(*) desc", "包厢|2; 大厅|2",
         std::nullopt, false},
        {"select distinct top 1 MNum from B_XFRoom order by MNum", "1"},
        {"select top 1 R_ID from B_XFRoom order by Aut_ID desc", "B02"},
        {"select R_ID from B_XFRoom where MNum = (select top 1 MNum from B_XFRoom order by MNum desc)", "A02"},
    });
    const remote::DataPacket rooms =
        s_connection->open(QStringLiteral("DPSQL"), QStringLiteral("select top 1 * from B_XFRoom order by RType desc"));
    EXPECT_EQ(rowsOf(rooms).size(), 2);   // 大厅 B01 and B02
    ASSERT_FALSE(rooms.fields.isEmpty());
    EXPECT_EQ(rooms.fields.front().name, QStringLiteral("Aut_ID"));
    EXPECT_EQ(rooms.fields.front().baseTable, QStringLiteral("B_XFRoom"));
}

TEST_F(JetFidelityTest, LongExpressionsRun)
{
    QStringList ones;
    QStringList totals;
    for (int i = 0; i < 200; ++i) {
        ones.append(QStringLiteral("1"));
        totals.append(QStringLiteral("Total"));
    }
    const QByteArray sum = ("select " + ones.join(u'+')).toUtf8();
    const QByteArray moneySum = ("select " + totals.join(u'+') + " from D_XFDetail where G_ID='G007'").toUtf8();
    const QByteArray difference = ("select 1000-" + ones.join(u'-')).toUtf8();
    expectAll({
        {sum.constData(), "200"},
        {moneySum.constData(), "140", Money},
        {difference.constData(), "800"},
        {"select 2*(3+4), (2*3)+4, 10-(2-1), -(-3), - -3, 2-(-1)", "14|10|9|3|3|3"},
    });
}

TEST_F(JetFidelityTest, ErrorsNameFunctionsAsTheClientWroteThem)
{
    expectAll({
        {"select Foo(1)", "error: Undefined function 'Foo'"},
        {"select cint('abc')", "error: Type mismatch in function cint"},
        {"select Left('abc')", "error: Wrong number of arguments used with function Left"},
        {"select DateAdd('x', 1, #2024-05-01#)", "error: Invalid procedure call in function DateAdd"},
        {"select mid('abc', 0)", "error: in function mid"},
        {"select stdev(R_ID) from B_XFRoom", "error: Type mismatch in function stdev"},
    });
}

} // namespace
