#pragma once
// Every numbered command of KVDesk's main window ends here: the operator's right is checked, then
// the command's window opens - a list window as the one MDI child of its class, a dialog modally
// and released afterwards. The windows are supplied by the program's main through registration,
// one for every command of the table.
#include "framework/widgets/UFrmBase.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QMdiArea;
class QWidget;

namespace kv {

class TCanYinPublic;

// How a command shows its window.
enum class CommandKind {
    List,          // one MDI child per window class, brought to the front when already open
    Single,        // one top-level window per class, brought to the front; its tag is not set
    Modal,         // created, run modally and released
    MemberModal,   // the member lookup first; modal only when a member was chosen
    Action,        // built into the main window (re-login)
    CheckOnly,     // nothing after the right check
};

struct CommandInfo {
    int tag = 0;
    CommandKind kind = CommandKind::CheckOnly;
    QString windowClass;   // "TFrmBaseGoods"; empty for actions and CheckOnly
};

// The command numbers of the main window with their window classes, in number order.
const QList<CommandInfo>& commandTable();
std::optional<CommandInfo> findCommand(int tag);

class CommandDispatcher {
public:
    // Creates the window of a command; owner is the main window. List and single windows are
    // created without a parent and handed to the MDI area or shown on their own.
    using WindowFactory = std::function<TFrmBase*(QWidget* owner)>;
    // Creates the window of a member command for the chosen member (P_VIP.Aut_ID).
    using MemberWindowFactory = std::function<TFrmBase*(QWidget* owner, int memberAutId)>;
    // The member lookup: the chosen member's Aut_ID, nullopt when nobody was chosen.
    using MemberLookup = std::function<std::optional<int>(QWidget* owner)>;
    using RightCheck = std::function<bool(int tag)>;

    CommandDispatcher(TCanYinPublic& session, QMdiArea& area, QWidget& owner, RightCheck hasRight);

    // Registration; std::invalid_argument for a number the table does not have, or of the
    // wrong kind.
    void registerWindow(int tag, WindowFactory factory);
    void registerMemberWindow(int tag, MemberWindowFactory factory);
    void registerMemberLookup(MemberLookup lookup);
    void registerAction(int tag, std::function<void()> action);
    // Runs after the command's modal window has closed.
    void registerFollowUp(int tag, std::function<void()> followUp);

    // True when the command can run: its window (and for a member command the lookup) is
    // registered.
    bool isAvailable(int tag) const;

    // The right check (message 0011 when refused), then the command; std::logic_error when the
    // command's window (or the member lookup) was not registered.
    void run(int tag);
    // The command's list or single window without a right check (the start sequence's
    // reminders); null when its window is not registered.
    TFrmBase* openWindow(int tag);
    // The open window of a list or single command, or null.
    TFrmBase* openedWindow(int tag) const;

private:
    void runWindowCommand(const CommandInfo& command);
    void runModal(const CommandInfo& command);
    void runMemberCommand(const CommandInfo& command);
    TFrmBase* showSingleInstance(const CommandInfo& command);
    void runOwnedModal(TFrmBase* window, int tag);
    const CommandInfo& requireKind(int tag, std::initializer_list<CommandKind> kinds) const;

    TCanYinPublic& m_session;
    QMdiArea& m_area;
    QWidget& m_owner;
    RightCheck m_hasRight;
    QHash<int, WindowFactory> m_windows;
    QHash<int, MemberWindowFactory> m_memberWindows;
    MemberLookup m_memberLookup;
    QHash<int, std::function<void()>> m_actions;
    QHash<int, std::function<void()>> m_followUps;
    // The open list and single windows by class; a closed window clears itself.
    QHash<QString, QPointer<TFrmBase>> m_openWindows;
};

} // namespace kv
