// RecalcBill, room and technician state and the bill log, through a real server.
#include "business/BusinessTestSupport.h"
#include "text/JetDate.h"

using namespace kv;
using namespace kv::test;

namespace {

// Helpers over the server database: one writes a line of D_XFDetail, the other reads a money
// column of the bill header by name.
class BillRules : public BusinessTest {
protected:
    // A bill line; isCH lines (gifts, own discounts) keep their discount.
    void addLine(const QString& billNo, const char* price, const char* amount, const char* discount, const char* total,
                 bool ownDiscount = false)
    {
        // S_Price and YPrice both take the same price. isCH is written as −1 for a line with its
        // own discount and 0 otherwise, matching the later queries on isCH=0 and isCH<>0.
        serverSql(QStringLiteral("insert into D_XFDetail(BNo,R_ID,S_Price,YPrice,Amount,Discount,Total,isCH) "
                                 "values(?,'A01',?,?,?,?,?,?)"),
                  {billNo, money(price).toDouble(), money(price).toDouble(), money(amount).toDouble(),
                   money(discount).toDouble(), money(total).toDouble(), ownDiscount ? -1 : 0});
    }

    Money header(const char* column, const QString& billNo)
    {
        // The column name is pasted into the SQL text while the bill number is bound, and only the
        // fixed column names of these tests are passed.
        return serverMoney(QStringLiteral("select %1 from D_XFMaster where BNo=?").arg(QString::fromLatin1(column)), {billNo});
    }
};

} // namespace

// XF2 is opened but never recalculated, so its rows stay as inserted. For XF1 the stored figures
// repeat the calculator's worked example: RTime 95, RTotal 120, XFTotal 190, Total and GTotal 171,
// YHTotal 19. The line of 2 × 25, listed at 50, takes the bill discount 0.9 and drops to 45, and
// both per-person rows take 0.9 too.
TEST_F(BillRules, RecalcBillStoresTheWorkedExample)
{
    openWorkedExampleBill(QStringLiteral("XF1"));
    addLine(QStringLiteral("XF1"), "25", "2", "1", "50");
    openWorkedExampleBill(QStringLiteral("XF2"));

    session().RecalcBill(QStringLiteral("XF1"));

    EXPECT_EQ(header("RTotal", QStringLiteral("XF1")), money("120"));
    EXPECT_EQ(serverValue(QStringLiteral("select RTime from D_XFMaster where BNo='XF1'")).toInt(), 95);
    EXPECT_EQ(header("XFTotal", QStringLiteral("XF1")), money("190"));
    EXPECT_EQ(header("Total", QStringLiteral("XF1")), money("171"));
    EXPECT_EQ(header("GTotal", QStringLiteral("XF1")), money("171"));
    EXPECT_EQ(header("YHTotal", QStringLiteral("XF1")), money("19"));
    EXPECT_EQ(serverMoney(QStringLiteral("select Total from D_XFDetail where BNo='XF1'")), money("45"));
    EXPECT_EQ(serverMoney(QStringLiteral("select Discount from D_XFDetail where BNo='XF1'")), money("0.9"));
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from D_XFMasterRoom where BNo='XF1' and Discount=0.9")).toInt(), 2);
    // Another bill is not touched.
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from D_XFMasterRoom where BNo='XF2' and Discount=1")).toInt(), 2);
    EXPECT_FALSE(serverValue(QStringLiteral("select GTotal from D_XFMaster where BNo='XF2'")).isValid());
}

TEST_F(BillRules, LinesWithADiscountOfTheirOwnKeepIt)
{
    // With no start time, no room time is charged. The plain line becomes 12.35 × 0.875 =
    // 10.80625, stored as 10.8063, while the isCH line keeps 0.5 and 5. XFTotal 42.35 is the
    // listed 20 + 12.35 + 10.
    openWorkedExampleBill(QStringLiteral("XF1"), {{QStringLiteral("Discount"), 0.875}, {QStringLiteral("XFBeginDate"), QVariant()}});
    addLine(QStringLiteral("XF1"), "12.35", "1", "1", "12.35");
    addLine(QStringLiteral("XF1"), "10", "1", "0.5", "5", true);

    session().RecalcBill(QStringLiteral("XF1"));

    EXPECT_EQ(serverMoney(QStringLiteral("select Total from D_XFDetail where BNo='XF1' and isCH=0")), money("10.8063"));
    EXPECT_EQ(serverMoney(QStringLiteral("select Discount from D_XFDetail where BNo='XF1' and isCH<>0")), money("0.5"));
    EXPECT_EQ(serverMoney(QStringLiteral("select Total from D_XFDetail where BNo='XF1' and isCH<>0")), money("5"));
    // No start time: no room time; 0.875 x 20 + 10.8063 + 5.
    EXPECT_EQ(serverValue(QStringLiteral("select RTime from D_XFMaster where BNo='XF1'")).toInt(), 0);
    EXPECT_EQ(header("RTotal", QStringLiteral("XF1")), Money());
    EXPECT_EQ(header("Total", QStringLiteral("XF1")), money("33.3063"));
    EXPECT_EQ(header("XFTotal", QStringLiteral("XF1")), money("42.35"));
}

TEST_F(BillRules, ADiscountOfOneLeavesEarlierLineDiscounts)
{
    // A bill discount of 1 leaves the line's own 0.8 and its total of 40 as they were. Total is
    // therefore the undiscounted room part 140 plus 40, and YHTotal is the listed 190 minus 180.
    openWorkedExampleBill(QStringLiteral("XF1"), {{QStringLiteral("Discount"), 1}});
    addLine(QStringLiteral("XF1"), "50", "1", "0.8", "40");

    session().RecalcBill(QStringLiteral("XF1"));

    EXPECT_EQ(serverMoney(QStringLiteral("select Total from D_XFDetail where BNo='XF1'")), money("40"));
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from D_XFMasterRoom where BNo='XF1' and Discount=1")).toInt(), 2);
    EXPECT_EQ(header("Total", QStringLiteral("XF1")), money("180"));   // 140 + 40
    EXPECT_EQ(header("YHTotal", QStringLiteral("XF1")), money("10"));
}

TEST_F(BillRules, FinishedAndUnknownBillsAreLeftAlone)
{
    // isFinish −1 marks the bill finished, so its preset GTotal 99 and line total 50 survive the
    // recalculation. XF404 has no header row, and recalculating it changes nothing and raises no
    // failure.
    openWorkedExampleBill(QStringLiteral("XF1"), {{QStringLiteral("isFinish"), -1}, {QStringLiteral("GTotal"), 99}});
    addLine(QStringLiteral("XF1"), "25", "2", "1", "50");

    session().RecalcBill(QStringLiteral("XF1"));
    session().RecalcBill(QStringLiteral("XF404"));

    EXPECT_EQ(header("GTotal", QStringLiteral("XF1")), money("99"));
    EXPECT_EQ(serverMoney(QStringLiteral("select Total from D_XFDetail where BNo='XF1'")), money("50"));
}

// A reopened bill is charged up to the end of its first settlement: RTime keeps the minutes that
// settlement charged, also after later settlements moved GathDate on; a bill without them up to
// GathDate.
TEST_F(BillRules, AReopenedBillIsChargedUpToItsFirstSettlement)
{
    // Each row deletes the header so XF1 can be opened again with its own RTime and GathDate. With
    // no stored RTime the minutes run from the start to GathDate, giving 62. A stored 62 wins over
    // a GathDate 182 minutes on. A stored −5 becomes 0 minutes and no charge. 62 minutes at 60 an
    // hour charge 60, since the 2 minutes left over start no charged unit.
    const QDateTime begin = FixedNow.addDays(-1);
    const struct {
        const char* name;
        QVariant charged;   // RTime as stored
        int settledAfter;   // minutes from the start to GathDate
        int minutes;
        const char* roomCharge;
    } cases[] = {{"settled once, minutes unknown", {}, 62, 62, "60"},
                 {"settled again two hours later", 62, 182, 62, "60"},
                 {"minutes below zero", -5, 182, 0, "0"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        serverSql(QStringLiteral("delete from D_XFMaster"));
        openWorkedExampleBill(QStringLiteral("XF1"), {{QStringLiteral("Discount"), 1},
                                                      {QStringLiteral("XFBeginDate"), begin},
                                                      {QStringLiteral("RTime"), row.charged},
                                                      {QStringLiteral("GathDate"), begin.addSecs(row.settledAfter * 60)}});

        session().RecalcBill(QStringLiteral("XF1"));

        EXPECT_EQ(serverValue(QStringLiteral("select RTime from D_XFMaster where BNo='XF1'")).toInt(), row.minutes);
        EXPECT_EQ(header("RTotal", QStringLiteral("XF1")), money(row.roomCharge));
    }
}

// An empty bill discount is no discount: the lines keep their totals.
TEST_F(BillRules, ABillWithoutADiscountPaysInFull)
{
    openWorkedExampleBill(QStringLiteral("XF1"), {{QStringLiteral("Discount"), QVariant()}});
    addLine(QStringLiteral("XF1"), "25", "2", "1", "50");

    session().RecalcBill(QStringLiteral("XF1"));

    EXPECT_EQ(serverMoney(QStringLiteral("select Total from D_XFDetail where BNo='XF1'")), money("50"));
    EXPECT_EQ(header("Total", QStringLiteral("XF1")), money("190"));   // room part 140 and the line
    EXPECT_EQ(header("GTotal", QStringLiteral("XF1")), money("190"));
}

TEST_F(BillRules, AStartAfterNowChargesNoTime)
{
    // A start three minutes after the fixed clock gives a negative span, which is stored as 0
    // minutes with an empty RTotal.
    openWorkedExampleBill(QStringLiteral("XF1"), {{QStringLiteral("XFBeginDate"), FixedNow.addSecs(3 * 60)}});
    session().RecalcBill(QStringLiteral("XF1"));
    EXPECT_EQ(serverValue(QStringLiteral("select RTime from D_XFMaster where BNo='XF1'")).toInt(), 0);
    EXPECT_EQ(header("RTotal", QStringLiteral("XF1")), Money());
}

TEST_F(BillRules, PerVisitBillDueByTheWorkstationsRounding)
{
    const struct {
        int rounding;
        const char* due;
    } cases[] = {{0, "36"}, {1, "35.6"}, {2, "35.56"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.rounding);
        const QString billNo = QStringLiteral("XF%1").arg(row.rounding);
        openWorkedExampleBill(billNo, {{QStringLiteral("Discount"), 1},
                          {QStringLiteral("JFType"), QStringLiteral("按次消费")},
                          {QStringLiteral("XFMnum"), 1},
                          {QStringLiteral("MPrice"), 35.56}});
        session().TotalRounding = row.rounding;
        session().RecalcBill(billNo);
        EXPECT_EQ(header("RTotal", billNo), Money());
        EXPECT_EQ(serverValue(QStringLiteral("select RTime from D_XFMaster where BNo=?"), {billNo}).toInt(), 95);
        EXPECT_EQ(header("Total", billNo), money("35.56"));
        EXPECT_EQ(header("GTotal", billNo), money(row.due));
    }
}

TEST_F(BillRules, MinimumChargeAndTheWorkstationsChargeUnit)
{
    openWorkedExampleBill(QStringLiteral("XF1"), {{QStringLiteral("Discount"), 1}, {QStringLiteral("MinTotal"), 300}});
    // The session's charge unit and rounding drive RecalcBill: 95 minutes with the begun unit
    // dropped charge 60 + 30 = 90. With two persons the room part becomes 110, and MinTotal 300
    // lifts Total above it.
    session().ChargeUnitMinutes = 30;
    session().ChargeUnitRounding = 1;   // the begun unit of 95 minutes is dropped
    session().RecalcBill(QStringLiteral("XF1"));
    EXPECT_EQ(header("RTotal", QStringLiteral("XF1")), money("90"));
    EXPECT_EQ(header("Total", QStringLiteral("XF1")), money("300"));
    EXPECT_EQ(header("YHTotal", QStringLiteral("XF1")), money("-190"));   // 110 - 300
}

TEST_F(BillRules, RoomStateFollowsTheBillOfThisBranch)
{
    // A01 exists in both branches, and A02 is held by XF9 in 总店. The session's branch 总店 decides
    // which row SetRoomStatus changes, so the 分店 row of A01 stays 0 with no bill.
    for (const char* branch : {"总店", "分店"})
        serverSql(QStringLiteral("insert into B_XFRoom(R_ID,EFD,RStatus) values('A01',?,0)"), {QString::fromUtf8(branch)});
    serverSql(QStringLiteral("insert into B_XFRoom(R_ID,EFD,RStatus,BNo) values('A02','总店',1,'XF9')"));
    const auto state = [&](const char* room, const char* branch) {
        return serverValue(QStringLiteral("select RStatus || '/' || ifnull(BNo,'-') from B_XFRoom where R_ID=? and EFD=?"),
                           {QString::fromLatin1(room), QString::fromUtf8(branch)})
            .toString();
    };

    EXPECT_TRUE(session().SetRoomStatus(QStringLiteral("XF1"), QStringLiteral("A01"), 1));
    EXPECT_EQ(state("A01", "总店"), QStringLiteral("1/XF1"));
    EXPECT_EQ(state("A01", "分店"), QStringLiteral("0/-"));

    // Freeing with another bill leaves the room to the bill it holds.
    EXPECT_TRUE(session().SetRoomStatus(QStringLiteral("XF2"), QStringLiteral("A01"), 0));
    EXPECT_EQ(state("A01", "总店"), QStringLiteral("1/XF1"));
    EXPECT_TRUE(session().SetRoomStatus(QStringLiteral("XF1"), QStringLiteral("A01"), 0));
    EXPECT_EQ(state("A01", "总店"), QStringLiteral("0/-"));

    // An empty bill number frees A02 even though XF9 holds it. Status 2 then records the bill YD01
    // against the room.
    EXPECT_TRUE(session().SetRoomStatus(QString(), QStringLiteral("A02"), 0));
    EXPECT_EQ(state("A02", "总店"), QStringLiteral("0/-"));
    EXPECT_TRUE(session().SetRoomStatus(QStringLiteral("YD01"), QStringLiteral("A02"), 2));
    EXPECT_EQ(state("A02", "总店"), QStringLiteral("2/YD01"));
}

TEST_F(BillRules, TechnicianStateWord)
{
    // The employee's row belongs to 分店, not the session's branch, and its status word is still
    // replaced.
    serverSql(QStringLiteral("insert into B_Emp(EID,EName,EFD,EStatus) values('J001','小李','分店','空闲')"));
    EXPECT_TRUE(session().SetEmployeeStatus(QStringLiteral("J001"), QStringLiteral("上钟")));
    EXPECT_EQ(serverValue(QStringLiteral("select EStatus from B_Emp where EID='J001'")).toString(), QStringLiteral("上钟"));
}

TEST_F(BillRules, BillLogKeepsTheTextAsGiven)
{
    // The text carries a quote, a semicolon and a double dash, and it must come back unchanged as
    // data. The log row records the room, the bill, FixedNow as a Jet day number, and the
    // session's UserName rather than its UserID. No second row is written.
    const QString text = QStringLiteral("修改折扣，改折扣为:0.8  备注:O'Neil's 生日; --");
    session().AddBillLog(QStringLiteral("XF1"), QStringLiteral("A01"), text);

    db::Database database = server.openDatabase();
    db::Statement row = database.prepare(u"select R_ID,BNo,HappenTime,HLOG,Operator from D_XFLog");
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.value(0).toString(), QStringLiteral("A01"));
    EXPECT_EQ(row.value(1).toString(), QStringLiteral("XF1"));
    EXPECT_EQ(fromJetDays(row.value(2).toDouble()), FixedNow);
    EXPECT_EQ(row.value(3).toString(), text);
    EXPECT_EQ(row.value(4).toString(), QStringLiteral("前台收银"));
    EXPECT_FALSE(row.step());
}
