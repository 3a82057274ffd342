// Jet statements that go beyond one SELECT or one table's INSERT, UPDATE and DELETE, and Jet's
// operators and type rules: each class in a table of statements with the value Jet gives, run as
// a client runs them, through the server over the demonstration rows and a few bills of our own.
#include "JetCases.h"

#include "common/server/TestServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <variant>

using namespace kv;
using namespace kv::test;
using remote::FieldType;

namespace {

// Bills for the crosstabs and the make-table query: two days of one week and the 10th, two branches
// and one without a branch; members for DISTINCTROW (two named 张三), bills and lines for the
// updates and deletes over joins, and lines whose spread is known.
const char* const kFixture[] = {
    "insert into D_XFMaster(BNo,R_ID,GathDate,GTotal,isFinish,EFD,CName) "
    "values('CT01','A01',#2024-05-01 10:00#,0.1,true,'总店','张三')",
    "insert into D_XFMaster(BNo,R_ID,GathDate,GTotal,isFinish,EFD,CName) "
    "values('CT02','A02',#2024-05-01 12:00#,0.2,true,'总店','李四')",
    "insert into D_XFMaster(BNo,R_ID,GathDate,GTotal,isFinish,EFD,CName) "
    "values('CT03','B02',#2024-05-01 13:00#,30,true,'一分店','张三')",
    "insert into D_XFMaster(BNo,R_ID,GathDate,GTotal,isFinish,EFD,CName) "
    "values('CT04','A01',#2024-05-02 11:00#,20,true,'总店','王五')",
    "insert into D_XFMaster(BNo,R_ID,GathDate,GTotal,isFinish,EFD,CName) "
    "values('CT05','B01',#2024-05-10 09:00#,5,true,Null,'王五')",
    "insert into P_VIP(P_VIP,VIPName) values('DR01','张三')",
    "insert into P_VIP(P_VIP,VIPName) values('DR02','张三')",
    "insert into D_XFMaster(BNo,P_VIP) values('DR-1','DR01')",
    "insert into D_XFMaster(BNo,P_VIP) values('DR-2','DR01')",
    "insert into D_XFMaster(BNo,P_VIP) values('DR-3','DR02')",
    "insert into D_XFMaster(BNo,R_ID,GTotal,EFD) values('UJ01','A01',0,'?')",
    "insert into D_XFMaster(BNo,R_ID,GTotal,EFD) values('UJ02','B02',0,'?')",
    "insert into D_XFMaster(BNo,R_ID,GTotal,EFD) values('UJ03','Z99',0,'?')",
    "insert into D_XFDetail(BNo,G_ID,Total) values('UJ01','G001',1)",
    "insert into D_XFDetail(BNo,G_ID,Total) values('UJ01','G001',1)",
    "insert into D_XFDetail(BNo,G_ID,Total) values('UJ02','G002',2)",
};

// Totals 2, 4, 4, 4, 5, 5, 7, 9: mean 5, population variance 4; the first line's remark is Null,
// the last one's "末".
const char* const kSpread[] = {"2", "4", "4", "4", "5", "5", "7", "9"};

class JetQueriesTest : public JetCaseSuite {
protected:
    static void SetUpTestSuite()
    {
        QStringList fixture;
        for (const char* statement : kFixture)
            fixture << QString::fromUtf8(statement);
        for (int i = 0; i < 8; ++i) {
            fixture << QStringLiteral("insert into D_XFDetail(BNo,G_Name,Total,DMemo) values('ST01','第%1',%2,%3)")
                           .arg(i + 1)
                           .arg(QLatin1String(kSpread[i]))
                           .arg(i == 7 ? QStringLiteral("'末'") : QStringLiteral("Null"));
        }
        fixture << QStringLiteral("insert into D_XFDetail(BNo,Total) values('ST02',3)")
                << QStringLiteral("insert into D_XFDetail(BNo,Total) values('ST03',Null)");
        startServer(fixture);
    }

    // The rows a write changed, or the server's message.
    static std::variant<int, QString> run(const char* sql)
    {
        try {
            return execute(QString::fromUtf8(sql));
        } catch (const remote::RemoteError& error) {
            return error.message();
        }
    }

    static void expectChanges(const char* sql, int rows)
    {
        SCOPED_TRACE(sql);
        const auto outcome = run(sql);
        ASSERT_TRUE(std::holds_alternative<int>(outcome)) << std::get<QString>(outcome).toStdString();
        EXPECT_EQ(std::get<int>(outcome), rows);
    }

    static void expectRefused(const char* sql, const char* message)
    {
        SCOPED_TRACE(sql);
        const auto outcome = run(sql);
        ASSERT_TRUE(std::holds_alternative<QString>(outcome)) << "ran";
        EXPECT_TRUE(std::get<QString>(outcome).contains(QString::fromUtf8(message))) << std::get<QString>(outcome).toStdString();
    }

};

constexpr auto Money = FieldType::Money;

TEST_F(JetQueriesTest, CrosstabHasAColumnPerPivotValue)
{
    expectAll({
        // Takings by day and branch: branches by pinyin (一 yi before 总 zong), money stays money.
        {"TRANSFORM Sum(GTotal) SELECT Format(GathDate,'yyyy-mm-dd') AS 营业日期 FROM D_XFMaster "
         "WHERE BNo like 'CT%' and EFD is not null GROUP BY Format(GathDate,'yyyy-mm-dd') PIVOT EFD",
         "2024-05-01|30|0.3; 2024-05-02|NULL|20", std::nullopt, true, "营业日期|一分店|总店"},
        // Numbers order as numbers; a cell without rows is empty, a count too, unless Nz fills it.
        {"TRANSFORM Count(*) SELECT CName FROM D_XFMaster WHERE BNo like 'CT%' GROUP BY CName PIVOT Day(GathDate)",
         "李四|1|NULL|NULL; 王五|NULL|1|1; 张三|2|NULL|NULL", std::nullopt, true, "CName|1|2|10"},
        {"TRANSFORM Nz(Count(*),0) AS N SELECT CName FROM D_XFMaster WHERE BNo like 'CT%' GROUP BY CName "
         "PIVOT Day(GathDate)",
         "李四|1|0|0; 王五|0|1|1; 张三|2|0|0"},
        // The Null value's column is "<>"; a row heading may aggregate all the row's values.
        {"TRANSFORM Sum(GTotal) SELECT Count(*) AS 单数 FROM D_XFMaster WHERE BNo like 'CT%' PIVOT EFD",
         "5|5|30|20.3", std::nullopt, true, "单数|<>|一分店|总店"},
        // IN fixes the columns and their order: values outside have none, a listed value without
        // rows is empty, and the rows stay as they are.
        {"TRANSFORM Sum(GTotal) SELECT Format(GathDate,'yyyy-mm-dd') AS 营业日期, Sum(GTotal) AS 合计 FROM D_XFMaster "
         "WHERE BNo like 'CT%' GROUP BY Format(GathDate,'yyyy-mm-dd') PIVOT EFD IN ('总店','二分店')",
         "2024-05-01|30.3|0.3|NULL; 2024-05-02|20|20|NULL; 2024-05-10|5|NULL|NULL", std::nullopt, true,
         "营业日期|合计|总店|二分店"},
        {"TRANSFORM Max(GTotal) SELECT CName FROM D_XFMaster WHERE BNo like 'CT%' GROUP BY CName ORDER BY CName DESC "
         "PIVOT Year(GathDate) IN (2024, 2023)",
         "张三|30|NULL; 王五|20|NULL; 李四|0.2|NULL", std::nullopt, true, "CName|2024|2023"},
        {"TRANSFORM GTotal SELECT CName FROM D_XFMaster GROUP BY CName PIVOT EFD",
         "error: Syntax error in TRANSFORM statement."},
        {"TRANSFORM Sum(GTotal) SELECT CName FROM D_XFMaster WHERE Trim(R_ID) = 1 GROUP BY CName PIVOT EFD",
         "error: Data type mismatch in criteria expression."},
    });
    const JetResult typed = openJet(*s_connection, QStringLiteral(
        "TRANSFORM Sum(GTotal) SELECT CName FROM D_XFMaster WHERE BNo like ? GROUP BY CName PIVOT EFD"),
        {QStringLiteral("CT%")});
    ASSERT_TRUE(typed.error.isEmpty()) << typed.error.toStdString();
    EXPECT_EQ(typed.columns.join(u'|').toStdString(), "CName|<>|一分店|总店");
    EXPECT_EQ(typed.types.mid(1), QList<FieldType>(3, Money));
}

// The columns come from the data each time the statement runs, so a new branch gets its column.
TEST_F(JetQueriesTest, CrosstabReadsItsColumnsAgainEachTime)
{
    const QString crosstab = QStringLiteral(
        "TRANSFORM Sum(GTotal) SELECT CName FROM D_XFMaster WHERE BNo like 'NB%' GROUP BY CName PIVOT EFD");
    execute("insert into D_XFMaster(BNo,GTotal,EFD,CName) values('NB01',1,'总店','赵六')");
    EXPECT_EQ(openJet(*s_connection, crosstab).columns.join(u'|').toStdString(), "CName|总店");
    execute("insert into D_XFMaster(BNo,GTotal,EFD,CName) values('NB02',2,'二分店','赵六')");
    const JetResult again = openJet(*s_connection, crosstab);
    EXPECT_EQ(again.columns.join(u'|').toStdString(), "CName|二分店|总店");
    EXPECT_EQ(again.rows.join(u';').toStdString(), "赵六|2|1");
}

TEST_F(JetQueriesTest, UpdatesAndDeletesOverJoinsChangeEachRowOnce)
{
    // UJ01 has two lines, UJ02 one, UJ03 none; rooms A01 (总店) and B02 (一分店) exist, Z99 not.
    expectChanges("update D_XFMaster M inner join D_XFDetail D on M.BNo = D.BNo set M.RMemo = D.G_ID "
                  "where M.BNo like 'UJ%'",
                  2);
    expectChanges("update distinctrow D_XFMaster M left join D_XFDetail D on M.BNo = D.BNo "
                  "set M.RType = IIf(D.G_ID Is Null, '无', '有') where M.BNo like 'UJ%'",
                  3);
    expectChanges("update D_XFMaster M inner join B_XFRoom R on M.R_ID = R.R_ID set M.EFD = R.EFD "
                  "where M.BNo like 'UJ%'",
                  2);
    // Money written through a join is rounded as every write of money is.
    expectChanges("update D_XFMaster as M, D_XFDetail as D set M.GTotal = D.Total / 3 "
                  "where M.BNo = D.BNo and M.BNo = 'UJ02'",
                  1);
    expectAll({{"select BNo, RMemo, RType, EFD, GTotal from D_XFMaster where BNo like 'UJ%' order by BNo",
                "UJ01|G001|有|总店|0; UJ02|G002|有|一分店|0.6667; UJ03|NULL|无|?|0"}});
    expectRefused("update D_XFMaster M inner join D_XFDetail D on M.BNo = D.BNo set M.RMemo = 'x', D.DMemo = 'y'",
                  "Operation must use an updateable query.");
    expectRefused("update D_XFMaster M left join D_XFDetail D on M.BNo = D.BNo set D.DMemo = 'y'",
                  "Operation must use an updateable query.");
    expectRefused("update D_XFMaster M inner join B_XFRoom R on M.R_ID = R.R_ID set EFD = 'x'",
                  "The specified field 'EFD' could refer to more than one table");
    expectRefused("delete * from D_XFMaster M inner join D_XFDetail D on M.BNo = D.BNo",
                  "Specify the table containing the records you want to delete.");
    expectRefused("delete X.* from D_XFMaster M inner join D_XFDetail D on M.BNo = D.BNo",
                  "Could not delete from specified tables.");
    // UJ01 goes once for its two lines; then the line of UJ02 through its bill.
    expectChanges("delete distinctrow M.* from D_XFMaster M inner join D_XFDetail D on M.BNo = D.BNo "
                  "where M.BNo like 'UJ%' and D.G_ID = 'G001'",
                  1);
    expectChanges("delete D.* from D_XFDetail as D, D_XFMaster as M where D.BNo = M.BNo and M.BNo = 'UJ02'", 1);
    expectAll({
        {"select BNo from D_XFMaster where BNo like 'UJ%' order by BNo", "UJ02; UJ03"},
        {"select BNo, G_ID from D_XFDetail where BNo like 'UJ%'", "UJ01|G001; UJ01|G001"},
    });
}

TEST_F(JetQueriesTest, MakeTableQueryCreatesTheTableWithJetKinds)
{
    expectChanges("select Aut_ID, BNo, GathDate, GTotal, isFinish, EFD, GTotal * 2 as Twice, Len(CName) as NameLength "
                  "into 营业日报 from D_XFMaster where BNo like 'CT%'",
                  5);
    const JetResult made = openJet(*s_connection, QStringLiteral("select * from 营业日报 order by BNo"));
    ASSERT_TRUE(made.error.isEmpty()) << made.error.toStdString();
    EXPECT_EQ(made.columns.join(u'|').toStdString(), "Aut_ID|BNo|GathDate|GTotal|isFinish|EFD|Twice|NameLength");
    const QList<FieldType> kinds = {FieldType::Integer, FieldType::Text,  FieldType::DateTime, Money,
                                    FieldType::Boolean, FieldType::Text, Money,               FieldType::Integer};
    EXPECT_EQ(made.types, kinds);
    EXPECT_EQ(made.rows.first().section(u'|', 1).toStdString(), "CT01|2024-05-01 10:00:00|0.1|True|总店|0.2|2");
    // The new table keeps the rules of every table: money rounded, true stored as -1, text
    // compared without regard to case.
    execute("update 营业日报 set GTotal = 1/3, isFinish = 5 where BNo = 'ct01'");
    expectAll({
        {"select GTotal, isFinish, isFinish = -1 from 营业日报 where BNo = 'CT01'", "0.3333|True|-1"},
        {"select count(*) from MSysObjects where Type=1 and Flags=0 and Name='营业日报'", "1"},
        {"select BNo, GTotal into 营业周报 from D_XFMaster", "error: Open needs a statement that returns rows"},
    });
    expectChanges("insert into 营业日报 (BNo, GTotal) select BNo, GTotal from D_XFMaster where BNo = 'CT04'", 1);
    expectRefused("select * into P_VIP from B_XFRoom", "Table 'P_VIP' already exists.");
    expectRefused("select BNo into MSysQueries from D_XFMaster", "'MSysQueries' is not a valid name.");
    expectRefused("select BNo into sqlite_stat1 from D_XFMaster", "'sqlite_stat1' is not a valid name.");
    expectRefused("select BNo, bno into 营业周报 from D_XFMaster", "Duplicate output destination 'bno'.");
    expectRefused("select Foo(BNo) into 营业周报 from D_XFMaster", "Undefined function 'Foo'");
    // A SELECT that fails while it fills the table leaves no table behind.
    expectRefused("select 1 / (Len(BNo) - Len(BNo)) as Bad into 营业周报 from D_XFMaster", "Division by zero");
    expectAll({{"select count(*) from MSysObjects where Name like '营业周报'", "0"}});
}

TEST_F(JetQueriesTest, FirstLastAndTheSpreadAggregates)
{
    expectAll({
        {"select StDev(Total), StDevP(Total), Var(Total), VarP(Total) from D_XFDetail where BNo = 'ST01'",
         "2.1380899352994|2|4.57142857142857|4", FieldType::Double},
        // Nulls are skipped: one value has no sample spread and no population spread.
        {"select BNo, StDev(Total), StDevP(Total), Var(Total), VarP(Total) from D_XFDetail "
         "where BNo in ('ST02','ST03') group by BNo order by BNo",
         "ST02|NULL|0|NULL|0; ST03|NULL|NULL|NULL|NULL"},
        // First and Last take the first and last row read, Nulls included, with the column's type.
        {"select First(Total), Last(Total), First(G_Name), Last(G_Name), First(DMemo), Last(DMemo) "
         "from D_XFDetail where BNo = 'ST01'",
         "2|9|第1|第8|NULL|末", Money},
        {"select BNo, First(Total), Last(Total) from D_XFDetail where BNo like 'ST%' group by BNo order by BNo",
         "ST01|2|9; ST02|3|3; ST03|NULL|NULL"},
        {"select VarP(G_Name) from D_XFDetail where BNo = 'ST01'", "error: Type mismatch in function VarP"},
    });
}

TEST_F(JetQueriesTest, TopPercentRoundsUpAndKeepsTies)
{
    // The demonstration rooms seat 4 (A01), 6 (A02), 1 (B01) and 1 (B02).
    expectAll({
        {"select top 25 percent R_ID from B_XFRoom order by MNum", "B01; B02", std::nullopt, false},
        {"select top 26 percent R_ID, MNum from B_XFRoom order by MNum desc", "A02|6; A01|4"},
        {"select top 1 percent R_ID from B_XFRoom order by MNum desc", "A02"},
        {"select top 75 percent R_ID from B_XFRoom order by Aut_ID", "A01; A02; B01"},
        {"select top 100 percent R_ID from B_XFRoom order by R_ID", "A01; A02; B01; B02"},
        {"select top 0 percent R_ID from B_XFRoom order by R_ID", ""},
        {"select count(*) from (select top 50 percent R_ID from B_XFRoom) T", "2"},
        {"select count(*) from (select top 50 percent R_ID from B_XFRoom union all select 'X' from S_Sys) T", "3"},
    });
}

TEST_F(JetQueriesTest, LogicalOperatorsWorkBitByBitOnNumbers)
{
    expectAll({
        {"select 12 And 10, 12 Or 10, Not 1, 12 Xor 10, 5 Eqv 3, 5 Imp 3", "8|14|-2|6|-7|-5"},
        {"select True And False, True Or Null, Not True, True Xor True, False Eqv False, False Imp Null",
         "0|-1|0|0|-1|-1"},
        {"select Null And False, Null And True, Null Or False, True Imp Null, Null Imp True, Null Xor True",
         "0|NULL|NULL|NULL|-1|NULL"},
        // Not binds tighter than And, And than Or, Or than Xor, Xor than Eqv, Eqv than Imp.
        {"select 1 Or 2 And 4, True Or False Xor True, 3 Imp 0 Eqv 0", "1|0|-1"},
        {"select 2.5 And 7, 3.5 And 7, '12' And 10, Not MNum from B_XFRoom where R_ID = 'A01'", "2|4|8|-5"},
        {"select R_ID from B_XFRoom where MNum And 4 order by R_ID", "A01; A02"},
        {"select R_ID from B_XFRoom where (MNum > 3) Xor (EFD = '总店') order by R_ID", "B01"},
        {"select R_ID from B_XFRoom where Not MNum = 1 and (MNum > 5 Imp EFD = '一分店') order by R_ID", "A01"},
        {"select 'a' And 1", "error: Type mismatch"},
        {"select 2147483648 Or 1", "error: Overflow"},
    });
}

TEST_F(JetQueriesTest, DistinctRowKeepsOneRowPerRowOfTheShownTables)
{
    expectAll({
        // Two members named 张三 with three bills between them.
        {"select distinctrow P.VIPName from P_VIP P inner join D_XFMaster M on M.P_VIP = P.P_VIP "
         "where P.P_VIP like 'DR%'",
         "张三; 张三"},
        {"select distinct P.VIPName from P_VIP P inner join D_XFMaster M on M.P_VIP = P.P_VIP where P.P_VIP like 'DR%'",
         "张三"},
        {"select distinctrow P.VIPName, M.BNo from P_VIP P inner join D_XFMaster M on M.P_VIP = P.P_VIP "
         "where P.P_VIP like 'DR%' order by M.BNo",
         "张三|DR-1; 张三|DR-2; 张三|DR-3"},
        {"select distinctrow top 1 P.P_VIP from P_VIP P, D_XFMaster M where M.P_VIP = P.P_VIP and P.P_VIP like 'DR%' "
         "order by P.P_VIP",
         "DR01"},
        // Over one table it changes nothing.
        {"select distinctrow VIPName from P_VIP where P_VIP like 'DR%'", "张三; 张三"},
        {"select distinctrow RType from B_XFRoom where RType = '包厢'", "包厢; 包厢"},
    });
}

TEST_F(JetQueriesTest, TextMeetingNumbersIsJetsTypeError)
{
    expectAll({
        {"select count(*) from P_VIP where P_VIP = 1", "error: Data type mismatch in criteria expression."},
        {"select count(*) from P_VIP where 1 = P_VIP", "error: Data type mismatch in criteria expression."},
        {"select count(*) from B_XFRoom where MNum = 'x'", "error: Data type mismatch in criteria expression."},
        {"select count(*) from B_XFRoom where R_ID in ('A01', 2)", "error: Data type mismatch in criteria expression."},
        {"select count(*) from B_XFRoom where R_ID between 1 and 2", "error: Data type mismatch in criteria expression."},
        {"select count(*) from B_XFRoom R inner join D_XFMaster M on R.R_ID = M.Aut_ID",
         "error: Data type mismatch in criteria expression."},
        {"select count(*) from B_XFRoom where Trim(R_ID) = 1", "error: Data type mismatch in criteria expression."},
        {"select 'a' + 1", "error: Type mismatch"},
        {"select R_ID * 2 from B_XFRoom", "error: Type mismatch"},
        // What Jet takes: numeric text as its number, text with text.
        {"select count(*) from B_XFRoom where MNum = '4'", "1"},
        {"select '5' + 1, '5' * 2, '5' = 5, Trim(' 4 ') > 3, '10' < '9'", "6|10|-1|-1|-1"},
        // What the windows' own statements write though Jet refuses it: an alias named as the column it
        // aggregates.
        {"select Max(MNum) as MNum from B_XFRoom", "6"},
        {"select EFD, Sum(MNum) as MNum from B_XFRoom group by EFD order by EFD", "一分店|1; 总店|11"},
        // Where Jet would ask for a parameter: an alias in WHERE is answered, an unknown name refused.
        {"select MNum * 2 as Seats from B_XFRoom where Seats > 10", "12"},
        {"select count(*) from B_XFRoom where Seats > 10", "error: no such column: Seats"},
    });
}

TEST_F(JetQueriesTest, StrConvTurnsSimplifiedAndTraditionalCharacters)
{
    expectAll({
        {"select StrConv('简体中文', 256), StrConv('繁體中文', 512), StrConv('abc 汉字', 257), StrConv(Null, 256)",
         "簡體中文|繁体中文|ABC 漢字|NULL"},
        {"select StrConv('x', 768)", "error: Invalid procedure call in function StrConv"},
    });
}

} // namespace
