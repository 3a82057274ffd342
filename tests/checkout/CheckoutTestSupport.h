/*
 * Provides the checkout fixture. SetUp fills in the session's user, shift and record money,
 * installs the answering dialogs into the session, and marks three rooms as open on the server:
 * A01 and A02 on bill XF1, A03 on XF9. Tests lay out the bill with openWorkedBill or
 * openStoredValueBill and set the answers they need on the answers member. They then build a
 * CheckoutBill with checkout(), which receives callbacks from the same answers object. Results are
 * read back from the server through bill, card, logTexts and openRoomsOfBill, and every dialog
 * opened counts once in asked.
 */
#pragma once
// A workstation with an open cashier shift over a real server, open bills laid out by our own
// SQL, and the checkout's dialogs answered by the test.
#include "business/BusinessTestSupport.h"
#include "frontdesk/checkout/CheckoutBill.h"

#include <deque>

namespace kv::test {

// The bill number every helper below writes and reads.
inline const QString Bill = QStringLiteral("XF1");

// The checkout's dialogs and the session's change window, answered from queues and counted.
struct AnsweringDialogs {
    // Answers are consumed front first, one per call; once the queue is empty, the window gets a
    // default-constructed answer.
    std::deque<GathReturnAnswer> changeWindow;
    std::optional<frontdesk::ManagerSignature> manager;
    std::optional<frontdesk::JointPayment> joint;
    std::optional<QString> password;
    QList<Money> dueShown;       // what the change window was asked to take
    QList<Money> jointAmounts;   // what the joint dialog was asked to split
    int asked = 0;               // every dialog opened

    // Builds a fresh set of callbacks on each call. Each returns the current value of its member
    // when it is asked, and findMember always answers 0.
    frontdesk::CheckoutDialogs checkoutDialogs()
    {
        frontdesk::CheckoutDialogs dialogs;
        dialogs.signOff = [this] {
            ++asked;
            return manager;
        };
        // The second argument is ignored; only the amount is recorded.
        dialogs.jointPayment = [this](Money amount, qint64) {
            ++asked;
            jointAmounts << amount;
            return joint;
        };
        dialogs.memberPassword = [this] {
            ++asked;
            return password;
        };
        dialogs.findMember = [this] {
            ++asked;
            return qint64(0);
        };
        return dialogs;
    }

    void install(TCanYinPublic& session)
    {
        // The due amount is recorded before answering, so it is kept even when the queue has run
        // empty.
        session.dialogs().askGathReturn = [this](Money due) {
            ++asked;
            dueShown << due;
            if (changeWindow.empty())
                return GathReturnAnswer{};
            GathReturnAnswer answer = changeWindow.front();
            changeWindow.pop_front();
            return answer;
        };
        // The same reason and number are returned for every call, whatever the arguments.
        session.dialogs().askReason = [this](int) {
            ++asked;
            return reason;
        };
        session.dialogs().inputNumber = [this](bool, Money) {
            ++asked;
            return number;
        };
    }

    QString reason;
    QString number;
};

// A change-window answer naming 现金, ready to push onto changeWindow.
inline GathReturnAnswer cashPaid()
{
    return {true, QString(), QString(), QStringLiteral("现金"), QString()};
}

class CheckoutTest : public BusinessTest {
protected:
    void SetUp() override
    {
        BusinessTest::SetUp();
        session().UserAutID = 1;
        session().ShiftAutID = 7;
        session().ShiftUserAutID = 1;
        session().RecordMoney = 10;
        // The answering dialogs are installed after the base setup, on the session that setup
        // provides.
        answers.install(session());
        // A01 and A02 both hold the bill and A03 holds another one, so openRoomsOfBill starts at 2
        // and counts only this bill's rooms.
        serverSql(QStringLiteral("insert into B_XFRoom(R_ID,R_Name,RStatus,BNo,EFD) values('A01','包厢A01',1,?,'总店')"), {Bill});
        serverSql(QStringLiteral("insert into B_XFRoom(R_ID,R_Name,RStatus,BNo,EFD) values('A02','包厢A02',1,?,'总店')"), {Bill});
        serverSql(QStringLiteral("insert into B_XFRoom(R_ID,R_Name,RStatus,BNo,EFD) values('A03','包厢A03',1,'XF9','总店')"));
    }

    // The worked example: 95 minutes at 60 an hour in units of 30, two persons at 10, discount
    // 0.9 and one line of 2 x 25: room 120, total 171 due, list total 190, reduction 19.
    void openWorkedBill(QVariantMap header = {})
    {
        // YJTotal defaults to 100 unless the caller supplies one. The header is taken by value, so
        // the caller's map stays unchanged.
        if (!header.contains(QStringLiteral("YJTotal")))
            header.insert(QStringLiteral("YJTotal"), 100);
        openWorkedExampleBill(Bill, header);
        // Adds the worked example's one line, 2 x 25.
        addLine("25", "2");
    }

    void addLine(const char* price, const char* count, bool ownPrice = false)
    {
        // Price and list price are both set to the given price and the discount to 1. Total is
        // computed as price times count in Money before conversion (25 x 2 gives 50), and isCH is
        // -1 for an own price, otherwise 0.
        serverSql(QStringLiteral("insert into D_XFDetail(BNo,R_ID,G_Name,S_Price,YPrice,Amount,Discount,Total,isCH) "
                                 "values(?,'A01','绿茶',?,?,?,1,?,?)"),
                  {Bill, money(price).toDouble(), money(price).toDouble(), money(count).toDouble(),
                   (money(price) * money(count)).toDouble(), ownPrice ? -1 : 0});
    }

    // A member card; returns its Aut_ID.
    qint64 addCard(const QString& number, const QString& type, const char* balance, QVariantMap more = {})
    {
        // The mobile number is 1390000 followed by the card number, so cards with different
        // numbers get different mobiles. Every card starts at discount 0.9 with zero counters.
        QVariantMap values{{QStringLiteral("P_VIP"), number},         {QStringLiteral("VIPName"), QStringLiteral("张先生")},
                           {QStringLiteral("VIPType"), type},         {QStringLiteral("VIPStatus"), QStringLiteral("正常使用")},
                           {QStringLiteral("VIPMoney"), money(balance).toDouble()},
                           {QStringLiteral("VIPTimes"), 0},           {QStringLiteral("VIPUseTimes"), 0},
                           {QStringLiteral("VIPTotal"), 0},           {QStringLiteral("VIPRecord"), 0},
                           {QStringLiteral("VIPNoRecord"), 0},        {QStringLiteral("Discount"), 0.9},
                           {QStringLiteral("VIPMobile"), QStringLiteral("1390000") + number},
                           {QStringLiteral("isXQ"), 0},               {QStringLiteral("EFD"), QStringLiteral("总店")}};
        insertRow(QStringLiteral("P_VIP"), values, more);
        // The card is found again by its number, so card numbers must differ within a test.
        return serverValue(QStringLiteral("select Aut_ID from P_VIP where P_VIP=?"), {number}).toLongLong();
    }

    // The worked bill with a stored-value card of balance attached; returns the card's Aut_ID.
    qint64 openStoredValueBill(const char* balance)
    {
        const qint64 member = addCard(QStringLiteral("V1"), QStringLiteral("储值卡"), balance);
        // The bill header links the card by number, by Aut_ID and by type.
        openWorkedBill({{QStringLiteral("P_VIP"), QStringLiteral("V1")}, {QStringLiteral("VIPAut_ID"), member},
                        {QStringLiteral("VIPType"), QStringLiteral("储值卡")}});
        return member;
    }

    std::unique_ptr<frontdesk::CheckoutBill> checkout()
    {
        // Each call builds a new checkout on room A01 of the bill, with freshly built callbacks
        // from the same answers.
        auto bill = std::make_unique<frontdesk::CheckoutBill>(session(), client.dm.SocketCon(), answers.checkoutDialogs());
        bill->RoomID = QStringLiteral("A01");
        bill->BillNo = Bill;
        return bill;
    }

    QVariant bill(const char* column)
    {
        // The column name is spliced into the SQL text, so only literal column names belong here;
        // the bill number is bound as a value.
        return serverValue(QStringLiteral("select %1 from D_XFMaster where BNo=?").arg(QString::fromLatin1(column)), {Bill});
    }
    Money billMoney(const char* column) { return Money::fromDouble(bill(column).toDouble()); }
    QVariant card(const char* column, qint64 autId)
    {
        return serverValue(QStringLiteral("select %1 from P_VIP where Aut_ID=?").arg(QString::fromLatin1(column)), {autId});
    }
    Money cardMoney(const char* column, qint64 autId) { return Money::fromDouble(card(column, autId).toDouble()); }
    QStringList logTexts()
    {
        QStringList texts;
        // Opens its own connection to the server and returns the log texts in insertion order.
        db::Database database = server.openDatabase();
        db::Statement statement = database.prepare(QStringLiteral("select HLOG from D_XFLog where BNo=? order by Aut_ID"));
        statement.bindAll({Bill});
        while (statement.step())
            texts << statement.value(0).toString();
        return texts;
    }
    QStringList messages() { return client.ui.prompter->messages(); }
    int openRoomsOfBill()
    {
        // Counts the bill's rooms that are still open; right after SetUp this is 2.
        return serverValue(QStringLiteral("select count(*) from B_XFRoom where BNo=? and RStatus=1"), {Bill}).toInt();
    }

    AnsweringDialogs answers;
};

} // namespace kv::test
