#pragma once
// The rules of the manager sign-off and the joint payment dialogs without their windows.
#include "frontdesk/checkout/CheckoutBill.h"

#include <array>

namespace kv {

namespace remote {
class Connection;
}

namespace frontdesk {

// The employee of code when password is theirs and they are a manager; otherwise the message
// code: 2077 no code, 2078 no password, 2079 unknown, ambiguous, not a manager or a wrong
// password (all alike, so that the answer tells nothing about which).
struct SignOffCheck {
    QString messageCode;
    ManagerSignature manager;
};
SignOffCheck checkManager(remote::Connection& server, const QString& code, const QString& password);

// The split of an amount into cash, voucher, bank card and stored value, or onto a hotel account.
class JointSplit {
public:
    enum Part { Cash, Voucher, BankCard, StoredValue };

    Money amount;                   // the amount to split (editable)
    bool toHotel = false;
    QString hotelAccount;
    std::array<bool, 4> checked{};
    std::array<Money, 4> parts{};
    std::optional<Money> balance;   // the stored-value card's balance, when it may pay

    // Checking a part fills it with what the others leave; unchecking empties it. The stored
    // value is capped to the balance: then "2097", else empty.
    QString setChecked(Part part, bool on);
    // Empty when OK may close: 2086 no hotel account, 9194 a negative part, 2085 the parts do not
    // add up to the amount.
    QString verdict() const;
    JointPayment payment() const;

private:
    Money remainderFor(Part part) const;
};

} // namespace frontdesk
} // namespace kv
