/*
 * Builds a SessionDialogs in which every dialog calls notAvailable and then gives an empty or
 * default answer, so a program without the real dialogs can still be given a complete set. The
 * finders and number or reason inputs return empty strings, findMember returns 0, and the swipe
 * and password prompts return no value.
 */
#include "framework/session/SessionDialogs.h"

namespace kv {

SessionDialogs SessionDialogs::standIns(const std::function<void()>& notAvailable)
{
    SessionDialogs dialogs;
    dialogs.findEmployee = [notAvailable](const QString&) {
        notAvailable();
        return QString();
    };
    dialogs.findGoods = [notAvailable](const QString&, bool) {
        notAvailable();
        return QString();
    };
    dialogs.findPartner = [notAvailable](bool, const QString&) {
        notAvailable();
        return QString();
    };
    dialogs.pickSurnameTitle = [notAvailable] {
        notAvailable();
        return QString();
    };
    dialogs.askGathReturn = [notAvailable](Money) {
        notAvailable();
        return GathReturnAnswer();
    };
    dialogs.askGathReturnEx = dialogs.askGathReturn;
    dialogs.inputNumber = [notAvailable](bool, Money) {
        notAvailable();
        return QString();
    };
    dialogs.askReason = [notAvailable](int) {
        notAvailable();
        return QString();
    };
    dialogs.printWithTemplate = [notAvailable](const PrintRequest&) { notAvailable(); };
    dialogs.findMember = [notAvailable] {
        notAvailable();
        return qint64(0);
    };
    dialogs.swipeCard = [notAvailable] {
        notAvailable();
        return std::optional<QString>();
    };
    dialogs.askMemberPassword = dialogs.swipeCard;
    dialogs.editMember = [notAvailable](qint64, bool) { notAvailable(); };
    const auto memberWindow = [notAvailable](qint64) { notAvailable(); };
    // All four member actions get the same lambda, which takes a member number and only calls
    // notAvailable.
    dialogs.memberActions = {memberWindow, memberWindow, memberWindow, memberWindow};
    return dialogs;
}

} // namespace kv
