// The full-screen cashier driven by the keyboard alone, as at a busy till.
#include "sales/SaleTestSupport.h"

#include "framework/grids/DataGrid.h"
#include "sales/UBaseSalePos.h"

#include <QLabel>
#include <QTimer>

using namespace kv;
using namespace kv::sales;
using namespace kv::test;

namespace {

// Drives the full-screen cashier window only by typing into its number box and pressing keys, then
// checks the server's sale lines, the member balances and the labels on screen. SetUp adds three
// members over the base fixture's goods: V1, a stored-value card holding 100; V2, a count card
// with 10 uses bought; and V3, a points card. It also replaces printing with a recorder. A member
// number and then goods codes build the sale, function keys change the current line, and F2 or
// keypad plus checks out and clears the screen. The window is made active so the simulated keys
// reach it.
class CashierTest : public SaleTest {
protected:
    void SetUp() override
    {
        SaleTest::SetUp();
        // The operator has the right that F12's top-up needs; a test below clears it to check the
        // refusal.
        session().UserIsSys = true;
        for (const auto& [number, type, balance] :
             {std::tuple{"V1", "储值卡", 100}, {"V2", "计次卡", 0}, {"V3", "积分卡", 0}}) {
            addMember(QString::fromLatin1(number),
                      {{QStringLiteral("VIPType"), QString::fromUtf8(type)},
                       {QStringLiteral("VIPMoney"), balance},
                       {QStringLiteral("Discount"), 1},
                       {QStringLiteral("VIPTimes"), 10},
                       {QStringLiteral("VIPUseTimes"), 0},
                       {QStringLiteral("VIPTotal"), 0},
                       {QStringLiteral("VIPRecord"), 0},
                       {QStringLiteral("VIPNoRecord"), 0}});
        }
        // Each print request is kept together with the record count of its last dataset.
        session().dialogs().printWithTemplate = [this](const PrintRequest& request) {
            printed << request;
            printedLines << request.datasets.back().dataset->recordCount();
        };
        cashier = std::make_unique<TFrmBaseSalePos>(session(), client.dm);
        cashier->show();
        QApplication::setActiveWindow(cashier.get());
    }

    // Text into the box, then a key; Enter unless said otherwise.
    void type(const QString& text, int key = Qt::Key_Return, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Focus is set first so the key clicks land in the box, whatever widget had focus before.
        cashier->edtNo->setFocus();
        QTest::keyClicks(cashier->edtNo, text);
        QTest::keyClick(cashier->edtNo, Qt::Key(key), modifiers);
    }
    // A bare key press is sent to the box with no text typed.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { type(QString(), key, modifiers); }

    QString shown(const char* name) { return child<QLabel>(*cashier, name).text(); }

    std::unique_ptr<TFrmBaseSalePos> cashier;
    QList<PrintRequest> printed;
    QList<int> printedLines;
};

} // namespace

TEST_F(CashierTest, ASaleByKeysIsSavedBookedAndTheScreenCleared)
{
    type(QStringLiteral("V1"));
    type(QStringLiteral("G1"));
    type(QStringLiteral("PYG2"));
    EXPECT_EQ(cashier->sale().TCDSale.recordCount(), 2);
    // G1 by code and G2 by its initials made two lines; Up moves back to G1, so that 2 with F5
    // sets G1's quantity.
    press(Qt::Key_Up);
    type(QStringLiteral("2"), Qt::Key_F5);
    // 2 x 20 for G1 plus 55 for G2 gives 95.00, over 3 units.
    EXPECT_EQ(shown("lblSumTotal"), QStringLiteral("95.00"));
    EXPECT_EQ(shown("lblSumAmount"), QStringLiteral("3"));
    press(Qt::Key_F2);

    EXPECT_TRUE(messages().isEmpty()) << messages().join(u' ').toStdString();
    EXPECT_FALSE(cashier->sale().isOpen()) << "the screen is clear for the next member";
    EXPECT_EQ(lines(QStringLiteral("isCal=-1 and KID in (1,2)")), 2);
    EXPECT_EQ(serverMoney(QStringLiteral("select Amount from D_YW where G_ID='G1'")), money("2"));
    // The card paid 95 of its 100, leaving 5.
    EXPECT_EQ(memberMoney("VIPMoney", QStringLiteral("V1")), money("5"));
}

TEST_F(CashierTest, RefusesWhatTheKeysCannotTake)
{
    type(QStringLiteral("V1"));
    type(QStringLiteral("G1"));
    // Text, zero and a negative number are each refused as a quantity, and -1 with F6 is refused
    // as a price; the first refusal gives a different message from the other three.
    for (const char* text : {"abc", "0", "-2"})
        type(QString::fromLatin1(text), Qt::Key_F5);
    type(QStringLiteral("-1"), Qt::Key_F6);
    EXPECT_EQ(messages(), (messagesOf({"2065", "9280", "9280", "9280"})));
    // Each refusal clears the box.
    EXPECT_TRUE(cashier->edtNo->text().isEmpty());
    EXPECT_EQ(cashier->sale().sums().total, money("20"));
    // An unknown code adds no line.
    type(QStringLiteral("G9"));   // no such goods: nothing happens
    EXPECT_EQ(cashier->sale().TCDSale.recordCount(), 1);
}

// A slip of the finger on F5 or F6 is refused with the bound it passed; the line keeps its values.
TEST_F(CashierTest, RefusesAQuantityOrPricePastItsBound)
{
    type(QStringLiteral("V1"));
    type(QStringLiteral("G1"));
    // Eleven nines pass both bounds: 99999 for a quantity and 999999 for a price, and the message
    // names each bound.
    type(QStringLiteral("99999999999"), Qt::Key_F5);
    type(QStringLiteral("99999999999"), Qt::Key_F6);
    EXPECT_EQ(messages(), (QStringList{message("9420").arg(QStringLiteral("数量"), QStringLiteral("99999")),
                                       message("9420").arg(QStringLiteral("单价"), QStringLiteral("999999"))}));
    EXPECT_EQ(cashier->sale().sums().total, money("20"));
    type(QStringLiteral("99999"), Qt::Key_F5);
    type(QStringLiteral("999999"), Qt::Key_F6);
    // Entering exactly the bound raises no new message.
    EXPECT_EQ(messages().size(), 2) << "the bounds themselves are taken";
}

TEST_F(CashierTest, DeleteAndEscape)
{
    type(QStringLiteral("V1"));
    type(QStringLiteral("G1"));
    // Escape while a sale is open warns and keeps the window.
    press(Qt::Key_Escape);
    EXPECT_TRUE(cashier->isVisible());
    EXPECT_EQ(messages(), QStringList{message("2066")});
    press(Qt::Key_Delete);
    EXPECT_TRUE(cashier->sale().hasMember()) << "the only line loses its goods; the member stays";
    press(Qt::Key_Delete);
    // A second Delete, on a line with no goods, clears the whole sale.
    EXPECT_FALSE(cashier->sale().isOpen());
    press(Qt::Key_Escape);
    EXPECT_FALSE(cashier->isVisible());
}

TEST_F(CashierTest, EscapeClosesAfterTheCheckout)
{
    type(QStringLiteral("V1"));
    type(QStringLiteral("G1"));
    // Keypad plus checks out like F2.
    type(QString(), Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(lines(), 1);
    press(Qt::Key_Escape);
    EXPECT_FALSE(cashier->isVisible());
}

TEST_F(CashierTest, TopUpThenCheckoutOnTheNewBalance)
{
    type(QStringLiteral("V1"));
    type(QStringLiteral("S1"));
    // F12 finds the member through the find dialog, and the scripted top-up adds 50 on the server.
    session().dialogs().findMember = [this] { return member("Aut_ID", QStringLiteral("V1")).toLongLong(); };
    session().dialogs().memberActions.topUp = [this](qint64 id) {
        serverSql(QStringLiteral("update P_VIP set VIPMoney=VIPMoney+50 where Aut_ID=?"), {id});
    };
    press(Qt::Key_F12);
    // After the top-up, the line shows the new balance of 150, read back from the server.
    EXPECT_EQ(cashier->sale().TCDSale.field(QStringLiteral("VIPMoney")).asMoney(), money("150"));
    press(Qt::Key_F2);
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u' ').toStdString();
    // S1 costs 128, so 150 - 128 leaves 22.
    EXPECT_EQ(memberMoney("VIPMoney", QStringLiteral("V1")), money("22"));
}

TEST_F(CashierTest, PointsFollowThePointsRule)
{
    // With rule 0, points come from money: G2's 55 over RecordMoney 10 gives 5.5.
    session().RecordType = 0;
    type(QStringLiteral("V3"));
    type(QStringLiteral("G2"));
    EXPECT_EQ(cashier->sale().TCDSale.field(QStringLiteral("JRecord")).asMoney(), money("5.5"));
    session().RecordType = 1;
    type(QStringLiteral("G1"));
    // With rule 1, points follow units: G1's 2 points each, times 3, gives 6.
    type(QStringLiteral("3"), Qt::Key_F5);
    EXPECT_EQ(cashier->sale().TCDSale.field(QStringLiteral("JRecord")).asMoney(), money("6"));
}

TEST_F(CashierTest, TheChangeWindowOfAPointsCardAndTheLastCheckout)
{
    // The change window is answered with cancel, so the first F2 saves nothing and shows no
    // totals.
    changeConfirmed = false;
    type(QStringLiteral("V3"));
    type(QStringLiteral("G1"));
    press(Qt::Key_F2);
    EXPECT_EQ(lines(), 0);
    EXPECT_TRUE(shown("lblGathTotal").isEmpty());
    changeConfirmed = true;
    session().PosPrint = true;
    press(Qt::Key_F2);
    EXPECT_EQ(lines(), 1);
    EXPECT_EQ(shown("lblGathTotal"), QStringLiteral("20.00"));
    EXPECT_EQ(shown("lblGathMoney"), QStringLiteral("100.00"));
    // 100 handed over for a sale of 20 gives 80 back.
    EXPECT_EQ(shown("lblGathReturn"), QStringLiteral("80.00"));
    ASSERT_EQ(printed.size(), 1) << "printed after the checkout";
    // The slip is printed with template 883002, and its last dataset holds the one sale line.
    EXPECT_EQ(printed[0].templateNumber, QStringLiteral("883002"));
    EXPECT_EQ(printedLines, QList<int>{1});
}

TEST_F(CashierTest, ACountCardBuysSeveralItemsAndTheSalespersonIsKept)
{
    session().dialogs().findEmployee = [](const QString&) { return QStringLiteral("J1"); };
    insertRow(QStringLiteral("B_Emp"), {{QStringLiteral("EID"), QStringLiteral("J1")}, {QStringLiteral("EName"), QStringLiteral("技师小李")}}, {});
    type(QStringLiteral("V2"));
    // A count card retitles the quantity column.
    EXPECT_EQ(cashier->GridSale->column(cashier->GridSale->columnOfField(QStringLiteral("Amount"))).title, QStringLiteral("次数"));
    EXPECT_EQ(cashier->GridSale->column(cashier->GridSale->columnOfField(QStringLiteral("G_Unit"))).title, QStringLiteral("单位"));
    type(QStringLiteral("S1"));
    // F3 asks for an employee, answered with J1, and sets that employee on the current S1 line.
    press(Qt::Key_F3);
    type(QStringLiteral("G1"));
    press(Qt::Key_F2);
    // One use each for S1 and G1 takes VIPUseTimes from 0 to 2.
    EXPECT_EQ(memberMoney("VIPUseTimes", QStringLiteral("V2")), money("2"));
    EXPECT_EQ(serverValue(QStringLiteral("select EID||'/'||EName from D_YW where G_ID='S1'")).toString(),
              QStringLiteral("J1/技师小李"));
}

TEST_F(CashierTest, TheBoxKeepsTheFocusAndTheClockRuns)
{
    cashier->GridSale->setFocus();
    // The clock's tick pulls focus from the grid back to the number box.
    cashier->tick();
    EXPECT_TRUE(cashier->edtNo->hasFocus());
    EXPECT_EQ(cashier->Timer1->interval(), 500);
    EXPECT_TRUE(cashier->Timer1->isActive());
    EXPECT_TRUE(cashier->windowState() & Qt::WindowMaximized);
}

TEST_F(CashierTest, F12OpensTheMembersTopUpWindowForAnOperatorWithTheRight)
{
    session().dialogs().findMember = [this] { return member("Aut_ID", QStringLiteral("V1")).toLongLong(); };
    session().UserIsSys = false;
    press(Qt::Key_F12);
    // Without the right, F12 stops with message 0011, and only the later press opens the window.
    EXPECT_EQ(messages(), QStringList{message("0011")});
    session().UserIsSys = true;
    press(Qt::Key_F12);
    EXPECT_EQ(runner().shown, QStringList{QStringLiteral("FrmBaseVIPMoney")});
}
