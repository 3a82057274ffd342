#pragma once
// How a settled bill was paid, as the receipt and the bill list say it: what was actually received
// (cash or bank card taken, and in a joint payment every part a guest paid with, stored value
// included), and one line per settlement kind with its amount. Sign-off, free and member credit
// receive nothing.
#include "text/Money.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kv {
class RowView;
}

namespace kv::frontdesk {

// The settlement columns of a bill header or separately settled room row.
struct BillPayment {
    int gType = -1;
    Money collected;       // GTotal
    Money cash;            // CashTotal: the cash handed over
    Money bankCard;        // BankCardTotal
    QString bankCardNo;
    Money voucher;         // TicketTotal
    QString voucherNo;
    Money storedValue;     // CriedCardTotal
    QString storedValueCardNo;
    QString hotelAccount;  // HotelID
    QString managerName;   // QEName
    QString remark;        // GathRemark
    QString memberNo;      // P_VIP
    QString memberName;    // CName

    static BillPayment fromRow(const RowView& row);
};

// What the guest actually handed over for the bill.
Money receivedAmount(const BillPayment& payment);
// The same as an expression over the columns of D_XFMaster (or D_XFMasterRoom) for a list; alias
// names the table ("D" for D.GType), empty for none.
QString receivedAmountSql(const QString& alias = {});

// The receipt's payment lines; balanceLeft is the stored-value card's balance after the bill,
// when known.
QStringList paymentLines(const BillPayment& payment, std::optional<Money> balanceLeft);

} // namespace kv::frontdesk
