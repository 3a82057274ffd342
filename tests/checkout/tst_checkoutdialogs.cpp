// The manager sign-off, the joint payment split and the member card checks at attach.
#include "checkout/CheckoutTestSupport.h"
#include "text/JetDate.h"
#include "framework/grids/DataGrid.h"
#include "frontdesk/checkout/SignOffAndSplit.h"
#include "frontdesk/checkout/UBaseRoomGath.h"
#include "scramble/Scramble.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace kv;
using namespace kv::frontdesk;
using namespace kv::test;

namespace {

class SignOff : public BusinessTest {
protected:
    // Puts an employee in the given branch, with the scrambled password or empty text when the
    // password is "", and isManger -1 for a manager, 0 otherwise.
    void addEmployee(const char* code, const char* password, bool manager, const char* branch = "总店")
    {
        serverSql(QStringLiteral("insert into B_Emp(EID,EName,EFD,EPW,isManger) values(?,'王经理',?,?,?)"),
                  {QString::fromLatin1(code), QString::fromUtf8(branch),
                   *password ? *scramblePassword(QString::fromLatin1(password)) : QString(), manager ? -1 : 0});
    }
};

TEST_F(SignOff, OnlyAManagerWithTheRightPasswordSigns)
{
    // M002 is stored twice, in two branches, and M003 has no password at all.
    addEmployee("M001", "8888", true);
    addEmployee("M002", "8888", true);
    addEmployee("M002", "8888", true, "一分店");
    addEmployee("J001", "8888", false);
    addEmployee("M003", "", true);
    struct Row {
        const char* code;
        const char* password;
        const char* expected;   // message code, empty when signed
    };
    // An empty code gives 2077 and an empty password 2078; every other refusal, including a code
    // with quote characters that finds no employee, gives 2079.
    const Row rows[] = {
        {"M001", "8888", ""},
        {"", "8888", "2077"},
        {"M001", "", "2078"},
        {"M001", "8889", "2079"},
        {"M009", "8888", "2079"},
        {"M002", "8888", "2079"},   // the same code in two branches
        {"J001", "8888", "2079"},   // not a manager
        {"M003", "x", "2079"},      // no password can match an empty one
        {"M001' or '1'='1", "8888", "2079"},
    };
    for (const Row& row : rows) {
        const SignOffCheck check = checkManager(client.dm.SocketCon(), QString::fromLatin1(row.code), QString::fromLatin1(row.password));
        EXPECT_EQ(check.messageCode, QString::fromLatin1(row.expected)) << row.code << "/" << row.password;
        // Only a signed check carries the manager, whose name is the one addEmployee wrote.
        if (check.messageCode.isEmpty()) {
            EXPECT_EQ(check.manager.name, QStringLiteral("王经理"));
        }
    }
}

TEST(JointSplitRules, CheckingAPartFillsTheRemainder)
{
    // Checking a part fills it with the amount less the other parts: cash alone takes 100, then
    // the bank card gets nothing since cash covers it all.
    JointSplit split;
    split.amount = money("100");
    split.setChecked(JointSplit::Cash, true);
    EXPECT_EQ(split.parts[JointSplit::Cash], money("100"));
    split.setChecked(JointSplit::BankCard, true);
    EXPECT_EQ(split.parts[JointSplit::BankCard], Money());
    split.parts[JointSplit::Cash] = money("60");
    split.setChecked(JointSplit::BankCard, false);
    // After cash drops to 60, checking the card again refills it with 100 - 60 = 40, and the exact
    // split passes.
    split.setChecked(JointSplit::BankCard, true);
    EXPECT_EQ(split.parts[JointSplit::BankCard], money("40"));
    EXPECT_EQ(split.verdict(), QString());
}

TEST(JointSplitRules, StoredValueIsCappedToTheBalance)
{
    // Cash 50 leaves 50 for stored value; a balance of 30 caps the part at 30, one of 50 fills it
    // exactly, and both return 2097.
    for (const char* balance : {"30", "50"}) {
        JointSplit split;
        split.amount = money("100");
        split.parts[JointSplit::Cash] = money("50");
        split.balance = money(balance);
        EXPECT_EQ(split.setChecked(JointSplit::StoredValue, true), QStringLiteral("2097")) << balance;
        EXPECT_EQ(split.parts[JointSplit::StoredValue], money(balance));
    }
}

TEST(JointSplitRules, OkNeedsAnExactSplitOfNonNegativeParts)
{
    struct Row {
        const char* cash;
        const char* bank;
        const char* expected;
    };
    // 33.33 + 66.66 is 99.99, not the 100 due, so 2085; -50 + 150 sums right but has a negative
    // part, so 9194.
    const Row rows[] = {{"33.33", "66.67", ""}, {"33.33", "66.66", "2085"}, {"-50", "150", "9194"}};
    for (const Row& row : rows) {
        JointSplit split;
        split.amount = money("100");
        split.parts[JointSplit::Cash] = money(row.cash);
        split.parts[JointSplit::BankCard] = money(row.bank);
        EXPECT_EQ(split.verdict(), QString::fromLatin1(row.expected)) << row.cash;
    }
    // A hotel split needs an account first (2086), and payment() carries the account on.
    JointSplit hotel;
    hotel.toHotel = true;
    EXPECT_EQ(hotel.verdict(), QStringLiteral("2086"));
    hotel.hotelAccount = QStringLiteral("H808");
    EXPECT_EQ(hotel.verdict(), QString());
    EXPECT_EQ(hotel.payment().hotelAccount, QStringLiteral("H808"));
}

class CardAttach : public CheckoutTest {};

// Each row adds its own card, K1 onward, so one row's card never serves another.
TEST_F(CardAttach, ChecksTheCardInOrder)
{
    const QDate today = FixedNow.date();
    struct Row {
        const char* name;
        QVariantMap card;
        std::optional<QString> password;   // typed
        const char* expected;              // message code, empty when attached
    };
    const QString count = QStringLiteral("计次卡");
    // The count card has 10 uses with 9 taken, leaving one; expiry counts only when isXQ is -1,
    // and a card ending today still attaches.
    const Row rows[] = {
        {"stopped", {{QStringLiteral("VIPStatus"), QStringLiteral("停止使用")}}, {}, "2051"},
        {"count card with one use left for two room rows",
         {{QStringLiteral("VIPType"), count}, {QStringLiteral("VIPTimes"), 10}, {QStringLiteral("VIPUseTimes"), 9}}, {}, "2098"},
        {"used up", {{QStringLiteral("VIPTimes"), 10}, {QStringLiteral("VIPUseTimes"), 10}}, {}, "2063"},
        {"expired", {{QStringLiteral("isXQ"), -1}, {QStringLiteral("EndDate"), today.addDays(-1).startOfDay()}}, {}, "2064"},
        {"ends today", {{QStringLiteral("isXQ"), -1}, {QStringLiteral("EndDate"), today.startOfDay()}}, {}, ""},
        {"expiry not kept", {{QStringLiteral("isXQ"), 0}, {QStringLiteral("EndDate"), today.addDays(-1).startOfDay()}}, {}, ""},
        {"password cancelled", {{QStringLiteral("VIPPWD"), *scramblePassword(QStringLiteral("123"))}}, std::nullopt, "2034"},
        {"wrong password", {{QStringLiteral("VIPPWD"), *scramblePassword(QStringLiteral("123"))}}, QStringLiteral("124"), "2035"},
        {"right password", {{QStringLiteral("VIPPWD"), *scramblePassword(QStringLiteral("123"))}}, QStringLiteral("123"), ""},
    };
    openWorkedBill();
    auto checkout = this->checkout();
    checkout->show();
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString cardNo = QStringLiteral("K%1").arg(++number);
        addCard(cardNo, QStringLiteral("积分卡"), "0", row.card);
        // The password prompt returns this value; nullopt is a cancelled prompt, refused with
        // 2034, and a wrong password gives 2035.
        answers.password = row.password;
        client.ui.prompter->prompts.clear();
        const bool attached = checkout->attachCardByNumber(cardNo);
        // Attaching succeeds exactly when the row expects no message, and a refusal shows that one
        // message only.
        EXPECT_EQ(attached, !*row.expected);
        EXPECT_EQ(messages(), *row.expected ? QStringList{session().GetMessageText(QStringLiteral("china"), QString::fromLatin1(row.expected))}
                                            : QStringList());
        // An attached card sets P_VIP and the bill discount to 0.9; detaching clears VIPAut_ID so
        // the next row starts on a bill without a card.
        if (attached) {
            EXPECT_EQ(bill("P_VIP").toString(), cardNo);
            EXPECT_EQ(billMoney("Discount"), money("0.9"));
            EXPECT_TRUE(checkout->detachCard());
            EXPECT_FALSE(bill("VIPAut_ID").isValid());
        }
    }
    // Found by mobile number too; a number that finds nothing does nothing.
    EXPECT_TRUE(checkout->attachCardByNumber(QStringLiteral("1390000K5")));
    EXPECT_FALSE(checkout->attachCardByNumber(QStringLiteral("nobody' or '1'='1")));
}

TEST_F(CardAttach, ALineWithItsOwnPriceRefusesADiscountAndKeepsItsOwn)
{
    openWorkedBill();
    addLine("8", "1", true);
    auto checkout = this->checkout();
    checkout->show();
    answers.reason = QStringLiteral("客人要求");
    answers.number = QStringLiteral("0.5");
    // Whichever of the two lines has isCH set is the own-price line; the other is 1 minus its row.
    const int ownPriceRow = checkout->TCDDetail.row(0).field(QStringLiteral("isCH")).asBoolean() ? 0 : 1;
    // The own-price line refuses the 0.5 discount with 2080, while the other line takes it.
    EXPECT_FALSE(checkout->changeLineDiscount(ownPriceRow));
    EXPECT_EQ(messages(), QStringList{session().GetMessageText(QStringLiteral("china"), QStringLiteral("2080"))});
    ASSERT_TRUE(checkout->changeLineDiscount(1 - ownPriceRow));
    // The own-price line still has discount 1 on the server.
    EXPECT_EQ(serverMoney(QStringLiteral("select Discount from D_XFDetail where isCH<>0")), money("1"));

    answers.number = QStringLiteral("1.5");
    EXPECT_FALSE(checkout->changeBillDiscount());
    EXPECT_EQ(messages().last(), session().GetMessageText(QStringLiteral("china"), QStringLiteral("9197")));
}

class CheckoutGrids : public CheckoutTest {
protected:
    // Reads the distinct grid names under FrmBaseRoomGath from the local dit_Grid, sorted.
    QStringList keys()
    {
        db::Statement read = client.dm.DBDitCon().prepare(
            QStringLiteral("select distinct TableName from dit_Grid where TableName like 'FrmBaseRoomGath%' order by 1"));
        QStringList names;
        while (read.step())
            names << read.value(0).toString();
        return names;
    }
};

TEST_F(CheckoutGrids, EachGridKeepsItsSettingsUnderTheFormAndGridNameAndTheSettledRoomsShareTheRooms)
{
    openWorkedBill();
    {
        // Scoped so the window is rejected and destroyed before dit_Grid is read back.
        TFrmBaseRoomGath window(session(), client.dm, answers.checkoutDialogs());
        window.RoomID = QStringLiteral("A01");
        window.BillNo = Bill;
        window.show();
        // Three grids keep settings under form plus grid name; the settled rooms grid adds no name
        // of its own.
        EXPECT_EQ(keys(), (QStringList{"FrmBaseRoomGathDBGridLines", "FrmBaseRoomGathDBGridLog",
                                       "FrmBaseRoomGathDBGridRooms"}));
        EXPECT_EQ(window.lines->rowColors(0).text, QColor(Qt::black));
        // The width set here is found in GridWidth1 under the log grid's name once the window is
        // closed.
        window.logGrid->view()->setColumnWidth(window.logGrid->columnOfField(QStringLiteral("HLOG")), 321);
        window.reject();
    }
    db::Statement width = client.dm.DBDitCon().prepare(
        QStringLiteral("select GridWidth1 from dit_Grid where TableName='FrmBaseRoomGathDBGridLog' and FileName='HLOG'"));
    ASSERT_TRUE(width.step());
    EXPECT_EQ(width.value(0).toInt(), 321);

    // Hiding XFMnum under the rooms grid's name hides it in both the rooms and the settled rooms
    // grid of a new window, so they share one setting.
    localSql(QStringLiteral("update dit_Grid set isShow1=0 where TableName='FrmBaseRoomGathDBGridRooms' and FileName='XFMnum'"));
    TFrmBaseRoomGath again(session(), client.dm, answers.checkoutDialogs());
    again.BillNo = Bill;
    again.show();
    for (DataGrid* rooms : {again.roomGrid, again.settledRoomGrid})
        EXPECT_FALSE(rooms->column(rooms->columnOfField(QStringLiteral("XFMnum"))).visible) << rooms->objectName().toStdString();
}

// The title shows the bill's room codes as tiles, six to a row.
TEST_F(CheckoutGrids, TheTitleShowsTheBillsRoomsSixToARow)
{
    openWorkedBill();
    // Six more rooms on the bill besides A01 make seven.
    for (const char* room : {"A02", "A03", "A04", "A05", "A06", "A07"})
        serverSql(QStringLiteral("insert into D_XFMasterRoom(BNo,R_ID,Discount,XFMnum) values(?,?,1,1)"),
                  {Bill, QString::fromLatin1(room)});
    TFrmBaseRoomGath window(session(), client.dm, answers.checkoutDialogs());
    window.RoomID = QStringLiteral("A01");
    window.BillNo = Bill;
    window.show();

    EXPECT_EQ(window.bill().roomCodes(), (QStringList{"A01", "A02", "A03", "A04", "A05", "A06", "A07"}));
    auto* tiles = qobject_cast<QGridLayout*>(window.roomTiles->layout());
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->count(), 7);
    // Seven tiles, six to a row, take six columns and two rows, with A07 alone at row 1, column 0.
    EXPECT_EQ(tiles->columnCount(), 6);
    EXPECT_EQ(tiles->rowCount(), 2);
    EXPECT_EQ(qobject_cast<QLabel*>(tiles->itemAtPosition(1, 0)->widget())->text(), QStringLiteral("A07"));
}

} // namespace

namespace {

// Real message boxes, answered with Enter as they come: a box takes the focus from the field.
class AmountDueTyped : public CheckoutTest {
protected:
    void SetUp() override
    {
        CheckoutTest::SetUp();
        // Prompts now open real QMessageBox dialogs, which block until answered.
        session().interaction().prompter = std::make_shared<MessageBoxPrompter>();
        // The timer fires inside the box's own event loop; the answered property keeps a box that
        // is still visible while closing from getting a second Return, and each box's text is kept
        // in boxes.
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            boxes << box->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        m_poll.start(10);
    }

    QStringList boxes;

private:
    QTimer m_poll;
};

} // namespace

TEST_F(AmountDueTyped, ARefusedAmountIsToldOnceAndStopsTheSettlement)
{
    // The amount field's F4 and a click on sptOK must both refuse the same way.
    const std::vector<std::pair<const char*, std::function<void(TFrmBaseRoomGath&)>>> commands{
        {"F4 in the field", [](TFrmBaseRoomGath& window) { QTest::keyClick(window.GTotalEdit, Qt::Key_F4); }},
        {"a click on the button",
         [](TFrmBaseRoomGath& window) { QTest::mouseClick(&child<QPushButton>(window, "sptOK"), Qt::LeftButton); }},
    };
    openWorkedBill();
    for (const auto& [intent, command] : commands) {
        SCOPED_TRACE(intent);
        boxes.clear();
        TFrmBaseRoomGath window(session(), client.dm, answers.checkoutDialogs());
        window.RoomID = QStringLiteral("A01");
        window.BillNo = Bill;
        window.show();
        // The window is made active and the field given focus so F4 reaches the field and the box
        // has focus to take.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        window.GTotalEdit->setFocus();
        // 170.555 has three decimals; it brings one 9196 box, the change window stays closed, and
        // the field is reset to 171.00.
        window.GTotalEdit->setText(QStringLiteral("170.555"));

        command(window);

        EXPECT_EQ(boxes, QStringList{session().GetMessageText(QStringLiteral("china"), QStringLiteral("9196"))});
        EXPECT_EQ(answers.asked, 0) << "the change window must not open";
        EXPECT_FALSE(window.bill().isSettled());
        EXPECT_EQ(window.GTotalEdit->text(), QStringLiteral("171.00"));
        window.reject();
    }
    // After both attempts the server bill is still not finished.
    EXPECT_EQ(serverValue(QStringLiteral("select isFinish from D_XFMaster where BNo=?"), {Bill}).toInt(), 0);
}

namespace {

class CheckoutWindow : public CheckoutTest {};

} // namespace

// F4 in the checkout window of a bill whose service still runs: the bill is settled and the service
// ends with it, its technician free, so nothing is left running on a bill nobody can open.
TEST_F(CheckoutWindow, F4SettlesABillWithARunningServiceAndEndsIt)
{
    // A fixed clock makes the service's length known: it began 45 minutes before the settlement.
    const QDateTime settledAt(QDate(2026, 12, 14), QTime(15, 0, 0));
    session().setClock([settledAt] { return settledAt; });
    openWorkedBill();
    serverSql(QStringLiteral("insert into B_Emp(EID,EName,EStatus) values('J1','技师小李','上钟')"));
    serverSql(QStringLiteral("insert into D_XFDetail(BNo,R_ID,G_Name,S_Price,YPrice,Amount,Discount,Total,UseTime,EID,EName,"
                             "BeginDate) values(?,'A01','足疗',88,88,1,1,88,60,'J1','技师小李',?)"),
              {Bill, settledAt.addSecs(-45 * 60)});
    TFrmBaseRoomGath window(session(), client.dm, answers.checkoutDialogs());
    window.RoomID = QStringLiteral("A01");
    window.BillNo = Bill;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The change window's queued answer is a cash payment, letting the settlement finish.
    answers.changeWindow.push_back(cashPaid());

    // F4 goes to the focused widget, or to the window when nothing has focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_F4);

    // On failure the prompter's texts are printed to show why the bill was not saved.
    EXPECT_TRUE(window.bill().Saved) << client.ui.prompter->texts().join(u'|').toStdString();
    // The 45 minutes that ran are stored as TotalTime, not the 60 of UseTime.
    EXPECT_EQ(serverValue(QStringLiteral("select TotalTime from D_XFDetail where EID='J1'")).toInt(), 45);
    // EndDate is stored as a day count read back with fromJetDays; converted, it equals the
    // settlement time.
    EXPECT_EQ(fromJetDays(serverValue(QStringLiteral("select EndDate from D_XFDetail where EID='J1'")).toDouble()), settledAt);
    // The technician's status written at insert is replaced by 空闲.
    EXPECT_EQ(serverValue(QStringLiteral("select EStatus from B_Emp where EID='J1'")).toString(), QStringLiteral("空闲"));
}
