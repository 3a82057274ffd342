#include "frontdesk/workday/BusinessStart.h"

#include "dataset/ClientDataset.h"
#include "dataset/DatasetTransaction.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "frontdesk/reservations/Reservations.h"

namespace kv {

namespace {

const QString Statements = QStringLiteral("DPSQL");

} // namespace

BusinessStart::BusinessStart(TCanYinPublic& session, TDM& dm)
    : m_session(session)
    , m_dm(dm)
{
}

BusinessStart::Outcome BusinessStart::run(const Progress& progress)
{
    // The transaction holds the write lock from the check on: no bill opened meanwhile has its
    // room freed under it, and a failure midway leaves the day as it was.
    DatasetTransaction transaction(m_dm.SocketCon());
    if (anyBillOpen())
        return Outcome::BillOpen;
    freeTechnicians(progress);
    cancelOverdueOrders(progress);
    freeRooms();
    transaction.commit();
    return Outcome::Done;
}

bool BusinessStart::anyBillOpen()
{
    return !m_dm.SocketCon().open(Statements, QStringLiteral("Select BNo from D_XFMaster where isFinish=false")).isEmpty();
}

void BusinessStart::freeTechnicians(const Progress& progress)
{
    ClientDataset rows;
    rows.setConnection(&m_dm.SocketCon());
    rows.setProviderName(Statements);
    rows.open(QStringLiteral("Select Aut_ID,EID from B_Emp where isJS=true"));
    const int total = rows.recordCount();
    int done = 0;
    for (rows.first(); !rows.eof(); rows.next()) {
        m_dm.SocketCon().execute(Statements, QStringLiteral("Update B_Emp set EStatus='空闲' where Aut_ID=?"),
                                 {rows.field(QStringLiteral("Aut_ID")).value()});
        if (progress)
            progress(1, ++done, total);
    }
}

void BusinessStart::cancelOverdueOrders(const Progress& progress)
{
    ClientDataset rows;
    rows.setConnection(&m_dm.SocketCon());
    rows.setProviderName(Statements);
    rows.open(QStringLiteral("Select Aut_ID,ODTime,OOTime from D_XFOrder where OType=0"));
    // Arrival is compared on date values here, never as text in SQL.
    const QDateTime now = m_session.now();
    QVariantList overdue;
    for (rows.first(); !rows.eof(); rows.next()) {
        const QDateTime arrival = arrivalTime(rows.field(QStringLiteral("ODTime")).asDateTime(),
                                              rows.field(QStringLiteral("OOTime")).asDateTime());
        if (arrival.isValid() && arrival <= now)
            overdue << rows.field(QStringLiteral("Aut_ID")).value();
    }
    int done = 0;
    for (const QVariant& autId : overdue) {
        m_dm.SocketCon().execute(Statements, QStringLiteral("Update D_XFOrder set OStatus=?,OType=? where Aut_ID=? and OType=?"),
                                 {order::stateWord(order::Cancelled), order::Cancelled, autId, order::Booked});
        if (progress)
            progress(2, ++done, int(overdue.size()));
    }
}

void BusinessStart::freeRooms()
{
    m_dm.SocketCon().execute(Statements, QStringLiteral("Update B_XFRoom set RStatus=0,BNo=NULL where (EFD=?)"),
                             {m_session.BranchID});
}

} // namespace kv
