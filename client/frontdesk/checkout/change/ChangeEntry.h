#pragma once
// The arithmetic of the change window without its window: the due as the label shows it, and
// the change of a tendered text.
#include "text/Money.h"

#include <QString>

#include <optional>

namespace kv::frontdesk {

// An amount as the change window's labels show it: two decimals, no leading zero (".50").
QString changeWindowText(Money amount);

// The change of tendered against due as the change label shows it ("0.00" when short), or
// nullopt when tendered is not a number (the box is then cleared). Both are read as shown, so
// the due counts with two decimals.
std::optional<QString> changeFor(Money due, const QString& tendered);

// Whether OK takes the payment: tendered is a number not below the due.
bool coversDue(Money due, const QString& tendered);

} // namespace kv::frontdesk
