/*
 * Checks a manager's code and password against the employee table. Also keeps the arithmetic of
 * splitting an amount across payment parts, so the dialog only reads and writes these fields.
 */
#include "frontdesk/checkout/SignOffAndSplit.h"

#include "remote/Connection.h"
#include "scramble/Scramble.h"

namespace kv::frontdesk {

SignOffCheck checkManager(remote::Connection& server, const QString& code, const QString& password)
{
    if (code.isEmpty())
        return {QStringLiteral("2077"), {}};
    if (password.isEmpty())
        return {QStringLiteral("2078"), {}};
    ClientDataset employees;
    employees.loadPacket(server.open(QStringLiteral("DPSQL"),
                                     QStringLiteral("Select EID,EName,EPW,isManger from B_Emp where EID=?"), {code}));
    // Exactly one row must match, so a duplicated code is refused like an unknown one. The stored
    // password is unscrambled before the comparison.
    if (employees.recordCount() != 1 || !employees.field(QStringLiteral("isManger")).asBoolean()
        || unscramblePassword(employees.field(QStringLiteral("EPW")).asString()) != password)
        return {QStringLiteral("2079"), {}};
    return {QString(), {employees.field(QStringLiteral("EID")).asString(), employees.field(QStringLiteral("EName")).asString()}};
}

Money JointSplit::remainderFor(Part part) const
{
    Money rest = amount;
    for (int other = Cash; other <= StoredValue; ++other) {
        if (other != part)
            rest -= parts[other];
    }
    return rest;
}

QString JointSplit::setChecked(Part part, bool on)
{
    checked[part] = on;
    if (!on) {
        parts[part] = Money();
        return {};
    }
    parts[part] = remainderFor(part);
    // Example: an amount of 100 with cash 30 and voucher 20 leaves 50. A balance of 40 caps the
    // stored value at 40 and returns 2097; a balance of exactly 50 also returns it, because the
    // test is <=.
    if (part == StoredValue && balance && *balance <= parts[part]) {
        parts[part] = *balance;
        return QStringLiteral("2097");
    }
    return {};
}

QString JointSplit::verdict() const
{
    // A hotel account wins over any parts, which are then not checked at all.
    if (toHotel)
        return hotelAccount.trimmed().isEmpty() ? QStringLiteral("2086") : QString();
    Money sum;
    for (Money part : parts) {
        if (part.sign() < 0)
            return QStringLiteral("9194");
        sum += part;
    }
    // The sum must equal the amount exactly. A negative part is refused even when the other parts
    // make up for it.
    return sum == amount ? QString() : QStringLiteral("2085");
}

JointPayment JointSplit::payment() const
{
    JointPayment payment;
    payment.amount = amount;
    if (toHotel) {
        payment.hotelAccount = hotelAccount.trimmed();
        return payment;
    }
    payment.cash = parts[Cash];
    payment.voucher = parts[Voucher];
    payment.bankCard = parts[BankCard];
    payment.storedValue = parts[StoredValue];
    return payment;
}

} // namespace kv::frontdesk
