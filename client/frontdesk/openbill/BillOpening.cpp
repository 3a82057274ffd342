/*
 * Opens a new bill on a room, or edits the header and room list of an open bill, without any
 * window. startNew or startEdit must come first: it opens the header dataset and its detail of
 * per-person rows, then fills the bill's room list (main room first) and the free-room list, which
 * the room methods keep apart. Every change to the bill's list sets the person count to its
 * length. Header setters go through setHeader, and the header's fieldChanged hook keeps Total in
 * step. save runs the checks, the row rewrite, the room claims and releases and the header apply
 * inside one transaction, committing only when all succeed.
 */
#include "frontdesk/openbill/BillOpening.h"

#include "dataset/DatasetTransaction.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "frontdesk/board/RoomBoard.h"

namespace kv {

namespace {

// BillProvider names the header dataset's provider, RowsField the nested detail holding the
// per-person rows, and Statements the provider every plain SQL statement here is sent through.
const QString BillProvider = QStringLiteral("DSPXF");
const QString RowsField = QStringLiteral("QueryXFMasterRoom");
const QString Statements = QStringLiteral("DPSQL");

// The header values every per-person row repeats.
const QStringList RowCopies = {"BNo",      "OpenDate", "XFBeginDate", "RType", "JFType", "InITotal",
                               "MPrice",   "TPrice",   "MinTotal",    "RTime", "RMemo",  "OpenUser"};

// Returns the first column of every row of the query as text, in the query's order; an empty list
// when nothing matches.
QStringList column(remote::Connection& server, const QString& sql, const QVariantList& params)
{
    QStringList values;
    const remote::DataPacket found = server.open(Statements, sql, params);
    for (qsizetype row = 0; row < found.rowCount(); ++row)
        values << found.value(row, 0).toString();
    return values;
}

// The header fields the Total follows.
const QStringList TotalInputs = {"XFMnum", "MPrice", "TPrice"};

} // namespace

// Every field change of the header reaches headerFieldChanged, which recomputes Total; m_header is
// the connection's context, so the hook ends with the dataset.
BillOpening::BillOpening(TCanYinPublic& session, TDM& dm)
    : m_session(session)
    , m_dm(dm)
{
    m_header.setObjectName(QStringLiteral("CDMaster"));
    m_header.setConnection(&dm.SocketCon());
    m_header.setProviderName(BillProvider);
    QObject::connect(&m_header, &ClientDataset::fieldChanged, &m_header,
                     [this](int field) { headerFieldChanged(field); });
}

QString BillOpening::billNo() const
{
    return m_header.field(QStringLiteral("BNo")).asString();
}

// m_rows is fetched again after each open, so rows() and writeRows always work on the detail of
// the header as last opened.
void BillOpening::openHeader(const QString& sql, const QVariantList& params)
{
    m_header.open(sql, params);
    m_rows = m_header.detail(RowsField);
    m_rows->setObjectName(QStringLiteral("CDMasterRoom"));
}

// A room found zero or several times gets state -1 and fails like a taken one. The header is
// opened with a query that matches nothing, which gives its field layout, and then gets exactly
// one appended record.
bool BillOpening::startNew(const QString& roomId, const QString& reservationNo)
{
    ClientDataset room;
    room.setConnection(&m_dm.SocketCon());
    room.open(QStringLiteral("Select * from B_XFRoom where (EFD=?) and R_ID=?"), {m_session.BranchID, roomId});
    // A stale tile: the room was taken or put out of service meanwhile.
    const int state = room.recordCount() == 1 ? int(room.field(QStringLiteral("RStatus")).asInteger()) : -1;
    if (state != room::Free && state != room::Reserved)
        return false;
    m_editing = false;
    m_reservationNo = reservationNo;
    openHeader(QStringLiteral("Select * from D_XFMaster where 1<>1"), {});
    m_header.append();
    m_header.field(QStringLiteral("R_ID")).setAsString(roomId);
    m_header.field(QStringLiteral("EFD")).setAsString(m_session.BranchID);
    for (const char* copied : {"RType", "JFType", "InITotal", "MinTotal", "RTime", "MPrice", "TPrice"})
        m_header.field(QString::fromLatin1(copied)).setValue(room.field(QString::fromLatin1(copied)).value());
    const QString number = reservationNo.isEmpty()
                               ? m_session.NewBillNo(QStringLiteral("XFMaster"), QStringLiteral("D_XFMaster"),
                                                     QStringLiteral("BNo"))
                               : reservationNo;
    const QDateTime now = m_session.now();
    m_header.field(QStringLiteral("BNo")).setAsString(number);
    m_header.field(QStringLiteral("OpenDate")).setValue(now.date());
    m_header.field(QStringLiteral("XFBeginDate")).setAsDateTime(now);
    m_header.field(QStringLiteral("OpenUser")).setAsString(m_session.UserName);
    m_header.field(QStringLiteral("Discount")).setAsMoney(discountRate());
    m_header.field(QStringLiteral("XFMnum")).setAsInteger(1);
    m_header.post();

    // Nothing is held yet, so claimRooms will claim every listed room. With a reservation, its
    // other rooms join after the main room, by code: a reservation over A01, A02 and A03 opened on
    // A02 gives [A02, A01, A03] and 3 persons.
    m_billRooms = QStringList{roomId};
    m_heldRooms.clear();
    if (!reservationNo.isEmpty()) {
        m_billRooms << column(m_dm.SocketCon(),
                              QStringLiteral("Select R_ID from B_XFRoom where (EFD=?) and BNo=? and R_ID<>? order by R_ID"),
                              {m_session.BranchID, reservationNo, roomId});
    }
    billRoomsChanged();
    // Runs after the bill's list is set, so none of its rooms shows as free.
    listFreeRooms();
    return true;
}

bool BillOpening::startEdit(const QString& billNo)
{
    openHeader(QStringLiteral("Select * from D_XFMaster where BNo=?"), {billNo});
    // The header is reopened even when this fails, so the previous bill's state is gone either
    // way.
    if (m_header.recordCount() != 1 || m_header.field(QStringLiteral("isFinish")).asBoolean())
        return false;
    m_editing = true;
    m_reservationNo.clear();
    const QString main = m_header.field(QStringLiteral("R_ID")).asString();
    m_heldRooms = column(m_dm.SocketCon(),
                         QStringLiteral("Select R_ID from B_XFRoom where (EFD=?) and BNo=? and RStatus=1 order by R_ID"),
                         {m_session.BranchID, billNo});
    // Unlike startNew, the person count is not reset here: an edited bill keeps its stored XFMnum.
    m_billRooms = QStringList{main};
    const QStringList rowRooms =
        column(m_dm.SocketCon(), QStringLiteral("Select R_ID from D_XFMasterRoom where BNo=? order by Aut_ID"), {billNo});
    // The bill's rooms are those that hold it, in the order of its rows; rooms listed beyond the
    // number of persons have no row but still hold it. A row brought in by a merge names a room
    // the merge freed, which may be let to another bill by now: it is no room of this bill.
    for (const QString& room : rowRooms + m_heldRooms) {
        // Example: rows [A01, B05, A02], held [A01, A02, A03], main room A01 give [A01, A02, A03].
        // B05 holds no longer and is dropped, and A03, held without a row, is added last.
        if (m_heldRooms.contains(room) && !m_billRooms.contains(room))
            m_billRooms << room;
    }
    listFreeRooms();
    return true;
}

void BillOpening::listFreeRooms()
{
    m_freeRooms = column(m_dm.SocketCon(),
                         QStringLiteral("Select R_ID from B_XFRoom where (EFD=?) and RType=? and RStatus=0 and R_ID<>? "
                                        "order by R_ID"),
                         {m_session.BranchID, m_header.field(QStringLiteral("RType")).asString(), mainRoom()});
    for (const QString& listed : m_billRooms)
        m_freeRooms.removeAll(listed);
}

// ---- rooms -------------------------------------------------------------------------------------------

void BillOpening::addRoom(const QString& roomId)
{
    // removeAll returns how many it removed, so a room that is not in the free list changes
    // nothing.
    if (!m_freeRooms.removeAll(roomId))
        return;
    m_billRooms << roomId;
    billRoomsChanged();
}

void BillOpening::removeRoom(const QString& roomId)
{
    const int position = int(m_billRooms.indexOf(roomId));
    // -1 means the room is not listed and 0 means it is the main room; both are left as they are.
    if (position <= 0)
        return;
    m_billRooms.removeAt(position);
    m_freeRooms << roomId;
    // The free list comes from the server ordered by code, so a returned room is sorted back in.
    m_freeRooms.sort();
    billRoomsChanged();
}

bool BillOpening::addRoomByCode(const QString& code)
{
    const QString roomId = code.trimmed();
    // A listed code is refused whatever its letter case. The room may be of any type, unlike those
    // in the free list.
    if (roomId.isEmpty() || m_billRooms.contains(roomId, Qt::CaseInsensitive))
        return false;
    const QStringList found =
        column(m_dm.SocketCon(), QStringLiteral("Select R_ID from B_XFRoom where (EFD=?) and R_ID=? and RStatus=0"),
               {m_session.BranchID, roomId});
    if (found.size() != 1)
        return false;
    // The room's code as stored on the server is the one listed.
    m_freeRooms.removeAll(found.first());
    m_billRooms << found.first();
    billRoomsChanged();
    return true;
}

void BillOpening::billRoomsChanged()
{
    // A person count typed by hand is overwritten by every add or remove.
    setPersons(int(m_billRooms.size()));
}

// ---- header ------------------------------------------------------------------------------------------

void BillOpening::setHeader(const QString& field, const QVariant& value)
{
    // Only a browsing header is put into edit; one already being inserted or edited stays so. Each
    // value is posted at once.
    if (m_header.state() == ClientDataset::State::Browse)
        m_header.edit();
    m_header.field(field).setValue(value);
    m_header.post();
}

void BillOpening::setPersons(int persons)
{
    setHeader(QStringLiteral("XFMnum"), persons);
}

void BillOpening::setPersonPrice(Money price)
{
    setHeader(QStringLiteral("MPrice"), QVariant::fromValue(price));
}

void BillOpening::setHourPrice(Money price)
{
    setHeader(QStringLiteral("TPrice"), QVariant::fromValue(price));
}

void BillOpening::setDeposit(Money deposit)
{
    setHeader(QStringLiteral("YJTotal"), QVariant::fromValue(deposit));
}

void BillOpening::setRemark(const QString& remark)
{
    setHeader(QStringLiteral("RMemo"), remark);
}

void BillOpening::headerFieldChanged(int field)
{
    // m_settingTotal stops the Total write below from re-entering this hook. Example: InITotal 50,
    // MPrice 30 and XFMnum 3 give a Total of 240.
    if (m_settingTotal || !TotalInputs.contains(m_header.fieldDef(field).name, Qt::CaseInsensitive))
        return;
    m_settingTotal = true;
    const Money perPerson = m_header.field(QStringLiteral("InITotal")).asMoney() + m_header.field(QStringLiteral("MPrice")).asMoney();
    m_header.field(QStringLiteral("Total")).setAsMoney(perPerson * m_header.field(QStringLiteral("XFMnum")).asInteger());
    m_settingTotal = false;
}

Money BillOpening::discountRate() const
{
    // A rate of one whole applies when the session has no all-bill discount.
    return m_session.AllDiscount ? m_session.AllDiscountRate : Money::fromWhole(1);
}

// ---- saving ------------------------------------------------------------------------------------------

void BillOpening::writeRows()
{
    // All existing rows are deleted and rebuilt, so a changed person count or room list never
    // leaves stale rows.
    while (!m_rows->isEmpty())
        m_rows->deleteRecord();
    const int persons = int(m_header.field(QStringLiteral("XFMnum")).asInteger());
    const Money perPerson = m_header.field(QStringLiteral("InITotal")).asMoney() + m_header.field(QStringLiteral("MPrice")).asMoney();
    for (int person = 0; person < persons; ++person) {
        m_rows->append();
        for (const QString& copied : RowCopies)
            m_rows->field(copied).setValue(m_header.field(copied).value());
        // Rooms [A01, A02] with 3 persons give rows on A01, A02 and A01.
        m_rows->field(QStringLiteral("R_ID")).setAsString(person < m_billRooms.size() ? m_billRooms.at(person) : mainRoom());
        m_rows->field(QStringLiteral("XFMnum")).setAsInteger(1);
        m_rows->field(QStringLiteral("GType")).setAsInteger(-1);
        m_rows->field(QStringLiteral("Discount")).setAsMoney(discountRate());
        m_rows->field(QStringLiteral("Total")).setAsMoney(perPerson);
        m_rows->field(QStringLiteral("EFD")).setAsString(m_session.BranchID);
        m_rows->post();
    }
}

BillOpening::Outcome BillOpening::save()
{
    // A pending edit is posted first, so the checks and rows read the typed values.
    if (m_header.state() != ClientDataset::State::Browse)
        m_header.post();
    if (m_header.field(QStringLiteral("XFMnum")).asInteger() <= 0)
        return Outcome::NoPersons;
    remote::Connection& server = m_dm.SocketCon();
    // Every return after this point leaves without commit().
    DatasetTransaction transaction(server);
    if (m_editing && !billStillOpen())
        return Outcome::BillClosed;
    // The number is settled before writeRows, because the rows copy BNo from the header.
    if (!m_editing)
        ensureFreeNumber();
    writeRows();
    if (!claimRooms())
        return Outcome::RoomTaken;
    if (m_editing)
        releaseRemovedRooms();
    if (transaction.apply(m_header) != 0)
        return Outcome::Failed;
    if (!m_editing && !m_reservationNo.isEmpty())
        completeReservation();
    transaction.commit();
    // After the commit the listed rooms hold the bill, so a later save claims only rooms added
    // since and releases only rooms removed since.
    m_heldRooms = m_billRooms;
    return Outcome::Saved;
}

bool BillOpening::billStillOpen()
{
    // True when a bill with this number is found that is not finished.
    return !m_dm.SocketCon()
                .open(Statements, QStringLiteral("Select Aut_ID from D_XFMaster where BNo=? and isFinish=false"), {billNo()})
                .isEmpty();
}

void BillOpening::ensureFreeNumber()
{
    // Inside the transaction no other workstation can store a bill, so a number found free here
    // stays free until the commit; the unique index on the number guards the rest.
    if (!m_reservationNo.isEmpty() || !m_session.ValueExists(QString(), {}, QStringLiteral("D_XFMaster"), {}, billNo(),
                                                             QStringLiteral("BNo")))
        return;
    setHeader(QStringLiteral("BNo"),
              m_session.NewBillNo(QStringLiteral("XFMaster"), QStringLiteral("D_XFMaster"), QStringLiteral("BNo")));
}

// Rooms that already hold the bill are skipped. A room no longer free makes its update touch no
// record, and save then returns RoomTaken before anything is committed.
bool BillOpening::claimRooms()
{
    remote::Connection& server = m_dm.SocketCon();
    // A room is taken when it is free, or reserved under this bill's reservation (a room reserved
    // by hand carries no number).
    const QString reserved = m_reservationNo.isEmpty() ? QStringLiteral("(BNo is null or BNo='')") : QStringLiteral("BNo=?");
    const QString sql =
        QStringLiteral("Update B_XFRoom set RStatus=1,BNo=? where (EFD=?) and R_ID=? and (RStatus=0 or (RStatus=2 and %1))")
            .arg(reserved);
    for (const QString& room : m_billRooms) {
        if (m_heldRooms.contains(room))
            continue;
        QVariantList params{billNo(), m_session.BranchID, room};
        // The reservation number is appended last because its placeholder sits last in the
        // statement, inside the %1 part.
        if (!m_reservationNo.isEmpty())
            params << m_reservationNo;
        if (server.execute(Statements, sql, params) <= 0)
            return false;
    }
    return true;
}

void BillOpening::releaseRemovedRooms()
{
    // Only rooms still in use under this bill's number are freed; the update counts are not
    // checked.
    for (const QString& room : m_heldRooms) {
        if (m_billRooms.contains(room))
            continue;
        m_dm.SocketCon().execute(
            Statements, QStringLiteral("Update B_XFRoom set RStatus=0,BNo=NULL where (EFD=?) and R_ID=? and BNo=? and RStatus=1"),
            {m_session.BranchID, room, billNo()});
    }
}

void BillOpening::completeReservation()
{
    // Among the reservation numbers found for the tile, only the first one that updates an order
    // is marked done.
    for (const QString& number : reservationNumbersOfTile(m_reservationNo)) {
        if (m_dm.SocketCon().execute(Statements, QStringLiteral("Update D_XFOrder set OStatus='完成',OType=4 where ONO=?"),
                                     {number})
            > 0)
            return;
    }
}

} // namespace kv
