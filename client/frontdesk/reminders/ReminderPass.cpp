/*
 * Runs one refresh pass as a series of server reads and writes. Most reads go through the shared
 * m_rows dataset, and each step copies what it needs into plain structs before the next read
 * reopens that dataset. Writes go straight to the connection as bound statements. run calls the
 * steps in a fixed order and gathers their results into a PassResult. The arrangement and lapse
 * steps wrap their writes in transactions, and the row counts of those writes decide whether each
 * one commits or rolls back.
 */
#include "frontdesk/reminders/ReminderPass.h"

#include "dataset/DatasetTransaction.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "frontdesk/reservations/Reservations.h"
#include "ui/WaitCursor.h"

#include <cmath>

namespace kv {

namespace {

// The provider name used by both datasets and by every execute in this file.
const QString Statements = QStringLiteral("DPSQL");
// The separator between detail lines; the board turns it into line feeds.
const QChar LineBreak = u'\r';

QString text(const ClientDataset& rows, const char* field)
{
    return rows.field(QString::fromLatin1(field)).asString();
}

// Builds a reminder from the current row. For a waiting service in room A01 with consumption Foot
// and technician 07, the title reads A01 [Foot] 工号【07】. A time-up reminder has no technician part
// and lists the start, the booked minutes and the used minutes instead.
Reminder serviceReminder(const ClientDataset& rows, Reminder::Kind kind)
{
    Reminder reminder;
    reminder.kind = kind;
    reminder.caption = text(rows, "BNo");
    reminder.key = text(rows, "R_ID");
    reminder.title = text(rows, "R_ID") + QStringLiteral(" [") + text(rows, "G_Name") + u']';
    QStringList lines{QStringLiteral("房间(房号):") + text(rows, "R_ID"),
                      QStringLiteral("消费:[") + text(rows, "G_Name") + QStringLiteral("] ")};
    if (kind == Reminder::Kind::TimeUp) {
        lines << QStringLiteral("开始时间:") + text(rows, "BeginDate") + u' '
              << QStringLiteral("消费时长:") + text(rows, "UseTime")
              << QStringLiteral("已用时间:") + text(rows, "TotalTime");
    } else {
        reminder.title += QStringLiteral(" 工号【") + text(rows, "EID") + QStringLiteral("】");
        lines << QStringLiteral(" ") << QStringLiteral("服务员: ") + text(rows, "EName")
              << QStringLiteral("工  号: ") + text(rows, "EID");
    }
    reminder.detail = lines.join(LineBreak);
    return reminder;
}

} // namespace

QString Reminder::kindText() const
{
    switch (kind) {
    case Kind::TimeUp: return QStringLiteral("到钟");
    case Kind::Waiting: return QStringLiteral("排钟");
    case Kind::Conflict: return QStringLiteral("矛盾订单");
    }
    // Reached only for a value outside the three kinds.
    return {};
}

ReminderPass::ReminderPass(TCanYinPublic& session, TDM& dm)
    : m_session(session)
    , m_dm(dm)
{
    // Both datasets read through the same connection and provider.
    for (ClientDataset* rows : {&m_rows, &m_todayOrders}) {
        rows->setConnection(&dm.SocketCon());
        rows->setProviderName(Statements);
    }
}

// Every step shares m_rows, and the next read reopens it, so callers must finish with the returned
// rows first.
ClientDataset& ReminderPass::read(const QString& sql, const QVariantList& params)
{
    WaitCursor busy;
    m_rows.close();
    m_rows.open(sql, params);
    return m_rows;
}

QString ReminderPass::openBills() const
{
    // The subquery has its own EFD placeholder, so each caller binds the branch twice: once for
    // D_XFDetail and once for the open bills.
    return QStringLiteral("BNo in (Select BNo from D_XFMasterRoom where EFD=? and isFinish=0)");
}

PassResult ReminderPass::run()
{
    PassResult result;
    // Runs first so that the time-up query below compares freshly written minutes.
    updateRunningTimes();
    result.reminders << timeUpServices() << waitingServices();
    result.technicians = busyTechnicians();
    for (const DueOrder& order : dueOrders()) {
        const QStringList rooms = plannedRooms(order);
        // An empty room plan is treated as a taken room, so such a reservation becomes a conflict
        // reminder without any write; AlreadyClaimed adds nothing.
        const Arrangement outcome = rooms.isEmpty() ? Arrangement::RoomTaken : arrange(order, rooms);
        if (outcome == Arrangement::Arranged)
            ++result.arranged;
        else if (outcome == Arrangement::RoomTaken)
            result.reminders << conflictReminder(order);
    }
    // Lapsing comes after arranging, and today's reservations are read last so the grid shows the
    // states this pass wrote.
    result.lapsed = lapseOrders();
    loadTodayOrders();
    result.showReminderPage = !result.reminders.isEmpty();
    return result;
}

// ---- timed services ------------------------------------------------------------------------------------

void ReminderPass::updateRunningTimes()
{
    const QString& branch = m_session.BranchID;
    ClientDataset& rows = read(QStringLiteral("select BeginDate,Aut_ID from D_XFDetail where EFD=? and ") + openBills()
                                   + QStringLiteral(" and Usetime>0 and (BeginDate is not null) and (EndDate is null)"),
                               {branch, branch});
    const QDateTime now = m_session.now();
    // Pairs of Aut_ID and minutes, gathered so the updates below no longer depend on m_rows.
    QList<std::pair<qint64, double>> elapsed;
    for (rows.first(); !rows.eof(); rows.next()) {
        // Minutes since the start, kept to four decimals: 90 seconds give 1.5 and 100 seconds give
        // 1.6667.
        const double minutes = rows.field(QStringLiteral("BeginDate")).asDateTime().secsTo(now) / 60.0;
        elapsed.append({rows.field(QStringLiteral("Aut_ID")).asInteger(), std::round(minutes * 10000.0) / 10000.0});
    }
    // A service ended meanwhile (KVTech, a checkout) keeps the minutes its end charged.
    for (const auto& [autId, minutes] : elapsed) {
        m_dm.SocketCon().execute(
            Statements, QStringLiteral("Update D_XFDetail set TotalTime=? where EFD=? and Aut_ID=? and (EndDate is null)"),
            {minutes, branch, autId});
    }
}

QList<Reminder> ReminderPass::timeUpServices()
{
    const QString& branch = m_session.BranchID;
    // Time is up once the used minutes exceed the booked minutes by more than 5: with Usetime 60,
    // a TotalTime of 65.5 is reported and 65 is not.
    ClientDataset& rows = read(QStringLiteral("select * from D_XFDetail where EFD=? and ") + openBills()
                                   + QStringLiteral(" and Usetime>0 and (TotalTime-Usetime)>5 and (EndDate is null)"),
                               {branch, branch});
    QList<Reminder> reminders;
    for (rows.first(); !rows.eof(); rows.next())
        reminders << serviceReminder(rows, Reminder::Kind::TimeUp);
    return reminders;
}

QList<Reminder> ReminderPass::waitingServices()
{
    const QString& branch = m_session.BranchID;
    // Waiting means a positive Amount with no BeginDate yet.
    ClientDataset& rows = read(QStringLiteral("select * from D_XFDetail where EFD=? and Amount>0 and ") + openBills()
                                   + QStringLiteral(" and Usetime>0 and (BeginDate is null)"),
                               {branch, branch});
    QList<Reminder> reminders;
    for (rows.first(); !rows.eof(); rows.next())
        reminders << serviceReminder(rows, Reminder::Kind::Waiting);
    return reminders;
}

QList<BusyTechnician> ReminderPass::busyTechnicians()
{
    const QString& branch = m_session.BranchID;
    // One entry per running service with a technician, so a technician on two services is listed
    // twice.
    ClientDataset& rows =
        read(QStringLiteral("select R_ID,EID,EName from D_XFDetail where EFD=? and ") + openBills()
                 + QStringLiteral(" and EID<>'' and Usetime>0 and (BeginDate is not null) and (EndDate is null)"),
             {branch, branch});
    QList<BusyTechnician> technicians;
    for (rows.first(); !rows.eof(); rows.next())
        technicians << BusyTechnician{text(rows, "EID"), text(rows, "EName"), text(rows, "R_ID")};
    return technicians;
}

// ---- automatic reservations --------------------------------------------------------------------------

QList<DueOrder> ReminderPass::dueOrders()
{
    // OType 0 automatic reservations in Aut_ID order, so earlier reservations take free rooms
    // first.
    ClientDataset& rows = read(QStringLiteral("select * from D_XFOrder where EFD=? and OType=0 and isAuto=true order by Aut_ID"),
                               {m_session.BranchID});
    // Arrival is the day of ODTime at the time of OOTime; compared here, on date values.
    const QDateTime latestDue = m_session.now().addSecs(qint64(m_session.OrderLeadMinutes) * 60);
    QList<DueOrder> orders;
    for (rows.first(); !rows.eof(); rows.next()) {
        DueOrder order;
        order.arrival = arrivalTime(rows.field(QStringLiteral("ODTime")).asDateTime(),
                                    rows.field(QStringLiteral("OOTime")).asDateTime());
        if (!order.arrival.isValid() || order.arrival > latestDue)
            continue;
        order.autId = rows.field(QStringLiteral("Aut_ID")).asInteger();
        order.ONO = text(rows, "ONO");
        order.OName = text(rows, "OName");
        order.OTel = text(rows, "OTel");
        order.ORType = text(rows, "ORType");
        order.ORooms = text(rows, "ORooms");
        order.persons = int(rows.field(QStringLiteral("OMNum")).asInteger());
        orders << order;
    }
    return orders;
}

QStringList ReminderPass::plannedRooms(const DueOrder& order)
{
    // Persons is the number of rooms to reserve, so zero or fewer gives no rooms and therefore a
    // conflict.
    if (order.persons <= 0)
        return {};
    const QStringList listed = parseRoomList(order.ORooms);
    if (listed.isEmpty()) {
        ClientDataset& rows = read(QStringLiteral("Select R_ID from B_XFRoom where (EFD=?) and RStatus=0 order by R_ID"),
                                   {m_session.BranchID});
        // With no listed room, the first free rooms by R_ID are taken: 2 persons with A01, A02 and
        // A03 free gives A01 and A02, and fewer free rooms than persons gives none.
        if (rows.recordCount() < order.persons)
            return {};
        QStringList rooms;
        for (rows.first(); !rows.eof() && rooms.size() < order.persons; rows.next())
            rooms << text(rows, "R_ID");
        return rooms;
    }
    // One placeholder per listed code after the branch: three codes give in (?,?,?).
    QVariantList params{m_session.BranchID};
    QStringList marks;
    for (const QString& code : listed) {
        params << code;
        marks << QStringLiteral("?");
    }
    ClientDataset& rows = read(
        QStringLiteral("Select R_ID from B_XFRoom where (EFD=?) and RStatus=0 and R_ID in (%1)").arg(marks.join(u',')), params);
    QStringList free;
    for (rows.first(); !rows.eof(); rows.next())
        free << text(rows, "R_ID");
    // In the order the reservation lists them, each once.
    QStringList rooms;
    for (const QString& code : listed) {
        if (!rooms.contains(code, Qt::CaseInsensitive) && free.contains(code, Qt::CaseInsensitive))
            rooms << code;
    }
    // The count must match exactly: A01,A02 for 2 persons with A02 occupied leaves one room and so
    // gives nothing, and a code listed twice in different case counts once.
    return rooms.size() == order.persons ? rooms : QStringList();
}

ReminderPass::Arrangement ReminderPass::arrange(const DueOrder& order, const QStringList& rooms)
{
    remote::Connection& server = m_dm.SocketCon();
    DatasetTransaction transaction(server);
    // The claim matches only while the reservation is still booked, so when two workstations try,
    // only one changes a row; any other count undoes the transaction.
    if (server.execute(Statements,
                       QStringLiteral("Update D_XFOrder set OStatus=?,OType=? where Aut_ID=? and OType=? and isAuto=true"),
                       {order::stateWord(order::Arranged), order::Arranged, order.autId, order::Booked})
        != 1) {
        transaction.rollback();
        return Arrangement::AlreadyClaimed;
    }
    // Rooms are numbered from 1 in list order, and each one becomes reserved with a bill number
    // built from the reservation number and its position; a room that is no longer free also
    // undoes the reservation's claim.
    for (int position = 1; position <= rooms.size(); ++position) {
        if (server.execute(Statements,
                           QStringLiteral("Update B_XFRoom set RStatus=2,BNo=? where (EFD=?) and R_ID=? and RStatus=0"),
                           {arrangedRoomNumber(order.ONO, position), m_session.BranchID, rooms.at(position - 1)})
            != 1) {
            transaction.rollback();
            return Arrangement::RoomTaken;
        }
    }
    transaction.commit();
    return Arrangement::Arranged;
}

Reminder ReminderPass::conflictReminder(const DueOrder& order)
{
    Reminder reminder;
    reminder.kind = Reminder::Kind::Conflict;
    // The Aut_ID as text, which openReminder parses back to open the editor.
    reminder.caption = QString::number(order.autId);
    reminder.key = order.ONO;
    reminder.title = (order.ORooms.isEmpty() ? QStringLiteral(" 宾客[") : QStringLiteral("宾客[")) + order.OName
                     + QStringLiteral("] 电话【") + order.OTel + QStringLiteral("】");
    reminder.detail = QStringList{QStringLiteral("订单单号:") + order.ONO,
                                  QStringLiteral("消费类型:[") + order.ORType + QStringLiteral("] "),
                                  QStringLiteral("到达时间: ") + order.arrival.time().toString(QStringLiteral("HH:mm:ss")),
                                  QStringLiteral("人  数: ") + QString::number(order.persons),
                                  QStringLiteral("安  排: ") + order.ORooms}
                          .join(LineBreak);
    return reminder;
}

int ReminderPass::lapseOrders()
{
    ClientDataset& rows = read(
        QStringLiteral("select Aut_ID,ONO,OMNum,ODTime,OOTime from D_XFOrder where EFD=? and OType=1 and isAuto=true"),
        {m_session.BranchID});
    // With 60 lapse minutes at 15:00, arranged reservations arriving at 14:00 or earlier are
    // voided.
    const QDateTime lapsedBefore = m_session.now().addSecs(-qint64(m_session.OrderExpireMinutes) * 60);
    struct Lapsed {
        qint64 autId;
        QString number;
        int persons;
    };
    QList<Lapsed> lapsed;
    for (rows.first(); !rows.eof(); rows.next()) {
        const QDateTime arrival = arrivalTime(rows.field(QStringLiteral("ODTime")).asDateTime(),
                                              rows.field(QStringLiteral("OOTime")).asDateTime());
        if (arrival.isValid() && arrival <= lapsedBefore)
            lapsed << Lapsed{rows.field(QStringLiteral("Aut_ID")).asInteger(), text(rows, "ONO"),
                             int(rows.field(QStringLiteral("OMNum")).asInteger())};
    }
    remote::Connection& server = m_dm.SocketCon();
    int voided = 0;
    // Each reservation gets its own transaction, so one that another workstation changed first is
    // skipped without undoing the others; the count includes only committed voids.
    for (const Lapsed& order : lapsed) {
        DatasetTransaction transaction(server);
        if (server.execute(Statements, QStringLiteral("Update D_XFOrder set OStatus=?,OType=? where Aut_ID=? and OType=?"),
                           {order::stateWord(order::Void), order::Void, order.autId, order::Arranged})
            != 1) {
            transaction.rollback();
            continue;
        }
        // The rooms are freed inside the same transaction as the void.
        freeReservedRooms(server, m_session.BranchID, order.number, order.persons);
        transaction.commit();
        ++voided;
    }
    return voided;
}

void ReminderPass::loadTodayOrders()
{
    WaitCursor busy;
    const QDate today = m_session.now().date();
    m_todayOrders.close();
    // A half-open day, from today's midnight up to but not including tomorrow's midnight.
    m_todayOrders.open(QStringLiteral("Select * from D_XFOrder where EFD=? and ODTime>=? and ODTime<? and (OType=0 or OType=1) "
                                      "order by ODTime,OOTime"),
                       {m_session.BranchID, QDateTime(today, QTime(0, 0)), QDateTime(today.addDays(1), QTime(0, 0))});
}

} // namespace kv
