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

// The batch member calculation as KVDesk's exit runs it: by itself, its failure logged and shown.
void runExitCalculation(TFrmMain& frmMain);

// Shows the member editor on a member (-1: a new one).
void editMember(TCanYinPublic& session, TDM& dm, qint64 memberAutId, bool readOnly, QWidget* parent = nullptr);

// Installs the lookup, swipe, password and editor into session.dialogs(), and the editor's member
// actions: the top-up, the points adjustment, the history and the redemption.
void installMemberDialogs(TCanYinPublic& session, TDM& dm);

// installMemberDialogs, the lookup of the member commands, the member windows and the batch
// member calculation at exit.
void registerMemberWindows(TFrmMain& frmMain);

} // namespace members
} // namespace kv
