#include "frontdesk/workday/TechnicianBoard.h"

#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"

namespace kv {

namespace {

const QString Statements = QStringLiteral("DPSQL");

} // namespace

TechnicianBoard::TechnicianBoard(TCanYinPublic& session, TDM& dm, Scope scope)
    : m_session(session)
    , m_dm(dm)
    , m_scope(scope)
{
    m_services.setConnection(&dm.SocketCon());
    m_services.setProviderName(Statements);
}

const QStringList& TechnicianBoard::stateWords()
{
    static const QStringList words{QStringLiteral("空闲"), QStringLiteral("上钟"), QStringLiteral("预订"),
                                   QStringLiteral("停工")};
    return words;
}

int TechnicianBoard::pictureOf(const QString& state)
{
    if (state.isEmpty())
        return 0;
    const int index = int(stateWords().indexOf(state));
    return index < 0 ? 4 : index;
}

QList<TechnicianEntry> TechnicianBoard::technicians(int stateTag)
{
    QString sql = QStringLiteral("Select EID,EName,EStatus,Sex from B_Emp where isJS=true");
    QVariantList params;
    if (m_scope == Scope::ThisBranch) {
        sql += QStringLiteral(" and EFD=?");
        params << m_session.BranchID;
    }
    if (stateTag == 0) {
        sql += QStringLiteral(" and (EStatus=? or EStatus is null or EStatus='')");
        params << stateWords().at(0);
    } else if (stateTag > 0 && stateTag < stateWords().size()) {
        sql += QStringLiteral(" and EStatus=?");
        params << stateWords().at(stateTag);
    }
    ClientDataset rows;
    rows.setConnection(&m_dm.SocketCon());
    rows.setProviderName(Statements);
    rows.open(sql + QStringLiteral(" order by EID"), params);
    QList<TechnicianEntry> entries;
    const int code = rows.fieldIndex(QStringLiteral("EID")), name = rows.fieldIndex(QStringLiteral("EName")),
              status = rows.fieldIndex(QStringLiteral("EStatus")), sex = rows.fieldIndex(QStringLiteral("Sex"));
    for (rows.first(); !rows.eof(); rows.next()) {
        TechnicianEntry entry;
        entry.EID = rows.field(code).asString();
        entry.EName = rows.field(name).asString();
        const QString state = rows.field(status).asString();
        entry.state = state.isEmpty() ? stateWords().at(0) : state;
        entry.Sex = rows.field(sex).asString();
        entry.picture = pictureOf(state);
        entries << entry;
    }
    return entries;
}

void TechnicianBoard::setState(const QString& employeeId, int stateTag)
{
    if (stateTag < 0 || stateTag >= stateWords().size())
        return;
    m_session.SetEmployeeStatus(employeeId, stateWords().at(stateTag));
}

void TechnicianBoard::loadRunningServices()
{
    m_services.close();
    m_services.open(QStringLiteral("Select D.* from D_XFMaster M inner join D_XFDetail D on M.BNo=D.BNo "
                                   "where M.isFinish=false and M.EFD=? and D.EID<>'' and D.EndDate is null order by D.Aut_ID"),
                    {m_session.BranchID});
}

} // namespace kv
