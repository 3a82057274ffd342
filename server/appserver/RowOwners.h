#pragma once
// The columns that say whose row it is, for every table the desk's providers write: a bill line
// belongs to its bill and room, a bill and a bill's room row to their room and bill, a card's
// movement to its card. A save read before a split, merge or move gave the row to another owner
// is refused instead of written there.
#include "apply/ApplyRule.h"

namespace kv::server {

inline const OwnerColumns& rowOwners()
{
    static const OwnerColumns owners = {
        {QStringLiteral("d_xfdetail"), {QStringLiteral("BNo"), QStringLiteral("R_ID")}},
        {QStringLiteral("d_xfmaster"), {QStringLiteral("BNo"), QStringLiteral("R_ID")}},
        {QStringLiteral("d_xfmasterroom"), {QStringLiteral("BNo"), QStringLiteral("R_ID")}},
        {QStringLiteral("p_vipmoney"), {QStringLiteral("PAut_ID"), QStringLiteral("P_VIP")}},
        {QStringLiteral("p_viprecord"), {QStringLiteral("PAut_ID"), QStringLiteral("P_VIP")}},
        {QStringLiteral("p_vipdhrecord"), {QStringLiteral("PAut_ID"), QStringLiteral("P_VIP")}},
    };
    return owners;
}

} // namespace kv::server
