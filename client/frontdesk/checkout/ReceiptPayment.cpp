/*
 * Reads a bill's settlement columns into one value and turns it into what the receipt and the bill
 * list show: the amount actually received and the payment lines. receivedAmount and
 * receivedAmountSql state the same rule twice, once in C++ and once as a query expression, so a
 * change to one must be made to the other as well. The kinds are numbered as the stored GType
 * column numbers them.
 */
#include "frontdesk/checkout/ReceiptPayment.h"

#include "dataset/ClientDataset.h"

#include <algorithm>

namespace kv::frontdesk {

namespace {

enum Kind { Cash = 0, SignOff = 1, Free = 2, MemberCredit = 3, Joint = 4 };

QString yuan(Money value)
{
    return value.format(u"0.00");
}

// "储值卡 V1：39.40": the kind, its number when there is one, the amount.
QString part(const QString& kind, const QString& number, Money amount)
{
    const QString name = number.trimmed().isEmpty() ? kind : kind + u' ' + number.trimmed();
    return QStringLiteral("%1：%2").arg(name, yuan(amount));
}

} // namespace

BillPayment BillPayment::fromRow(const RowView& row)
{
    const auto money = [&](const char* name) { return row.field(QString::fromLatin1(name)).asMoney(); };
    const auto text = [&](const char* name) { return row.field(QString::fromLatin1(name)).asString(); };
    BillPayment payment;
    // A null GType becomes -1, which every switch below treats as an open bill: nothing received
    // and no lines.
    payment.gType = row.field(QStringLiteral("GType")).isNull() ? -1 : int(row.field(QStringLiteral("GType")).asInteger());
    payment.collected = money("GTotal");
    payment.cash = money("CashTotal");
    payment.bankCard = money("BankCardTotal");
    payment.bankCardNo = text("BankCardNo");
    payment.voucher = money("TicketTotal");
    payment.voucherNo = text("TicketNo");
    payment.storedValue = money("CriedCardTotal");
    payment.storedValueCardNo = text("CriedCardNo");
    payment.hotelAccount = text("HotelID");
    payment.managerName = text("QEName");
    payment.remark = text("GathRemark");
    payment.memberNo = text("P_VIP");
    payment.memberName = text("CName");
    return payment;
}

Money receivedAmount(const BillPayment& payment)
{
    switch (payment.gType) {
    case Cash:
        return payment.collected;
    // Example: cash 50, bank card 30 and stored value 20 give 100 received. Stored value counts as
    // received here, although it comes off a card.
    case Joint:
        // A hotel account is owed, not received: its parts are all zero.
        return payment.cash + payment.bankCard + payment.voucher + payment.storedValue;
    default:
        return {};
    }
}

QString receivedAmountSql(const QString& alias)
{
    const QString a = alias.isEmpty() ? QString() : alias + u'.';
    // Nz turns a null column into 0 before adding, so one missing part does not make the whole sum
    // null. Any other GType gives 0, as the switch's default does.
    return QStringLiteral("IIf(%1GType=0,Nz(%1GTotal,0),IIf(%1GType=4,Nz(%1CashTotal,0)+Nz(%1BankCardTotal,0)"
                          "+Nz(%1TicketTotal,0)+Nz(%1CriedCardTotal,0),0))")
        .arg(a);
}

QStringList paymentLines(const BillPayment& payment, std::optional<Money> balanceLeft)
{
    switch (payment.gType) {
    case Cash: {
        // A cash settlement taken through the bank card shows only the card line, with no card
        // number and no change.
        if (payment.bankCard.sign() > 0)
            return {part(QStringLiteral("银行卡"), QString(), payment.bankCard)};
        // A bill settled before the cash taken was stored took exactly what it collected.
        const Money cash = std::max(payment.cash, payment.collected);
        // Example: cash 100 against 88 collected prints 100.00 with change 12.00. An old row with
        // cash 0 and 88 collected prints 88.00 with change 0.00.
        return {QStringLiteral("现金：%1    找零：%2").arg(yuan(cash), yuan(cash - payment.collected))};
    }
    case SignOff:
        return {QStringLiteral("经理签单：%1").arg(payment.managerName)};
    case Free:
        return {QStringLiteral("免单：%1").arg(payment.remark)};
    case MemberCredit:
        // trimmed drops the trailing space when the member name is empty.
        return {QStringLiteral("会员挂账：%1 %2").arg(payment.memberNo, payment.memberName).trimmed()};
    case Joint: {
        // A hotel account replaces the part lines entirely.
        if (!payment.hotelAccount.trimmed().isEmpty())
            return {QStringLiteral("挂账单位：%1").arg(payment.hotelAccount)};
        QStringList lines;
        // Only parts with a nonzero amount get a line, in the order cash, bank card, voucher,
        // stored value.
        if (payment.cash.sign() != 0)
            lines << part(QStringLiteral("现金"), QString(), payment.cash);
        if (payment.bankCard.sign() != 0)
            lines << part(QStringLiteral("银行卡"), payment.bankCardNo, payment.bankCard);
        if (payment.voucher.sign() != 0)
            lines << part(QStringLiteral("代金券"), payment.voucherNo, payment.voucher);
        if (payment.storedValue.sign() != 0) {
            lines << part(QStringLiteral("储值卡"), payment.storedValueCardNo, payment.storedValue);
            // A line of its own: beside the card's amount it does not fit a 58 mm roll.
            if (balanceLeft)
                lines << QStringLiteral("储值卡余额：%1").arg(yuan(*balanceLeft));
        }
        return lines;
    }
    default:
        return {};
    }
}

} // namespace kv::frontdesk
