#pragma once
// The rooms a reservation may list for its arrival day, without a window: the rooms of this
// branch of the chosen type (or all), less those listed by the other booked reservations of the
// same day; for today only free rooms.
#include <QDate>
#include <QString>
#include <QStringList>

namespace kv {

class TCanYinPublic;
class TDM;

class RoomPicking {
public:
    static const QString AllTab;   // "全部显示"

    RoomPicking(TCanYinPublic& session, TDM& dm, QDate day, QString orderNo);

    // "全部显示" followed by the room types.
    QStringList tabs();
    // The rooms offered under a tab, by code.
    QStringList offeredRooms(const QString& tab);
    // " -->预订时间 【YYYY-MM-DD】", appended to the group caption.
    QString dayCaption() const;

private:
    QStringList roomsOfOtherReservations();

    TCanYinPublic& m_session;
    TDM& m_dm;
    QDate m_day;
    QString m_orderNo;
};

} // namespace kv
