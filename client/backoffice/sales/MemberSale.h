#pragma once
// One member sale being put together, without a window: the member first, then the lines of goods
// with a copy of the goods and of the member as they were, and the checkout. The checkout asks the
// password and the change window first and then saves the lines and books the card in one server
// transaction, with the member read again inside it, so that either both are kept or neither,
// and two tills selling to one card at once can never overdraw it. The sale window and the
// full-screen cashier differ only where Kind says.
#include "dataset/ClientDataset.h"
#include "sales/SaleRules.h"

#include <functional>

class QWidget;

namespace kv {

class TCanYinPublic;

namespace sales {

// The goods and points of a line as the sale window's editors hold them.
struct LineEntry {
    QString goodsCode;       // G_ID
    Money amount;
    Money price;
    Money discount;
    Money points;
    QString employeeCode;    // EID; empty: no salesperson
    QString employeeName;
};

// The cashier's change window at checkout: whether it was shown, what it answered.
struct ChangeGiven {
    bool shown = false;
    bool confirmed = false;
    Money total;
    QString tendered;
    QString change;
};

class MemberSale {
public:
    enum class Kind {
        SaleWindow,   // KID after the largest of D_YW; a number is kept only when asked to
        Cashier,      // KID from 1 at each opening; a number is kept for the sale's further lines
    };
    enum class CheckoutResult {
        Saved,
        NothingToSave,   // no change since the sale was opened or saved
        Stopped,         // refused or cancelled, the reason told; the sale stays as it was
    };

    MemberSale(TCanYinPublic& session, remote::Connection& server, Kind kind);

    ClientDataset TCDSale;   // the lines of the sale (D_YW)
    ClientDataset CDVIP;     // its member (P_VIP)
    ClientDataset CDGoods;   // the catalogue (B_Goods)
    ClientDataset CDEmp;     // the employees (B_Emp)

    int NextKID = 0;
    QString KeptYID;
    QString KeptBillType;
    // The sale window's "保留单号，客商": a line added to a sale keeps its number.
    bool keepNumber = true;
    // The branch of a line when the session has none (the sale window's first branch).
    std::function<QString()> fallbackBranch;

    // ---- datasets ----------------------------------------------------------------------------
    void loadCatalogues();
    // The sale dataset open and empty; the member closed.
    void openEmpty();
    // A saved sale, to view and print.
    void openSaved(const QString& yid, const QString& billType);
    void close();

    bool isOpen() const { return TCDSale.isOpen(); }
    bool hasLines() const { return TCDSale.isOpen() && !TCDSale.isEmpty(); }
    // The current line has a sale number / a member / goods.
    bool hasNumber() const;
    bool hasMember() const;
    bool lineHasGoods() const;
    // Lines not saved yet that hold goods, priced for the member they carry.
    bool hasUnsavedGoods() const;
    // The card type of the sale's member, as its lines copied it.
    QString cardType() const;
    bool isUseCard() const;
    SaleSums sums() const;
    PointsRules pointsRules() const;

    // ---- member ------------------------------------------------------------------------------
    // Reads the member by its Aut_ID (not -1), else by the card's text, else by the member number
    // or mobile number, and checks it (2051, 2063, 2064). A text that finds no member or several
    // finds nothing, silently. False leaves the member of the sale's lines, or none.
    bool LoadMember(const QString& text, bool byCard, qint64 memberAutId);
    // The member into the current line, a new sale first when there is none.
    void CopyMemberToLine();
    // The member read again into every line (after a top-up).
    void reloadMemberIntoLines();
    // The member editor, to look only, on the one member with this number.
    void showMember(const QString& memberNumber);
    // The sale's member (of its lines, else the one read); 0 when none.
    qint64 memberAutId() const;
    // The top-up window on a member, for an operator with the right (else 0011); the sale's member
    // is read again into its lines afterwards.
    void topUp(qint64 memberAutId);

    // ---- lines -------------------------------------------------------------------------------
    void StartNewSale();
    // A new line by the new-line rule (number, line counter, date, shift, kind, branch).
    void appendLine();
    // A further line of the same sale, carrying the member.
    void appendLineOfSale();
    // The G_ID of exactly one goods whose code, barcode or initial letters are the text; empty
    // otherwise.
    QString FindGoodsByCode(const QString& text);
    // The sale window's "添加保存": the editors into the current line. False when the goods are
    // not in the catalogue.
    bool SaveLine(const LineEntry& entry);
    // The cashier's goods: the catalogue's line with quantity 1 at the sale price, into the
    // current line or, when that has goods already, into a new one.
    bool addGoods(const QString& goodsCode);
    // The cashier's F5 and F6: quantity or price of the current line, its total and points
    // computed again.
    void setQuantity(Money amount);
    void setPrice(Money price);
    // The cashier's salesperson of the current line.
    void setSalesperson(const QString& employeeCode, const QString& employeeName);
    // Removes the current line; the only line loses its goods instead (the member stays), and the
    // cashier's only line without goods takes the sale and its member off the screen.
    void removeLine();

    // ---- checkout ----------------------------------------------------------------------------
    // Shift, password, balance (2036 opens the top-up), uses (2098), change window; then one
    // server transaction: the member read again and checked (the lines copy it as it is), the
    // lines saved, the card booked relative to what it holds. change receives what the change
    // window answered.
    CheckoutResult checkout(ChangeGiven* change = nullptr);

    // ---- printing ----------------------------------------------------------------------------
    // The sale on template "88" + the window's command (the sale window's 3002 when it has none),
    // through the print template window; nothing without lines.
    void print(QWidget* window, int commandTag);

    // Called after each step of the checkout's transaction ("lines", "card"); a test throws from it
    // to see that nothing is kept.
    std::function<void(const QString& step)> afterStep;

private:
    bool checkLines();
    bool askPassword();
    // *cashPaid: the desk took the sale's money in cash (not stored value, uses or a bank card).
    bool askChange(const QString& type, ChangeGiven* change, bool* cashPaid);
    void writeCheckout(const SaleSums& sums, bool cashPaid);
    void markCashPaid(bool cashPaid);
    void requireUnsavedNumbers();
    void copyMember(const ClientDataset& member);
    void copyMemberIntoLines(const ClientDataset& member);
    void copyValue(const QString& lineColumn, const FieldReader& source);
    void writeGoods(const RowView& goods);
    void computeCashierLine();
    void openMember(qint64 memberAutId);
    void showSaleMember();
    QString newSaleNumber();
    void step(const QString& name);

    TCanYinPublic& m_session;
    remote::Connection& m_server;
    Kind m_kind;
};

MemberStanding standingOf(const ClientDataset& member);

} // namespace sales
} // namespace kv
