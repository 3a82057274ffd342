#pragma once
// Help files and web addresses handed to the desktop, saying so when there is nothing to open or
// nothing on this machine can show it.
#include <QString>

namespace kv {

class TCanYinPublic;

// A help file beside the program (hlp.chm, ...).
void openHelpFile(TCanYinPublic& session, const QString& fileName);
// An address of the vendor's website; an address without a scheme is taken as http.
void openWebAddress(TCanYinPublic& session, const QString& address);

} // namespace kv
