/*
 * Queries for the room picker of one reservation's arrival day. firstColumn runs a statement on
 * the dm's socket connection and collects column 0 as strings. tabs puts AllTab before the room
 * type names. offeredRooms queries this branch's rooms, filtered by type unless the tab is AllTab
 * and restricted to RStatus 0 when the day is today, then removes every code listed in ORooms by
 * other reservations of the branch with OType 0 arriving the same day.
 */
#include "frontdesk/reservations/RoomPicking.h"

#include "dataset/ClientDataset.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "frontdesk/reservations/Reservations.h"
#include "schema/TypeKinds.h"

namespace kv {

namespace {

const QString Statements = QStringLiteral("DPSQL");

// Opens a new dataset on each call through the "DPSQL" provider and returns the values in query
// order; no rows gives an empty list.
QStringList firstColumn(TDM& dm, const QString& sql, const QVariantList& params)
{
    ClientDataset rows;
    rows.setConnection(&dm.SocketCon());
    rows.setProviderName(Statements);
    rows.open(sql, params);
    QStringList values;
    for (rows.first(); !rows.eof(); rows.next())
        values << rows.field(0).asString();
    return values;
}

} // namespace

const QString RoomPicking::AllTab = QStringLiteral("全部显示");

RoomPicking::RoomPicking(TCanYinPublic& session, TDM& dm, QDate day, QString orderNo)
    : m_session(session)
    , m_dm(dm)
    , m_day(day)
    , m_orderNo(std::move(orderNo))
{
}

QStringList RoomPicking::tabs()
{
    // Room types come from B_BaseType rows whose BType is the RoomType caption, ordered by TID.
    return QStringList{AllTab}
           + firstColumn(m_dm, QStringLiteral("Select TName from B_BaseType where BType=? order by TID"),
                         {schema::typeKindCaption(schema::TypeKind::RoomType)});
}

QStringList RoomPicking::roomsOfOtherReservations()
{
    QStringList codes;
    const QStringList lists = firstColumn(
        m_dm,
        QStringLiteral("Select ORooms from D_XFOrder where EFD=? and ODTime>=? and ODTime<? and OType=0 and ONO<>?"),
        {m_session.BranchID, QDateTime(m_day, QTime(0, 0)), QDateTime(m_day.addDays(1), QTime(0, 0)), m_orderNo});
    for (const QString& list : lists)
        codes << parseRoomList(list);
    return codes;
}

QStringList RoomPicking::offeredRooms(const QString& tab)
{
    QString sql = QStringLiteral("Select R_ID from B_XFRoom where (EFD=?)");
    QVariantList params{m_session.BranchID};
    if (tab != AllTab) {
        sql += QStringLiteral(" and RType=?");
        params << tab;
    }
    // For any day other than the session's current date, rooms are offered whatever their current
    // RStatus.
    if (m_day == m_session.now().date())
        sql += QStringLiteral(" and RStatus=0");
    const QStringList taken = roomsOfOtherReservations();
    QStringList rooms;
    for (const QString& code : firstColumn(m_dm, sql + QStringLiteral(" order by R_ID"), params)) {
        // The comparison ignores case, so "a01" listed by another reservation also hides "A01".
        if (!taken.contains(code, Qt::CaseInsensitive))
            rooms << code;
    }
    return rooms;
}

QString RoomPicking::dayCaption() const
{
    return QStringLiteral("  -->预订时间 【") + m_day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("】");
}

} // namespace kv
