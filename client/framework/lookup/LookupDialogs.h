#pragma once
// The finders and the keypad as one call each: create the window, set its inputs, show it
// modally and hand back the answer (empty when the operator closed it without choosing). The
// session object's FindGoods, FindEmployee, FindPartner, PickSurnameTitle and InputNumber run
// these calls once registerLookupDialogs installed them.
#include "text/Money.h"

#include <QString>

namespace kv {

class TCanYinPublic;
class TDM;

namespace lookup {

// The chosen G_ID; storeOnly presets the stock-items-only box.
QString showGoodsFinder(TCanYinPublic& session, TDM& dm, bool storeOnly);
// The chosen EID.
QString showEmployeeFinder(TCanYinPublic& session, TDM& dm);
// The chosen VCID; partnerKind picks the kind left out, kindFilter "all" lists every partner.
QString showPartnerFinder(TCanYinPublic& session, TDM& dm, bool partnerKind, const QString& kindFilter);
// A surname with 先生 or 女士.
QString showSurnamePicker(TCanYinPublic& session, TDM& dm);
// The entered text; limit > 0 is the smallest amount, < 0 minus the largest, 0 no check.
QString showKeypad(TCanYinPublic& session, bool amountMode, Money limit);

// Installs the finders, the surname picker and the keypad as the session's dialogs.
void registerLookupDialogs(TCanYinPublic& session, TDM& dm);

} // namespace lookup
} // namespace kv
