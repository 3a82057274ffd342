// The bill downloads: the claim at the head office held open while the branch writes, and what
// becomes of a bill when either side fails.
#include "StepTestSupport.h"

#include "transfer/core/BillDownloads.h"
#include "transfer/core/TransferErrors.h"
#include "transfer/core/TransferTexts.h"

#include "settings/Home.h"
#include "text/Gbk.h"
#include "text/JetDate.h"

#include <QDir>
#include <QFile>

using namespace kv;
using namespace kv::test;
using namespace kv::server;
using namespace kv::server::transfer;

namespace {

// Adds two banks and one department to StepsTest's branch. The delivery test expects a downloaded
// head to carry 工商银行, the first bank inserted, and the department 前台.
class BillDownloadTest : public StepsTest {
protected:
    void SetUp() override
    {
        StepsTest::SetUp();
        if (HasFatalFailure())
            return;
        branchExecute(QStringLiteral("INSERT INTO B_Bank (B_Name) VALUES ('工商银行'), ('农业银行')"));
        branchExecute(QStringLiteral("INSERT INTO B_Department (DepName) VALUES ('前台')"));
    }

    // An approved bill at the head office with lines whose sizes are 1..15 plus the line's number.
    void headOfficeBill(const QString& number, int billType, const QString& from, const QString& to, int lines = 2,
                        const QString& way = QStringLiteral("付讫"))
    {
        // Each head is approved (is_shenhe = 1), unclaimed (isdown and isdown1 = 0) and not
        // uploaded, with d_num 2, invoice 发票 and operator 总部. from goes into l_id and to into
        // il_id.
        headOfficeExecute(QStringLiteral("INSERT INTO l_saleout (o_id, billtype, l_id, il_id, o_date, d_num, remark, way, "
                                         "invoice, operator, is_shenhe, is_check2, isdown, isup, isdown1) VALUES "
                                         "($1, $2, $3, $4, '2024-05-05 10:00', 2, '备注', $5, '发票', '总部', 1, 0, 0, 0, 0)"),
                          {number, billType, from, to, way});
        for (int line = 1; line <= lines; ++line) {
            QStringList sizes;
            for (int size = 1; size <= 15; ++size)
                sizes.append(QString::number(size * 10 + line));
            headOfficeExecute(QStringLiteral("INSERT INTO l_saleoutdetail (o_id, g_id, g_name, price, o_price, o_amount, "
                                             "total, d_num, ispresent, createdate, %1) VALUES ($1, $2, '矿泉水', 2, 2, 3, 6, 1, 1, "
                                             "'2024-05-05 10:00', %2)")
                                  .arg(sizeColumns(), sizes.join(u',')),
                              {number, QStringLiteral("G%1").arg(line)});
        }
    }

    // Gives "s1,s2,...,s15", the column list matched position by position with the size values
    // above.
    static QString sizeColumns()
    {
        QStringList names;
        for (int size = 1; size <= 15; ++size)
            names.append(QStringLiteral("s%1").arg(size));
        return names.join(u',');
    }

    // Counts head-office bills whose flag is 1. isdown marks deliveries and incoming transfers,
    // and isdown1 marks outgoing transfers, as the transfer test checks.
    qint64 claimed(const QString& flag = QStringLiteral("isdown"))
    {
        return headOfficeCount(QStringLiteral("l_saleout"), flag + QStringLiteral(" = 1"));
    }

    QString tradeErrors()
    {
        QFile file(Home::path(QStringLiteral("TradError.ini")));
        // Decodes the file as GBK, and gives an empty string when it cannot be opened.
        return file.open(QIODevice::ReadOnly) ? fromGbk(file.readAll()) : QString();
    }
};

TEST_F(BillDownloadTest, ADeliveryBecomesABillAwaitingAcceptance)
{
    // PS1 is paid on credit (欠款), to check that the head's Way is copied rather than defaulted.
    headOfficeBill(QStringLiteral("PS1"), 1, BranchName, QString(), 2, QStringLiteral("欠款"));
    headOfficeBill(QStringLiteral("PS2"), 1, BranchName, QString(), 1);
    headOfficeBill(QStringLiteral("PS3"), 1, QStringLiteral("二分店"), QString(), 1);   // another branch's
    // PS2 loses its approval, and PS3 belongs to 二分店, so only PS1 and PS4 should reach the branch.
    headOfficeExecute(QStringLiteral("UPDATE l_saleout SET is_shenhe = 0 WHERE o_id = 'PS2'"));
    headOfficeBill(QStringLiteral("PS4"), 1, BranchName, QString(), 1);

    run(downloadDeliveryBills);

    EXPECT_EQ(branchCount(QStringLiteral("L_SaleOut")), 2);
    // Type 1 at the head office is expected to arrive as BillType 5. B_ID and DepID are expected
    // to hold the names of the branch's first bank and only department.
    const struct {
        const char* column;
        QVariant ps1;
        QVariant ps4;
    } heads[] = {
        {"BillType", 5, 5},
        {"B_ID", QStringLiteral("工商银行"), QStringLiteral("工商银行")},
        {"DepID", QStringLiteral("前台"), QStringLiteral("前台")},
        {"Way", QStringLiteral("欠款"), QStringLiteral("付讫")},
        {"L_ID", BranchName, BranchName},
        {"Invoice", QStringLiteral("发票"), QStringLiteral("发票")},
        {"D_Num", 2, 2},
    };
    for (const auto& row : heads) {
        SCOPED_TRACE(row.column);
        const QString sql = QStringLiteral("SELECT %1 FROM L_SaleOut WHERE O_ID = ?").arg(QLatin1String(row.column));
        EXPECT_EQ(branchValue(sql, {QStringLiteral("PS1")}).toString(), row.ps1.toString());
        EXPECT_EQ(branchValue(sql, {QStringLiteral("PS4")}).toString(), row.ps4.toString());
    }
    // Lines: the head office's line id twice, each size in its own column.
    EXPECT_EQ(branchCount(QStringLiteral("L_SaleOutDetail")), 3);
    // The head office's aut_id of line G2 is expected in both BID and D_ID of the branch's copy.
    const QVariant headOfficeLine =
        headOfficeValue(QStringLiteral("SELECT aut_id FROM l_saleoutdetail WHERE o_id = 'PS1' AND g_id = 'G2'"));
    EXPECT_EQ(branchCount(QStringLiteral("L_SaleOutDetail"), QStringLiteral("O_ID = 'PS1' AND G_ID = 'G2' AND BID = ? AND D_ID = ?"),
                          {headOfficeLine, headOfficeLine}),
              1);
    for (int size = 1; size <= 15; ++size) {
        // Line G2 means every SN holds N*10 + 2, e.g. S15 = 152.
        EXPECT_EQ(branchValue(QStringLiteral("SELECT S%1 FROM L_SaleOutDetail WHERE O_ID = 'PS1' AND G_ID = 'G2'").arg(size)).toInt(),
                  size * 10 + 2);
    }
    // The head office's ispresent 1 is expected to arrive as -1.
    EXPECT_EQ(branchValue(QStringLiteral("SELECT isPresent FROM L_SaleOutDetail WHERE O_ID = 'PS4'")).toInt(), -1);
    // Only PS1 and PS4 are claimed; the unapproved PS2 and the other branch's PS3 stay unflagged.
    EXPECT_EQ(claimed(), 2);
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_saleout"), QStringLiteral("isdown = 1 AND o_id IN ('PS2', 'PS3')")), 0);
    // downFDPSDate holds the fixture's clock as Jet day numbers.
    EXPECT_EQ(fromJetDays(branchValue(QStringLiteral("SELECT downFDPSDate FROM sysinit.sysinf")).toDouble()), clock);
    EXPECT_TRUE(logged(texts::DeliveryHeads));
    EXPECT_TRUE(logged(texts::DeliveryLines));
    EXPECT_EQ(report_.lines.last(), texts::DeliveryDone);

    // Nothing left: the run only says so.
    report_.lines.clear();
    // Both bills are claimed now, so a second run is expected to write nothing and log only
    // DeliveryDone.
    run(downloadDeliveryBills);
    EXPECT_EQ(report_.lines, QStringList{texts::DeliveryDone});
    EXPECT_EQ(branchCount(QStringLiteral("L_SaleOut")), 2);
}

TEST_F(BillDownloadTest, AClaimTheHeadOfficeRefusesLeavesTheBranchUntouched)
{
    headOfficeBill(QStringLiteral("PS1"), 1, BranchName, QString());
    // Another branch server claims the bill between the read and the claim.
    dropBefore = [this](const remote::Request& request) {
        if (isApply(request))
            headOfficeExecute(QStringLiteral("UPDATE l_saleout SET isdown = 1"));
        return false;
    };
    run(downloadDeliveryBills);

    EXPECT_EQ(branchCount(QStringLiteral("L_SaleOut")), 0);
    EXPECT_EQ(branchCount(QStringLiteral("L_SaleOutDetail")), 0);
    EXPECT_EQ(report_.lines.last(), texts::DeliveryFailed);
    // A failed run leaves the download date unset.
    EXPECT_FALSE(branchValue(QStringLiteral("SELECT downFDPSDate FROM sysinit.sysinf")).isValid());
}

TEST_F(BillDownloadTest, ABranchThatCannotSaveKeepsNothingAndTheBillStaysUnclaimed)
{
    headOfficeBill(QStringLiteral("PS1"), 1, BranchName, QString(), 3);
    // The trigger aborts only the third line, after two lines of the same bill are already
    // written.
    branchExecute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON L_SaleOutDetail WHEN NEW.G_ID = 'G3' "
                                 "BEGIN SELECT RAISE(ABORT, 'the third line is refused'); END"));

    run(downloadDeliveryBills);

    // The expected result is all or nothing: no head and no lines stay at the branch, and the
    // claim is not kept.
    EXPECT_EQ(branchCount(QStringLiteral("L_SaleOut")), 0);
    EXPECT_EQ(branchCount(QStringLiteral("L_SaleOutDetail")), 0);
    EXPECT_EQ(claimed(), 0);
    EXPECT_TRUE(logged(texts::DeliveryFailed));
    EXPECT_TRUE(report_.lines.last().contains(QStringLiteral("the third line is refused")));
    // The abort's message is expected both in the last report line and under 配送单保存错误 in
    // TradError.ini.
    EXPECT_TRUE(tradeErrors().contains(QStringLiteral("[配送单保存错误]")));
    EXPECT_TRUE(tradeErrors().contains(QStringLiteral("the third line is refused")));
    // No PSErrorData directory is expected from a save failure.
    EXPECT_FALSE(QDir(Home::path(QStringLiteral("PSErrorData"))).exists());

    // With the trigger gone, the same bill is downloaded whole and claimed by the next run.
    branchExecute(QStringLiteral("DROP TRIGGER refuse"));
    run(downloadDeliveryBills);
    EXPECT_EQ(branchCount(QStringLiteral("L_SaleOutDetail")), 3);
    EXPECT_EQ(claimed(), 1);
}

TEST_F(BillDownloadTest, ADeliveryNumberedAsOneOfTheBranchsOwnBillsIsRefusedSayingSo)
{
    // The branch's own bill is numbered 'ps1' in lower case, and the head office's PS1 is expected
    // to clash with it anyway.
    branchExecute(QStringLiteral("INSERT INTO L_SaleOut (O_ID, L_ID, BillType, is_ShenHe, is_Check2, isUP) VALUES "
                                 "('ps1', ?, 0, 1, 0, 0)"),
                  {BranchName});
    headOfficeBill(QStringLiteral("PS1"), 1, BranchName, QString(), 2);

    run(downloadDeliveryBills);

    // The bill is refused before any claim, so isdown stays 0.
    EXPECT_EQ(claimed(), 0) << "never claimed and dropped";
    EXPECT_EQ(branchCount(QStringLiteral("L_SaleOut")), 1);
    EXPECT_EQ(branchCount(QStringLiteral("L_SaleOutDetail")), 0);
    const QString reason = texts::DeliveryNumberTaken.arg(QStringLiteral("PS1"));
    EXPECT_EQ(report_.lines.last(), reason);
    // The reason names the head office's number PS1 and is also kept in TradError.ini.
    EXPECT_TRUE(tradeErrors().contains(reason));
}

// The head office ends a transaction left two minutes without a request; a long download asks it
// something harmless as it writes, so its claim is never left idle for the whole bill.
TEST_F(BillDownloadTest, ALongDeliveryKeepsItsClaimAliveWhileTheBranchWrites)
{
    headOfficeBill(QStringLiteral("PS1"), 1, BranchName, QString(), 1);
    // generate_series adds lines G2 to G1200 to PS1's single line, 1200 lines in all.
    headOfficeExecute(QStringLiteral("INSERT INTO l_saleoutdetail (o_id, g_id, o_amount) "
                                     "SELECT 'PS1', 'G' || n, 1 FROM generate_series(2, 1200) n"));
    int asked = 0;
    bool askedInsideTheClaim = false;
    bool claimOpen = false;
    // The claim counts as open from the claim request until a commit or rollback. Each
    // ServerTimeQuery is counted, and the hook notes whether any of them fell while the claim was
    // open.
    dropBefore = [&](const remote::Request& request) {
        if (isApply(request))
            claimOpen = true;
        if (isCommit(request) || isRollback(request))
            claimOpen = false;
        if (const auto* open = std::get_if<remote::OpenRequest>(&request); open && open->sql == headoffice::ServerTimeQuery) {
            ++asked;
            askedInsideTheClaim = askedInsideTheClaim || claimOpen;
        }
        return false;
    };

    run(downloadDeliveryBills);
    // The hook holds references to the locals above, so it is cleared before they go out of scope.
    dropBefore = nullptr;

    EXPECT_EQ(branchCount(QStringLiteral("L_SaleOutDetail")), 1200);
    EXPECT_EQ(claimed(), 1);
    // At least two time queries over the run, and at least one inside the open claim.
    EXPECT_GE(asked, 2);
    EXPECT_TRUE(askedInsideTheClaim);
}

TEST_F(BillDownloadTest, ALostHeadOfficeCommitIsCompletedByTheNextRunWithoutDoubling)
{
    headOfficeBill(QStringLiteral("PS1"), 1, BranchName, QString(), 2);
    headOfficeBill(QStringLiteral("PS2"), 1, BranchName, QString(), 1);
    // Every commit to the head office is dropped, so no claim ever becomes final there.
    dropBefore = isCommit;

    run(downloadDeliveryBills);

    // The branch is expected to keep both heads even though the head office shows nothing claimed.
    EXPECT_EQ(branchCount(QStringLiteral("L_SaleOut")), 2);
    EXPECT_EQ(claimed(), 0);
    EXPECT_EQ(report_.lines.last(), texts::DeliveryFailed);
    // The heads are kept with the release of their claim, under the last bill's number.
    const QString kept = Home::path(QStringLiteral("PSErrorData/PS2.xml"));
    ASSERT_TRUE(QFile::exists(kept));
    const FailedRows rows = readFailedRows(kept);
    EXPECT_EQ(rows.branchGuid, BranchGuid);
    EXPECT_EQ(rows.step, QStringLiteral("DownloadDeliveryBills"));
    EXPECT_EQ(rows.changes.rows.size(), 2);

    dropBefore = nullptr;
    // A fresh connection after the dropped commits, before the run that completes the claims.
    reconnect();
    run(downloadDeliveryBills);

    EXPECT_EQ(claimed(), 2);
    EXPECT_EQ(branchCount(QStringLiteral("L_SaleOut")), 2);
    // The lines are expected to stay at 3 (PS1's two plus PS2's one), so the rerun does not write
    // the bills twice.
    EXPECT_EQ(branchCount(QStringLiteral("L_SaleOutDetail")), 3);
    EXPECT_EQ(report_.lines.last(), texts::DeliveryDone);
}

TEST_F(BillDownloadTest, AHeadOfficeBillNumberNeverChoosesWhereAFileGoes)
{
    // The bill number carries ../ segments, and the dropped commit below makes the run keep rows
    // in a file.
    headOfficeBill(QStringLiteral("../../outside"), 1, BranchName, QString(), 1);
    dropBefore = isCommit;

    run(downloadDeliveryBills);

    EXPECT_TRUE(logged(texts::UnsafeFileName.arg(QStringLiteral("../../outside"))));
    // Neither the home directory nor its parent may receive a file named from the bill number.
    EXPECT_FALSE(QFile::exists(Home::path(QStringLiteral("outside.xml"))));
    EXPECT_FALSE(QFile::exists(QDir(home.root()).filePath(QStringLiteral("../outside.xml"))));
}

TEST_F(BillDownloadTest, TransfersAreTakenByTheReceivingAndTheSendingBranch)
{
    // Type 3 bills are transfers. DH1 runs from 二分店 to this branch, and DH2 from this branch to
    // 二分店.
    headOfficeBill(QStringLiteral("DH1"), 3, QStringLiteral("二分店"), BranchName, 2);   // in
    headOfficeBill(QStringLiteral("DH2"), 3, BranchName, QStringLiteral("二分店"), 1);   // out

    run(downloadTransferInBills);
    EXPECT_EQ(report_.lines.last(), texts::TransferInDone);
    run(downloadTransferOutBills);
    // The outgoing run is expected to end with the delivery's own done text.
    EXPECT_EQ(report_.lines.last(), texts::DeliveryDone);

    // Incoming becomes BillType 5 and outgoing becomes 4. Only the outgoing head keeps the other
    // branch in IL_ID, and both are expected to carry Invoice 收据 and D_Num 1.
    const struct {
        const char* column;
        QString in;
        QString out;
    } heads[] = {
        {"BillType", QStringLiteral("5"), QStringLiteral("4")},
        {"L_ID", BranchName, BranchName},
        {"IL_ID", QString(), QStringLiteral("二分店")},
        {"D_Num", QStringLiteral("1"), QStringLiteral("1")},
        {"Way", QStringLiteral("付讫"), QStringLiteral("付讫")},
        {"Invoice", QStringLiteral("收据"), QStringLiteral("收据")},
        {"Operator", QStringLiteral("总部"), QStringLiteral("总部")},
        {"B_ID", QStringLiteral("工商银行"), QStringLiteral("工商银行")},
    };
    for (const auto& row : heads) {
        SCOPED_TRACE(row.column);
        const QString sql = QStringLiteral("SELECT %1 FROM L_SaleOut WHERE O_ID = ?").arg(QLatin1String(row.column));
        EXPECT_EQ(branchValue(sql, {QStringLiteral("DH1")}).toString(), row.in);
        EXPECT_EQ(branchValue(sql, {QStringLiteral("DH2")}).toString(), row.out);
    }
    // Incoming lines get D_Num 1, and outgoing lines are expected to leave it null.
    EXPECT_EQ(branchCount(QStringLiteral("L_SaleOutDetail"), QStringLiteral("O_ID = 'DH1' AND D_Num = 1")), 2);
    EXPECT_EQ(branchCount(QStringLiteral("L_SaleOutDetail"), QStringLiteral("O_ID = 'DH2' AND D_Num IS NULL")), 1);
    // Each direction sets only its own flag: isdown for incoming and isdown1 for outgoing.
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_saleout"), QStringLiteral("o_id = 'DH1' AND isdown = 1 AND isdown1 = 0")), 1);
    EXPECT_EQ(headOfficeCount(QStringLiteral("l_saleout"), QStringLiteral("o_id = 'DH2' AND isdown = 0 AND isdown1 = 1")), 1);
    // Each direction stamps its own date in sysinit.sysinf.
    EXPECT_TRUE(branchValue(QStringLiteral("SELECT downFDDHDate FROM sysinit.sysinf")).isValid());
    EXPECT_TRUE(branchValue(QStringLiteral("SELECT downFDDH1Date FROM sysinit.sysinf")).isValid());
}

} // namespace
