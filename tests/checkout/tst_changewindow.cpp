// The change window: amounts as it shows them, the keys, OK and Esc, the bank card, the drawer
// and the customer display.
#include "business/BusinessTestSupport.h"
#include "devices/CashDrawer.h"
#include "devices/CustomerDisplay.h"
#include "frontdesk/checkout/change/ChangeEntry.h"
#include "frontdesk/checkout/change/UGathReturn.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace kv;
using namespace kv::frontdesk;
using namespace kv::test;

namespace {

// Change under one unit loses its leading zero, as ".50" and ".00", while a tender short of the
// due gives "0.00", and text that is no number gives no change at all.
TEST(ChangeEntry, ShowsAmountsAndChangeAsTheLabelsDo)
{
    struct Row {
        const char* due;
        const char* tendered;
        std::optional<QString> change;
    };
    const Row rows[] = {
        {"0", "0", QStringLiteral(".00")},
        {"12.50", "13", QStringLiteral(".50")},
        {"12.50", "20", QStringLiteral("7.50")},
        {"12.50", "10", QStringLiteral("0.00")},
        // The due counts as the label shows it, with two decimals.
        {"12.495", "12.50", QStringLiteral(".00")},
        {"12.50", "abc", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(changeFor(money(row.due), QString::fromLatin1(row.tendered)), row.change) << row.due << " " << row.tendered;
    // An empty Money also prints ".00", and 1234.5 gains its second decimal.
    EXPECT_EQ(changeWindowText(Money()), QStringLiteral(".00"));
    EXPECT_EQ(changeWindowText(money("1234.5")), QStringLiteral("1234.50"));
    EXPECT_TRUE(coversDue(money("12.5"), QStringLiteral("12.5")));
    EXPECT_FALSE(coversDue(money("12.5"), QStringLiteral("12.49")));
    // Empty text never covers the due, even a zero one.
    EXPECT_FALSE(coversDue(money("0"), QString()));
}

// The window member is built before SetUp runs, so the devices and display settings are set in
// SetUp ahead of show(), which is when the drawer opens and the due is sent.
class ChangeWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        session().devices().cashDrawer = drawer;
        session().devices().customerDisplay = display;
        session().CustDisplayType = 0;
        session().CustDisplayOpen = true;
        session().DrawerType = 1;
        window.DueAmount = money("12.5");
        // The terminal is replaced by a lambda that records the amount in fen and returns
        // terminalAnswer; left default-constructed, that answer does not approve the card.
        window.bankTerminal = [this](const QString& fen) {
            terminalAmounts << fen;
            return terminalAnswer;
        };
        window.show();
    }

    TCanYinPublic& session() { return client.session; }

    ClientSession client;
    std::shared_ptr<devices::SimulatedCashDrawer> drawer = std::make_shared<devices::SimulatedCashDrawer>();
    std::shared_ptr<devices::RecordingCustomerDisplay> display = std::make_shared<devices::RecordingCustomerDisplay>();
    TFrmGathReturn window{client.session};
    QStringList terminalAmounts;
    BankPosResult terminalAnswer;
};

TEST_F(ChangeWindow, OpensTheDrawerAndShowsTheDueOnTheDisplay)
{
    EXPECT_EQ(window.Label2->text(), QStringLiteral("12.50"));
    EXPECT_EQ(window.Label1->text(), QStringLiteral("0.00"));
    EXPECT_EQ(window.PayWay, QStringLiteral("现金"));
    EXPECT_EQ(drawer->pulsedDevices, QStringList{QStringLiteral("LPT1")});

    // Keys 2 and 0 type 20, and 20 - 12.50 = 7.50.
    window.key(QStringLiteral("2"))->click();
    window.key(QStringLiteral("0"))->click();
    EXPECT_EQ(window.Label1->text(), QStringLiteral("7.50"));
    window.confirm();

    EXPECT_TRUE(window.bOK);
    // One display call for the total at show, then one for the change with the tendered 20 at
    // confirm.
    EXPECT_EQ(display->calls, (QStringList{QStringLiteral("SendCom(COM1,0,合计:,12.50,,欢迎光临)"),
                                           QStringLiteral("SendCom(COM1,0,找赎:,7.50,20,欢迎光临)")}));
}

TEST_F(ChangeWindow, KeysTypeReplaceAndDelete)
{
    window.typeKey(QStringLiteral("3"));
    // A quick amount replaces the typed 3 instead of appending to it.
    window.quickAmount(QStringLiteral("50"));
    EXPECT_EQ(window.Edit1->text(), QStringLiteral("50"));
    window.Edit1->selectAll();
    window.typeKey(QStringLiteral("1"));
    // With the text selected, 1 replaces it and 00 appends, giving 100; deleting then drops the
    // last digit, leaving 10, below the 12.50 due.
    window.typeKey(QStringLiteral("00"));
    EXPECT_EQ(window.Edit1->text(), QStringLiteral("100"));
    window.deleteKey();
    EXPECT_EQ(window.Edit1->text(), QStringLiteral("10"));
    EXPECT_EQ(window.Label1->text(), QStringLiteral("0.00"));
    // Short of the due, OK does nothing.
    window.confirm();
    EXPECT_FALSE(window.bOK);
    EXPECT_TRUE(window.isVisible());
    // Text that is no number is cleared.
    window.Edit1->setText(QStringLiteral("1x"));
    EXPECT_TRUE(window.Edit1->text().isEmpty());
    window.confirm();
    EXPECT_TRUE(window.isVisible());
}

TEST_F(ChangeWindow, EscapeClearsThenCloses)
{
    window.typeKey(QStringLiteral("5"));
    // The first Escape only clears a non-empty field; the second, on an empty one, closes the
    // window without OK.
    QTest::keyClick(window.Edit1, Qt::Key_Escape);
    EXPECT_TRUE(window.Edit1->text().isEmpty());
    EXPECT_TRUE(window.isVisible());
    QTest::keyClick(window.Edit1, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.bOK);
    EXPECT_EQ(window.PayWay, QStringLiteral("现金"));
}

TEST_F(ChangeWindow, AnApprovedCardPaymentEndsItWithTheReference)
{
    window.payByCard();
    EXPECT_TRUE(window.isVisible()) << "a declined card leaves the window open for cash";
    EXPECT_EQ(window.PayWay, QStringLiteral("现金"));

    terminalAnswer = {true, QStringLiteral("REF00000000000000042"), QStringLiteral("12.5")};
    window.payByCard();

    // Both attempts, the declined and the approved, sent 1250 fen for the 12.50 due.
    EXPECT_EQ(terminalAmounts, (QStringList{QStringLiteral("1250"), QStringLiteral("1250")}));
    EXPECT_TRUE(window.bOK);
    EXPECT_EQ(window.PayWay, QStringLiteral("银联刷卡"));
    EXPECT_EQ(window.BankRef, QStringLiteral("REF00000000000000042"));
    // After the card the display shows .00 change with the terminal's 12.5 as tendered.
    EXPECT_EQ(display->calls.last(), QStringLiteral("SendCom(COM1,0,找赎:,.00,12.5,欢迎光临)"));
}

TEST_F(ChangeWindow, NoDisplayCallsWithoutAnOpenDisplay)
{
    // Display type -1 even when open, and type 0 when closed, both keep the display silent while
    // the sale still confirms.
    for (auto [kind, open] : {std::pair{-1, true}, std::pair{0, false}}) {
        display->calls.clear();
        session().CustDisplayType = kind;
        session().CustDisplayOpen = open;
        TFrmGathReturn other(session());
        other.DueAmount = money("5");
        other.show();
        other.quickAmount(QStringLiteral("20"));
        other.confirm();
        EXPECT_TRUE(other.bOK);
        EXPECT_TRUE(display->calls.isEmpty()) << kind;
    }
}

} // namespace
