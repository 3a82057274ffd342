#pragma once
// The checkout as the rest of the program reaches it: the change window installed as the
// session's AskGathReturn/AskGathReturnEx, and the checkout window opened for a room's bill.
#include "frontdesk/checkout/CheckoutBill.h"

class QWidget;

namespace kv {

class TCanYinPublic;
class TDM;
class TileWindows;

namespace frontdesk {

// Installs the change window into session.dialogs().
void registerCheckoutDialogs(TCanYinPublic& session);

// The sign-off, joint payment and member password dialogs of the checkout.
CheckoutDialogs checkoutDialogs(TCanYinPublic& session, TDM& dm);

// Opens the checkout of billNo (opened for roomId) modally; true when a settlement was saved, so
// that the caller reloads its rooms.
bool openCheckout(TCanYinPublic& session, TDM& dm, const QString& roomId, const QString& billNo,
                  QWidget* parent = nullptr);

// Lets the room board open the checkout for a tile's bill.
void registerCheckoutWindow(TileWindows& tiles, TCanYinPublic& session, TDM& dm);

} // namespace frontdesk
} // namespace kv
