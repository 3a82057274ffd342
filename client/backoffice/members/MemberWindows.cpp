/*
 * Wires the member windows into the program. installMemberDialogs fills the session's dialogs with
 * lambdas that open each dialog over whatever window is active when it is called.
 * registerMemberWindows adds the member lookup, the per-member commands and the list and dialog
 * windows to the main window's command dispatcher by tag, then hooks in the exit calculation.
 * Every lambda captures the session and data module by reference, so both must outlive the
 * commands and dialogs they are installed into.
 */
#include "members/MemberWindows.h"

#include "framework/shell/CommandDispatcher.h"
#include "framework/session/ExceptionHandler.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/shell/UMain.h"
#include "members/UBaseVIP.h"
#include "members/UBaseVIPAlter.h"
#include "members/UBaseVIPCalc.h"
#include "members/UBaseVIPCode.h"
#include "members/UBaseVIPDHRecord.h"
#include "members/UBaseVIPEdit.h"
#include "members/UBaseVIPHistory.h"
#include "members/UBaseVIPMoney.h"
#include "members/UBaseVIPMoneyPL.h"
#include "members/UBaseVIPPWD.h"
#include "members/UBaseVIPRecord.h"
#include "members/UBaseVIPSearch.h"
#include "members/UBaseVIPUpgrade.h"

#include <QApplication>

namespace kv::members {

namespace {

// A window of one member, made for the member chosen.
template <typename Window>
Window* memberWindow(TCanYinPublic& session, TDM& dm, qint64 memberAutId, QWidget* parent)
{
    auto* window = new Window(session, dm, parent);
    // Set right after construction, so the window's constructor cannot see the member yet; only
    // code that runs later, such as at showing, can.
    window->MemberAutID = memberAutId;
    return window;
}

// Each call of the returned function builds a fresh window over the active window and runs it
// modally. The unique_ptr deletes it as soon as runModal returns or throws.
template <typename Window>
std::function<void(qint64)> modalMemberWindow(TCanYinPublic& session, TDM& dm)
{
    return [&session, &dm](qint64 memberAutId) {
        std::unique_ptr<Window> window(memberWindow<Window>(session, dm, memberAutId, QApplication::activeWindow()));
        session.runModal(*window);
    };
}

// The dispatcher hands over an int member id, which is widened to qint64 here. The window returned
// is not deleted by this code.
template <typename Window>
void registerMemberCommand(TFrmMain& frmMain, int tag)
{
    TCanYinPublic& session = frmMain.session();
    TDM& dm = frmMain.dm();
    frmMain.commands().registerMemberWindow(tag, [&session, &dm](QWidget* owner, int memberAutId) -> TFrmBase* {
        return memberWindow<Window>(session, dm, memberAutId, owner);
    });
}

// Dialogs belong to the main window; list and single windows are shown on their own.
template <typename Window>
void registerWindow(TFrmMain& frmMain, int tag, bool ownedByMain)
{
    TCanYinPublic& session = frmMain.session();
    TDM& dm = frmMain.dm();
    frmMain.commands().registerWindow(tag, [&session, &dm, ownedByMain](QWidget* owner) -> TFrmBase* {
        return new Window(session, dm, ownedByMain ? owner : nullptr);
    });
}

} // namespace

// The window lives on the stack with the main window as its parent, and bAutoRun makes it start by
// itself once shown. On a failure the window closes itself and rethrows. Only std::exception is
// caught and handed to the exception handler, so the exit goes on.
void runExitCalculation(TFrmMain& frmMain)
{
    TFrmBaseVIPCalc calculation(frmMain.session(), frmMain.dm(), &frmMain);
    calculation.bAutoRun = true;
    // The program ends whatever the calculation met; what it could not do, the next run does.
    try {
        frmMain.session().runModal(calculation);
    } catch (const std::exception& error) {
        frmMain.exceptionHandler().handle(error);
    }
}

void editMember(TCanYinPublic& session, TDM& dm, qint64 memberAutId, bool readOnly, QWidget* parent)
{
    TFrmBaseVIPEdit editor(session, dm, parent);
    // The member and the read-only flag are both set before runModal shows the editor.
    editor.setEditAutId(memberAutId);
    editor.bReadOnly = readOnly;
    session.runModal(editor);
}

void installMemberDialogs(TCanYinPublic& session, TDM& dm)
{
    SessionDialogs& dialogs = session.dialogs();
    // Each lambda asks for QApplication::activeWindow when it is called, not when it is installed,
    // so every dialog opens over the window in front at that moment.
    dialogs.findMember = [&session, &dm] { return findMember(session, dm, QApplication::activeWindow()); };
    dialogs.swipeCard = [&session] { return swipeCard(session, QApplication::activeWindow()); };
    dialogs.askMemberPassword = [&session] { return askPassword(session, QApplication::activeWindow()); };
    dialogs.editMember = [&session, &dm](qint64 memberAutId, bool readOnly) {
        editMember(session, dm, memberAutId, readOnly, QApplication::activeWindow());
    };
    // The list carries no names, only positions: Money, Record, History, DHRecord, in that order.
    dialogs.memberActions = {modalMemberWindow<TFrmBaseVIPMoney>(session, dm), modalMemberWindow<TFrmBaseVIPRecord>(session, dm),
                             modalMemberWindow<TFrmBaseVIPHistory>(session, dm),
                             modalMemberWindow<TFrmBaseVIPDHRecord>(session, dm)};
}

void registerMemberWindows(TFrmMain& frmMain)
{
    TCanYinPublic& session = frmMain.session();
    TDM& dm = frmMain.dm();
    installMemberDialogs(session, dm);
    // findMember's result counts as a choice only when above 0. Zero or a negative value gives
    // nullopt, and a chosen id is narrowed to int for the dispatcher.
    frmMain.commands().registerMemberLookup([&session, &dm](QWidget* owner) -> std::optional<int> {
        const qint64 member = findMember(session, dm, owner);
        return member > 0 ? std::optional<int>(int(member)) : std::nullopt;
    });
    // Tags 3003 to 3005 take a member id. The other five take none, and of those only Upgrade,
    // Calc and MoneyPL become children of the main window.
    registerMemberCommand<TFrmBaseVIPDHRecord>(frmMain, 3003);
    registerMemberCommand<TFrmBaseVIPRecord>(frmMain, 3004);
    registerMemberCommand<TFrmBaseVIPMoney>(frmMain, 3005);
    registerWindow<TFrmBaseVIP>(frmMain, 2005, false);
    registerWindow<TFrmBaseVIPUpgrade>(frmMain, 2006, true);
    registerWindow<TFrmBaseVIPCalc>(frmMain, 2007, true);
    registerWindow<TFrmBaseVIPAlter>(frmMain, 3006, false);
    registerWindow<TFrmBaseVIPMoneyPL>(frmMain, 3007, true);
    frmMain.seams().runExitMemberCalculation = runExitCalculation;
}

} // namespace kv::members
