#pragma once
// The shared modal dialogs every window asks through the session (TCanYinPublic::FindEmployee
// and the other wrappers). Each is a function the library of its window installs from the
// program's main; until then a stand-in tells the operator that the function is not available
// (message 9101) and answers as if the dialog had been cancelled.
#include "framework/session/PrintRequest.h"
#include "text/Money.h"

#include <QString>

#include <functional>
#include <optional>

namespace kv {

// The change window's answer.
struct GathReturnAnswer {
    bool ok = false;
    QString tendered;   // the amount field's text
    QString change;     // the change label's text
    QString payWay;     // "现金", "银联刷卡"
    QString bankRef;    // the terminal's reference of an approved card payment
};

// The windows the member editor opens for a saved member (P_VIP.Aut_ID).
struct MemberActions {
    std::function<void(qint64 memberAutId)> topUp;           // command 3005
    std::function<void(qint64 memberAutId)> adjustPoints;    // command 3004
    std::function<void(qint64 memberAutId)> showHistory;
    std::function<void(qint64 memberAutId)> redeemPoints;    // command 3003
};

struct SessionDialogs {
    // The chosen code, or empty when cancelled.
    std::function<QString(const QString& filter)> findEmployee;
    std::function<QString(const QString& filter, bool stockItemsOnly)> findGoods;
    std::function<QString(bool partnerKind, const QString& kindFilter)> findPartner;
    // A surname followed by 先生 or 女士, or empty.
    std::function<QString()> pickSurnameTitle;
    // The change window for the amount due; askGathReturn needs only ok and payWay.
    std::function<GathReturnAnswer(Money due)> askGathReturn;
    std::function<GathReturnAnswer(Money due)> askGathReturnEx;
    // The keypad. In amount mode a limit above 0 is the smallest value accepted, below 0 its
    // magnitude is the largest, 0 none. The entered text, or empty.
    std::function<QString(bool amountMode, Money limit)> inputNumber;
    // The reason picker (mode 0 consumption reasons, 1 checkout reasons); the reasons, or empty.
    std::function<QString(int mode)> askReason;
    std::function<void(const PrintRequest& request)> printWithTemplate;

    // ---- members ----
    // The member lookup: the Aut_ID of the one member in use found by a swiped card or a typed
    // number or mobile number, 0 when none.
    std::function<qint64()> findMember;
    // The card swipe: the card's text as read (not trimmed), nullopt when closed without one.
    std::function<std::optional<QString>()> swipeCard;
    // The masked password entry: the typed text, nullopt when cancelled.
    std::function<std::optional<QString>()> askMemberPassword;
    // The member editor on a member, -1 registers a new one; readOnly shows a member whose data
    // stays as it is (only the password and the card may be changed).
    std::function<void(qint64 memberAutId, bool readOnly)> editMember;
    MemberActions memberActions;

    // Every dialog as the stand-in: notAvailable() runs and the answer is "cancelled".
    static SessionDialogs standIns(const std::function<void()>& notAvailable);
};

} // namespace kv
