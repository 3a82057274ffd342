// Changing a bill's room, moving all of a room's lines, merging and splitting bills: what each
// writes, what it refuses, and that a failure midway keeps nothing.
#include "billmoves/BillMovesTestSupport.h"
#include "frontdesk/billmoves/BillMoves.h"
#include "frontdesk/consumption/ConsumptionBill.h"

using namespace kv;
using namespace kv::frontdesk;
using namespace kv::test;

namespace {

using Outcome = BillMoves::Outcome;

// Each test gets one BillMoves over the fixture's session and data module, whose afterStep hook
// the failure test sets.
class BillMoveTest : public BillMovesTest {
protected:
    BillMoves moves{session(), client.dm};
};

// ---- change room --------------------------------------------------------------------------------------

TEST_F(BillMoveTest, ChangingToARoomThatIsNotAFreeRoomOfThisBranchChangesNothing)
{
    const QString bill = openBill({QStringLiteral("A01")});
    openBill({QStringLiteral("A02")});
    // A02 is held by another open bill. A03 is given state 2 and bill number YD1, and A04 is given
    // state 3, so neither is a free room.
    serverSql(QStringLiteral("update B_XFRoom set RStatus=2,BNo='YD1' where R_ID='A03'"));
    serverSql(QStringLiteral("update B_XFRoom set RStatus=3 where R_ID='A04'"));
    const struct {
        const char* typed;
        const char* message;
    } cases[] = {{"A02", "2087"}, {"A03", "2087"}, {"A04", "2087"}, {"C01", "2087"}, {"X99", "2087"}, {"  ", "2071"}};
    const QString before = snapshot();
    for (const auto& refused : cases) {
        // Prompts are cleared before each case so messages() holds only that case's message.
        client.ui.prompter->prompts.clear();
        EXPECT_EQ(moves.changeRoom(bill, QStringLiteral("A01"), QString::fromLatin1(refused.typed)), Outcome::Refused)
            << refused.typed;
        EXPECT_EQ(messages(), QStringList{message(refused.message)}) << refused.typed;
        EXPECT_EQ(snapshot(), before) << refused.typed;
    }
}

TEST_F(BillMoveTest, AChangedRoomCarriesTheBillsRowsAndLinesAndTheRoomStatesFollow)
{
    const QString bill = openBill({QStringLiteral("A01"), QStringLiteral("A02")});
    addLine(bill, QStringLiteral("A01"), QStringLiteral("绿茶"), "20", "2");

    // The typed room keeps its surrounding spaces, and the stored room is "A05", so the input is
    // trimmed.
    EXPECT_EQ(moves.changeRoom(bill, QStringLiteral("A01"), QStringLiteral(" A05 ")), Outcome::Done);

    EXPECT_EQ(header(bill, "R_ID").toString(), QStringLiteral("A05"));
    // The A01 row turns into A05 in place: it keeps its Aut_ID and stays ahead of A02.
    EXPECT_EQ(column(QStringLiteral("select R_ID from D_XFMasterRoom where BNo=? order by Aut_ID"), {bill}),
              (QStringList{QStringLiteral("A05"), QStringLiteral("A02")}));
    EXPECT_EQ(column(QStringLiteral("select R_ID from D_XFDetail where BNo=?"), {bill}), QStringList{QStringLiteral("A05")});
    EXPECT_EQ(roomState(QStringLiteral("A01")), 0);
    EXPECT_TRUE(roomBill(QStringLiteral("A01")).isNull());
    EXPECT_EQ(roomState(QStringLiteral("A05")), 1);
    EXPECT_EQ(roomBill(QStringLiteral("A05")).toString(), bill);
    // Only the changed room is freed; the bill's other room still points at the bill.
    EXPECT_EQ(roomBill(QStringLiteral("A02")).toString(), bill) << "the bill's other room stays";
    // The log entry is stored under the new room A05.
    EXPECT_EQ(column(QStringLiteral("select HLOG from D_XFLog where BNo=? and R_ID='A05'"), {bill}),
              QStringList{QStringLiteral("更换房间房号操作:  A01  更换房间为  A05")});
    EXPECT_EQ(messages(), QStringList{message("1029")});
}

TEST_F(BillMoveTest, ASettledBillChangesNoRoom)
{
    const QString bill = openBill({QStringLiteral("A01")});
    serverSql(QStringLiteral("update D_XFMaster set isFinish=-1 where BNo=?"), {bill});
    // A settled bill is refused with 9171, and A05 is not taken.
    EXPECT_EQ(moves.changeRoom(bill, QStringLiteral("A01"), QStringLiteral("A05")), Outcome::Refused);
    EXPECT_EQ(roomState(QStringLiteral("A05")), 0);
    EXPECT_EQ(messages(), QStringList{message("9171")});
}

// ---- the failure of any step of any sequence keeps nothing ------------------------------------------------

TEST_F(BillMoveTest, AFailureInTheMiddleOfEachSequenceKeepsNothing)
{
    // The second argument is the deposit: the merge test finds the two bills' 100 and 200 added
    // into one YJTotal of 300.
    const QString bill = openBill({QStringLiteral("A01"), QStringLiteral("A02"), QStringLiteral("A03")}, "100");
    const QString other = openBill({QStringLiteral("A04"), QStringLiteral("A05")}, "200");
    addLine(other, QStringLiteral("A04"), QStringLiteral("绿茶"), "20", "1");
    // Each entry names the step after which afterStep throws, and the move that runs into it.
    const struct {
        const char* failingStep;
        std::function<Outcome()> run;
    } sequences[] = {
        {"D_XFMasterRoom", [&] { return moves.changeRoom(bill, QStringLiteral("A01"), QStringLiteral("A06")); }},
        {"lines", [&] { return moves.merge(bill, QStringLiteral("A01"), {QStringLiteral("A04"), other}); }},
        {"room A02", [&] { return moves.split(bill, {QStringLiteral("A02"), QStringLiteral("A03")}); }},
    };
    // One snapshot serves all three moves. Each failure must restore it fully, so the next move
    // starts from the same tables.
    const QString before = snapshot();
    for (const auto& sequence : sequences) {
        client.ui.prompter->prompts.clear();
        // A yes is queued for the merge's and the split's confirmation.
        client.ui.prompter->answers = {true};
        // sequence is the loop's reference and outlives run, so capturing it by reference is
        // enough.
        moves.afterStep = [&sequence](const QString& step) {
            if (step == QString::fromLatin1(sequence.failingStep))
                throw std::runtime_error("the connection broke");
        };
        // The broken step gives Failed, the tables as they were, and 1030 as the only message.
        EXPECT_EQ(sequence.run(), Outcome::Failed) << sequence.failingStep;
        EXPECT_EQ(snapshot(), before) << sequence.failingStep;
        EXPECT_EQ(messages(), QStringList{message("1030")}) << sequence.failingStep;
    }
}

// ---- moving all lines of a room ----------------------------------------------------------------------------

TEST_F(BillMoveTest, AWholeRoomMoveLeavesReturnsAndGiftsBehind)
{
    const QString bill = openBill({QStringLiteral("A01")});
    const QString target = openBill({QStringLiteral("A04")});
    addLine(bill, QStringLiteral("A01"), QStringLiteral("绿茶"), "20", "3");
    // The lines are three green teas, two waters with a memo, a return line of -1 marked [退], and
    // a free fruit plate at price 0 marked [赠].
    addLine(bill, QStringLiteral("A01"), QStringLiteral("矿泉水"), "5", "2", QStringLiteral("客人要求"));
    addLine(bill, QStringLiteral("A01"), QStringLiteral("绿茶[退]"), "20", "-1");
    addLine(bill, QStringLiteral("A01"), QStringLiteral("果盘[赠]"), "0", "1");

    ConsumptionBill lines(session(), client.dm);
    ASSERT_TRUE(lines.open(bill));
    // findOpenBill looks up the open bill of room A04 as the move target; without it the test
    // stops.
    const std::optional<MoveTarget> to = lines.findOpenBill(QStringLiteral("A04"));
    ASSERT_TRUE(to);
    ASSERT_EQ(lines.moveAllLines(*to), ConsumptionBill::SaveOutcome::Saved);

    // The moved lines stay on the source with amount 0 and a memo naming the target and the
    // quantity; the water's own memo is replaced. The return and gift lines come back as empty
    // strings: a null part makes the whole || expression null.
    EXPECT_EQ(column(QStringLiteral("select G_Name || ' ' || Amount || ' ' || DMemo from D_XFDetail where BNo=? "
                                    "order by Aut_ID"),
                     {bill}),
              (QStringList{QStringLiteral("绿茶 0.0 此消费单转单到： A04 数量：3"),
                           QStringLiteral("矿泉水 0.0 此消费单转单到： A04 数量：2"), QString(), QString()}));
    // The return line keeps its negative amount, and the gift keeps its amount of 1, so both stay
    // on the source.
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFDetail where BNo=? and Amount<0"), {bill}), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFDetail where BNo=? and G_Name='果盘[赠]' and Amount=1"), {bill}), 1);
    // On the target the lines carry their full amounts, a memo naming the source room, and the
    // target's room A04.
    EXPECT_EQ(column(QStringLiteral("select G_Name || ' ' || Amount || ' ' || DMemo || ' ' || R_ID from D_XFDetail "
                                    "where BNo=? order by Aut_ID"),
                     {target}),
              (QStringList{QStringLiteral("绿茶 3.0 此消费单由： A01转单转入 数量：3 A04"),
                           QStringLiteral("矿泉水 2.0 此消费单由： A01转单转入 数量：2 A04")}));
    // The moved lines hang from the target's header, whose Aut_ID findOpenBill returned.
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFDetail where BNo=? and XFAut_ID=?"), {target, to->autId}), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFLog where BNo=?"), {bill}), 2);
}

// ---- merge ---------------------------------------------------------------------------------------------------

TEST_F(BillMoveTest, AMergeCarriesDepositRoomChargeRoomsAndLinesAndFreesTheOtherBillsRooms)
{
    const QString bill = openBill({QStringLiteral("A01")}, "100");
    const QString other = openBill({QStringLiteral("A04"), QStringLiteral("A05")}, "200");
    // Two persons at 30, opening charge 10 and one hour at 88: a room part of 158.
    serverSql(QStringLiteral("update D_XFMaster set XFBeginDate=? where BNo=?"), {FixedNow.addSecs(-3600), other});
    addLine(other, QStringLiteral("A04"), QStringLiteral("绿茶"), "20", "1", QStringLiteral("客人要求"));
    addLine(other, QStringLiteral("A04"), QStringLiteral("矿泉水"), "5", "1");
    // here is the header's Aut_ID; the lines merged onto bill are found by it.
    const qint64 here = header(bill, "Aut_ID").toLongLong();

    // other is the only other open bill, so it is the one merge candidate.
    const QList<OpenBillEntry> candidates = moves.mergeCandidates(bill);
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates.first().billNo, other);
    client.ui.prompter->answers = {true};
    ASSERT_EQ(moves.merge(bill, QStringLiteral("A01"), candidates.first()), Outcome::Done);

    // The deposits add up: 100 plus 200 gives 300.
    EXPECT_EQ(headerMoney(bill, "YJTotal"), money("300"));
    // other is closed with its 200 deposit against it in GTotal and a Total of zero; it is not a
    // settlement.
    EXPECT_EQ(headerMoney(other, "GTotal"), money("-200"));
    EXPECT_EQ(headerMoney(other, "Total"), Money());
    EXPECT_NE(header(other, "isFinish").toInt(), 0);
    // Both of other's rooms are freed and point at no bill.
    for (const char* room : {"A04", "A05"}) {
        EXPECT_EQ(roomState(QString::fromLatin1(room)), 0) << room;
        EXPECT_TRUE(roomBill(QString::fromLatin1(room)).isNull()) << room;
    }
    // other's room rows move to bill with other's number in RMemo. ifnull turns the own row's null
    // memo into an empty one, leaving "A01 ".
    EXPECT_EQ(column(QStringLiteral("select R_ID || ' ' || ifnull(RMemo,'') from D_XFMasterRoom where BNo=? order by Aut_ID"), {bill}),
              (QStringList{QStringLiteral("A01 "), QStringLiteral("A04 ") + other, QStringLiteral("A05 ") + other}));
    // Each moved line gets other's number added after its memo, and the room part arrives as a
    // 合并账单房费 line of 158.
    EXPECT_EQ(column(QStringLiteral("select G_Name || ' ' || DMemo || ' ' || Total from D_XFDetail where BNo=? and "
                                    "XFAut_ID=? order by Aut_ID"),
                     {bill, here}),
              (QStringList{QStringLiteral("绿茶 客人要求 ") + other + QStringLiteral(" 20.0"),
                           QStringLiteral("矿泉水 ") + other + QStringLiteral(" 5.0"),
                           QStringLiteral("合并账单房费 ") + other + QStringLiteral(" 158.0")}));
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFDetail where BNo=?"), {other}), 0);
    EXPECT_EQ(column(QStringLiteral("select HLOG from D_XFLog where BNo=?"), {bill}),
              QStringList{QStringLiteral("整单合并账单操作:  A04 账单  %1 合并到本单: %2").arg(other, bill)});

    // The guests of both bills pay for the whole: the room part is charged here.
    session().RecalcBill(bill);
    // 40 from bill's own persons and opening charge, 20 plus 5 in lines, and 158 for the merged
    // room part give 223.
    EXPECT_EQ(headerMoney(bill, "Total"), money("223")) << "its own person and opening charge 40, lines 25, room part 158";
}

TEST_F(BillMoveTest, AMergeIsAskedAndFindsTheOtherBillStillOpen)
{
    const QString bill = openBill({QStringLiteral("A01")}, "100");
    const QString other = openBill({QStringLiteral("A04")}, "200");
    const QString before = snapshot();
    // The operator's no to question 2088 cancels without writing.
    client.ui.prompter->answers = {false};
    EXPECT_EQ(moves.merge(bill, QStringLiteral("A01"), {QStringLiteral("A04"), other}), Outcome::Cancelled);
    EXPECT_EQ(questions(), QStringList{message("2088")});
    EXPECT_EQ(snapshot(), before);

    // other is settled directly, so the merge that follows is refused with 9171 even after a yes.
    serverSql(QStringLiteral("update D_XFMaster set isFinish=-1,GType=0 where BNo=?"), {other});
    const QString settled = snapshot();
    client.ui.prompter->answers = {true};
    EXPECT_EQ(moves.merge(bill, QStringLiteral("A01"), {QStringLiteral("A04"), other}), Outcome::Refused);
    EXPECT_EQ(messages(), QStringList{message("9171")});
    EXPECT_EQ(snapshot(), settled);
}

// The rows a merge brought in name rooms the merge freed: editing the bill neither claims them
// back nor is refused when they are let again.
TEST_F(BillMoveTest, ABillEditedAfterAMergeKeepsOnlyTheRoomsThatHoldIt)
{
    const QString bill = openBill({QStringLiteral("A01"), QStringLiteral("A02")});
    const QString other = openBill({QStringLiteral("A04"), QStringLiteral("A05")});
    client.ui.prompter->answers = {true};
    ASSERT_EQ(moves.merge(bill, QStringLiteral("A01"), {QStringLiteral("A04"), other}), Outcome::Done);
    // A04, freed by the merge, is let to a new bill before bill is edited.
    const QString next = openBill({QStringLiteral("A04")});

    BillOpening editing(session(), client.dm);
    ASSERT_TRUE(editing.startEdit(bill));
    // Only A01 and A02 count as the bill's rooms, though rows for A04 and A05 came in with the
    // merge. A05 is offered as free.
    EXPECT_EQ(editing.billRooms(), (QStringList{"A01", "A02"}));
    EXPECT_TRUE(editing.freeRooms().contains(QStringLiteral("A05")));
    // After the save, A04 still belongs to next, A05 stays free, and the merged rows for A04 and
    // A05 are gone from the bill.
    ASSERT_EQ(editing.save(), BillOpening::Outcome::Saved);

    EXPECT_EQ(roomBill(QStringLiteral("A04")).toString(), next);
    EXPECT_EQ(roomState(QStringLiteral("A04")), 1);
    EXPECT_EQ(roomState(QStringLiteral("A05")), 0) << "a room the merge freed is not taken back";
    EXPECT_TRUE(roomBill(QStringLiteral("A05")).isNull());
    EXPECT_EQ(column(QStringLiteral("select R_ID from D_XFMasterRoom where BNo=? order by Aut_ID"), {bill}),
              (QStringList{"A01", "A02"}));
}

// ---- split ----------------------------------------------------------------------------------------------------

TEST_F(BillMoveTest, SplittingTwoOfFourRoomsMakesANewBillThatHoldsThem)
{
    const QString bill = openBill({QStringLiteral("A01"), QStringLiteral("A02"), QStringLiteral("A03"), QStringLiteral("A04")});
    // A discount of 0.8 on the original shows the new bill does not copy it: it gets 1.
    serverSql(QStringLiteral("update D_XFMaster set Discount=0.8 where BNo=?"), {bill});
    addLine(bill, QStringLiteral("A03"), QStringLiteral("绿茶"), "20", "1");
    addLine(bill, QStringLiteral("A01"), QStringLiteral("矿泉水"), "5", "1");
    // A01, the header's room, is not offered; only the other three can be split off.
    EXPECT_EQ(moves.splittableRooms(bill), (QStringList{QStringLiteral("A02"), QStringLiteral("A03"), QStringLiteral("A04")}));

    client.ui.prompter->answers = {true};
    QString created;
    ASSERT_EQ(moves.split(bill, {QStringLiteral("A03"), QStringLiteral("A04")}, &created), Outcome::Done);
    // The split asks question 2089 once before it writes.
    EXPECT_EQ(questions(), QStringList{message("2089")});

    ASSERT_FALSE(created.isEmpty());
    // XFMnum is 2 on both bills after splitting off two of the four rooms.
    EXPECT_EQ(header(bill, "XFMnum").toInt(), 2);
    EXPECT_EQ(header(created, "XFMnum").toInt(), 2);
    // The new header takes the first split room, no time yet, a full-price discount, this branch,
    // and GType -1.
    EXPECT_EQ(header(created, "R_ID").toString(), QStringLiteral("A03"));
    EXPECT_EQ(header(created, "RTime").toInt(), 0);
    EXPECT_EQ(headerMoney(created, "Discount"), money("1"));
    EXPECT_EQ(header(created, "EFD").toString(), Branch);
    EXPECT_EQ(header(created, "GType").toInt(), -1);
    // These header columns are copied unchanged from the original.
    for (const char* copied : {"RType", "JFType", "OpenUser", "OpenDate", "XFBeginDate", "MPrice", "TPrice", "InITotal", "MinTotal"})
        EXPECT_EQ(header(created, copied), header(bill, copied)) << copied;
    EXPECT_EQ(column(QStringLiteral("select R_ID from D_XFMasterRoom where BNo=? order by Aut_ID"), {created}),
              (QStringList{QStringLiteral("A03"), QStringLiteral("A04")}));
    // Only A03's green tea follows to the new header; A01's water stays behind.
    EXPECT_EQ(column(QStringLiteral("select G_Name from D_XFDetail where BNo=? and XFAut_ID=?"),
                     {created, header(created, "Aut_ID")}),
              QStringList{QStringLiteral("绿茶")});
    for (const char* room : {"A03", "A04"})
        EXPECT_EQ(roomBill(QString::fromLatin1(room)).toString(), created) << room;
    for (const char* room : {"A01", "A02"})
        EXPECT_EQ(roomBill(QString::fromLatin1(room)).toString(), bill) << room;
}

TEST_F(BillMoveTest, NothingIsSplitWithoutRoomsOrWithoutTheOperatorsYes)
{
    const QString bill = openBill({QStringLiteral("A01"), QStringLiteral("A02")});
    const QString before = snapshot();
    // An empty room list cancels without asking anything.
    EXPECT_EQ(moves.split(bill, {}), Outcome::Cancelled);
    EXPECT_TRUE(questions().isEmpty());
    client.ui.prompter->answers = {false};
    // With a room given, the operator's no cancels just as well, and nothing is written in either
    // case.
    EXPECT_EQ(moves.split(bill, {QStringLiteral("A02")}), Outcome::Cancelled);
    EXPECT_EQ(snapshot(), before);
}

} // namespace
