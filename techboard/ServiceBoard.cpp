/*
 * Reads the board and carries out starts and ends of timed services. reload() keeps the technician
 * filter, loads the technicians through TechnicianBoard, then fills the waiting tiles from m_items
 * and the running tiles from m_busy. Both queries use one shared base statement with different
 * conditions. Starts, ends and room shortcuts pause the reload cycle while they run and ask the
 * identify dialog who is at the board. They then hand the write to writeService(), which maps the
 * result to an Outcome, logs statements the server refused, and reloads with the current filter. A
 * room shortcut reuses m_items, so TCDDetail holds that room's items until the next reload.
 */
#include "techboard/ServiceBoard.h"

#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/business/TimedServiceLines.h"
#include "text/LogWriter.h"

#include <QScopedValueRollback>

namespace kv::techboard {

namespace {

// The timed services of this branch's open bills, with the columns the tiles and the picker show.
const QString OpenServices = QStringLiteral(
    "Select D.Aut_ID,D.BNo,D.R_ID,D.G_Name,D.EID,D.EName,D.UseTime,D.BeginDate,D.EndDate,D.TotalTime "
    "from D_XFMaster M inner join D_XFDetail D on M.BNo=D.BNo "
    "where D.UseTime>0 and M.EFD=? and M.isFinish=false");
// Waiting lines have not begun; running lines have begun and not ended.
const QString Waiting = QStringLiteral(" and D.BeginDate is null");
const QString Running = QStringLiteral(" and D.BeginDate is not null and D.EndDate is null");
const QString InOrder = QStringLiteral(" order by D.Aut_ID");

} // namespace

// No EID condition is added, so the branch fills the only placeholder.
QString ServiceBoard::waitingStatement()
{
    return OpenServices + Waiting + InOrder;
}

QString ServiceBoard::runningStatement()
{
    return OpenServices + Running + InOrder;
}

ServiceBoard::ServiceBoard(TCanYinPublic& session, TDM& dm)
    : m_session(session)
    , m_dm(dm)
    , m_board(session, dm, TechnicianBoard::Scope::ThisBranch)
{
    m_items.setObjectName(QStringLiteral("TCDDetail"));
    m_items.setConnection(&dm.SocketCon());
    m_items.setProviderName(QStringLiteral("DPSQL1"));
    m_busy.setObjectName(QStringLiteral("TCDBusy"));
    m_busy.setConnection(&dm.SocketCon());
    m_busy.setProviderName(QStringLiteral("DPSQL5"));
}

// ---- reading ---------------------------------------------------------------------------------------

void ServiceBoard::reload(const QString& technicianCode)
{
    m_technicianCode = technicianCode;
    loadTechnicians();
    readTiles();
}

void ServiceBoard::loadTechnicians(int stateTag)
{
    m_technicians = m_board.technicians(stateTag);
}

void ServiceBoard::readTiles()
{
    QString ofTechnician;
    // The branch comes first for M.EFD=?. The code is appended only when the EID condition is
    // added, keeping the parameters in placeholder order.
    QVariantList params{m_session.BranchID};
    if (!m_technicianCode.isEmpty()) {
        ofTechnician = QStringLiteral(" and D.EID=?");
        params << m_technicianCode;
    }
    m_waiting = readLines(m_items, Waiting + ofTechnician, params);
    m_running = readLines(m_busy, Running + ofTechnician, params);
}

QList<ServiceLine> ServiceBoard::readLines(ClientDataset& rows, const QString& condition, const QVariantList& params)
{
    // Closed first so that open() queries again instead of keeping the old rows.
    rows.close();
    rows.open(OpenServices + condition + InOrder, params);
    // Hundreds of lines: each field is found by its name once.
    const auto index = [&rows](const char* name) { return rows.fieldIndex(QLatin1String(name)); };
    const int autId = index("Aut_ID"), room = index("R_ID"), item = index("G_Name"), employeeId = index("EID"),
              employeeName = index("EName"), begin = index("BeginDate"), minutes = index("UseTime");
    QList<ServiceLine> lines;
    lines.reserve(rows.recordCount());
    for (int row = 0; row < rows.recordCount(); ++row) {
        const RowView values = rows.row(row);
        ServiceLine line;
        line.autId = values.field(autId).asInteger();
        line.room = values.field(room).asString();
        line.item = values.field(item).asString();
        line.employeeId = values.field(employeeId).asString();
        line.employeeName = values.field(employeeName).asString();
        line.begin = values.field(begin).asDateTime();
        // UseTime is read as an integer and narrowed to int.
        line.minutes = int(values.field(minutes).asInteger());
        lines << line;
    }
    return lines;
}

// ---- acting ----------------------------------------------------------------------------------------

ServiceBoard::Outcome ServiceBoard::startService(qint64 lineId)
{
    // The rollback restores the previous bPaused on every return, including exceptions. Inside a
    // room shortcut it stays true until the shortcut itself returns.
    const QScopedValueRollback paused(m_cycle.bPaused, true);
    // With no lookup set, the result is the same as nobody being found.
    const std::optional<FoundTechnician> technician = m_dialogs.identify ? m_dialogs.identify() : std::nullopt;
    if (!technician)
        return Outcome::NothingDone;
    // Any TimedServiceLines outcome other than Done becomes Changed.
    return writeService(QStringLiteral("上钟"), [&] {
        return TimedServiceLines(m_session, m_dm).start(lineId, technician->employeeId, technician->employeeName)
            == TimedServiceLines::Outcome::Done;
    });
}

ServiceBoard::Outcome ServiceBoard::endService(qint64 lineId, const QString& lineEmployeeId)
{
    const QScopedValueRollback paused(m_cycle.bPaused, true);
    const std::optional<FoundTechnician> technician = m_dialogs.identify ? m_dialogs.identify() : std::nullopt;
    if (!technician)
        return Outcome::NothingDone;
    // Codes compare as the database compares them, without letter case.
    if (technician->employeeId.compare(lineEmployeeId, Qt::CaseInsensitive) != 0) {
        // Shows message 2101 and writes nothing; the board is not reloaded on this path.
        m_session.ShowMessageCode(QStringLiteral("2101"));
        return Outcome::WrongTechnician;
    }
    return writeService(QStringLiteral("下钟"), [&] {
        return TimedServiceLines(m_session, m_dm).end(lineId, technician->employeeId)
            == TimedServiceLines::Outcome::Done;
    });
}

ServiceBoard::Outcome ServiceBoard::writeService(const QString& what, const std::function<bool()>& write)
{
    // Failed remains only when a ServerError is caught below.
    Outcome outcome = Outcome::Failed;
    try {
        outcome = write() ? Outcome::Done : Outcome::Changed;
    } catch (const remote::RemoteError& error) {
        // A lost connection is the connection's to handle; a refused statement is only told.
        if (error.kind() != remote::ErrorKind::ServerError)
            throw;
        // The text stays until the next failure, so failure() is meaningful only after a Failed
        // outcome.
        m_failure = QStringLiteral("%1 %2没有成功，原因已记入错误日志")
                        .arg(m_session.now().toString(QStringLiteral("HH:mm:ss")), what);
        appendLogEntry(m_session.iniPath(QStringLiteral("errorlog.ini")), QStringLiteral("PSetALog"),
                       what + QStringLiteral(": ") + error.message());
    }
    // Reloads with the stored code, so a technician's filter survives their own start or end.
    reload(m_technicianCode);
    return outcome;
}

ServiceBoard::Outcome ServiceBoard::enterText(const QString& text)
{
    // Empty text clears the technician filter.
    if (text.isEmpty()) {
        reload();
        return Outcome::Done;
    }
    // A '+' anywhere picks the start shortcut, tested before '-'. The room is everything after the
    // first character: "+101" gives "101".
    if (text.contains(u'+'))
        return roomShortcut(text.mid(1), true);
    if (text.contains(u'-'))
        return roomShortcut(text.mid(1), false);
    // Any other text is taken as a technician code and becomes the filter.
    reload(text);
    return Outcome::Done;
}

ServiceBoard::Outcome ServiceBoard::roomShortcut(const QString& room, bool waiting)
{
    const QScopedValueRollback paused(m_cycle.bPaused, true);
    // Reuses m_items, replacing the waiting items of the last reload.
    m_items.close();
    m_items.open(OpenServices + (waiting ? Waiting : Running) + QStringLiteral(" and D.R_ID=?") + InOrder,
                 {m_session.BranchID, room});
    if (m_items.isEmpty())
        return Outcome::NothingDone;
    // The picker is asked only for several rows and only when it is set. Otherwise the dataset's
    // current row is used.
    if (m_items.recordCount() > 1 && m_dialogs.pickItem)
        m_dialogs.pickItem(m_items);
    const qint64 line = m_items.field(QStringLiteral("Aut_ID")).asInteger();
    if (waiting)
        return startService(line);
    // The line's own EID goes along so that endService() can refuse another technician's service.
    return endService(line, m_items.field(QStringLiteral("EID")).asString());
}

} // namespace kv::techboard
