/*
 * Shared helpers for reservation rows in D_XFOrder: state words, converting between the ";" room
 * text and a list of codes, composing the arrival time, and freeing the rooms in B_XFRoom that
 * still hold a reservation's numbers. deleteReservation reads the row's ONO, OMNum and EFD,
 * deletes it, then frees its rooms on the same connection, all inside one DatasetTransaction, so
 * the delete and the freeing are committed together.
 */
#include "frontdesk/reservations/Reservations.h"

#include "dataset/DatasetTransaction.h"
#include "remote/Connection.h"

#include <algorithm>

namespace kv {

QString order::stateWord(int state)
{
    switch (state) {
    case Booked: return QStringLiteral("在订");
    case Arranged: return QStringLiteral("安排");
    case Cancelled: return QStringLiteral("取消");
    case Void: return QStringLiteral("作废");
    case Done: return QStringLiteral("完成");
    default: return {};
    }
}

QStringList parseRoomList(const QString& rooms)
{
    QStringList codes;
    for (const QString& part : rooms.split(u';')) {
        const QString code = part.trimmed();
        if (!code.isEmpty())
            codes << code;
    }
    return codes;
}

QString joinRoomList(const QStringList& codes)
{
    QString text;
    // An empty list gives an empty text; {"A01"} gives "A01;".
    for (const QString& code : codes)
        text += code + u';';
    return text;
}

QDateTime arrivalTime(const QDateTime& day, const QDateTime& timeOfDay)
{
    if (!day.isValid())
        return {};
    // An invalid day gives an invalid QDateTime; a missing time of day falls back to midnight.
    return QDateTime(day.date(), timeOfDay.isValid() ? timeOfDay.time() : QTime(0, 0));
}

QString arrangedRoomNumber(const QString& orderNo, int position)
{
    return position <= 1 ? orderNo : orderNo + u'-' + QString::number(position);
}

int freeReservedRooms(remote::Connection& server, const QString& branch, const QString& orderNo, int persons)
{
    // An empty number returns 0 without a query, so rooms numbered only "-2", "-3" and so on are
    // never matched.
    if (orderNo.isEmpty())
        return 0;
    QVariantList params{branch};
    QStringList marks;
    // At least the reservation's own number is used, even when persons is 0 or negative; for
    // "R100" and 3 persons the parameters are the branch, "R100", "R100-2", "R100-3", with marks
    // "?,?,?".
    for (int position = 1; position <= std::max(persons, 1); ++position) {
        params << arrangedRoomNumber(orderNo, position);
        marks << QStringLiteral("?");
    }
    return server.execute(QStringLiteral("DPSQL"),
                          QStringLiteral("Update B_XFRoom set RStatus=0,BNo=NULL where (EFD=?) and RStatus=2 and BNo in (%1)")
                              .arg(marks.join(u',')),
                          params);
}

bool deleteReservation(remote::Connection& server, qint64 autId)
{
    DatasetTransaction transaction(server);
    const remote::DataPacket row =
        server.open(QStringLiteral("DPSQL"), QStringLiteral("Select ONO,OMNum,EFD from D_XFOrder where Aut_ID=?"), {autId});
    // A missing row, or a delete count other than 1, rolls back and returns false before any room
    // is freed.
    if (row.isEmpty() || server.execute(QStringLiteral("DPSQL"), QStringLiteral("Delete from D_XFOrder where Aut_ID=?"), {autId}) != 1) {
        transaction.rollback();
        return false;
    }
    // The values come from the row read before the delete, since the row no longer exists
    // afterwards.
    const auto value = [&row](const char* field) { return row.value(0, row.fieldIndex(QString::fromLatin1(field))); };
    // The count of freed rooms is not checked; the transaction commits even when no room was
    // freed.
    freeReservedRooms(server, value("EFD").toString(), value("ONO").toString(), value("OMNum").toInt());
    transaction.commit();
    return true;
}

} // namespace kv
