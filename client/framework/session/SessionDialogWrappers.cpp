// The session's one-call dialogs and the cash drawer.
#include "framework/session/UCanYinPublic.h"

#include "devices/CashDrawer.h"

namespace kv {

QString TCanYinPublic::FindEmployee(const QString& filter)
{
    return m_dialogs.findEmployee(filter);
}

QString TCanYinPublic::FindGoods(const QString& filter, bool stockItemsOnly)
{
    return m_dialogs.findGoods(filter, stockItemsOnly);
}

QString TCanYinPublic::FindPartner(bool partnerKind, const QString& kindFilter)
{
    return m_dialogs.findPartner(partnerKind, kindFilter);
}

QString TCanYinPublic::PickSurnameTitle()
{
    return m_dialogs.pickSurnameTitle();
}

// payWay is written only when the dialog was confirmed; otherwise the caller's value stays as it
// was.
bool TCanYinPublic::AskGathReturn(Money due, QString& payWay)
{
    const GathReturnAnswer answer = m_dialogs.askGathReturn(due);
    if (answer.ok)
        payWay = answer.payWay;
    return answer.ok;
}

// All three outputs are written together, and only when the dialog was confirmed.
bool TCanYinPublic::AskGathReturnEx(Money due, QString& tendered, QString& change, QString& payWay)
{
    const GathReturnAnswer answer = m_dialogs.askGathReturnEx(due);
    if (answer.ok) {
        tendered = answer.tendered;
        change = answer.change;
        payWay = answer.payWay;
    }
    return answer.ok;
}

QString TCanYinPublic::InputNumber(bool amountMode, Money limit)
{
    return m_dialogs.inputNumber(amountMode, limit);
}

QString TCanYinPublic::AskReason(int mode)
{
    return m_dialogs.askReason(mode);
}

void TCanYinPublic::PrintWithTemplate(const PrintRequest& request)
{
    m_dialogs.printWithTemplate(request);
}

qint64 TCanYinPublic::FindMember()
{
    return m_dialogs.findMember();
}

std::optional<QString> TCanYinPublic::SwipeCard()
{
    return m_dialogs.swipeCard();
}

std::optional<QString> TCanYinPublic::AskMemberPassword()
{
    return m_dialogs.askMemberPassword();
}

void TCanYinPublic::EditMember(qint64 memberAutId, bool readOnly)
{
    m_dialogs.editMember(memberAutId, readOnly);
}

void TCanYinPublic::OpenCashDrawer()
{
    devices::CashDrawer& drawer = *m_devices.cashDrawer;
    // DrawerType 1 or 2 pulses the drawer on parallel port LPT1 or LPT2, and 3 starts
    // DrawerProgram. Any other value does nothing.
    switch (DrawerType) {
    case 1:
    case 2: {
        const QString port = DrawerType == 1 ? QStringLiteral("LPT1") : QStringLiteral("LPT2");
        // When CanOpenDevice refuses the port, it has already shown 1041, so the pulse is skipped.
        // A failed pulse shows the same code.
        if (CanOpenDevice(port) && !drawer.pulse(port))
            ShowMessageCode(QStringLiteral("1041"));
        break;
    }
    case 3:
        // The sale goes on whether or not the program starts, as with a drawer that stays shut.
        if (!DrawerProgram.trimmed().isEmpty())
            drawer.startProgram(DrawerProgram);
        break;
    default:
        break;
    }
}

// True when the drawer can open that device; otherwise message code 1041 is shown and the result
// is false.
bool TCanYinPublic::CanOpenDevice(const QString& name)
{
    if (m_devices.cashDrawer->canOpen(name))
        return true;
    ShowMessageCode(QStringLiteral("1041"));
    return false;
}

} // namespace kv
