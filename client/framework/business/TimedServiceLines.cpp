/*
 * Starts and ends the timed service lines of bills (D_XFDetail), stamping begin and end times, the
 * rounded minutes between them and the technician's status. start and end each run their own
 * DatasetTransaction and commit only when their guarded statement changed exactly one row,
 * otherwise returning Changed. writeEndOfBill runs in whatever transaction the caller holds. Each
 * ending goes through writeEnd, which reads the line and updates it under the same condition.
 */
#include "framework/business/TimedServiceLines.h"

#include "dataset/DatasetTransaction.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"

namespace kv {

namespace {

const QString Statements = QStringLiteral("DPSQL");

} // namespace

const QString TimedServiceLines::Serving = QStringLiteral("上钟");
const QString TimedServiceLines::Free = QStringLiteral("空闲");

int serviceMinutes(const QDateTime& begin, const QDateTime& end)
{
    if (!begin.isValid() || !end.isValid())
        return 0;
    const qint64 seconds = end.toSecsSinceEpoch() - begin.toSecsSinceEpoch();
    if (seconds <= 0)
        return 0;
    const qint64 whole = seconds / 60;
    const qint64 rest = seconds % 60;
    // Remainders of exactly 30 seconds round to an even minute count: 90 s is 1 whole plus 30,
    // odd, so 2; 150 s is 2 plus 30, even, so stays 2; 91 s gives 2.
    const bool up = rest > 30 || (rest == 30 && whole % 2 == 1);
    return int(whole + (up ? 1 : 0));
}

TimedServiceLines::TimedServiceLines(TCanYinPublic& session, TDM& dm)
    : TimedServiceLines(session, dm.SocketCon())
{
}

TimedServiceLines::TimedServiceLines(TCanYinPublic& session, remote::Connection& server)
    : m_session(session)
    , m_server(server)
{
}

QDateTime TimedServiceLines::now() const
{
    // Stored times keep whole seconds; the minutes are counted from what is stored.
    const QDateTime time = m_session.now();
    return time.addMSecs(-time.time().msec());
}

TimedServiceLines::Outcome TimedServiceLines::start(qint64 lineId, const QString& employeeId,
                                                    const QString& employeeName)
{
    DatasetTransaction transaction(m_server);
    // Guarded so that a line already started, or one whose bill is finished, matches no row and is
    // reported as Changed rather than overwritten.
    const int started = m_server.execute(
        Statements,
        QStringLiteral("Update D_XFDetail set EID=?,EName=?,BeginDate=? where Aut_ID=? and BeginDate is null "
                       "and BNo in (select BNo from D_XFMaster where isFinish=false)"),
        {employeeId, employeeName, now(), lineId});
    if (started != 1)
        return Outcome::Changed;
    m_session.SetEmployeeStatus(employeeId, Serving);
    transaction.commit();
    return Outcome::Done;
}

TimedServiceLines::Outcome TimedServiceLines::end(qint64 lineId, const QString& employeeId)
{
    DatasetTransaction transaction(m_server);
    if (!writeEnd(lineId, now(), employeeId))
        return Outcome::Changed;
    transaction.commit();
    return Outcome::Done;
}

bool TimedServiceLines::writeEnd(qint64 lineId, const QDateTime& endTime, const QString& employeeId)
{
    remote::Connection& server = m_server;
    // The same condition filters the read and the update, so a line ended meanwhile changes no
    // row; an employeeId limits it to that technician's line.
    QString running = QStringLiteral(" where Aut_ID=? and BeginDate is not null and EndDate is null");
    QVariantList key{lineId};
    if (!employeeId.isEmpty()) {
        running += QStringLiteral(" and EID=?");
        key << employeeId;
    }
    const remote::DataPacket line =
        server.open(Statements, QStringLiteral("select BeginDate,EID from D_XFDetail") + running, key);
    if (line.rowCount() != 1)
        return false;
    const QVariantList values = line.row(0);
    const int minutes = serviceMinutes(values.value(0).toDateTime(), endTime);
    // The guard's key follows EndDate and TotalTime to match the order of the placeholders.
    if (server.execute(Statements, QStringLiteral("Update D_XFDetail set EndDate=?,TotalTime=?") + running,
                       QVariantList{endTime, minutes} + key)
        != 1)
        return false;
    const QString technician = values.value(1).toString();
    if (!technician.isEmpty())
        m_session.SetEmployeeStatus(technician, Free);
    return true;
}

int TimedServiceLines::writeEndOfBill(const QString& billNo, const QDateTime& endTime)
{
    const remote::DataPacket running = m_server.open(
        Statements,
        QStringLiteral("select Aut_ID from D_XFDetail where BNo=? and UseTime>0 and BeginDate is not null "
                       "and EndDate is null"),
        {billNo});
    int ended = 0;
    // A line that fails to end is not counted and does not stop the others, so the result can be
    // below the number of rows read.
    for (int row = 0; row < running.rowCount(); ++row)
        ended += writeEnd(running.row(row).value(0).toLongLong(), endTime) ? 1 : 0;
    return ended;
}

} // namespace kv
