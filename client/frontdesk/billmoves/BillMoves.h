#pragma once
// Changing a bill's room, merging another open bill into it and splitting rooms off into a new
// bill, without a window. Each runs in one server transaction: the room claims are conditional,
// and any failure leaves bills, lines and rooms as they were.
#include "text/Money.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kv {

class TCanYinPublic;
class TDM;

namespace frontdesk {

// Another open bill of the branch, offered for a merge.
struct OpenBillEntry {
    QString roomId;
    QString billNo;
};

class BillMoves {
public:
    enum class Outcome {
        Done,
        Cancelled,   // the operator said no, or there was nothing to do
        Refused,     // a rule refused it; the message was shown
        Failed,      // a statement failed; 1030 was shown and nothing was kept
    };

    BillMoves(TCanYinPublic& session, TDM& dm);

    // ---- change room -----------------------------------------------------------------------------
    // The bill's header, room rows and lines of fromRoom move to toRoom, which must be a free room
    // of this branch (2071 no code, 2087 not free here, 9171 the bill is settled); fromRoom is
    // freed, toRoom holds the bill, and 1029 is shown.
    Outcome changeRoom(const QString& billNo, const QString& fromRoom, const QString& toRoom);

    // ---- merge -----------------------------------------------------------------------------------
    QString mainRoom(const QString& billNo);
    QStringList roomRows(const QString& billNo);
    // The other open bills of this branch.
    QList<OpenBillEntry> mergeCandidates(const QString& billNo);
    // After 2088: the other bill is recomputed and closed; its deposit, its room part (persons,
    // opening charge and room time, carried as a line) and its room rows and lines come here, and
    // every room it held is free.
    Outcome merge(const QString& billNo, const QString& roomId, const OpenBillEntry& other);

    // ---- split -----------------------------------------------------------------------------------
    // The bill's rooms other than its main room.
    QStringList splittableRooms(const QString& billNo);
    // After 2089: a new bill with the header's prices and dates (room time 0, no discount) takes
    // the room rows and lines of rooms, whose rooms are held by it; the persons of both bills are
    // their room rows. A room without a row on the bill any more refuses it all (9376). The new
    // bill's number is handed back through newBillNo.
    Outcome split(const QString& billNo, const QStringList& rooms, QString* newBillNo = nullptr);

    // Called after each step inside a transaction; a test throws from it to see the rollback.
    std::function<void(const QString& step)> afterStep;

private:
    Outcome inTransaction(const std::function<void()>& work);
    void step(const QString& name);
    qint64 openBillAutId(const QString& billNo);
    QStringList firstColumn(const QString& sql, const QVariantList& params);

    TCanYinPublic& m_session;
    TDM& m_dm;
};

} // namespace frontdesk
} // namespace kv
