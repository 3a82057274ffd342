#pragma once
// One refresh pass of the room board without a window: keeps the minutes of running timed
// services current, lists the services whose time is up and those waiting for a technician, the
// technicians at work, turns due automatic reservations into reserved rooms, voids arranged
// reservations whose guests never came and reads today's reservations. Times come from the
// session's clock; every value reaches the server as a bound parameter.
//
// Several workstations run the pass at once, so an arrangement first claims its reservation
// (booked -> arranged) and then each room (free -> reserved) in one transaction: a claim that
// changes no row undoes the whole arrangement, so no reservation is arranged twice and no room of
// an open bill is taken.
#include "dataset/ClientDataset.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace kv {

class TCanYinPublic;
class TDM;

struct Reminder {
    enum class Kind { TimeUp, Waiting, Conflict };
    Kind kind = Kind::TimeUp;
    QString caption;   // the bill number, or the reservation's Aut_ID for a conflict
    QString title;
    QString detail;    // lines separated by a carriage return
    QString key;       // the room code, or the reservation number for a conflict

    // "到钟", "排钟" or "矛盾订单".
    QString kindText() const;
};

struct BusyTechnician {
    QString EID;
    QString EName;
    QString R_ID;
};

// A booked automatic reservation of this branch.
struct DueOrder {
    qint64 autId = 0;
    QString ONO;
    QString OName;
    QString OTel;
    QString ORType;
    QString ORooms;
    int persons = 0;
    QDateTime arrival;
};

struct PassResult {
    QList<Reminder> reminders;
    QList<BusyTechnician> technicians;
    bool showReminderPage = false;   // a reminder of any kind was found
    int arranged = 0;
    int lapsed = 0;
};

class ReminderPass {
public:
    enum class Arrangement {
        Arranged,
        AlreadyClaimed,   // another workstation arranged or changed the reservation first
        RoomTaken,        // a room was no longer free: nothing was written
    };

    ReminderPass(TCanYinPublic& session, TDM& dm);

    // The whole pass, in the order the board shows its results.
    PassResult run();

    // ---- the steps -----------------------------------------------------------------------------------
    // Writes the minutes used so far into every running timed service of this branch's open bills.
    void updateRunningTimes();
    QList<Reminder> timeUpServices();
    QList<Reminder> waitingServices();
    QList<BusyTechnician> busyTechnicians();

    // Booked automatic reservations whose arrival, less the lead minutes, has come.
    QList<DueOrder> dueOrders();
    // The rooms an arrangement would reserve, in the order they are numbered; empty when the
    // reservation cannot be arranged now (a listed room not free, too few free rooms).
    QStringList plannedRooms(const DueOrder& order);
    // Claims the reservation and the rooms in one transaction.
    Arrangement arrange(const DueOrder& order, const QStringList& rooms);
    static Reminder conflictReminder(const DueOrder& order);

    // Voids the arranged automatic reservations whose arrival plus the lapse minutes has passed and
    // frees their rooms; returns how many were voided.
    int lapseOrders();

    // Today's booked and arranged reservations of this branch (the board's reservation grid).
    void loadTodayOrders();
    ClientDataset& todayOrders() { return m_todayOrders; }

private:
    ClientDataset& read(const QString& sql, const QVariantList& params);
    QString openBills() const;

    TCanYinPublic& m_session;
    TDM& m_dm;
    ClientDataset m_rows;
    ClientDataset m_todayOrders;
};

} // namespace kv
