// The uploads: what each step sends, that a batch sent again after its answer was lost is applied
// once, and that the head office refuses batches that are not this branch's.
#include "StepTestSupport.h"

#include "common/InterposingProxy.h"

#include "transfer/core/DeliveryUploads.h"
#include "transfer/core/MemberTransfers.h"
#include "transfer/core/SalesUploads.h"
#include "transfer/core/TransferTexts.h"
#include "transfer/core/UploadBatch.h"

#include "settings/Home.h"
#include "text/Gbk.h"
#include "text/JetDate.h"

#include <QFile>
#include <QRegularExpression>


using namespace kv;
using namespace kv::test;
using namespace kv::server;
using namespace kv::server::transfer;

namespace {

// Runs each of the branch's upload steps against a real head office, then checks both ends: the
// head office's PostgreSQL rows, the branch's isUp marks and sysinf times, the step's report
// lines, and the branch's table of batches still waiting for an answer. UploadTest adds a helper
// that writes a sale bill with numbered lines, a count of those waiting batches and a reader for
// the head office's error log. Failures are staged by head-office triggers that reject rows, by
// the fixture's dropBefore and dropAfter hooks that lose the apply request or its answer, and by a
// proxy that cuts the head office's own database traffic. In these tests the head office keeps
// either all of a batch, with its one l_transferbatch row, or none of it, and the branch marks its
// rows only when the batch is known to be applied.
class UploadTest : public StepsTest {
protected:
    void sale(const QString& number, int billType, bool withdrawn, bool uploaded, int lines)
    {
        branchExecute(QStringLiteral("INSERT INTO D_SaleOut (O_ID, O_Date, BillType, is_ShenHe, is_Check2, StoreID, D_Num, "
                                     "Total, Remark, C_ID) VALUES (?, ?, ?, 1, ?, 'S1', 3, 99.5, '整单', 'C-M')"),
                      {number, QDateTime(QDate(2024, 5, 5), QTime(20, 0)), billType, withdrawn});
        for (int line = 1; line <= lines; ++line)
            branchExecute(QStringLiteral("INSERT INTO D_SaleOutDetail (O_ID, G_ID, G_Name, O_Price, O_Amount, D_Num, C_ID, "
                                         "Total, S3, isUp) VALUES (?, ?, '啤酒', 5, ?, 1, 'C-D', ?, 7, ?)"),
                          {number, QStringLiteral("G%1").arg(line), line, line * 5, uploaded});
    }

    // Rows in the branch's sysinit.TransferBatch: batches that were sent but whose outcome the
    // branch has not yet learned. Zero means nothing waits to be sent again.
    qint64 pendingBatches() { return branchCount(QStringLiteral("sysinit.TransferBatch")); }

    QString headOfficeErrorLog()
    {
        // The head office's error log in the home root, decoded from GBK; it reads as empty when
        // no file exists yet.
        QFile file(QDir(home.root()).filePath(QStringLiteral("UpdateErrorlog.ini")));
        return file.open(QIODevice::ReadOnly) ? fromGbk(file.readAll()) : QString();
    }
};

TEST_F(UploadTest, RequisitionsTravelAsHeadsWithTheirLines)
{
    // QH1 is approved (is_ShenHe 1); QH2 is not, so it must stay at the branch.
    branchExecute(QStringLiteral("INSERT INTO L_SaleOut (O_ID, L_ID, BillType, is_ShenHe, is_Check2, isUP, O_Date, SaleGath, "
                                 "Operator) VALUES ('QH1', ?, 0, 1, 0, 0, ?, 12, '张三'), ('QH2', ?, 0, 0, 0, 0, ?, 0, '')"),
                  {BranchName, clock, BranchName, clock});
    branchExecute(QStringLiteral("INSERT INTO L_SaleOutDetail (O_ID, BID, G_ID, G_Name, O_Amount, S2, UserMem1) VALUES "
                                 "('QH1', 7, 'G1', '可乐', 10, 4, 'm1'), ('QH1', 8, 'G2', '雪碧', 5, 0, ''), "
                                 "('QH2', 9, 'G3', '果汁', 1, 0, '')"));

    run(uploadRequisitions);

    EXPECT_EQ(headOfficeCount(QStringLiteral("l_saleout"), QStringLiteral("o_id = 'QH1' AND billtype = 0 AND operator = '张三'")), 1);
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_saleout")), 1);   // QH2 is not approved
    // Both of QH1's lines arrive with d_num 1, a value the branch never set.
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_saleoutdetail"), QStringLiteral("o_id = 'QH1' AND d_num = 1")), 2);
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_saleoutdetail"),
                              QStringLiteral("g_id = 'G1' AND bid = 7 AND s2 = 4 AND o_amount = 10 AND usermem1 = 'm1'")),
              1);
    // Only the bill that was uploaded is marked at the branch.
    EXPECT_EQ(branchCount(QStringLiteral("L_SaleOut"), QStringLiteral("isUP <> 0")), 1);
    EXPECT_TRUE(branchValue(QStringLiteral("SELECT upFDLStockDate FROM sysinit.sysinf")).isValid());
    // The batch is recorded under its step with number 1, the first batch of this step.
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_transferbatch"), QStringLiteral("step = 'UploadRequisitions' AND batchno = 1")), 1);
    EXPECT_EQ(report_.lines.last(), texts::RequisitionsDone);
    EXPECT_EQ(pendingBatches(), 0);
}

TEST_F(UploadTest, AcceptedQuantitiesUpdateTheHeadOfficesLinesByTheirId)
{
    headOfficeExecute(QStringLiteral("INSERT INTO l_saleout (o_id, l_id, billtype, is_shenhe, isdown, isup) VALUES "
                                     "('PS1', $1, 1, 1, 1, 0)"),
                      {BranchName});
    headOfficeExecute(QStringLiteral("INSERT INTO l_saleoutdetail (o_id, g_id, o_amount) VALUES ('PS1', 'G1', 10), "
                                     "('PS1', 'G2', 20)"));
    // The head office's id for PS1's G2 line. The branch's line names it through BID, and that is
    // how the acceptance finds the line.
    const qint64 second = headOfficeValue(QStringLiteral("SELECT max(aut_id) FROM l_saleoutdetail")).toLongLong();
    branchExecute(QStringLiteral("INSERT INTO L_SaleOut (O_ID, L_ID, BillType, is_ShenHe, is_Check2, isUP) VALUES "
                                 "('PS1', ?, 5, 1, 0, 0)"),
                  {BranchName});
    branchExecute(QStringLiteral("INSERT INTO L_SaleOutDetail (O_ID, BID, G_ID, OO_Amount, FTotal, O_ReturnNum, OS1, OS15) "
                                 "VALUES ('PS1', ?, 'G2', 18, 36, 2, 5, 13)"),
                  {second});

    run(updateAcceptances);

    EXPECT_EQ(headOfficeCount(QStringLiteral("l_saleoutdetail"),
                              QStringLiteral("aut_id = $1 AND oo_amount = 18 AND ftotal = 36 AND o_returnnum = 2 AND os1 = 5 "
                                             "AND os15 = 13"),
                              {second}),
              1);
    // The G1 line had no acceptance at the branch, so its accepted quantity stays NULL.
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_saleoutdetail"), QStringLiteral("oo_amount IS NULL")), 1);
    // The head office's bill gets isup 1, and the branch's bill gets its own mark.
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_saleout"), QStringLiteral("isup = 1")), 1);
    EXPECT_EQ(branchCount(QStringLiteral("L_SaleOut"), QStringLiteral("isUP <> 0")), 1);
    EXPECT_EQ(report_.lines.last(), texts::AcceptancesDone);
    EXPECT_TRUE(branchValue(QStringLiteral("SELECT upStockInDetailDate FROM sysinit.sysinf")).isValid());
}

TEST_F(UploadTest, StockIsMatchedOnStoreGoodsAndColourWhereThereIsOne)
{
    // Two rows of this branch and one row of another branch, which must stay as it is.
    headOfficeExecute(QStringLiteral("INSERT INTO l_storegoodssum (l_id, storeid, g_id, ccolor, s_sum) VALUES "
                                     "($1, 'S1', 'G1', NULL, 1), ($1, 'S1', 'G2', '红', 1), ('二分店', 'S1', 'G1', NULL, 1)"),
                      {BranchName});
    // The case differs from the head office's rows ('g1', 's1'), a second colour of G2 has no
    // match, S2's row is new, and the last row is already uploaded (isUp -1).
    branchExecute(QStringLiteral("INSERT INTO S_StoreGoodsSum (StoreID, G_ID, CColor, S_Sum, S5, isUp) VALUES "
                                 "('S1', 'g1', NULL, 10, 1, 0), ('s1', 'G2', '红', 20, 2, 0), ('S1', 'G2', '蓝', 30, 3, 0), "
                                 "('S2', 'G3', NULL, 40, 4, 0), ('S9', 'G9', NULL, 99, 9, -1)"));

    run(uploadBranchStock);

    // Tracing the rows: 'g1' and 's1' match the existing G1 and G2-red rows regardless of case,
    // and those rows are updated but keep their own spelling. G2-blue and S2-G3 are inserted,
    // which makes four rows for this branch. G9 was already uploaded and is not sent.
    const struct {
        const char* where;
        int count;
    } cases[] = {
        {"l_id = '一分店'", 4},
        {"l_id = '一分店' AND g_id = 'G1' AND s_sum = 10 AND s5 = 1", 1},
        {"l_id = '一分店' AND g_id = 'G2' AND ccolor = '红' AND s_sum = 20", 1},
        {"l_id = '一分店' AND g_id = 'G2' AND ccolor = '蓝' AND s_sum = 30", 1},
        {"l_id = '一分店' AND storeid = 'S2' AND ccolor IS NULL AND s_sum = 40", 1},
        {"l_id = '二分店' AND s_sum = 1", 1},
        {"g_id = 'G9'", 0},
    };
    for (const auto& row : cases)
        EXPECT_EQ(headOfficeCount(QStringLiteral("l_storegoodssum"), QString::fromUtf8(row.where)), row.count) << row.where;
    // Every row the branch sent is marked, so none is left at isUp 0.
    EXPECT_EQ(branchCount(QStringLiteral("S_StoreGoodsSum"), QStringLiteral("isUp = 0")), 0);
    EXPECT_EQ(report_.lines.last(), texts::BranchStockDone);
    // This step does not set upFDStoreDate.
    EXPECT_FALSE(branchValue(QStringLiteral("SELECT upFDStoreDate FROM sysinit.sysinf")).isValid());
}

TEST_F(UploadTest, ARowTheHeadOfficeCannotWriteNamesItself)
{
    // A head-office trigger makes the second row of the batch fail.
    headOfficeExecute(QStringLiteral("CREATE FUNCTION refuse_bad() RETURNS trigger LANGUAGE plpgsql AS "
                                     "$$BEGIN IF NEW.g_id = 'BAD' THEN RAISE EXCEPTION 'goods BAD refused'; END IF; "
                                     "RETURN NEW; END$$"));
    headOfficeExecute(QStringLiteral("CREATE TRIGGER refuse_bad BEFORE INSERT OR UPDATE ON l_storegoodssum "
                                     "FOR EACH ROW EXECUTE FUNCTION refuse_bad()"));
    headOfficeExecute(QStringLiteral("INSERT INTO l_storegoodssum (l_id, storeid, g_id, s_sum) VALUES ($1, 'S1', 'G1', 1)"),
                      {BranchName});
    branchExecute(QStringLiteral("INSERT INTO S_StoreGoodsSum (StoreID, G_ID, S_Sum, isUp) VALUES "
                                 "('S1', 'G1', 10, 0), ('S1', 'BAD', 20, 0)"));

    run(uploadBranchStock);

    // The refusal names the table and the row's place in the batch, and carries PostgreSQL's
    // message.
    EXPECT_EQ(report_.lines.filter(QStringLiteral("L_StoreGoodsSum 第 2 行：")).size(), 1) << report_.lines.join(u'\n').toStdString();
    EXPECT_EQ(report_.lines.filter(QStringLiteral("goods BAD refused")).size(), 1);
    EXPECT_TRUE(headOfficeErrorLog().contains(QStringLiteral("goods BAD refused")));
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_storegoodssum"), QStringLiteral("s_sum = 1")), 1) << "nothing of the batch stays";
    // No branch row is marked, so both rows are sent again next time.
    EXPECT_EQ(branchCount(QStringLiteral("S_StoreGoodsSum"), QStringLiteral("isUp <> 0")), 0);
}

TEST_F(UploadTest, SalesHistoryTakesApprovedBillsAndRemovesWithdrawnOnes)
{
    // FD01 is this branch in the branch's own L_FD; its upload time is checked below.
    branchExecute(QStringLiteral("INSERT INTO L_FD (L_ID, L_Name) VALUES ('FD01', ?)"), {BranchName});
    sale(QStringLiteral("XS1"), 1, false, false, 2);
    sale(QStringLiteral("XS0"), 2, true, true, 1);   // withdrawn after its upload
    sale(QStringLiteral("XS9"), 3, false, false, 1); // no sale
    // XS0 is already at the head office, once for this branch and once for another branch.
    headOfficeExecute(QStringLiteral("INSERT INTO l_billflow (l_id, billno) VALUES ($1, 'XS0'), ('二分店', 'XS0')"),
                      {BranchName});

    run(uploadSalesHistory);

    // Each of XS1's two lines becomes one l_billflow row.
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_billflow"), QStringLiteral("billno = 'XS1'")), 2);
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_billflow"),
                              QStringLiteral("billno = 'XS1' AND l_id = $1 AND billtypeid = 1 AND iotype = -1 AND billtotal = 99.5 "
                                             "AND billremark = '整单' AND dd_num = 3 AND d_num = 1 AND c_id = 'C-D' AND "
                                             "cvid = 'C-M' AND total = 10 AND oamount = 2 AND s3 = 7 AND g_id = 'G2' "
                                             "AND billdate = '2024-05-05 20:00:00'"),
                              {BranchName}),
              1);
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_billflow"), QStringLiteral("billno = 'XS0'")), 1);   // the other branch's
    EXPECT_EQ(branchCount(QStringLiteral("D_SaleOutDetail"), QStringLiteral("O_ID = 'XS1' AND isUp <> 0")), 2);
    // The withdrawn bill's line loses its upload mark, and the bill of type 3 is left unsent.
    EXPECT_EQ(branchCount(QStringLiteral("D_SaleOutDetail"), QStringLiteral("O_ID = 'XS0' AND isUp = 0")), 1);
    EXPECT_EQ(branchCount(QStringLiteral("D_SaleOutDetail"), QStringLiteral("O_ID = 'XS9' AND isUp = 0")), 1);
    EXPECT_EQ(headOfficeValue(QStringLiteral("SELECT updatatime FROM l_fd WHERE l_id = 'FD01'")).toDateTime(), clock);
    // The branch stores the time as Jet days; converted back, it equals the test clock, as the
    // head office's time does.
    EXPECT_EQ(fromJetDays(branchValue(QStringLiteral("SELECT upDataTime FROM L_FD")).toDouble()), clock);
    EXPECT_TRUE(branchValue(QStringLiteral("SELECT upHistoryDate FROM sysinit.sysinf")).isValid());
    EXPECT_EQ(report_.lines.first(), texts::SalesStarted);
    EXPECT_EQ(report_.lines.last(), texts::SalesDone);
}

// A branch long away from its head office sends what it kept in batches of bounded size, each
// applied and marked on its own, so that no statement of the branch outgrows SQLite's parameters.
TEST_F(UploadTest, ManyLinesTravelInBoundedBatches)
{
    // 2N + 1 lines, with N = MaxRowsPerBatch, split as N, N and 1, which makes three batches.
    const qsizetype lines = 2 * MaxRowsPerBatch + 1;
    sale(QStringLiteral("XS1"), 1, false, false, 0);
    // The recursive CTE inserts one line for each i from 1 to lines, with goods G1 onwards.
    branchExecute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                 "INSERT INTO D_SaleOutDetail (O_ID, G_ID, O_Amount, D_Num, Total, isUp) "
                                 "SELECT 'XS1', 'G' || i, 1, 1, 5, 0 FROM n"),
                  {lines});

    run(uploadSalesHistory);

    EXPECT_EQ(headOfficeCount(QStringLiteral("l_billflow"), QStringLiteral("billno = 'XS1' AND l_id = $1"), {BranchName}),
              lines);
    // Each of the three batches is recorded once at the head office.
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_transferbatch"), QStringLiteral("step = 'UploadSalesHistory'")), 3);
    EXPECT_EQ(branchCount(QStringLiteral("D_SaleOutDetail"), QStringLiteral("isUp = 0")), 0);
    EXPECT_EQ(pendingBatches(), 0);
    EXPECT_EQ(report_.lines.last(), texts::SalesDone);
}

// Lines beyond one part travel in several; a line the head office refuses in the last part keeps
// the whole batch out and the branch's lines unmarked, and the next run sends them all once.
TEST_F(UploadTest, SalesLinesInSeveralPartsGoInWholeOrNotAtAll)
{
    sale(QStringLiteral("XS1"), 1, false, false, 2100);
    headOfficeExecute(QStringLiteral("CREATE FUNCTION refuse_bad() RETURNS trigger LANGUAGE plpgsql AS "
                                     "$$BEGIN IF NEW.g_id = 'G2050' THEN RAISE EXCEPTION 'goods G2050 refused'; END IF; "
                                     "RETURN NEW; END$$"));
    headOfficeExecute(QStringLiteral("CREATE TRIGGER refuse_bad BEFORE INSERT ON l_billflow "
                                     "FOR EACH ROW EXECUTE FUNCTION refuse_bad()"));

    run(uploadSalesHistory);

    EXPECT_EQ(report_.lines.filter(QStringLiteral("goods G2050 refused")).size(), 1) << report_.lines.join(u'\n').toStdString();
    EXPECT_TRUE(headOfficeErrorLog().contains(QStringLiteral("goods G2050 refused")));
    // Nothing of the earlier parts stays, not even the batch record.
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_billflow")), 0);
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_transferbatch")), 0);
    EXPECT_EQ(branchCount(QStringLiteral("D_SaleOutDetail"), QStringLiteral("isUp <> 0")), 0);
    EXPECT_EQ(pendingBatches(), 0);

    // With the trigger gone, the same lines go up in one run.
    headOfficeExecute(QStringLiteral("DROP TRIGGER refuse_bad ON l_billflow"));
    run(uploadSalesHistory);

    EXPECT_EQ(headOfficeCount(QStringLiteral("l_billflow"), QStringLiteral("billno = 'XS1' AND l_id = $1"), {BranchName}), 2100);
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_billflow"), QStringLiteral("g_id = 'G2100' AND oamount = 2100 AND total = 10500")),
              1);
    EXPECT_EQ(branchCount(QStringLiteral("D_SaleOutDetail"), QStringLiteral("isUp <> 0")), 2100);
}

TEST_F(UploadTest, RetailSalesGiftsAndPointsTravelInThreeParts)
{
    // One retail bill; its discount 0.9 and total 45 reach each line as billdiscount and
    // billtotal.
    branchExecute(QStringLiteral("INSERT INTO P_PosMaster (P_ID, MachineID, Discount, Total, P_Date, VIPID) VALUES "
                                 "('LS1', 'POS1', 0.9, 45, ?, 'V1')"),
                  {clock});
    // Three lines with isUp NULL, 0 and -1. The first two are sent and the third is already
    // uploaded; bTJ -1 arrives as btj 1.
    branchExecute(QStringLiteral("INSERT INTO P_PosDetail (P_ID, G_ID, E_ID, E_Name, Total, discount, P_Amount, bTJ, S1, isUp) "
                                 "VALUES ('LS1', 'G1', 'E1', '小王', 20, 1, 2, -1, 2, NULL), ('LS1', 'G2', 'E2', '小李', 25, 0.8, "
                                 "1, 0, 0, 0), ('LS1', 'G3', 'E3', '', 5, 1, 1, 0, 0, -1)"));
    // Only the gift row with this branch's F_ID is sent. V2's row belongs to another branch and
    // stays unmarked even though its isUp is 0.
    branchExecute(QStringLiteral("INSERT INTO P_VIPGoodsList (VIP, F_ID, Record, G_ID, isUp) VALUES ('V1', ?, 100, 'G8', NULL), "
                                 "('V2', '二分店', 50, 'G8', 0)"),
                  {BranchName});
    branchExecute(QStringLiteral("INSERT INTO P_VIPAddRecord (P_VIP, F_ID, AddRecord, Operator, isUp) VALUES ('V1', ?, 30, "
                                 "'张三', 0)"),
                  {BranchName});

    run(uploadRetailData);

    // iaut_id carries the branch's own id for the line.
    const qint64 firstLine = branchValue(QStringLiteral("SELECT min(Aut_ID) FROM P_PosDetail")).toLongLong();
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_pbillflow")), 2);
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_pbillflow"),
                              QStringLiteral("l_id = $1 AND iaut_id = $2 AND p_id = 'LS1' AND machineid = 'POS1' AND "
                                             "e_id = 'E1' AND e_name = '小王' AND total = 20 AND discount = 1 AND "
                                             "billdiscount = 0.9 AND billtotal = 45 AND btj = 1 AND s1 = 2 AND vipid = 'V1'"),
                              {BranchName, firstLine}),
              1);
    EXPECT_EQ(headOfficeCount(QStringLiteral("p_vipgoodslist"), QStringLiteral("vip = 'V1' AND f_id = $1 AND record = 100"),
                              {BranchName}),
              1);
    EXPECT_EQ(headOfficeCount(QStringLiteral("p_vipgoodslist")), 1);
    EXPECT_EQ(headOfficeCount(QStringLiteral("p_vipaddrecord"), QStringLiteral("p_vip = 'V1' AND addrecord = 30")), 1);
    // All three lines are marked, including the one that was already uploaded.
    EXPECT_EQ(branchCount(QStringLiteral("P_PosDetail"), QStringLiteral("isUp <> 0")), 3);
    EXPECT_EQ(branchCount(QStringLiteral("P_VIPGoodsList"), QStringLiteral("isUp <> 0")), 1);
    EXPECT_EQ(branchCount(QStringLiteral("P_VIPAddRecord"), QStringLiteral("isUp <> 0")), 1);
    const QStringList expected = {texts::RetailStarted, texts::RetailDone, texts::GiftsStarted, texts::GiftsDone,
                                  texts::PointsStarted, texts::PointsDone};
    for (const QString& line : expected)
        EXPECT_TRUE(logged(line)) << line.toStdString();
    // The time the retail lines' apply took, in words.
    EXPECT_EQ(report_.lines.filter(QRegularExpression(QStringLiteral("^上传用时：(不到 1 秒|[0-9]+ 秒|[0-9]+ 分 [0-9]+ 秒)$"))).size(),
              1);
    EXPECT_TRUE(branchValue(QStringLiteral("SELECT upVIPHistoreyDate FROM sysinit.sysinf")).isValid());
}

TEST(UploadDuration, IsSaidInWords)
{
    // Under one second reads as less than one second. Seconds are cut, not rounded (59999 gives
    // 59). Minutes do not roll into hours (3725000 gives 62 minutes 5 seconds).
    const struct {
        qint64 milliseconds;
        const char16_t* said;
    } cases[] = {{0, u"不到 1 秒"}, {999, u"不到 1 秒"}, {1000, u"1 秒"}, {59999, u"59 秒"}, {60000, u"1 分 0 秒"},
                 {125400, u"2 分 5 秒"}, {3725000, u"62 分 5 秒"}};
    for (const auto& test : cases)
        EXPECT_EQ(uploadDuration(test.milliseconds), QString::fromUtf16(test.said)) << test.milliseconds;
}

TEST_F(UploadTest, UploadedPointsAdjustmentsFallInTheWindowOtherBranchesRead)
{
    // Made at the branch a day before it could reach the head office.
    branchExecute(QStringLiteral("INSERT INTO P_VIPAddRecord (P_VIP, F_ID, UDate, AddRecord, Operator, isUp) VALUES "
                                 "('V1', ?, ?, 30, '张三', 0)"),
                  {BranchName, clock.addDays(-1)});

    // The head office dates the record by its upload, which is the test clock, not by the branch's
    // UDate a day earlier, so a one-minute window around the clock finds it.
    run(uploadRetailData);

    // What another branch's member history asks for the window around this upload.
    EXPECT_EQ(headOfficeCount(QStringLiteral("p_vipaddrecord"),
                              QStringLiteral("lower(f_id) <> lower('二分店') AND updatedate >= $1 AND updatedate < $2"),
                              {clock.addSecs(-60), clock.addSecs(60)}),
              1);
}

TEST_F(UploadTest, ValuesArriveAsTheyWereWhateverTheyHold)
{
    // A tab, a backslash followed by N, a newline, a carriage return and both quote characters,
    // all of which mean something special in SQL or in text transfer formats.
    const QString awkward = QStringLiteral("制表\t反斜\\N杠\n换行\r'引号\"");
    sale(QStringLiteral("XS1"), 1, false, false, 0);
    // Also a tiny price, a NULL tax rate and a large negative total, to show that numbers keep
    // their scale and NULL stays NULL.
    branchExecute(QStringLiteral("INSERT INTO D_SaleOutDetail (O_ID, G_ID, G_Name, O_Price, TaxRate, Total, isUp) VALUES "
                                 "('XS1', 'G1', ?, 0.0001, NULL, -12345678.9999, 0)"),
                  {awkward});

    run(uploadSalesHistory);

    EXPECT_EQ(headOfficeValue(QStringLiteral("SELECT g_name FROM l_billflow")).toString(), awkward);
    // g_barcode was never set at the branch, so it arrives as NULL.
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_billflow"), QStringLiteral("oprice = 0.0001 AND taxrate IS NULL AND "
                                                                           "total = -12345678.9999 AND g_barcode IS NULL")),
              1);
}

TEST_F(UploadTest, ABatchSentAgainAfterItsAnswerWasLostIsAppliedOnce)
{
    struct Case {
        const char* name;
        bool reachedTheHeadOffice;
    };
    // The first case lets the apply reach the head office and drops its answer; the second drops
    // the request before it arrives.
    for (const Case& row : {Case{"the answer lost", true}, Case{"the request lost", false}}) {
        SCOPED_TRACE(row.name);
        branchExecute(QStringLiteral("DELETE FROM D_SaleOutDetail"));
        branchExecute(QStringLiteral("DELETE FROM D_SaleOut"));
        headOfficeExecute(QStringLiteral("DELETE FROM l_billflow"));
        sale(QStringLiteral("XS1"), 1, false, false, 2);
        (row.reachedTheHeadOffice ? dropAfter : dropBefore) = isApply;

        // The hook set just above makes the apply call fail, so the step throws, leaves the lines
        // unmarked and keeps the batch as pending.
        EXPECT_THROW(run(uploadSalesHistory), remote::RemoteError);
        // The head office keeps the two rows only in the case where the request arrived.
        EXPECT_EQ(headOfficeCount(QStringLiteral("l_billflow")), row.reachedTheHeadOffice ? 2 : 0);
        EXPECT_EQ(branchCount(QStringLiteral("D_SaleOutDetail"), QStringLiteral("isUp <> 0")), 0);
        EXPECT_EQ(pendingBatches(), 1);

        // Meanwhile a new line: it waits for the batch that was sent before.
        branchExecute(QStringLiteral("INSERT INTO D_SaleOutDetail (O_ID, G_ID, Total, isUp) VALUES ('XS1', 'G9', 1, 0)"));
        // With the hooks cleared and a new connection made, the next run ends with three rows and
        // G1 only once: in both cases the pending batch is not applied twice, and G9 follows it.
        dropAfter = dropBefore = nullptr;
        reconnect();
        run(uploadSalesHistory);

        EXPECT_EQ(headOfficeCount(QStringLiteral("l_billflow")), 3);
        EXPECT_EQ(headOfficeCount(QStringLiteral("l_billflow"), QStringLiteral("g_id = 'G1'")), 1);
        EXPECT_EQ(branchCount(QStringLiteral("D_SaleOutDetail"), QStringLiteral("isUp = 0")), 0);
        EXPECT_EQ(pendingBatches(), 0);
    }
}

// PostgreSQL's COMMIT of a batch whose answer the head office never hears (the connection to its
// database breaks right then), or that never reaches PostgreSQL: the head office finds out on a
// new connection whether the batch is there and answers applied or not applied, never a plain
// error that would make the branch send the rows again under a new number.
TEST_F(UploadTest, ABatchWhoseCommitAnswerTheHeadOfficeLostIsThereOnce)
{
    // Matches a simple-query ('Q') or parse ('P') message of the PostgreSQL protocol whose text
    // contains COMMIT.
    const auto isCommit = [](QByteArrayView message) {
        return !message.isEmpty() && (message[0] == 'Q' || message[0] == 'P') && message.contains("COMMIT");
    };
    // Routes the head office's database traffic through the proxy, so that one message or its
    // answer can be cut.
    interposeDatabaseProxy();
    for (const auto cut : {InterposingProxy::Cut::DropAnswer, InterposingProxy::Cut::DropRequest}) {
        const bool reached = cut == InterposingProxy::Cut::DropAnswer;
        SCOPED_TRACE(reached ? "the COMMIT's answer lost" : "the COMMIT lost");
        branchExecute(QStringLiteral("DELETE FROM D_SaleOutDetail"));
        branchExecute(QStringLiteral("DELETE FROM D_SaleOut"));
        headOfficeExecute(QStringLiteral("DELETE FROM l_billflow"));
        sale(QStringLiteral("XS1"), 1, false, false, 100);
        const int cutsBefore = databaseProxy->cuts();
        // Cuts the next COMMIT or its answer; cutsBefore lets the test check that exactly one cut
        // happened during the run.
        databaseProxy->cutNext(isCommit, cut);

        // The run itself does not fail: the head office finds out on a new connection whether the
        // batch was committed.
        run(uploadSalesHistory);
        ASSERT_EQ(databaseProxy->cuts(), cutsBefore + 1);
        // If the COMMIT reached the database, the rows are there and marked. If it was lost,
        // nothing is there and nothing is marked, so the next run sends the rows.
        EXPECT_EQ(headOfficeCount(QStringLiteral("l_billflow")), reached ? 100 : 0);
        EXPECT_EQ(branchCount(QStringLiteral("D_SaleOutDetail"), QStringLiteral("isUp <> 0")), reached ? 100 : 0);

        // The next run, without a restart of the head office.
        run(uploadSalesHistory);
        EXPECT_EQ(headOfficeCount(QStringLiteral("l_billflow")), 100);
        EXPECT_EQ(branchCount(QStringLiteral("D_SaleOutDetail"), QStringLiteral("isUp = 0")), 0);
        EXPECT_EQ(pendingBatches(), 0);
    }
}

// The head office's connection to its database ends under it (the database restarted, the network
// broke): the next run opens it again.
TEST_F(UploadTest, TheHeadOfficeConnectsToItsDatabaseAgainAfterItBroke)
{
    interposeDatabaseProxy();
    sale(QStringLiteral("XS1"), 1, false, false, 2);
    run(uploadSalesHistory);
    ASSERT_EQ(headOfficeCount(QStringLiteral("l_billflow")), 2);

    // Ends the head office's current database connections; the head office is not restarted before
    // the next run.
    databaseProxy->breakConnections();
    sale(QStringLiteral("XS2"), 1, false, false, 3);
    run(uploadSalesHistory);
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_billflow")), 5);
    EXPECT_EQ(pendingBatches(), 0);
}

TEST_F(UploadTest, ABatchSentAgainWhileItsFirstSendingIsStillBeingAppliedIsAppliedOnce)
{
    // The stored value of an owned branch; its movement went up as batch 1, whose answer was lost.
    branchExecute(QStringLiteral("INSERT INTO L_FD (L_ID, L_Name, TType) VALUES ('FD01', ?, '直营店')"), {BranchName});
    // Branch row 1 is the movement in the batch, and RowKeys names it.
    branchExecute(QStringLiteral("INSERT INTO P_VIPMoney (Aut_ID, VIP, CMoney, XFID, isUp) VALUES (1, 'V1', 50, 'X1', 0)"));
    // A pending batch 1, as the branch left it when the answer was lost.
    branchExecute(QStringLiteral("INSERT INTO sysinit.TransferBatch (Step, BatchNo, RowKeys) VALUES ('ExchangeStoredValue', 1, "
                                 "'[\"1\"]')"));
    // The head office is still applying that first sending, slowly, on the session the branch left.
    pg::Connection firstSending = headOfficeDatabase();
    // The open transaction holds the batch record and its row uncommitted, so the batch sent again
    // has to wait on it.
    firstSending.execute(QStringLiteral("BEGIN"));
    firstSending.execute(QStringLiteral("INSERT INTO l_transferbatch (branchguid, step, batchno) VALUES ($1, 'ExchangeStoredValue', 1)"),
                         {BranchGuid});
    firstSending.execute(QStringLiteral("INSERT INTO p_vipmoney (vip, f_name, f_id, cmoney, xfid) VALUES ('V1', $1, $1, 50, 'X1')"),
                         {BranchName});
    // It commits once the batch sent again waits for it.
    const bool waited = runBesideOpenTransaction(firstSending, exchangeStoredValue);
    // runBesideOpenTransaction reports whether the step waited on the open transaction.
    ASSERT_TRUE(waited);

    EXPECT_EQ(branchCount(QStringLiteral("P_VIPMoney"), QStringLiteral("XFID = 'X1' AND isUp <> 0")), 1);
    EXPECT_EQ(pendingBatches(), 0);
    // A third run on a new connection still finds the batch applied and adds no second row.
    reconnect();
    run(exchangeStoredValue);
    EXPECT_EQ(headOfficeCount(QStringLiteral("p_vipmoney"), QStringLiteral("xfid = 'X1'")), 1);
}

TEST_F(UploadTest, TheHeadOfficeRefusesBatchesThatAreNotThisBranchs)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* refusal;
    };
    // Each case breaks one condition the head office checks: that the branch's GUID is registered,
    // and that every row carries this branch's L_ID.
    const Case cases[] = {
        {"an unregistered GUID",
         [this] { headOfficeExecute(QStringLiteral("UPDATE l_fd SET isreg = 0")); }, "来自未注册的分店"},
        {"a row of another branch",
         [this] {
             branchExecute(QStringLiteral("UPDATE L_SaleOut SET L_ID = '二分店' WHERE O_ID = 'QH2'"));
         },
         "不是本店的数据（L_ID = 二分店"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Restores the registration and the two approved requisitions before each case makes its
        // change.
        headOfficeExecute(QStringLiteral("UPDATE l_fd SET isreg = 1"));
        branchExecute(QStringLiteral("DELETE FROM L_SaleOut"));
        branchExecute(QStringLiteral("INSERT INTO L_SaleOut (O_ID, L_ID, BillType, is_ShenHe, is_Check2, isUP) VALUES "
                                     "('QH1', ?, 0, 1, 0, 0), ('QH2', ?, 0, 1, 0, 0)"),
                      {BranchName, BranchName});
        row.arrange();
        report_.lines.clear();

        // The whole batch is refused: nothing arrives, no batch is recorded, nothing is marked and
        // nothing waits to be sent again.
        run(uploadRequisitions);

        EXPECT_EQ(headOfficeCount(QStringLiteral("l_saleout")), 0);
        EXPECT_EQ(headOfficeCount(QStringLiteral("l_transferbatch")), 0);
        EXPECT_EQ(branchCount(QStringLiteral("L_SaleOut"), QStringLiteral("isUP <> 0")), 0);
        EXPECT_TRUE(logged(texts::RequisitionsFailed));
        // The refusal text appears in both the step's report and the head office's error log.
        EXPECT_EQ(report_.lines.filter(QString::fromUtf8(row.refusal)).size(), 1) << report_.lines.join(u'\n').toStdString();
        EXPECT_TRUE(headOfficeErrorLog().contains(QString::fromUtf8(row.refusal)));
        EXPECT_EQ(pendingBatches(), 0);
    }
}

} // namespace
