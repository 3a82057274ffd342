// Members and their money between the branch and the head office.
#include "StepTestSupport.h"

#include "transfer/core/MemberTransfers.h"
#include "transfer/core/TransferSettings.h"
#include "transfer/core/TransferTexts.h"

#include "db/Database.h"

using namespace kv;
using namespace kv::test;
using namespace kv::server;
using namespace kv::server::transfer;

namespace {

class MemberTransferTest : public StepsTest {};

// Only branch rows flagged with a non-zero is_Check2 are sent, and only to members the head office
// already has. Keys match in any letter case, and every flag is cleared afterwards. A second run
// with nothing flagged leaves a head-office edit in place and writes no report line at all.
TEST_F(MemberTransferTest, ChangedMembersUpdateTheHeadOfficeOnce)
{
    headOfficeExecute(QStringLiteral("INSERT INTO p_vip (vip, v_name, v_mobil, is_vipprice) VALUES ('V1', '旧名', '111', 0), "
                                     "('V2', '王五', '222', 0)"));
    // The flagged 'v1' is lowercase to show the key matching ignores case. V3 is flagged but
    // missing at the head office. V2's rename is not flagged, so it stays local. The branch's -1
    // for is_VIPPrice is expected to arrive as 1.
    branchExecute(QStringLiteral("INSERT INTO P_VIP (VIP, V_Name, V_Mobil, is_VIPPrice, BirthDay, is_Check2) VALUES "
                                 "('v1', '新名', '999', -1, ?, -1), ('V3', '只在分店', '333', 0, NULL, -1), "
                                 "('V2', '王五改', '222', 0, NULL, 0)"),
                  {QDateTime(QDate(1990, 3, 4), QTime(0, 0))});

    run(updateMemberRegistrations);

    // V1 takes every branch value, with the branch's -1 turned into 1 and the birthday carried as
    // a plain date.
    EXPECT_EQ(headOfficeCount(QStringLiteral("p_vip"), QStringLiteral("lower(vip) = 'v1' AND v_name = '新名' AND v_mobil = '999' "
                                                                       "AND is_vipprice = 1 AND birthday = '1990-03-04'")),
              1);
    EXPECT_EQ(headOfficeCount(QStringLiteral("p_vip"), QStringLiteral("v_name = '王五'")), 1);   // not changed here
    EXPECT_EQ(headOfficeCount(QStringLiteral("p_vip")), 2);   // a member the head office lacks is not added
    // A count of zero covers V3 as well, so the flag is cleared even for a member that found no
    // head-office row.
    EXPECT_EQ(branchCount(QStringLiteral("P_VIP"), QStringLiteral("is_Check2 <> 0")), 0);
    EXPECT_EQ(report_.lines.last(), texts::RegistrationsDone);

    // The head office changes the member meanwhile; nothing stale goes back up.
    headOfficeExecute(QStringLiteral("UPDATE p_vip SET v_name = '总部改' WHERE lower(vip) = 'v1'"));
    // Cleared so that the emptiness check below sees only what the second run wrote.
    report_.lines.clear();
    run(updateMemberRegistrations);
    EXPECT_EQ(headOfficeCount(QStringLiteral("p_vip"), QStringLiteral("v_name = '总部改'")), 1);
    // Not even the done text is written when no row is flagged.
    EXPECT_TRUE(report_.lines.isEmpty());
}

// The branch changes the mobile number, card type, use state and end date. Only the mobile number
// is expected to reach the head office; card type, use state and end date keep the head office's
// values.
TEST_F(MemberTransferTest, ACardStoppedAtTheHeadOfficeStaysStoppedAfterABranchsEdit)
{
    headOfficeExecute(QStringLiteral("INSERT INTO p_vip (vip, v_name, v_mobil, vtype, usestate, enddate) VALUES "
                                     "('V1', '张三', '111', '储值卡', '挂失', '2024-05-01')"));
    branchExecute(QStringLiteral("INSERT INTO P_VIP (VIP, V_Name, V_Mobil, VType, UseState, EndDate, is_Check2) VALUES "
                                 "('V1', '张三', '999', '普通卡', '正常', ?, -1)"),
                  {QDateTime(QDate(2030, 1, 1), QTime(0, 0))});

    run(updateMemberRegistrations);

    EXPECT_EQ(headOfficeCount(QStringLiteral("p_vip"), QStringLiteral("v_mobil = '999' AND vtype = '储值卡' AND usestate = '挂失' "
                                                                       "AND enddate = '2024-05-01'")),
              1);
}

// The head office has one discount rule, while the branch has two. The branch's second rule
// survives, so the step overwrites what it matches rather than emptying the table. The goods type
// 't1' meets the branch's 'T1' in any case, and 'T2' is added.
TEST_F(MemberTransferTest, PointsRulesAreCopiedByTheirKeys)
{
    headOfficeExecute(QStringLiteral("INSERT INTO p_buytotaldiscountrule (total, recordtype, cxno) VALUES (100, '满额', 1)"));
    headOfficeExecute(QStringLiteral("INSERT INTO p_goodstype (typeid, name, total, record) VALUES ('t1', '饮料', 10, 2), "
                                     "('T2', '零食', 20, 3)"));
    headOfficeExecute(QStringLiteral("INSERT INTO p_goods (g_id, record, g_unit, g_name) VALUES ('G1', 5, '瓶', '可乐')"));
    headOfficeExecute(QStringLiteral("INSERT INTO p_recorddiscount (record, discount) VALUES (100, 0.9)"));
    branchExecute(QStringLiteral("INSERT INTO P_BuyTotalDiscountRule (Total, RecordType, CXNo) VALUES (1, '旧', 0), (2, '第二行', 0)"));
    branchExecute(QStringLiteral("INSERT INTO P_GoodsType (TypeID, Name, Record) VALUES ('T1', '旧名', 1)"));

    run(downloadPointsRules);

    // The head office's cxno of 1 lands as -1, the branch's way of storing true.
    EXPECT_EQ(branchCount(QStringLiteral("P_BuyTotalDiscountRule"), QStringLiteral("Total = 100 AND RecordType = '满额' AND CXNo = -1")), 1);
    EXPECT_EQ(branchCount(QStringLiteral("P_BuyTotalDiscountRule"), QStringLiteral("RecordType = '第二行'")), 1);
    // Two rows, not three: 't1' updated the branch's 'T1' instead of adding beside it.
    EXPECT_EQ(branchCount(QStringLiteral("P_GoodsType")), 2);
    EXPECT_EQ(branchCount(QStringLiteral("P_GoodsType"), QStringLiteral("Name = '饮料' AND Total = 10 AND Record = 2")), 1);
    EXPECT_EQ(branchCount(QStringLiteral("P_Goods"), QStringLiteral("G_ID = 'G1' AND Record = 5")), 1);
    EXPECT_EQ(branchCount(QStringLiteral("P_RecordDiscount"), QStringLiteral("Record = 100 AND disCount = 0.9")), 1);
    EXPECT_TRUE(logged(QStringLiteral("正在下载....积分规则 资料")));
    EXPECT_TRUE(logged(QStringLiteral("在更新....积分规则 数据")));
    EXPECT_TRUE(logged(QStringLiteral("在下载....积分规则1 数据")));
    EXPECT_EQ(report_.lines.last(), texts::DeliveryDone);
    // The step stamps its own run time in sysinf.
    EXPECT_TRUE(branchValue(QStringLiteral("SELECT downVIPRuleDate FROM sysinit.sysinf")).isValid());
}

// The step copies three things in turn: the retail lines of other branches, the head office's own
// lines, and then gifts and points adjustments. A trigger makes the head office's line P9 fail on
// the first run. Each part keeps its own mark, so the retry takes only what is still missing.
TEST_F(MemberTransferTest, MemberHistoryTakesEachSaleOnceAndMovesItsMarksWithIt)
{
    // The other branches' retail lines: P1 (two lines, the branch holds it from before), P2.
    headOfficeExecute(QStringLiteral("INSERT INTO l_pbillflow (l_id, p_id, g_id, total, btj) VALUES "
                                     "('二分店', 'P1', 'G1', 1, 0), ('二分店', 'P1', 'G2', 2, 0), ('二分店', 'P2', 'G3', 3, 1), "
                                     "($1, 'P3', 'G4', 4, 0)"),
                      {BranchName});
    headOfficeExecute(QStringLiteral("INSERT INTO p_billflow (f_id, p_id, g_id, total) VALUES ('总部', 'P9', 'G9', 9)"));
    branchExecute(QStringLiteral("INSERT INTO L_PBillFlow (L_ID, P_ID, G_ID) VALUES ('二分店', 'p1', 'G1')"));
    // Gifts and points adjustments of other branches, whatever their dates say.
    const QDateTime start(QDate(2024, 5, 1), QTime(0, 0));
    // Sets the gift history's start date. V2's gift is dated before it and still arrives, so this
    // date does not filter what is taken.
    branchExecute(QStringLiteral("UPDATE sysinit.sysinf SET downVIPHisToryDate = ?"), {start});
    headOfficeExecute(QStringLiteral("INSERT INTO p_vipgoodslist (vip, f_id, vdate, record) VALUES "
                                     "('V1', '二分店', '2024-05-02', 10), ('V2', '二分店', '2024-04-30', 10), "
                                     "('V3', $1, '2024-05-02', 10)"),
                      {BranchName});
    headOfficeExecute(QStringLiteral("INSERT INTO p_vipaddrecord (p_vip, f_id, updatedate, addrecord) VALUES "
                                     "('V1', '二分店', '2024-05-03', 5), ('V1', '二分店', '2024-05-07', 5)"));
    // The head office's own line fails to be written the first time.
    branchExecute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON L_PBillFlow WHEN NEW.P_ID = 'P9' "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));

    // P9 is refused while the head office's own lines are written, which is after the other
    // branches' lines.
    EXPECT_THROW(run(downloadMemberHistory), db::DbError);
    const qint64 otherMark =
        headOfficeValue(QStringLiteral("SELECT max(aut_id) FROM l_pbillflow WHERE l_id = '二分店'")).toLongLong();
    // The other-branches mark already stands at their highest aut_id, so that part was committed
    // before the failure.
    EXPECT_EQ(branchValue(QStringLiteral("SELECT VIP FROM sysinit.sysinf")).toLongLong(), otherMark);
    // The head office's own part left its mark at 0, and the gifts were never reached.
    EXPECT_EQ(branchValue(QStringLiteral("SELECT MVIP FROM sysinit.sysinf")).toLongLong(), 0);
    EXPECT_EQ(branchCount(QStringLiteral("P_VIPGoodsList")), 0);

    branchExecute(QStringLiteral("DROP TRIGGER refuse"));
    run(downloadMemberHistory);

    // The branch already held P1 as 'p1'. Neither of the two head-office P1 lines was added, which
    // the total of three below confirms.
    EXPECT_EQ(branchCount(QStringLiteral("L_PBillFlow"), QStringLiteral("P_ID = 'P1'")), 1);   // held: not doubled
    // btj 1 at the head office arrives as -1.
    EXPECT_EQ(branchCount(QStringLiteral("L_PBillFlow"), QStringLiteral("P_ID = 'P2' AND bTJ = -1 AND L_ID = '二分店'")), 1);
    EXPECT_EQ(branchCount(QStringLiteral("L_PBillFlow"), QStringLiteral("P_ID = 'P9' AND L_ID = '总部'")), 1);
    EXPECT_EQ(branchCount(QStringLiteral("L_PBillFlow"), QStringLiteral("P_ID = 'P3'")), 0);   // this branch's own
    // After the retry the head-office mark reaches p_billflow's highest aut_id.
    EXPECT_EQ(branchValue(QStringLiteral("SELECT MVIP FROM sysinit.sysinf")).toLongLong(),
              headOfficeValue(QStringLiteral("SELECT max(aut_id) FROM p_billflow")).toLongLong());
    // V1's gift dated after the start and V2's dated before it both arrive. V3's is skipped
    // because it is this branch's own.
    EXPECT_EQ(branchCount(QStringLiteral("P_VIPGoodsList")), 2);
    EXPECT_EQ(branchCount(QStringLiteral("P_VIPGoodsList"), QStringLiteral("VIP = 'V3'")), 0);   // this branch's own
    EXPECT_EQ(branchCount(QStringLiteral("P_VIPAddRecord")), 2);
    EXPECT_TRUE(logged(texts::GiftHistoryStarted));
    EXPECT_TRUE(logged(texts::PointsHistoryStarted));

    // The next run finds nothing new.
    run(downloadMemberHistory);
    // Three lines: the held P1, P2 and P9.
    EXPECT_EQ(branchCount(QStringLiteral("L_PBillFlow")), 3);
    EXPECT_EQ(branchCount(QStringLiteral("P_VIPGoodsList")), 2);
    EXPECT_EQ(branchCount(QStringLiteral("P_VIPAddRecord")), 2);
}

// Another branch's clock behind this one's, and its upload committing after this branch read:
// every gift and adjustment arrives, each once.
TEST_F(MemberTransferTest, GiftsAndPointsArriveOnceWhateverTheOtherBranchsClockAndTiming)
{
    // Uploads, for one member of another branch, a points adjustment and a gift stamped with the
    // given time, as if that branch had just sent them.
    const auto upload = [this](const char* member, const QDateTime& stamped) {
        headOfficeExecute(QStringLiteral("INSERT INTO p_vipaddrecord (p_vip, f_id, udate, updatedate, addrecord) VALUES "
                                         "($1, '二分店', $2, $2, 5)"),
                          {QString::fromLatin1(member), stamped});
        headOfficeExecute(QStringLiteral("INSERT INTO p_vipgoodslist (vip, f_id, vdate, record) VALUES ($1, '二分店', $2, 10)"),
                          {QString::fromLatin1(member), stamped});
    };
    // Stamped four minutes behind this branch's clock.
    upload("V1", clock.addSecs(-240));
    run(downloadMemberHistory);
    // Advances the fixture's clock by one hour to T+3600.
    clock = clock.addSecs(3600);
    // Built before this branch's last run, committed after it.
    upload("V2", clock.addSecs(-7200));
    run(downloadMemberHistory);
    // A second run must not take either member again.
    run(downloadMemberHistory);

    for (const char* member : {"V1", "V2"}) {
        SCOPED_TRACE(member);
        EXPECT_EQ(branchCount(QStringLiteral("P_VIPAddRecord"), QStringLiteral("P_VIP = ?"), {QString::fromLatin1(member)}), 1);
        EXPECT_EQ(branchCount(QStringLiteral("P_VIPGoodsList"), QStringLiteral("VIP = ?"), {QString::fromLatin1(member)}), 1);
    }
}

// The vip settings row and the money offers are written as one unit. The failure of offer 7 leaves
// no settings row and restores the branch's old offer. On success the head office's offers replace
// the branch's, keeping their aut_id values.
TEST_F(MemberTransferTest, StoredValueRulesArriveWithTheirOffersOrNotAtAll)
{
    headOfficeExecute(QStringLiteral("INSERT INTO p_vipset (recordmoney, usestate, dserver, duser, dpwd, isfdself, isprint) "
                                     "VALUES (100, '各店通用', 'db', 'sa', 'pw-secret', 0, 1)"));
    headOfficeExecute(QStringLiteral("INSERT INTO p_vipmoneycl (aut_id, clname, cmoney, smoney) VALUES (5, '充100送10', 100, 10), "
                                     "(7, 'it''s', 200, 30)"));
    branchExecute(QStringLiteral("INSERT INTO P_VIPMoneyCL (CLName, CMoney) VALUES ('旧优惠', 1)"));
    // Refuses offer 7, the second offer inserted, so the first one is already written when the
    // step fails.
    branchExecute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON P_VIPMoneyCL WHEN NEW.Aut_ID = 7 "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));

    EXPECT_THROW(run(downloadStoredValueRules), db::DbError);
    EXPECT_EQ(branchCount(QStringLiteral("P_VIPSet")), 0);
    // The old offer still being there shows the whole replacement was undone, not only the refused
    // row.
    EXPECT_EQ(branchCount(QStringLiteral("P_VIPMoneyCL"), QStringLiteral("CLName = '旧优惠'")), 1);

    branchExecute(QStringLiteral("DROP TRIGGER refuse"));
    run(downloadStoredValueRules);
    // isprint 1 arrives as -1, and the password column is copied as stored.
    EXPECT_EQ(branchCount(QStringLiteral("P_VIPSet"), QStringLiteral("UseState = '各店通用' AND DPwd = 'pw-secret' AND isPrint = -1")), 1);
    // Two rows: offers 5 and 7, with the old branch offer gone.
    EXPECT_EQ(branchCount(QStringLiteral("P_VIPMoneyCL")), 2);
    EXPECT_EQ(branchCount(QStringLiteral("P_VIPMoneyCL"), QStringLiteral("Aut_ID = 7 AND CLName = 'it''s' AND SMoney = 30")), 1);
    // The password value must never appear in the report lines.
    EXPECT_FALSE(report_.lines.join(u'\n').contains(QStringLiteral("pw-secret")));
    // A new offer of the branch's own does not meet the ids taken.
    branchExecute(QStringLiteral("INSERT INTO P_VIPMoneyCL (CLName) VALUES ('新')"));
    // The next id after the highest taken, 7, is 8.
    EXPECT_EQ(branchValue(QStringLiteral("SELECT Aut_ID FROM P_VIPMoneyCL WHERE CLName = '新'")).toLongLong(), 8);
}

// The branch's unsent movement X1 goes up once, and the other branch's movements Y1 and Y2 come
// down once. Running twice proves nothing repeats on either side.
TEST_F(MemberTransferTest, StoredValueTravelsBothWaysEachMovementOnce)
{
    // No P_VIPSet row is written, so an owned branch without settings is expected to exchange.
    branchExecute(QStringLiteral("INSERT INTO L_FD (L_ID, L_Name, TType) VALUES ('FD01', ?, '直营店')"), {BranchName});
    // F_Name is empty here; the upload fills both f_name and f_id with the branch's name.
    branchExecute(QStringLiteral("INSERT INTO P_VIPMoney (VIP, F_Name, CMoney, XFID, isUp) VALUES ('V1', '', 50, 'X1', 0)"));
    headOfficeExecute(QStringLiteral("INSERT INTO p_vipmoney (vip, f_name, cmoney, xfid) VALUES ('V2', '二分店', 20, 'Y1'), "
                                     "('V3', '二分店', 30, 'Y2')"));

    run(exchangeStoredValue);
    run(exchangeStoredValue);

    EXPECT_EQ(headOfficeCount(QStringLiteral("p_vipmoney"), QStringLiteral("xfid = 'X1' AND f_name = $1 AND f_id = $1 AND cmoney = 50"),
                              {BranchName}),
              1);
    EXPECT_EQ(headOfficeCount(QStringLiteral("p_vipmoney")), 3);
    EXPECT_EQ(branchCount(QStringLiteral("P_VIPMoney")), 3);
    // The uploaded row and both downloaded rows end marked as sent.
    EXPECT_EQ(branchCount(QStringLiteral("P_VIPMoney"), QStringLiteral("isUp <> 0")), 3);
    // Downloaded rows carry their head-office id in FAut_ID and their branch's name.
    EXPECT_EQ(branchCount(QStringLiteral("P_VIPMoney"), QStringLiteral("FAut_ID IS NOT NULL AND F_Name = '二分店'")), 2);
    EXPECT_TRUE(logged(QStringLiteral("正在上传....储值卡消费X1")));
    EXPECT_TRUE(logged(texts::StoredValueUploadDone));
}

// Renamed at the head office, the branch takes nothing it sent under its old name back as
// another branch's: no money, points or gifts twice.
TEST_F(MemberTransferTest, ARenamedBranchNeverReceivesWhatItSentUnderItsOldName)
{
    // Both names are remembered as this branch, the old one first. Rows under either name count as
    // this branch's own, so they are not taken back.
    rememberBranchName(QStringLiteral("旧名分店"));
    rememberBranchName(BranchName);
    branchExecute(QStringLiteral("INSERT INTO L_FD (L_ID, L_Name, TType) VALUES ('FD01', ?, '直营店')"), {BranchName});
    headOfficeExecute(QStringLiteral("INSERT INTO p_vipmoney (vip, f_name, cmoney, xfid) VALUES ('V1', '旧名分店', 50, 'X1'), "
                                     "('V2', '二分店', 20, 'Y1')"));
    headOfficeExecute(QStringLiteral("INSERT INTO p_vipaddrecord (p_vip, f_id, addrecord) VALUES ('V1', '旧名分店', 5), "
                                     "('V2', '二分店', 5)"));
    headOfficeExecute(QStringLiteral("INSERT INTO l_pbillflow (l_id, p_id, g_id, total) VALUES ('旧名分店', 'P1', 'G1', 1), "
                                     "('二分店', 'P2', 'G2', 2)"));

    // Runs both steps that download other branches' rows.
    run(exchangeStoredValue);
    run(downloadMemberHistory);

    // Of the money, points and retail lines, only V2's rows and P2 come from the other branch.
    EXPECT_EQ(branchCount(QStringLiteral("P_VIPMoney")), 1);
    EXPECT_EQ(branchCount(QStringLiteral("P_VIPMoney"), QStringLiteral("VIP = 'V2'")), 1);
    EXPECT_EQ(branchCount(QStringLiteral("P_VIPAddRecord")), 1);
    EXPECT_EQ(branchCount(QStringLiteral("P_VIPAddRecord"), QStringLiteral("P_VIP = 'V2'")), 1);
    EXPECT_EQ(branchCount(QStringLiteral("L_PBillFlow")), 1);
    EXPECT_EQ(branchCount(QStringLiteral("L_PBillFlow"), QStringLiteral("P_ID = 'P2'")), 1);
}

TEST_F(MemberTransferTest, StoredValueGoesUpOnlyAfterMovementsStillBeingWritten)
{
    // Another branch's movement is being written at the head office, with a lower id than this
    // branch's upload would take. Were this upload committed first, a third branch reading in
    // between would take it and, reading onwards from its id, pass over the other for good.
    branchExecute(QStringLiteral("INSERT INTO L_FD (L_ID, L_Name, TType) VALUES ('FD01', ?, '直营店')"), {BranchName});
    branchExecute(QStringLiteral("INSERT INTO P_VIPMoney (VIP, CMoney, XFID, isUp) VALUES ('V1', 50, 'X1', 0)"));
    // A second head-office connection holds another branch's insert in an open transaction.
    pg::Connection otherBranch = headOfficeDatabase();
    otherBranch.execute(QStringLiteral("BEGIN"));
    otherBranch.execute(QStringLiteral("INSERT INTO p_vipmoney (vip, f_name, f_id, cmoney, xfid) VALUES "
                                       "('V2', '二分店', '二分店', 20, 'Y1')"));

    // The checks below require that movement to get a lower id than X1 and to be downloaded by
    // this very run. That can only happen if the upload went up after the open insert.
    EXPECT_TRUE(runBesideOpenTransaction(otherBranch, exchangeStoredValue));

    EXPECT_LT(headOfficeValue(QStringLiteral("SELECT aut_id FROM p_vipmoney WHERE xfid = 'Y1'")).toLongLong(),
              headOfficeValue(QStringLiteral("SELECT aut_id FROM p_vipmoney WHERE xfid = 'X1'")).toLongLong());
    EXPECT_EQ(branchCount(QStringLiteral("P_VIPMoney"), QStringLiteral("XFID = 'Y1' AND FAut_ID IS NOT NULL")), 1);
}

TEST_F(MemberTransferTest, StoredValueStaysWhereTheSettingsKeepIt)
{
    // Each case is one setting of P_VIPSet and L_FD, with whether the exchange should happen under
    // it.
    struct Case {
        const char* name;
        const char* settings;   // P_VIPSet's row, or none
        const char* type;       // the branch's TType
        // True when X1 should reach the head office and be marked as sent.
        bool exchanges;
    };
    // isFDSelf -1 keeps the money at the branch even for an owned branch. With 0, the shared use
    // state exchanges for any type, while the own-use state exchanges only for an owned branch.
    const Case cases[] = {
        {"kept by the branch", "('各店通用', -1)", "直营店", false},
        {"shared by every branch", "('各店通用', 0)", "加盟店", true},
        {"an owned branch", "('本店使用', 0)", "直营店", true},
        {"a franchise", "('本店使用', 0)", "加盟店", false},
        {"no settings, a franchise", nullptr, "加盟店", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // All four tables are emptied so that no case inherits rows or settings from the one
        // before.
        branchExecute(QStringLiteral("DELETE FROM P_VIPSet"));
        branchExecute(QStringLiteral("DELETE FROM L_FD"));
        branchExecute(QStringLiteral("DELETE FROM P_VIPMoney"));
        headOfficeExecute(QStringLiteral("DELETE FROM p_vipmoney"));
        // A null settings text leaves P_VIPSet empty.
        if (row.settings)
            branchExecute(QStringLiteral("INSERT INTO P_VIPSet (UseState, isFDSelf) VALUES %1").arg(QString::fromUtf8(row.settings)));
        branchExecute(QStringLiteral("INSERT INTO L_FD (L_ID, L_Name, TType) VALUES ('FD01', ?, ?)"),
                      {BranchName, QString::fromUtf8(row.type)});
        branchExecute(QStringLiteral("INSERT INTO P_VIPMoney (VIP, CMoney, XFID, isUp) VALUES ('V1', 50, 'X1', 0)"));

        run(exchangeStoredValue);

        EXPECT_EQ(headOfficeCount(QStringLiteral("p_vipmoney")), row.exchanges ? 1 : 0);
        EXPECT_EQ(branchCount(QStringLiteral("P_VIPMoney"), QStringLiteral("isUp <> 0")), row.exchanges ? 1 : 0);
    }
}

} // namespace
