#pragma once
// The member dialogs as the rest of the program reaches them: installed into the session's
// dialogs (lookup, swipe, password, editor), so that the front desk uses them without linking
// this library, and the lookup given to the main window for the member commands 3003-3005.
#include <QtGlobal>

class QWidget;

namespace kv {

class TCanYinPublic;
class TDM;
class TFrmMain;

namespace members {

// Shows the member editor on a member (-1: a new one).
void editMember(TCanYinPublic& session, TDM& dm, qint64 memberAutId, bool readOnly, QWidget* parent = nullptr);

// Installs the lookup, swipe, password and editor into session.dialogs(); the editor's member
// actions stay as they are (stand-ins until their windows are installed).
void installMemberDialogs(TCanYinPublic& session, TDM& dm);

// installMemberDialogs, and the lookup of the member commands.
void registerMemberWindows(TFrmMain& frmMain);

} // namespace members
} // namespace kv
