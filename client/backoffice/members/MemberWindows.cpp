#include "members/MemberWindows.h"

#include "framework/CommandDispatcher.h"
#include "framework/UCanYinPublic.h"
#include "framework/UDM.h"
#include "framework/UMain.h"
#include "members/UBaseVIPCode.h"
#include "members/UBaseVIPEdit.h"
#include "members/UBaseVIPPWD.h"
#include "members/UBaseVIPSearch.h"

#include <QApplication>

namespace kv::members {

void editMember(TCanYinPublic& session, TDM& dm, qint64 memberAutId, bool readOnly, QWidget* parent)
{
    TFrmBaseVIPEdit editor(session, dm, parent);
    editor.setEditAutId(memberAutId);
    editor.bReadOnly = readOnly;
    session.runModal(editor);
}

void installMemberDialogs(TCanYinPublic& session, TDM& dm)
{
    SessionDialogs& dialogs = session.dialogs();
    dialogs.findMember = [&session, &dm] { return findMember(session, dm, QApplication::activeWindow()); };
    dialogs.swipeCard = [&session] { return swipeCard(session, QApplication::activeWindow()); };
    dialogs.askMemberPassword = [&session] { return askPassword(session, QApplication::activeWindow()); };
    dialogs.editMember = [&session, &dm](qint64 memberAutId, bool readOnly) {
        editMember(session, dm, memberAutId, readOnly, QApplication::activeWindow());
    };
}

void registerMemberWindows(TFrmMain& frmMain)
{
    TCanYinPublic& session = frmMain.session();
    TDM& dm = frmMain.dm();
    installMemberDialogs(session, dm);
    frmMain.commands().registerMemberLookup([&session, &dm](QWidget* owner) -> std::optional<int> {
        const qint64 member = findMember(session, dm, owner);
        return member > 0 ? std::optional<int>(int(member)) : std::nullopt;
    });
}

} // namespace kv::members
