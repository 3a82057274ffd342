/*
 * Wires the checkout into the running program. The change window becomes both of the session's
 * change hooks, the checkout's dialogs are built as lambdas over the real windows, and the room
 * board's checkout tile opens a modal checkout window whose bill gets a bank-terminal void. Every
 * lambda holds the session and the data module by reference, so both must outlive whatever keeps
 * the lambdas.
 */
#include "frontdesk/checkout/CheckoutWindows.h"
#include "frontdesk/TileWindows.h"

#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "frontdesk/checkout/UBaseRoomGath.h"
#include "frontdesk/checkout/UBaseRoomGathLH.h"
#include "frontdesk/checkout/UBaseRoomQDManger.h"
#include "frontdesk/checkout/change/UGathReturn.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

namespace kv::frontdesk {

namespace {

GathReturnAnswer askChange(TCanYinPublic& session, Money due)
{
    // Shown modally over whatever window is active. The answer is read from the window's fields
    // after it closes, with the typed cash and the label text as they stand, whether or not the
    // cashier confirmed.
    TFrmGathReturn window(session, QApplication::activeWindow());
    window.DueAmount = due;
    session.runModal(window);
    return {window.bOK, window.Edit1->text(), window.Label1->text(), window.PayWay, window.BankRef};
}

} // namespace

void registerCheckoutDialogs(TCanYinPublic& session)
{
    // Both hooks open the same window and give the same answer.
    session.dialogs().askGathReturn = [&session](Money due) { return askChange(session, due); };
    session.dialogs().askGathReturnEx = [&session](Money due) { return askChange(session, due); };
}

CheckoutDialogs checkoutDialogs(TCanYinPublic& session, TDM& dm)
{
    CheckoutDialogs dialogs;
    dialogs.signOff = [&session, &dm]() -> std::optional<ManagerSignature> {
        TFrmBaseRoomQDManger dialog(session, dm.SocketCon(), QApplication::activeWindow());
        session.runModal(dialog);
        if (!dialog.bOK)
            return std::nullopt;
        return ManagerSignature{dialog.ManagerEID, dialog.ManagerName};
    };
    dialogs.jointPayment = [&session, &dm](Money amount, qint64 member) -> std::optional<JointPayment> {
        TFrmBaseRoomGathLH dialog(session, dm.SocketCon(), QApplication::activeWindow());
        dialog.LHTotal = amount;
        dialog.LHVIPAut_ID = member;
        session.runModal(dialog);
        if (!dialog.bOK)
            return std::nullopt;
        return dialog.payment();
    };
    dialogs.findMember = [&session] { return session.FindMember(); };
    dialogs.memberPassword = [&session] { return session.AskMemberPassword(); };
    dialogs.editMember = [&session](qint64 memberAutId, bool readOnly) { session.EditMember(memberAutId, readOnly); };
    return dialogs;
}

bool openCheckout(TCanYinPublic& session, TDM& dm, const QString& roomId, const QString& billNo, QWidget* parent)
{
    TFrmBaseRoomGath window(session, dm, checkoutDialogs(session, dm), parent);
    window.RoomID = roomId;
    window.BillNo = billNo;
    // Runs the terminal in typed void mode with the amount "0". Only an approved void gives its
    // reference, so an empty string means nothing was voided. The lambda refers to window, which
    // lives until runModal returns and owns the bill that keeps the lambda.
    window.bill().bankVoid = [&session, &window] {
        const BankPosResult result = runBankPos(session, QStringLiteral("0"), TFrmBankPos::VoidTyped, &window);
        return result.approved ? result.reference : QString();
    };
    session.runModal(window);
    return window.Saved();
}

void registerCheckoutWindow(TileWindows& tiles, TCanYinPublic& session, TDM& dm)
{
    tiles.addRunner(tile::Checkout, [&session, &dm](QWidget* owner, const TileRequest& request) {
        return openCheckout(session, dm, request.roomId, request.billNo, owner);
    });
}

} // namespace kv::frontdesk
