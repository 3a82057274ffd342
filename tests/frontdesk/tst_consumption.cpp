// The consumption window's work: lines and their totals, saving only into open bills, timed
// services and their technicians, gifts, returns and moves with their limits, the reason picker
// and the consumption slip.
#include "framework/grids/DataGrid.h"
#include "framework/grids/UBaseGridCol.h"
#include "frontdesk/BillLineColors.h"
#include "frontdesk/FrontDeskTestSupport.h"
#include "frontdesk/consumption/ConsumptionBill.h"
#include "frontdesk/consumption/UBaseRoomXF.h"
#include "frontdesk/consumption/UBaseRoomXFZD.h"
#include "frontdesk/consumption/UBaseRoomXFZS.h"
#include "frontdesk/openbill/BillOpening.h"
#include "frontdesk/reminders/ReminderPass.h"
#include "text/JetDate.h"
#include "framework/printing/SeedTemplates.h"
#include "framework/printing/UPrintDesign.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

using namespace kv;
using namespace kv::test;

namespace {

using SaveOutcome = ConsumptionBill::SaveOutcome;

// Fixture for the consumption tests. Bill A covers rooms A01 and A02, and bill B covers the hall
// room B01 of this branch. There is one plain goods item, one timed service, a free technician and
// one already in 上钟. The dialog hooks record what was asked, so a test can check the reason mode
// and the keypad limit as well as the result.
class ConsumptionTest : public FrontDeskTest {
protected:
    // Rooms, goods and technicians must exist before openBill runs, and the window bill must open
    // on bill A, so every test starts with the window showing bill A.
    void SetUp() override
    {
        FrontDeskTest::SetUp();
        addRoom(QStringLiteral("A01"));
        addRoom(QStringLiteral("A02"));
        addRoom(QStringLiteral("B01"), QStringLiteral("大厅"));
        // A second B01 under another branch's name lets the move tests show that findOpenBill
        // looks only at this branch.
        addRoom(QStringLiteral("B01"), QStringLiteral("大厅"), 0, {}, QStringLiteral("一分店"));
        addGoods(QStringLiteral("G001"), "20");
        // The 60 reappears as the new line's UseTime. This is the only goods item startService
        // accepts; G001 is refused with 2093.
        addGoods(QStringLiteral("S001"), "128", 60, false);
        addTechnician(QStringLiteral("J001"));
        // J002 starts in 上钟, so assigning J002 makes the bill ask 2069 first, while J001 is
        // assigned without a question.
        addTechnician(QStringLiteral("J002"), QStringLiteral("上钟"));
        // Bill A lists A02 besides its own room A01, which lets A02 lead to bill A when opening or
        // moving.
        billA = openBill(QStringLiteral("A01"), {QStringLiteral("A02")});
        billB = openBill(QStringLiteral("B01"));
        ASSERT_TRUE(bill.open(billA));
        // Stands in for the reason picker: it records the mode it was called with and returns the
        // current reason. A test clears reason to play an operator who picks none.
        dialogs().askReason = [this](int mode) {
            reasonModes << mode;
            return reason;
        };
        // Stands in for the keypad. Every call must be in amount mode, and the limit offered is
        // recorded. Queued entries are handed out in order, and an empty string comes back once
        // the queue is empty.
        dialogs().inputNumber = [this](bool amountMode, Money limit) {
            EXPECT_TRUE(amountMode);
            keypadLimits << limit;
            return keypad.isEmpty() ? QString() : keypad.takeFirst();
        };
    }

    // Shortcut to the session's dialog hooks, which SetUp and the tests replace.
    SessionDialogs& dialogs() { return session().dialogs(); }

    // A saved line of goods with the amount.
    void savedLine(const QString& goods, const char* amount)
    {
        ASSERT_TRUE(bill.addGoods(goods));
        bill.lines().edit();
        bill.lines().field("Amount").setAsMoney(money(amount));
        bill.lines().post();
        ASSERT_EQ(bill.save(), SaveOutcome::Saved);
        bill.lines().locate(QStringLiteral("G_ID;Amount"), QVariantList{goods, QVariant::fromValue(money(amount))});
    }

    QString employeeState(const QString& code)
    {
        // Reads EStatus straight from the server, so the check sees what startService or
        // stopService wrote, not what the window holds.
        return serverValue(QStringLiteral("select EStatus from B_Emp where EID=?"), {code}).toString();
    }

    // The window-less bill the tests drive. SetUp opens it on bill A.
    ConsumptionBill bill{session(), client.dm};
    QString billA;
    QString billB;
    // Ends in ';' just as the picker chains reasons, so it can be compared directly with the DMemo
    // a gift or return writes.
    QString reason = QStringLiteral("客人要求;");
    // One entry per askReason call; its size tells whether a step asked for a reason at all.
    QList<int> reasonModes;
    // Queue of keypad entries, taken from the front; anything left over is used by the next keypad
    // call.
    QStringList keypad;
    // One entry per keypad call, holding the bound offered: 1 for a new line, the negated
    // returnable amount for a return.
    QList<Money> keypadLimits;
};

} // namespace

TEST_F(ConsumptionTest, ALineTotalIsPriceTimesAmountTimesDiscount)
{
    // One line is reused for every row; each edit and post recomputes Total from the three fields
    // set below.
    ASSERT_TRUE(bill.addGoods(QStringLiteral("G001")));
    const struct {
        const char* price;
        const char* amount;
        const char* discount;
        const char* total;
    } cases[] = {
        {"20", "3", "0.8", "48"},
        {"12.35", "1", "0.875", "10.8063"},
        {"128", "-2", "1", "-256"},
        {"0", "5", "1", "0"},
        {"33.3333", "3", "1", "99.9999"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.total);
        bill.lines().edit();
        bill.lines().field("YPrice").setAsMoney(money(row.price));
        bill.lines().field("Amount").setAsMoney(money(row.amount));
        bill.lines().field("Discount").setAsMoney(money(row.discount));
        bill.lines().post();
        EXPECT_EQ(bill.lines().field("Total").asMoney(), money(row.total));
    }
}

TEST_F(ConsumptionTest, GoodsAreCopiedIntoANewLineOfTheBill)
{
    // The goods search returns S001 without showing anything, so addGoods() with no code takes
    // S001.
    dialogs().findGoods = [](const QString&, bool) { return QStringLiteral("S001"); };
    ASSERT_TRUE(bill.addGoods());
    const ClientDataset& line = bill.lines();
    // A line not yet saved has no Aut_ID; the colour rule and the edit rules both go by that null.
    EXPECT_TRUE(line.field("Aut_ID").isNull());
    EXPECT_EQ(line.field("BNo").asString(), billA);
    EXPECT_EQ(line.field("R_ID").asString(), QStringLiteral("A01"));
    // The line points at the bill header through XFAut_ID, so it needs the header the window
    // opened.
    EXPECT_EQ(line.field("XFAut_ID").asInteger(), bill.header().field("Aut_ID").asInteger());
    EXPECT_EQ(line.field("YPrice").asMoney(), money("128"));
    EXPECT_EQ(line.field("Total").asMoney(), money("128"));
    EXPECT_EQ(line.field("UseTime").asInteger(), 60);
    EXPECT_EQ(line.field("OpenUser").asString(), QStringLiteral("前台收银"));
    EXPECT_EQ(line.field("EFD").asString(), Branch);
    // An unknown code and a code carrying quotes both match no goods and add no line; the count
    // below stays at the single S001 line.
    EXPECT_FALSE(bill.addGoods(QStringLiteral("NONE")));
    EXPECT_FALSE(bill.addGoods(QStringLiteral("G001' or '1'='1")));
    EXPECT_EQ(bill.lines().recordCount(), 1);

    EXPECT_EQ(bill.save(), SaveOutcome::Saved);
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFDetail where BNo=? and G_ID='S001' and isStore=0"), {billA}), 1);
    // Once everything is stored a second save reports that nothing was left to save instead of
    // saving again.
    EXPECT_EQ(bill.save(), SaveOutcome::NothingToSave);
}

TEST_F(ConsumptionTest, OnlyUnsavedLinesAreDeletedOrGivenAnAmount)
{
    savedLine(QStringLiteral("G001"), "2");
    // Neither delete nor the keypad touches a stored line. The queued "5" is therefore still
    // waiting for the enterAmount on the new line below.
    EXPECT_FALSE(bill.deleteUnsavedLine());
    keypad << QStringLiteral("5");
    EXPECT_FALSE(bill.enterAmount());
    ASSERT_TRUE(bill.addGoods(QStringLiteral("G001")));
    EXPECT_TRUE(bill.enterAmount());
    EXPECT_EQ(bill.lines().field("Amount").asMoney(), money("5"));
    // Only the new line reached the keypad, and its bound was 1, the least amount a sale may have.
    EXPECT_EQ(keypadLimits, QList<Money>{money("1")}) << "at least one";
    EXPECT_TRUE(bill.deleteUnsavedLine());
    // Deleting the new line leaves only the stored one.
    EXPECT_EQ(bill.lines().recordCount(), 1);
}

TEST_F(ConsumptionTest, ABillSettledMeanwhileTakesNoMoreLines)
{
    ASSERT_TRUE(bill.addGoods(QStringLiteral("G001")));
    // The bill is settled on the server behind the window's back; isFinish=-1 marks a settled bill
    // in these tests.
    serverSql(QStringLiteral("update D_XFMaster set isFinish=-1 where BNo=?"), {billA});
    EXPECT_EQ(bill.save(), SaveOutcome::BillClosed);
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFDetail")), 0);
    // The refused save keeps the unsaved line in the window, so the operator's entry is still
    // there.
    EXPECT_TRUE(bill.hasChanges()) << "nothing the operator entered is lost from the window";

    ConsumptionBill again(session(), client.dm);
    // A settled bill cannot be opened, and neither can a bill number that does not exist.
    EXPECT_FALSE(again.open(billA));
    EXPECT_FALSE(again.open(QStringLiteral("XF-NONE")));
}

TEST_F(ConsumptionTest, AnotherRoomOfTheBillOpensTheBillsLines)
{
    savedLine(QStringLiteral("G001"), "1");
    ConsumptionBill second(session(), client.dm);
    ASSERT_TRUE(second.open(billA));   // as from the tile of A02, which holds bill A
    // Opened through the second room, the window still reports the bill's own room A01 and shows
    // its one stored line.
    EXPECT_EQ(second.roomId(), QStringLiteral("A01"));
    EXPECT_EQ(second.lines().recordCount(), 1);
}

TEST_F(ConsumptionTest, ATechnicianWhoIsNotFreeIsAssignedOnlyWhenTheOperatorAgrees)
{
    ASSERT_TRUE(bill.addGoods(QStringLiteral("S001")));
    // The prompter answers no, then yes, to the two 2069 questions that assigning the busy J002
    // raises.
    client.ui.prompter->answers = {false, true};
    EXPECT_FALSE(bill.assignTechnician(QStringLiteral("J002")));
    EXPECT_TRUE(bill.lines().field("EID").isNull());
    EXPECT_TRUE(bill.assignTechnician(QStringLiteral("J002")));
    EXPECT_EQ(bill.lines().field("EName").asString(), QStringLiteral("技师J002"));
    EXPECT_EQ(questions(), (QStringList{message("2069"), message("2069")}));
    EXPECT_TRUE(bill.assignTechnician(QStringLiteral("J001")));
    EXPECT_EQ(questions().size(), 2) << "a free technician is assigned without asking";
    EXPECT_EQ(bill.lines().field("EID").asString(), QStringLiteral("J001"));
    // Assigning only fills the line; the technician's state changes when the service starts.
    EXPECT_EQ(employeeState(QStringLiteral("J001")), QStringLiteral("空闲")) << "assigning changes no state";
    // A technician code that does not exist is refused.
    EXPECT_FALSE(bill.assignTechnician(QStringLiteral("J404")));
}

TEST_F(ConsumptionTest, StartingAndStoppingAServiceSavesAndThenMovesTheTechnician)
{
    ASSERT_TRUE(bill.addGoods(QStringLiteral("S001")));
    ASSERT_TRUE(bill.assignTechnician(QStringLiteral("J001")));
    // No then yes to the 2075 question. A start the operator accepts saves the line with BeginDate
    // set and moves J001 to 上钟.
    client.ui.prompter->answers = {false, true};
    EXPECT_FALSE(bill.startService()) << "the operator said no";
    EXPECT_TRUE(bill.startService());
    EXPECT_EQ(questions(), (QStringList{message("2075"), message("2075")}));
    EXPECT_EQ(employeeState(QStringLiteral("J001")), QStringLiteral("上钟"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFDetail where BeginDate is not null and EID='J001'")), 1);
    // A line that already has BeginDate is refused before any question is asked, so the question
    // count stays at two.
    EXPECT_FALSE(bill.startService()) << "a started service starts once";
    EXPECT_EQ(questions().size(), 2);

    // Moves the clock 65 minutes 40 seconds past the start; stopService stores this as 66 minutes
    // of TotalTime and frees J001.
    session().setClock([] { return FixedNow.addSecs(65 * 60 + 40); });
    EXPECT_TRUE(bill.stopService());
    EXPECT_EQ(serverValue(QStringLiteral("select TotalTime from D_XFDetail where EID='J001'")).toInt(), 66);
    EXPECT_EQ(employeeState(QStringLiteral("J001")), QStringLiteral("空闲"));
    // J001 is put back in 上钟 on the server to show that a refused second stop leaves the state
    // alone.
    serverSql(QStringLiteral("update B_Emp set EStatus='上钟' where EID='J001'"));
    EXPECT_FALSE(bill.stopService()) << "an ended service stays ended";
    EXPECT_EQ(employeeState(QStringLiteral("J001")), QStringLiteral("上钟"));
}

// The board's pass rewrites the minutes of a running service; the window open across it still
// stops the service, and a service stopped elsewhere meanwhile is not stopped again.
TEST_F(ConsumptionTest, AServiceIsStoppedFromAWindowOpenAcrossTheBoardsRefreshPass)
{
    ASSERT_TRUE(bill.addGoods(QStringLiteral("S001")));
    ASSERT_TRUE(bill.assignTechnician(QStringLiteral("J001")));
    client.ui.prompter->answers = {true};
    ASSERT_TRUE(bill.startService());
    session().setClock([] { return FixedNow.addSecs(30 * 60); });
    // The reminder pass writes 30 minutes into the running line on the server, so the row the
    // window holds is no longer the stored one.
    ReminderPass(session(), client.dm).run();
    ASSERT_EQ(serverValue(QStringLiteral("select TotalTime from D_XFDetail where EID='J001'")).toInt(), 30);

    session().setClock([] { return FixedNow.addSecs(65 * 60 + 40); });
    // The messages are joined into the failure text so a refused stop shows why.
    ASSERT_TRUE(bill.stopService()) << messages().join(u'|').toStdString();

    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(serverValue(QStringLiteral("select TotalTime from D_XFDetail where EID='J001'")).toInt(), 66);
    EXPECT_EQ(serverValue(QStringLiteral("select EndDate from D_XFDetail where EID='J001'")).toDouble(),
              toJetDays(FixedNow.addSecs(65 * 60 + 40)));
    EXPECT_EQ(employeeState(QStringLiteral("J001")), QStringLiteral("空闲"));
    EXPECT_FALSE(bill.lines().field("EndDate").isNull()) << "the window shows the service ended";
    // After the stop, the window's copy of the line matches what was stored, so there is nothing
    // unsaved.
    EXPECT_FALSE(bill.hasChanges());

    // J001's next service is ended on the technician board while this window shows it running.
    ASSERT_TRUE(bill.addGoods(QStringLiteral("S001")));
    ASSERT_TRUE(bill.assignTechnician(QStringLiteral("J001")));
    client.ui.prompter->answers = {true};
    ASSERT_TRUE(bill.startService());
    // Plays the technician board ending this service first, with 5 minutes, and then J001 being
    // taken for another service.
    serverSql(QStringLiteral("update D_XFDetail set EndDate=?,TotalTime=5 where EndDate is null"), {FixedNow});
    serverSql(QStringLiteral("update B_Emp set EStatus='上钟' where EID='J001'"));
    // Stopping is refused with 9341, the 5 minutes stay, and J001 stays in 上钟.
    EXPECT_FALSE(bill.stopService());
    EXPECT_EQ(messages(), QStringList{message("9341")});
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from D_XFDetail where TotalTime=5")).toInt(), 1);
    EXPECT_EQ(employeeState(QStringLiteral("J001")), QStringLiteral("上钟")) << "serving someone else by now";
    EXPECT_FALSE(bill.lines().field("EndDate").isNull()) << "the window shows the line as stored";
}

// Two workstations change one line: different columns are both kept, the same column refuses the
// second.
TEST_F(ConsumptionTest, TwoWorkstationsChangingOneLine)
{
    savedLine(QStringLiteral("S001"), "1");
    // A second client on the same server with its own session and datasets, so its window holds
    // its own copy of the line.
    SecondWorkstation other(server);
    ConsumptionBill second(other.session, other.dm);
    ASSERT_TRUE(second.open(billA));

    ASSERT_TRUE(bill.assignTechnician(QStringLiteral("J001")));
    ASSERT_EQ(bill.save(), SaveOutcome::Saved);
    // The second workstation needs its own reason hook, since the fixture's hook only serves the
    // first session.
    other.session.dialogs().askReason = [](int) { return QStringLiteral("客人要求;"); };
    ASSERT_TRUE(second.giveAway());
    ASSERT_EQ(second.save(), SaveOutcome::Saved) << "the gift writes other columns than the technician";
    // The gift's name and price and the first workstation's technician are all kept on the one
    // row.
    EXPECT_EQ(column(QStringLiteral("select EID || ' ' || G_Name || ' ' || YPrice from D_XFDetail")),
              QStringList{QStringLiteral("J001 商品S001[赠] 0.0")});

    addTechnician(QStringLiteral("J003"));
    // The busy J002 needs the one yes; J003 was just added and is assigned without asking.
    client.ui.prompter->answers = {true};
    ASSERT_TRUE(bill.assignTechnician(QStringLiteral("J002")));
    ASSERT_TRUE(second.assignTechnician(QStringLiteral("J003")));
    ASSERT_EQ(bill.save(), SaveOutcome::Saved);
    // Both windows changed EID. The later save is refused, message 1030 is shown on the second
    // workstation, and the server keeps J002.
    EXPECT_EQ(second.saveAndReport(), SaveOutcome::Failed);
    EXPECT_EQ(other.ui.prompter->messages(), QStringList{other.session.GetMessageText(QStringLiteral("china"), QStringLiteral("1030"))});
    EXPECT_EQ(serverValue(QStringLiteral("select EID from D_XFDetail")).toString(), QStringLiteral("J002"));
}

// One way of changing bill A's lines into an amount that must be refused; code is the message
// expected for it.
struct AmountCase {
    const char* name;
    const char* code;
    // Changes the lines of a window on the bill whose line of 3 x G001 is stored.
    std::function<void(ConsumptionBill&, QStringList& keypad)> change;
};

void setAmount(ConsumptionBill& lines, const char* amount)
{
    // Changes the line under the cursor, whatever it is.
    lines.lines().edit();
    lines.lines().field("Amount").setAsMoney(money(amount));
    lines.lines().post();
}

void onStoredLine(ConsumptionBill& lines)
{
    // The stored sale keeps the plain name, while returns carry the [退] mark, so this finds the
    // sold line. The ASSERT only leaves this helper.
    ASSERT_TRUE(lines.lines().locate(QStringLiteral("G_Name"), QStringLiteral("商品G001")));
}

// No path stores a sale of 0 or less, raises a stored line or returns beyond what was sold.
TEST_F(ConsumptionTest, NoSaveStoresAnAmountNoSaleOrReturnCanHave)
{
    savedLine(QStringLiteral("G001"), "3");
    // Snapshot of every stored line; each refused case must leave it exactly as it is.
    const QString stored = column(QStringLiteral("select G_Name || ' ' || Amount from D_XFDetail order by Aut_ID")).join(u'|');
    const AmountCase cases[] = {
        {"NewLineBelowZero", "9340", [](ConsumptionBill& lines, QStringList&) {
             lines.addGoods(QStringLiteral("G001"));
             setAmount(lines, "-5");
         }},
        {"NewLineOfZero", "9340", [](ConsumptionBill& lines, QStringList&) {
             lines.addGoods(QStringLiteral("G001"));
             setAmount(lines, "0");
         }},
        {"StoredLineRaised", "9340", [](ConsumptionBill& lines, QStringList&) {
             onStoredLine(lines);
             setAmount(lines, "5");
         }},
        {"StoredLineBelowZero", "9340", [](ConsumptionBill& lines, QStringList&) {
             onStoredLine(lines);
             setAmount(lines, "-1");
         }},
        {"ReturnRaisedBeyondTheSale", "9173", [](ConsumptionBill& lines, QStringList& keypad) {
             onStoredLine(lines);
             keypad << QStringLiteral("3");
             ASSERT_TRUE(lines.returnLine());
             setAmount(lines, "-4");
         }},
        {"ReturnTurnedIntoASale", "9173", [](ConsumptionBill& lines, QStringList& keypad) {
             onStoredLine(lines);
             keypad << QStringLiteral("1");
             ASSERT_TRUE(lines.returnLine());
             setAmount(lines, "2");
         }},
    };
    for (const AmountCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Clears earlier prompts so messages() holds only this case's refusal.
        client.ui.prompter->prompts.clear();
        // A fresh window per case. The refused changes stay in the window that is dropped at the
        // end of the iteration and do not reach the next case.
        ConsumptionBill lines(session(), client.dm);
        ASSERT_TRUE(lines.open(billA));
        row.change(lines, keypad);
        EXPECT_EQ(lines.saveAndReport(), SaveOutcome::BadAmount);
        EXPECT_EQ(messages(), QStringList{message(row.code)});
        EXPECT_TRUE(lines.hasChanges()) << "the window keeps what was entered";
        EXPECT_EQ(column(QStringLiteral("select G_Name || ' ' || Amount from D_XFDetail order by Aut_ID")).join(u'|'), stored);
    }
}

// The grid takes what the keypad takes: a quantity of at least one.
TEST_F(ConsumptionTest, AnAmountTypedIntoTheGridBelowOneIsRefusedOnSaving)
{
    TFrmBaseRoomXF window(session(), client.dm);
    window.BillNo = billA;
    ASSERT_TRUE(window.prepare());
    window.show();
    ASSERT_TRUE(window.bill().addGoods(QStringLiteral("G001")));
    QTableView& view = *window.grid()->view();
    // The model row follows the dataset's current row, so this is the Amount cell of the line just
    // added.
    const QModelIndex amount =
        view.model()->index(window.bill().lines().currentRow(), window.grid()->columnOfField(QStringLiteral("Amount")));
    // Fractions below one are refused like zero and negatives, matching the keypad's bound of 1.
    for (const char* typed : {"-5", "0", "0.01", "0.99"}) {
        SCOPED_TRACE(typed);
        client.ui.prompter->prompts.clear();
        ASSERT_TRUE(view.model()->setData(amount, QString::fromLatin1(typed), Qt::EditRole));
        // The cell accepts the value and Total is recomputed at once; the refusal only comes with
        // the save.
        EXPECT_EQ(window.bill().lines().field("Total").asMoney(), money("20") * money(typed));

        // sptOK is the window's save button. The refused save keeps the window open and stores
        // nothing.
        click(window, "sptOK");

        EXPECT_EQ(messages(), QStringList{message("9340")});
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFDetail")), 0);
    }
    // The amount 1 is accepted and the stored total is 1 × 20.
    ASSERT_TRUE(view.model()->setData(amount, QStringLiteral("1"), Qt::EditRole));
    click(window, "sptOK");
    EXPECT_EQ(serverMoney(QStringLiteral("select Total from D_XFDetail")), money("20"));
}

TEST_F(ConsumptionTest, OnlyTimedServicesStart)
{
    ASSERT_TRUE(bill.addGoods(QStringLiteral("G001")));
    // A line of plain goods cannot start, and the refusal comes with 2093 before any question.
    EXPECT_FALSE(bill.startService());
    EXPECT_EQ(messages(), QStringList{message("2093")});
    EXPECT_TRUE(questions().isEmpty());
}

TEST_F(ConsumptionTest, AStartThatCannotBeSavedLeavesTheTechnicianFree)
{
    ASSERT_TRUE(bill.addGoods(QStringLiteral("S001")));
    ASSERT_TRUE(bill.assignTechnician(QStringLiteral("J001")));
    // Settling the bill first makes the start's save fail after the operator has said yes.
    serverSql(QStringLiteral("update D_XFMaster set isFinish=-1 where BNo=?"), {billA});
    client.ui.prompter->answers = {true};
    EXPECT_FALSE(bill.startService());
    EXPECT_EQ(messages(), QStringList{message("9171")});
    // The save failed with 9171, and J001 is still 空闲, so no state was written.
    EXPECT_EQ(employeeState(QStringLiteral("J001")), QStringLiteral("空闲"));
}

TEST_F(ConsumptionTest, AGiftCostsNothingAndKeepsItsReason)
{
    ASSERT_TRUE(bill.addGoods(QStringLiteral("G001")));
    EXPECT_TRUE(bill.giveAway());
    // A gift adds the [赠] mark to the name, zeroes price and total, and keeps the chosen reason in
    // DMemo.
    EXPECT_EQ(bill.lines().field("G_Name").asString(), QStringLiteral("商品G001[赠]"));
    EXPECT_EQ(bill.lines().field("YPrice").asMoney(), Money());
    EXPECT_EQ(bill.lines().field("Total").asMoney(), Money());
    EXPECT_EQ(bill.lines().field("DMemo").asString(), QStringLiteral("客人要求;"));
    // The gift asked for a reason in mode 0, the consumption reasons.
    EXPECT_EQ(reasonModes, QList<int>{0});
    // The line is already a gift; the second call is refused before asking for a reason again.
    EXPECT_FALSE(bill.giveAway()) << "nothing left to give";
    EXPECT_EQ(reasonModes.size(), 1);

    ASSERT_TRUE(bill.addGoods(QStringLiteral("G001")));
    // An empty reason counts as none picked, so the line keeps its price of 20.
    reason.clear();
    EXPECT_FALSE(bill.giveAway()) << "no reason, no gift";
    EXPECT_EQ(bill.lines().field("YPrice").asMoney(), money("20"));
}

TEST_F(ConsumptionTest, ReturnsNeverExceedWhatTheLineSold)
{
    savedLine(QStringLiteral("G001"), "3");
    keypad << QStringLiteral("2");
    // Returning 2 of the 3 adds a return line: [退] in the name, amount −2, total −40, and the
    // reason in DMemo.
    ASSERT_TRUE(bill.returnLine());
    EXPECT_EQ(bill.lines().field("G_Name").asString(), QStringLiteral("商品G001[退]"));
    EXPECT_EQ(bill.lines().field("Amount").asMoney(), money("-2"));
    EXPECT_EQ(bill.lines().field("Total").asMoney(), money("-40"));
    EXPECT_EQ(bill.lines().field("DMemo").asString(), QStringLiteral("客人要求;"));
    ASSERT_EQ(bill.save(), SaveOutcome::Saved);
    // The sold line on the server keeps its 3; the return stands as a line of its own.
    EXPECT_EQ(serverMoney(QStringLiteral("select Amount from D_XFDetail where G_Name='商品G001'")), money("3"))
        << "the returned line keeps its amount";

    bill.lines().locate(QStringLiteral("G_Name"), QStringLiteral("商品G001"));
    // Returnable is what was sold minus what was returned so far: 3 − 2 = 1.
    EXPECT_EQ(bill.returnableAmount(), money("1"));
    const struct {
        const char* typed;
        bool accepted;
    } cases[] = {{"2", false}, {"0", false}, {"-2", false}, {"x", false}, {"1", true}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.typed);
        bill.lines().locate(QStringLiteral("G_Name"), QStringLiteral("商品G001"));
        keypad = QStringList{QString::fromLatin1(row.typed)};
        EXPECT_EQ(bill.returnLine(), row.accepted);
    }
    // The keypad bound is the negated returnable amount: −3 for the first return, then −1 for each
    // of the five tries.
    EXPECT_EQ(keypadLimits, (QList<Money>{money("-3"), money("-1"), money("-1"), money("-1"), money("-1"), money("-1")}));
    // Only the four refused tries show 9173; the accepted 1 adds no message.
    EXPECT_EQ(messages(), QStringList(4, message("9173")));

    bill.lines().locate(QStringLiteral("G_Name"), QStringLiteral("商品G001"));
    // With nothing left to return, the call is refused with one more message.
    EXPECT_FALSE(bill.returnLine()) << "everything is back";
    EXPECT_EQ(messages().size(), 5);
}

TEST_F(ConsumptionTest, ALineOfOneIsReturnedWithoutAskingTheQuantity)
{
    savedLine(QStringLiteral("G001"), "1");
    // A stored line of 1 is returned in full without the keypad, since there is no other quantity
    // to choose.
    ASSERT_TRUE(bill.returnLine());
    EXPECT_TRUE(keypadLimits.isEmpty());
    EXPECT_EQ(bill.lines().field("Amount").asMoney(), money("-1"));

    ASSERT_TRUE(bill.addGoods(QStringLiteral("G001")));
    const int lines = bill.lines().recordCount();
    // A return on an unsaved line only removes it. No reason is asked, so reasonModes still holds
    // the single ask from the return above.
    EXPECT_TRUE(bill.returnLine()) << "an unsaved line is simply removed";
    EXPECT_EQ(bill.lines().recordCount(), lines - 1);
    EXPECT_EQ(reasonModes.size(), 1);
}

TEST_F(ConsumptionTest, MovingPartOfALineWritesBothBillsAndOneLogLine)
{
    savedLine(QStringLiteral("G001"), "3");
    // A stored line may be moved, and findOpenBill maps the room B01 to bill B.
    ASSERT_TRUE(bill.canMove());
    const std::optional<MoveTarget> target = bill.findOpenBill(QStringLiteral("B01"));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->billNo, billB);

    // Moves 1 of the 3 into bill B in one save.
    ASSERT_EQ(bill.moveLine(*target, money("1")), SaveOutcome::Saved);

    // Bill A's line keeps 2 at 2 × 20 = 40, and its DMemo names the target room and the quantity.
    EXPECT_EQ(serverMoney(QStringLiteral("select Amount from D_XFDetail where BNo=?"), {billA}), money("2"));
    EXPECT_EQ(serverValue(QStringLiteral("select DMemo from D_XFDetail where BNo=?"), {billA}).toString(),
              QStringLiteral("此消费单转单到： B01 数量：1"));
    EXPECT_EQ(serverMoney(QStringLiteral("select Total from D_XFDetail where BNo=?"), {billA}), money("40"));
    EXPECT_EQ(serverMoney(QStringLiteral("select Amount from D_XFDetail where BNo=?"), {billB}), money("1"));
    EXPECT_EQ(serverValue(QStringLiteral("select R_ID from D_XFDetail where BNo=?"), {billB}).toString(), QStringLiteral("B01"));
    // The new line in bill B hangs on bill B's header, whose Aut_ID the target carries.
    EXPECT_EQ(serverValue(QStringLiteral("select XFAut_ID from D_XFDetail where BNo=?"), {billB}).toLongLong(), target->autId);
    EXPECT_EQ(serverValue(QStringLiteral("select DMemo from D_XFDetail where BNo=?"), {billB}).toString(),
              QStringLiteral("此消费单由： A01转单转入 数量：1"));
    // The moved line is stored in bill B with isStore set, unlike the line added in the copy test.
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFDetail where BNo=? and isStore<>0"), {billB}), 1);
    // One log row, kept under bill A with the target room B01.
    EXPECT_EQ(column(QStringLiteral("select HLOG from D_XFLog where BNo=? and R_ID='B01'"), {billA}),
              QStringList{QStringLiteral("转单单操作:A01转到 B01  备注: 商品G001 数量 1")});
    // The window reads bill A's lines again and still shows the one line.
    EXPECT_EQ(bill.lines().recordCount(), 1) << "the lines are read again";
}

TEST_F(ConsumptionTest, AMoveFindsOnlyOneOpenBillOfThisBranch)
{
    addRoom(QStringLiteral("C01"));
    // A room without an open bill gives no target, nor does an unknown room.
    EXPECT_FALSE(bill.findOpenBill(QStringLiteral("C01"))) << "a free room";
    EXPECT_FALSE(bill.findOpenBill(QStringLiteral("X9")));
    const std::optional<MoveTarget> secondRoom = bill.findOpenBill(QStringLiteral("A02"));
    ASSERT_TRUE(secondRoom) << "a room listed on a bill leads to that bill";
    // A02 is listed on bill A, so it leads to bill A, reported by its own room A01.
    EXPECT_EQ(secondRoom->billRoom, QStringLiteral("A01"));
    serverSql(QStringLiteral("update D_XFMaster set isFinish=-1 where BNo=?"), {billB});
    // Once bill B is settled, B01 gives no target, even though the other branch also has a room
    // B01.
    EXPECT_FALSE(bill.findOpenBill(QStringLiteral("B01"))) << "B01 of 一分店 has no bill, ours is settled";
}

TEST_F(ConsumptionTest, AMoveIntoABillSettledMeanwhileIsNotStoredNorLogged)
{
    savedLine(QStringLiteral("G001"), "3");
    const MoveTarget target = *bill.findOpenBill(QStringLiteral("B01"));
    // −1 and more than the 3 on the line are refused before anything is written.
    EXPECT_EQ(bill.moveLine(target, money("-1")), SaveOutcome::NothingToSave);
    EXPECT_EQ(bill.moveLine(target, money("4")), SaveOutcome::NothingToSave);
    serverSql(QStringLiteral("update D_XFMaster set isFinish=-1 where BNo=?"), {billB});
    // The target bill was settled after it was found. The move is refused as closed: bill B gets
    // no line, bill A keeps 3, and nothing is logged.
    EXPECT_EQ(bill.moveLine(target, money("1")), SaveOutcome::BillClosed);
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFDetail where BNo=?"), {billB}), 0);
    EXPECT_EQ(serverMoney(QStringLiteral("select Amount from D_XFDetail where BNo=?"), {billA}), money("3"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFLog")), 0);
}

TEST_F(ConsumptionTest, TheMoveDialogChecksRoomAndAmount)
{
    savedLine(QStringLiteral("G001"), "3");
    const struct {
        const char* amount;
        const char* room;
        const char* code;
    } cases[] = {
        {"4", "B01", "2073"}, {"2", "", "2071"}, {"2", "C9", "2072"},
        {"0", "B01", "2074"}, {"-1", "B01", "2074"}, {"", "B01", "2074"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.code);
        client.ui.prompter->prompts.clear();
        // A new dialog per case over the fixture's bill, each starting from the line under the
        // cursor.
        TFrmBaseRoomXFZD dialog(session(), bill);
        dialog.RoomID = QStringLiteral("A01");
        dialog.show();
        // The amount field starts with the line's whole amount.
        EXPECT_EQ(child<QLineEdit>(dialog, "edtAmount").text(), QStringLiteral("3"));
        setText(dialog, "edtAmount", QString::fromLatin1(row.amount));
        setText(dialog, "edtRID", QString::fromLatin1(row.room));
        dialog.confirm();
        EXPECT_EQ(messages(), QStringList{message(row.code)});
        EXPECT_FALSE(dialog.Saved);
        // An amount past the line's 3 is put back to 3 in the field.
        if (QByteArray(row.code) == "2073") {
            EXPECT_EQ(child<QLineEdit>(dialog, "edtAmount").text(), QStringLiteral("3"));
        }
    }
    // The last dialog shows that a fractional amount within the line is accepted. The dialog only
    // records the amount and the target bill for its caller.
    TFrmBaseRoomXFZD dialog(session(), bill);
    dialog.show();
    setText(dialog, "edtAmount", QStringLiteral("1.5"));
    setText(dialog, "edtRID", QStringLiteral("B01"));
    dialog.confirm();
    EXPECT_TRUE(dialog.Saved);
    EXPECT_EQ(dialog.MoveAmount, money("1.5"));
    EXPECT_EQ(dialog.Target.billNo, billB);
}

TEST_F(ConsumptionTest, TheSlipPrintsTheHeaderAndTheLinesWithItsTemplate)
{
    PrintRequest printed;
    // Captures the print request instead of printing, so the template and datasets can be checked.
    dialogs().printWithTemplate = [&printed](const PrintRequest& request) { printed = request; };
    bill.print(nullptr);
    EXPECT_EQ(printed.templateNumber, QStringLiteral("8830091"));
    ASSERT_EQ(printed.datasets.size(), 2u);
    EXPECT_EQ(printed.datasets.at(0).name, QStringLiteral("TCDMaster"));
    EXPECT_EQ(printed.datasets.at(1).name, QStringLiteral("TCD"));
    // The second dataset is the window's own lines dataset, not a copy.
    EXPECT_EQ(printed.datasets.at(1).dataset, &bill.lines()) << "the lines drive the master band";

    // The slip that comes with the program finds every field it prints in these datasets.
    ASSERT_TRUE(bill.addGoods(QStringLiteral("G001")));
    ASSERT_EQ(bill.save(), SaveOutcome::Saved);
    // The slip is loaded with the templates shipped in the program and the captured request. No
    // warnings means every field the template prints was found in the two datasets.
    installSeedTemplates(session());
    TFrmPrintDesign window(session());
    window.setRequest(printed);
    window.PrepareForForm(printed.templateNumber);
    window.show();
    window.ShowOrPrint(TFrmPrintDesign::ShowMode::Load);
    const report::PageModel& slip = window.pages();
    EXPECT_TRUE(slip.warnings.isEmpty()) << slip.warnings.join(u'\n').toStdString();
    ASSERT_FALSE(slip.pages.empty());
    // The first page must show the stored goods' name, which reaches the slip through the lines.
    EXPECT_TRUE(slip.pages.front().texts().join(u' ').contains(QStringLiteral("商品G001")))
        << slip.pages.front().texts().join(u' ').toStdString();
}

TEST_F(ConsumptionTest, TheWindowRefusesASettledBillAndSavesWithF4)
{
    TileWindows tiles(session());
    // Registers the consumption window as the tile's factory, so tiles.run builds a
    // TFrmBaseRoomXF.
    tiles.add(tile::Consumption, [this](QWidget* owner, const TileRequest&) -> TFrmBase* {
        return new TFrmBaseRoomXF(session(), client.dm, owner);
    });
    // Runs when the window is shown: it adds G001 and saves, as F4 would.
    client.ui.runner->scripts << [](QDialog& dialog) {
        auto& window = static_cast<TFrmBaseRoomXF&>(dialog);
        ASSERT_TRUE(window.bill().addGoods(QStringLiteral("G001")));
        window.save();
    };
    // Opened from A02 onto bill A. The save shows 1029 and stores one line; tiles.run reports
    // false.
    EXPECT_FALSE(tiles.run(tile::Consumption, nullptr, {QStringLiteral("A02"), billA, false, -1}));
    EXPECT_EQ(messages(), QStringList{message("1029")});
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFDetail where BNo=?"), {billA}), 1);

    serverSql(QStringLiteral("update D_XFMaster set isFinish=-1 where BNo=?"), {billA});
    // With bill A settled, the window refuses with 9171 before it is shown, so the runner still
    // counts only the first window.
    tiles.run(tile::Consumption, nullptr, {QStringLiteral("A01"), billA, false, -1});
    EXPECT_EQ(client.ui.runner->shown.size(), 1) << "a settled bill is not shown";
    EXPECT_EQ(messages().last(), message("9171"));
}

TEST_F(ConsumptionTest, TheLineGridMarksAndEditsOnlyUnsavedLinesAndKeepsItsColumnSettings)
{
    TFrmBaseRoomXF window(session(), client.dm);
    window.BillNo = billA;
    window.RoomID = QStringLiteral("A01");
    ASSERT_TRUE(window.prepare());
    window.show();
    DataGrid& grid = *window.grid();
    ASSERT_TRUE(window.bill().addGoods(QStringLiteral("G001")));
    const int row = window.bill().lines().currentRow();
    // An unsaved line is blue and can be edited in the grid.
    EXPECT_EQ(grid.rowColors(row).text, QColor(Qt::blue));
    EXPECT_TRUE(grid.isRowEditable(row));
    ASSERT_EQ(window.bill().save(), SaveOutcome::Saved);
    // The same row turns black and read-only once saved.
    EXPECT_EQ(grid.rowColors(row).text, QColor(Qt::black));
    EXPECT_FALSE(grid.isRowEditable(row)) << "saved lines are corrected by returns";

    // Plays the column editor opened by sbtField: it hides DMemo for the FrmBaseRoomXF table and
    // saves the setting.
    client.ui.runner->scripts << [](QDialog& dialog) {
        auto& editor = static_cast<TFrmBaseGridCol&>(dialog);
        EXPECT_EQ(editor.TableName(), QStringLiteral("FrmBaseRoomXF"));
        ASSERT_TRUE(editor.rows().locate(QStringLiteral("FileName"), QStringLiteral("DMemo")));
        editor.rows().edit();
        editor.rows().field(QStringLiteral("isShow1")).setAsBoolean(false);
        editor.save();
    };
    click(window, "sbtField");
    EXPECT_FALSE(grid.column(grid.columnOfField(QStringLiteral("DMemo"))).visible);
    // Amount stays editable as a column; rows are locked one by one.
    EXPECT_FALSE(grid.column(grid.columnOfField(QStringLiteral("Amount"))).readOnly);

    // A new window reads the stored column settings, so DMemo stays hidden.
    TFrmBaseRoomXF again(session(), client.dm);
    again.BillNo = billA;
    ASSERT_TRUE(again.prepare());
    again.show();
    EXPECT_FALSE(again.grid()->column(again.grid()->columnOfField(QStringLiteral("DMemo"))).visible);
}

// A quantity past its bound is refused where it is typed, with a message naming the bound: the
// grid's cell takes no more digits than the bound has, and a value past it in the cell or from
// the keypad is refused; letters never reach the cell.
TEST_F(ConsumptionTest, AQuantityPastItsBoundIsRefusedInTheGridAndFromTheKeypad)
{
    TFrmBaseRoomXF window(session(), client.dm);
    window.BillNo = billA;
    window.RoomID = QStringLiteral("A01");
    ASSERT_TRUE(window.prepare());
    window.show();
    ClientDataset& lines = window.bill().lines();
    ASSERT_TRUE(window.bill().addGoods(QStringLiteral("G001")));
    QTableView& view = *window.grid()->view();
    const QModelIndex amount = view.model()->index(lines.currentRow(), window.grid()->columnOfField(QStringLiteral("Amount")));
    // Opens the Amount cell's editor, types into it, records what the editor shows, then commits
    // with Enter.
    const auto typeIntoCell = [&](const QString& keys) {
        view.setCurrentIndex(amount);
        view.edit(amount);
        auto* editor = view.findChild<QLineEdit*>();
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return QString();
        editor->clear();
        QTest::keyClicks(editor, keys);
        QCoreApplication::processEvents();   // a refused key is answered once its handling is over
        const QString shown = editor->text();
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();   // the delegate commits on Enter a moment later
        // Deletes the closed editor so the next findChild cannot return the old one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return shown;
    };
    // The bound refusal names the field and the bound 99999.
    const QString refusal = message("9420").arg(QStringLiteral("数量"), QStringLiteral("99999"));

    EXPECT_EQ(typeIntoCell(QStringLiteral("abc")), QString()) << "letters never reach the cell";
    EXPECT_TRUE(messages().isEmpty()) << "letters are no number: the cell just ignores them";
    EXPECT_EQ(typeIntoCell(QStringLiteral("4")), QStringLiteral("4"));
    // The sixth digit is refused with the bound, and the cell keeps what it held: five of the
    // twelve digits typed are no more meant than the other seven.
    EXPECT_EQ(typeIntoCell(QStringLiteral("999999999999")), QStringLiteral("4"));
    EXPECT_EQ(messages(), QStringList{refusal}) << "one message for the whole slip";
    EXPECT_EQ(lines.field("Amount").asMoney(), money("4"));
    // 99999.5 fits into the cell but exceeds the bound when committed. It is refused with the same
    // message, and Amount stays 4.
    EXPECT_EQ(typeIntoCell(QStringLiteral("99999.5")), QStringLiteral("99999.5"));
    EXPECT_EQ(messages(), (QStringList{refusal, refusal}));
    EXPECT_EQ(lines.field("Amount").asMoney(), money("4"));

    // The keypad applies the same bound and message; 100000 leaves Amount at 4.
    keypad << QStringLiteral("100000");
    EXPECT_FALSE(window.bill().enterAmount());
    EXPECT_EQ(messages(), (QStringList{refusal, refusal, refusal}));
    EXPECT_EQ(lines.field("Amount").asMoney(), money("4"));

    EXPECT_EQ(typeIntoCell(QStringLiteral("3")), QStringLiteral("3"));
    // A value within the bound is taken and Total follows: 3 × 20 = 60.
    EXPECT_EQ(lines.field("Total").asMoney(), money("60"));
}

// Esc with unsaved lines asks before the window closes: No keeps the lines and the window, Yes
// closes without saving. Without unsaved lines Esc closes at once.
TEST_F(ConsumptionTest, EscWithUnsavedLinesAsksBeforeDroppingThem)
{
    TFrmBaseRoomXF window(session(), client.dm);
    window.BillNo = billA;
    window.RoomID = QStringLiteral("A01");
    ASSERT_TRUE(window.prepare());
    window.show();
    ASSERT_TRUE(window.bill().addGoods(QStringLiteral("G001")));

    // No to 9422 keeps the window and the unsaved line.
    client.ui.prompter->answers = {false};
    QTest::keyClick(window.grid()->view(), Qt::Key_Escape);
    EXPECT_EQ(client.ui.prompter->questions(), QStringList{message("9422")});
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.bill().lines().recordCount(), 1);

    // Yes closes the window, and the unsaved line is never stored.
    client.ui.prompter->answers = {true};
    QTest::keyClick(window.grid()->view(), Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(count(QStringLiteral("select count(*) from D_XFDetail")), 0);

    TFrmBaseRoomXF again(session(), client.dm);
    again.BillNo = billA;
    ASSERT_TRUE(again.prepare());
    again.show();
    QTest::keyClick(again.grid()->view(), Qt::Key_Escape);
    EXPECT_FALSE(again.isVisible());
    // The new window had no unsaved lines, so Esc closed it and the question count stayed at the
    // two above.
    EXPECT_EQ(client.ui.prompter->questions().size(), 2) << "nothing to lose, nothing asked";
}

TEST(BillLineColours, ReturnsAreRedLinesNotSavedBlueStoredLinesBlack)
{
    // Each case gives a line's Aut_ID, where null means not saved, its amount, and the colour
    // expected.
    const struct {
        QVariant autId;
        const char* amount;
        Qt::GlobalColor colour;
    } cases[] = {{qint64(7), "2", Qt::black},
                 {QVariant(), "2", Qt::blue},
                 {qint64(8), "-1", Qt::red},
                 {QVariant(), "-1", Qt::red},   // a return waiting for the save is still a return
                 {QVariant(), "0", Qt::blue}};
    // Builds a bare packet with only the two fields the colour rule reads.
    remote::DataPacket packet;
    remote::FieldDef autId;
    autId.name = QStringLiteral("Aut_ID");
    autId.type = remote::FieldType::Integer;
    remote::FieldDef amount;
    amount.name = QStringLiteral("Amount");
    amount.type = remote::FieldType::Money;
    packet.fields = {autId, amount};
    for (const auto& line : cases)
        packet.appendRow({line.autId, QVariant::fromValue(*Money::parse(QString::fromLatin1(line.amount)))});
    ClientDataset lines;
    lines.loadPacket(packet);
    for (int row = 0; row < int(std::size(cases)); ++row) {
        const DataGridRowColors colours = billLineColors(lines.row(row));
        EXPECT_EQ(colours.text, QColor(cases[row].colour)) << "row " << row;
        // The rule sets only the text colour; the background stays invalid, that is, not set.
        EXPECT_FALSE(colours.background.isValid());
    }
}

namespace {

// Seeds two consumption reasons and one checkout reason, so each picker mode shows only the
// reasons of its own type.
class ReasonPickerTest : public FrontDeskTest {
protected:
    void SetUp() override
    {
        FrontDeskTest::SetUp();
        // The two 消费原因 rows are the mode 0 list and the 结账原因 row is the mode 1 list, in TID order.
        serverSql(QStringLiteral("insert into B_BaseType(BType,TID,TName) values('消费原因','01','客人要求'),"
                                 "('消费原因','02','质量问题'),('结账原因','01','老客户')"));
    }
};

} // namespace

TEST_F(ReasonPickerTest, ReasonsAreChainedAndOkTakesTheCurrentOne)
{
    TFrmBaseRoomXFZS consumption(session(), client.dm, 0);
    EXPECT_EQ(consumption.reasonNames(), (QStringList{"客人要求", "质量问题"}));
    consumption.show();
    // OK with no reason chosen leaves the picker open.
    consumption.confirm();
    EXPECT_TRUE(consumption.isVisible()) << "nothing chosen yet";
    // Each add appends a reason and ';' in the order clicked, whatever the list order.
    consumption.addReason(1);
    consumption.addReason(0);
    EXPECT_EQ(child<QLineEdit>(consumption, "edtReason").text(), QStringLiteral("质量问题;客人要求;"));
    consumption.clearReasons();
    // After clearing, OK takes the current reason of the list as the picked one.
    consumption.selectReason(1);
    consumption.confirm();
    EXPECT_EQ(consumption.reasons(), QStringLiteral("质量问题;"));

    TFrmBaseRoomXFZS checkout(session(), client.dm, 1);
    EXPECT_EQ(checkout.reasonNames(), QStringList{"老客户"});
}

TEST_F(ReasonPickerTest, AskReasonShowsThePickerAndACloseGivesNothing)
{
    // Makes session().AskReason show the real picker through the runner, which plays the scripts
    // below in order.
    installReasonPicker(session(), client.dm);
    // First ask: a reason is added and OK pressed, so AskReason returns it.
    client.ui.runner->scripts << [](QDialog& dialog) {
        auto& picker = static_cast<TFrmBaseRoomXFZS&>(dialog);
        picker.addReason(0);
        picker.confirm();
    };
    // Second ask: a reason is added but the picker is closed, so AskReason returns an empty
    // string.
    client.ui.runner->scripts << [](QDialog& dialog) {
        static_cast<TFrmBaseRoomXFZS&>(dialog).addReason(0);
        click(dialog, "btnClose");
    };
    EXPECT_EQ(session().AskReason(0), QStringLiteral("客人要求;"));
    EXPECT_EQ(session().AskReason(0), QString());
    // Both asks showed the picker by its form name.
    EXPECT_EQ(client.ui.runner->shown, (QStringList{"FrmBaseRoomXFZS", "FrmBaseRoomXFZS"}));
}
