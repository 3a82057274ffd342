/*
 * Refuses shift-bound work unless a shift is open (ShiftAutID not -1) and the logged-in user
 * opened it, checked in that order.
 */
#include "framework/business/ShiftGate.h"

#include "framework/session/UCanYinPublic.h"

namespace kv {

bool shiftAllows(TCanYinPublic& session)
{
    if (session.ShiftAutID == -1) {
        session.ShowMessageCode(QStringLiteral("2060"));
        return false;
    }
    if (session.ShiftUserAutID != session.UserAutID) {
        session.ShowMessageCode(QStringLiteral("2061"));
        return false;
    }
    return true;
}

} // namespace kv
