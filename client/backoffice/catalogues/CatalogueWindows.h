#pragma once
// Registers the catalogues with KVDesk's main window: the type dictionary (command 2001), goods
// and services (2002), partners (2003) and employees (2004); and opens the goods or the partner
// editor on a new record for the windows that offer "new goods" and "new partner" buttons.
class QWidget;

namespace kv {

class TCanYinPublic;
class TDM;
class TFrmMain;

void registerCatalogueWindows(TFrmMain& frmMain);

// The editor on a new record, shown modally over parent; true when at least one record was saved,
// so the caller reads its list of goods or partners again.
bool openNewGoods(TCanYinPublic& session, TDM& dm, QWidget* parent);
bool openNewPartner(TCanYinPublic& session, TDM& dm, QWidget* parent);

} // namespace kv
