#pragma once
// The checkout of one open bill without a window: loading and recomputing it, attaching and
// detaching a member card, discounts, the amount due, and the five settlement kinds. A settlement
// is one server transaction (bill, rooms, freed rooms, member card and bill log together), so a
// failure leaves nothing changed and the cashier may simply try again.
#include "dataset/ClientDataset.h"
#include "framework/session/KeptBankApprovals.h"
#include "text/Money.h"

#include <QString>

#include <functional>
#include <optional>

namespace kv {

class TCanYinPublic;

namespace frontdesk {

enum class SettlementKind { Cash = 0, SignOff = 1, Free = 2, MemberCredit = 3, Joint = 4 };

// The panel text of a settled bill's kind ("现金收款", ...); empty for an open bill.
QString settlementKindText(int gType);

struct ManagerSignature {
    QString code;
    QString name;
};

// What the joint payment dialog hands back: a hotel account, or the parts.
struct JointPayment {
    std::optional<Money> amount;   // the amount the dialog split, which the cashier may overtype
    QString hotelAccount;
    Money cash;
    Money voucher;
    QString voucherNo;
    Money bankCard;
    QString bankCardNo;
    Money storedValue;
    QString storedValueCardNo;
};

// The dialogs the checkout asks, so that its flows run in tests without a screen. Each answers
// nullopt (or 0) when the cashier cancelled.
struct CheckoutDialogs {
    std::function<std::optional<ManagerSignature>()> signOff;
    std::function<std::optional<JointPayment>(Money amount, qint64 memberAutId)> jointPayment;
    // The member lookup: the chosen member's Aut_ID, 0 when none.
    std::function<qint64()> findMember;
    // The member's password as typed; nullopt when cancelled.
    std::function<std::optional<QString>()> memberPassword;
    // The member editor on a member (-1 registers a new one).
    std::function<void(qint64 memberAutId, bool readOnly)> editMember;
};

class CheckoutBill {
public:
    CheckoutBill(TCanYinPublic& session, remote::Connection& server, CheckoutDialogs dialogs);
    ~CheckoutBill();

    QString RoomID;
    QString BillNo;
    bool Saved = false;

    ClientDataset TCDMaster;
    ClientDataset TCDMasterRoom;
    ClientDataset TCDMasterRoom1;
    ClientDataset TCDDetail;
    ClientDataset TCDLog;
    ClientDataset CDVIP;

    // Recomputes an open bill, loads it and opens the customer display for an open bill.
    void show();
    // Loads the bill again (after every save that changes totals).
    void LoadBill();
    // Closes the customer display when this checkout opened it.
    void close();

    bool isLoaded() const { return TCDMaster.isOpen() && !TCDMaster.isEmpty(); }
    // The bill's room codes for the title: the main room, then those of its room rows.
    QStringList roomCodes() const;
    bool isSettled() const;
    bool hasCard() const { return CDVIP.isOpen() && !CDVIP.isEmpty(); }
    Money amountDue() const;
    // The change a cash settlement gave back: the cash taken less the amount collected.
    Money changeGiven() const;
    // How a settled bill was paid, a line per kind with its amount (the receipt's "PaidSummary");
    // a stored-value payment with the card's balance left. Empty for an open bill.
    QString paidSummary();
    // What the guest actually handed over (the receipt's "Received"); 0 for an open bill.
    Money receivedAmount() const;

    // ---- member card ---------------------------------------------------------------------------
    // A member number or mobile number typed by the cashier.
    bool attachCardByNumber(const QString& text);
    // The member lookup when no card is attached; otherwise the editor on the attached member.
    void lookupOrShowMember();
    bool attachCardById(qint64 memberAutId);
    bool detachCard();

    // ---- discounts and the amount due ----------------------------------------------------------
    bool changeBillDiscount();
    bool changeLineDiscount(int lineRow);
    // The cashier overtypes the amount due; two decimals at most, logged with the old amount.
    bool overtypeAmountDue(const QString& text);

    // ---- settlement ----------------------------------------------------------------------------
    bool settle(SettlementKind kind);
    // Ctrl+T: the bank card terminal in void mode; a void is logged with its reference, and a kept
    // approval it voided is no longer used.
    void voidBankPayment();
    // Prints the receipt (template 8830092); direct without the template window.
    void printReceipt(bool direct, QWidget* window);

    // An approval from the terminal that a failed save left unused; the next cash settlement uses
    // it instead of charging the card again.
    std::optional<BankApproval> keptApproval() const;

    // Called after each step of the settlement transaction ("master", "services", "rooms", "freeRooms",
    // "card", "log"); a test throws from it to see that nothing is kept.
    std::function<void(const QString& step)> afterStep;
    // The bank terminal in void mode: the reference of an approved void, empty otherwise.
    std::function<QString()> bankVoid;

private:
    struct Settlement;

    bool checkCard();
    // A search or check that failed leaves the card of the stored bill shown.
    bool refuseCard();
    void openAttachedMember();
    void showCardAsItIs();
    bool applyCard();
    bool SaveBill();
    // Saves; a failed save drops the unsaved changes, so the screen shows the bill as stored.
    bool saveOrUndo();
    bool saveAndReload();
    void setMasterDiscount(Money rate);
    // A reason and a rate of 0 to 1, asked in this order; nullopt when either is not given.
    struct Discount {
        QString reason;
        Money rate;
        QString logText() const;
    };
    std::optional<Discount> askDiscount();
    void openMember(qint64 memberAutId);
    void openDisplay();
    void sendDisplay(const QString& caption, const QString& value1, const QString& value2);

    void keepApproval(const BankApproval& approval);
    void forgetApproval();
    bool collectCash(Settlement& settlement);
    bool collectJoint(Settlement& settlement);
    bool commitSettlement(const Settlement& settlement);
    // Inside the transaction; throws to roll it back.
    void writeSettlement(const Settlement& settlement);
    // The card of the member the stored bill names; storedValue: the part paid from its balance.
    void bookCard(Money storedValue);
    void log(const QString& text);
    void step(const QString& name);

    TCanYinPublic& m_session;
    remote::Connection& m_server;
    CheckoutDialogs m_dialogs;
    Money m_computedDue;           // the amount due as the last recalculation gave it
    std::optional<Money> m_overtypedDue;
};

} // namespace frontdesk
} // namespace kv
