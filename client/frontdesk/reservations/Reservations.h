#pragma once
// What every part of the front desk knows of a reservation (D_XFOrder): its states, the room list
// it keeps as codes each followed by ";", when the guest arrives, and the numbers its reserved
// rooms carry. Freeing the rooms of a reservation takes exactly the rooms that still hold one of
// its numbers, so a room meanwhile opened for a bill is never touched.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kv {

namespace remote {
class Connection;
}

namespace order {
inline constexpr int Booked = 0;      // 在订
inline constexpr int Arranged = 1;    // 安排: rooms reserved by the board
inline constexpr int Cancelled = 2;   // 取消: overdue and never arranged
inline constexpr int Void = 3;        // 作废
inline constexpr int Done = 4;        // 完成

// The state word kept beside the state code in OStatus; empty for a code outside 0-4.
QString stateWord(int state);
} // namespace order

// "A01;A02;" -> {"A01", "A02"}; a text without any ";" is one code; blanks around codes and
// empty entries are dropped.
QStringList parseRoomList(const QString& rooms);
// Each code followed by ";".
QString joinRoomList(const QStringList& codes);

// The day of ODTime with the time of day of OOTime.
QDateTime arrivalTime(const QDateTime& day, const QDateTime& timeOfDay);

// The number the n-th room (from 1) of an arrangement carries: the reservation's own number for
// the first, then the number followed by "-2", "-3", ...
QString arrangedRoomNumber(const QString& orderNo, int position);

// Frees the rooms of the branch still reserved (state 2) under the reservation's numbers: its own
// and those of rooms 2 to persons. Returns how many rooms were freed. Runs on the caller's
// connection, inside the caller's transaction when there is one.
int freeReservedRooms(remote::Connection& server, const QString& branch, const QString& orderNo, int persons);

// Deletes the reservation and frees its still reserved rooms in one transaction; false when no
// row was deleted.
bool deleteReservation(remote::Connection& server, qint64 autId);

} // namespace kv
