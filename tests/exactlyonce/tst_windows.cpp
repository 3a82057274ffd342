// The windows that take money, worked by keys as staff work them, when the answer of their save is
// lost (the server kept it) or the save never reaches the server: the operator reads what the
// server holds, the window goes on as after any save or keeps what was entered, and the window
// closed and opened again shows the save once.
#include "ExactlyOnceSupport.h"

#include "framework/grids/DataGrid.h"
#include "framework/grids/DateEdit.h"
#include "frontdesk/consumption/UBaseRoomXF.h"
#include "frontdesk/openbill/BillOpening.h"
#include "members/UBaseVIPMoney.h"
#include "sales/UBaseSale.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

using namespace kv;
using namespace kv::test;
using Cut = InterposingProxy::Cut;

namespace {

// One way a save can be lost: name labels the trace, cut tells the proxy what to drop, and told is
// the message code the operator must read first.
struct LostSave {
    const char* name;
    Cut cut;
    const char* told;
};

// Each test runs both cases in this order on the same desk, so the second case's counts and
// balances build on what the first one saved.
const LostSave lostSaves[] = {
    {"the answer lost", Cut::DropAnswer, "9370"},
    {"the save lost", Cut::DropRequest, "9371"},
};

class LostAnswerWindows : public ExactlyOnceDesk {
protected:
    void SetUp() override
    {
        // The base desk is set up first, so the session and proxy exist before the rooms and the
        // card are added to it.
        ExactlyOnceDesk::SetUp();
        // One room per lost-save case, so each consumption run opens its bill in a room of its
        // own.
        for (const char* room : {"A01", "A02"})
            addRoom(QString::fromLatin1(room));
        // Card V1 starts at 1000; the expected balances in the top-up and sale tests are worked
        // from this amount.
        addCard(QStringLiteral("V1"), "1000");
        session().dialogs().printWithTemplate = [](const PrintRequest&) {};
        // The goods search always picks G001, and the member search returns 0, so no lookup dialog
        // waits on the operator.
        session().dialogs().findGoods = [](const QString&, bool) { return QStringLiteral("G001"); };
        session().dialogs().findMember = [] { return qint64(0); };
        session().UserIsSys = true;
    }

    QString message(const char* code) { return session().GetMessageText(QStringLiteral("china"), QString::fromLatin1(code)); }

    // Uses EXPECT rather than ASSERT, so a window that does not become active still has its keys
    // and checks run.
    static void activate(QWidget& window)
    {
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Focus comes first so the typed keys and the Return land in this box.
    static void typeAndEnter(QLineEdit* box, const QString& text)
    {
        box->setFocus();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    // Read from the server each time it is called, not kept in the fixture.
    qint64 cardId() { return serverValue(QStringLiteral("select Aut_ID from P_VIP where P_VIP='V1'")).toLongLong(); }
};

} // namespace

// F5 picks the goods, F4 saves and closes the window; the bill opened again shows the line once.
TEST_F(LostAnswerWindows, TheConsumptionWindow)
{
    // ++room gives A01 for the first case and A02 for the second.
    int room = 0;
    for (const LostSave& lost : lostSaves) {
        SCOPED_TRACE(lost.name);
        const QString roomId = QStringLiteral("A0%1").arg(++room);
        const QString bill = openBill(roomId);
        // The prompts are cleared so that shown() starts with this save's messages and value(0) is
        // the first thing said about it.
        client.ui.prompter->prompts.clear();
        {
            TFrmBaseRoomXF window(session(), client.dm);
            window.BillNo = bill;
            window.RoomID = roomId;
            ASSERT_TRUE(window.prepare());
            activate(window);
            QTest::keyClick(&window, Qt::Key_F5);
            ASSERT_EQ(window.bill().lines().recordCount(), 1);
            // Only the next save is cut; the retry in the not-kept case goes through.
            proxy->cutNext(isSave, lost.cut);
            QTest::keyClick(&window, Qt::Key_F4);

            EXPECT_EQ(shown().value(0), message(lost.told));
            // Only a dropped answer means the server stored the line.
            const bool kept = lost.cut == Cut::DropAnswer;
            EXPECT_EQ(window.isVisible(), !kept) << "kept: the window closes as after any save";
            if (!kept) {
                // The request never arrived, so the line stays unsaved in the bill and the second
                // F4 sends it again.
                EXPECT_TRUE(window.bill().hasChanges()) << "the line waits for the next F4";
                QTest::keyClick(&window, Qt::Key_F4);
                EXPECT_FALSE(window.isVisible());
            }
            EXPECT_EQ(shown().last(), message("1029"));
            EXPECT_FALSE(shown().contains(message("1030")));
        }

        TFrmBaseRoomXF again(session(), client.dm);
        again.BillNo = bill;
        again.RoomID = roomId;
        ASSERT_TRUE(again.prepare());
        activate(again);
        EXPECT_EQ(again.bill().lines().recordCount(), 1);
        // F4 with nothing changed leaves the window open, which shows that no second copy of the
        // line is waiting.
        QTest::keyClick(&again, Qt::Key_F4);
        EXPECT_TRUE(again.isVisible()) << "nothing to save";
        EXPECT_EQ(serverValue(QStringLiteral("select count(*) from D_XFDetail where BNo=?"), {bill}).toInt(), 1);
    }
}

// The amount typed, OK clicked; the top-up opened again shows the balance the one top-up left.
TEST_F(LostAnswerWindows, TheTopUpWindow)
{
    int topUps = 0;
    for (const LostSave& lost : lostSaves) {
        SCOPED_TRACE(lost.name);
        client.ui.prompter->prompts.clear();
        // Worked example: the first case expects 1300.00 and the second 1600.00, since the second
        // top-up lands on the first.
        const QString balance = QStringLiteral("%1.00").arg(1000 + 300 * ++topUps);
        {
            members::TFrmBaseVIPMoney window(session(), client.dm);
            window.MemberAutID = cardId();
            activate(window);
            typeAndEnter(window.paidBox(), QStringLiteral("300"));
            proxy->cutNext(isSave, lost.cut);
            QTest::mouseClick(window.okButton(), Qt::LeftButton);

            EXPECT_EQ(shown().value(0), message(lost.told));
            const bool kept = lost.cut == Cut::DropAnswer;
            // A dropped answer still counts as saved; a dropped request leaves the window unsaved.
            EXPECT_EQ(window.saved(), kept);
            if (!kept) {
                EXPECT_EQ(window.paidBox()->text(), QStringLiteral("300")) << "the amount is still there";
                QTest::mouseClick(window.okButton(), Qt::LeftButton);
                EXPECT_TRUE(window.saved());
            }
            // After a save the OK button stays disabled, so the same amount cannot be sent twice
            // from this window.
            EXPECT_FALSE(window.okButton()->isEnabled());
            EXPECT_EQ(window.shownValue(QStringLiteral("VIPMoney")), balance);
            EXPECT_EQ(shown().last(), message("1029"));
            EXPECT_FALSE(shown().contains(message("1030")));
        }

        members::TFrmBaseVIPMoney again(session(), client.dm);
        again.MemberAutID = cardId();
        activate(again);
        EXPECT_EQ(again.shownValue(QStringLiteral("VIPMoney")), balance);
        // P_VIPMoney keeps rows across both cases, so the count must equal the number of top-ups
        // so far, 1 and then 2.
        EXPECT_EQ(serverValue(QStringLiteral("select count(*) from P_VIPMoney")).toInt(), topUps);
    }
}

// The member typed, the goods scanned, Ctrl+Enter checks out; the window opened again lists the
// sale once, and the card paid for it once.
TEST_F(LostAnswerWindows, TheMemberSaleWindow)
{
    int sales = 0;
    for (const LostSave& lost : lostSaves) {
        SCOPED_TRACE(lost.name);
        client.ui.prompter->prompts.clear();
        // Counted before the window opens, so the checks after reopening expect the sales of every
        // case so far.
        ++sales;
        {
            sales::TFrmBaseSale window(session(), client.dm);
            activate(window);
            // The date range is set to FixedNow so that load() lists the sales made in this test.
            window.BeginDate().setDate(FixedNow.date());
            window.EndDate().setDate(FixedNow.date());
            window.load();
            window.newRecord();
            typeAndEnter(window.edtVIP, QStringLiteral("V1"));
            typeAndEnter(window.edtNo, QStringLiteral("690G001"));
            proxy->cutNext(isSave, lost.cut);
            QTest::keyClick(window.edtNo, Qt::Key_Return, Qt::ControlModifier);

            EXPECT_EQ(shown().value(0), message(lost.told));
            const bool kept = lost.cut == Cut::DropAnswer;
            // A read-only window is how the sale shows as saved.
            EXPECT_EQ(window.isReadOnly(), kept) << "kept: the sale is shown as saved";
            if (!kept)
                QTest::keyClick(window.edtNo, Qt::Key_Return, Qt::ControlModifier);
            EXPECT_TRUE(window.isReadOnly());
            EXPECT_EQ(shown().last(), message("1029"));
            EXPECT_FALSE(shown().contains(message("1030")));
        }

        sales::TFrmBaseSale again(session(), client.dm);
        activate(again);
        again.BeginDate().setDate(FixedNow.date());
        again.EndDate().setDate(FixedNow.date());
        again.load();
        // Each case adds exactly one sale, so the list and D_YW both hold one row per case.
        EXPECT_EQ(again.TCD().recordCount(), sales);
        EXPECT_EQ(serverValue(QStringLiteral("select count(*) from D_YW")).toInt(), sales);
        // Worked example: each sale takes 8 from the card, so the balance is 992 after the first
        // case and 984 after the second.
        EXPECT_EQ(serverMoney(QStringLiteral("select VIPMoney from P_VIP where P_VIP='V1'")), money("1000") - money("8") * sales);
    }
}
