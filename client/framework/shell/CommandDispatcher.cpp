/*
 * Turns command numbers into windows. commandTable fixes each number's kind and window class, and
 * the program registers a factory, lookup or action per number, with requireKind rejecting the
 * wrong kind. run checks the operator's right, then availability, then dispatches by kind. List
 * and Single windows are kept one per class in m_openWindows through QPointers. Modal and member
 * windows are owned only for the length of their modal run, after which the command's follow-up
 * runs.
 */
#include "framework/shell/CommandDispatcher.h"

#include "framework/session/UCanYinPublic.h"
#include "framework/widgets/UFrmBase.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace kv {

namespace {

CommandInfo list(int tag, const char* windowClass)
{
    return {tag, CommandKind::List, QString::fromLatin1(windowClass)};
}

CommandInfo modal(int tag, const char* windowClass)
{
    return {tag, CommandKind::Modal, QString::fromLatin1(windowClass)};
}

CommandInfo member(int tag, const char* windowClass)
{
    return {tag, CommandKind::MemberModal, QString::fromLatin1(windowClass)};
}

} // namespace

const QList<CommandInfo>& commandTable()
{
    // Built once, on the first call. Numbers 0 and 9001 are CheckOnly, so they pass the right
    // check and then do nothing.
    static const QList<CommandInfo> table = {
        {0, CommandKind::CheckOnly, {}},
        {1001, CommandKind::Action, {}},
        modal(1002, "TFrmBaseEditPWD"),
        modal(1003, "TFrmSysOption"),
        modal(1004, "TFrmRight"),
        modal(1005, "TFrmBaseYYKS"),
        list(2001, "TFrmBType"),
        list(2002, "TFrmBaseGoods"),
        list(2003, "TFrmBaseVC"),
        list(2004, "TFrmBaseEmp"),
        list(2005, "TFrmBaseVIP"),
        modal(2006, "TFrmBaseVIPUpgrade"),
        modal(2007, "TFrmBaseVIPCalc"),
        list(2008, "TFrmBaseRoom"),
        list(2009, "TFrmBaseStock"),
        list(2010, "TFrmBaseStore"),
        list(2011, "TFrmBaseVCInCome"),
        list(2012, "TFrmFindStoreSum"),
        list(2013, "TFrmBaseInCome"),
        list(2014, "TFrmBaseVIPInCome"),
        list(3002, "TFrmBaseSale"),
        member(3003, "TFrmBaseVIPDHRecord"),
        member(3004, "TFrmBaseVIPRecord"),
        member(3005, "TFrmBaseVIPMoney"),
        {3006, CommandKind::Single, QStringLiteral("TFrmBaseVIPAlter")},
        modal(3007, "TFrmBaseVIPMoneyPL"),
        modal(3008, "TFrmBasePosBC"),
        list(3009, "TFrmBaseRoomStatus"),
        list(3010, "TFrmBaseRoomOrder"),
        list(3011, "TFrmBaseRoomYYBill"),
        modal(3012, "TFrmBaseRoomJSEmp"),
        {9001, CommandKind::CheckOnly, {}},
    };
    return table;
}

std::optional<CommandInfo> findCommand(int tag)
{
    // Linear search over the table; the first entry with the tag is returned.
    for (const CommandInfo& command : commandTable()) {
        if (command.tag == tag)
            return command;
    }
    return std::nullopt;
}

CommandDispatcher::CommandDispatcher(TCanYinPublic& session, QMdiArea& area, QWidget& owner, RightCheck hasRight)
    : m_session(session)
    , m_area(area)
    , m_owner(owner)
    , m_hasRight(std::move(hasRight))
{
}

const CommandInfo& CommandDispatcher::requireKind(int tag, std::initializer_list<CommandKind> kinds) const
{
    // The tag and the kind must match in the same entry. For example, registerWindow(3003, ...)
    // throws, because 3003 is a MemberModal command.
    for (const CommandInfo& command : commandTable()) {
        if (command.tag == tag && std::find(kinds.begin(), kinds.end(), command.kind) != kinds.end())
            return command;
    }
    throw std::invalid_argument("command " + std::to_string(tag) + " cannot take this registration");
}

void CommandDispatcher::registerWindow(int tag, WindowFactory factory)
{
    requireKind(tag, {CommandKind::List, CommandKind::Single, CommandKind::Modal});
    // A second registration for the same tag replaces the first factory.
    m_windows.insert(tag, std::move(factory));
}

void CommandDispatcher::registerMemberWindow(int tag, MemberWindowFactory factory)
{
    requireKind(tag, {CommandKind::MemberModal});
    m_memberWindows.insert(tag, std::move(factory));
}

void CommandDispatcher::registerMemberLookup(MemberLookup lookup)
{
    // One lookup serves every member command; registering again replaces it.
    m_memberLookup = std::move(lookup);
}

void CommandDispatcher::registerAction(int tag, std::function<void()> action)
{
    requireKind(tag, {CommandKind::Action});
    m_actions.insert(tag, std::move(action));
}

void CommandDispatcher::registerFollowUp(int tag, std::function<void()> followUp)
{
    requireKind(tag, {CommandKind::Modal});
    m_followUps.insert(tag, std::move(followUp));
}

bool CommandDispatcher::isAvailable(int tag) const
{
    const std::optional<CommandInfo> command = findCommand(tag);
    if (!command)
        return false;
    switch (command->kind) {
    case CommandKind::List:
    case CommandKind::Single:
    case CommandKind::Modal:
        return m_windows.contains(tag);
    case CommandKind::MemberModal:
        // A member command needs both its factory and the shared lookup.
        return m_memberWindows.contains(tag) && bool(m_memberLookup);
    case CommandKind::Action:
        return m_actions.contains(tag);
    case CommandKind::CheckOnly:
        return true;
    }
    return false;
}

void CommandDispatcher::run(int tag)
{
    // The right check comes before the table lookup. An unknown tag that is refused still shows
    // 0011, while an allowed unknown tag returns silently.
    if (!m_hasRight(tag)) {
        m_session.ShowMessageCode(QStringLiteral("0011"));
        return;
    }
    const std::optional<CommandInfo> command = findCommand(tag);
    if (!command || command->kind == CommandKind::CheckOnly)
        return;
    // Reached only for a registered kind, so a missing registration is a program error rather than
    // a silent no-op.
    if (!isAvailable(tag))
        throw std::logic_error("command " + std::to_string(tag) + " has no window registered");
    runWindowCommand(*command);
}

void CommandDispatcher::runWindowCommand(const CommandInfo& command)
{
    switch (command.kind) {
    case CommandKind::List:
    case CommandKind::Single:
        showSingleInstance(command);
        break;
    case CommandKind::Modal:
        runModal(command);
        break;
    case CommandKind::MemberModal:
        runMemberCommand(command);
        break;
    case CommandKind::Action:
        // run has already confirmed the action is registered, so value() returns it and not an
        // empty function.
        m_actions.value(command.tag)();
        break;
    case CommandKind::CheckOnly:
        break;
    }
}

TFrmBase* CommandDispatcher::openWindow(int tag)
{
    const std::optional<CommandInfo> command = findCommand(tag);
    // Modal and member commands return null here, since only List and Single windows are opened
    // without a right check.
    if (!command || !m_windows.contains(tag)
        || (command->kind != CommandKind::List && command->kind != CommandKind::Single))
        return nullptr;
    return showSingleInstance(*command);
}

TFrmBase* CommandDispatcher::openedWindow(int tag) const
{
    const std::optional<CommandInfo> command = findCommand(tag);
    // A class never opened, or a window already deleted, yields a null QPointer.
    return command ? m_openWindows.value(command->windowClass).data() : nullptr;
}

TFrmBase* CommandDispatcher::showSingleInstance(const CommandInfo& command)
{
    // operator[] inserts an empty entry for a class not yet seen, so the reference stays valid for
    // the assignment below. List and Single windows share the same map, keyed by class name.
    QPointer<TFrmBase>& window = m_openWindows[command.windowClass];
    const bool inMdi = command.kind == CommandKind::List;
    if (!window) {
        window = m_windows.value(command.tag)(&m_owner);
        if (!window)
            throw std::logic_error("the window factory of command " + std::to_string(command.tag) + " made nothing");
        if (inMdi) {
            // Only List windows carry the tag property and live in the MDI area.
            window->setProperty(CommandTagProperty, command.tag);
            window->showInMdiArea(m_area);
        } else {
            // Deleting on close nulls the QPointer, so the next run creates a fresh window.
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->show();
        }
    }
    if (inMdi) {
        // After showing, a window that reports a failed opening is dropped from the map and null
        // is returned, so the next run tries again.
        window->mdiSubWindow()->show();
        if (window->openingFailed()) {
            m_openWindows.remove(command.windowClass);
            return nullptr;
        }
        m_area.setActiveSubWindow(window->mdiSubWindow());
    } else {
        // An existing top-level window is brought back to the front, not recreated.
        window->show();
        window->raise();
        window->activateWindow();
    }
    return window;
}

void CommandDispatcher::runModal(const CommandInfo& command)
{
    // The factory's result goes straight to runOwnedModal, which takes ownership.
    runOwnedModal(m_windows.value(command.tag)(&m_owner), command.tag);
}

void CommandDispatcher::runMemberCommand(const CommandInfo& command)
{
    // No member chosen means the command ends quietly, with no message and no follow-up.
    const std::optional<int> memberAutId = m_memberLookup(&m_owner);
    if (!memberAutId)
        return;
    runOwnedModal(m_memberWindows.value(command.tag)(&m_owner, *memberAutId), command.tag);
}

void CommandDispatcher::runOwnedModal(TFrmBase* created, int tag)
{
    // From here the unique_ptr owns the window, so it is deleted even when the null check or the
    // modal run throws.
    std::unique_ptr<TFrmBase> window(created);
    if (!window)
        throw std::logic_error("the window factory of command " + std::to_string(tag) + " made nothing");
    window->setProperty(CommandTagProperty, tag);
    m_session.runModal(*window);
    // The window is deleted before the follow-up runs, so the follow-up never sees it.
    window.reset();
    // value() yields an empty function for a tag without a follow-up, which tests false.
    if (const auto followUp = m_followUps.value(tag))
        followUp();
}

} // namespace kv
