/*
 * Holds one reservation in the CDOrder dataset. open loads it by Aut_ID or, for -1, appends a new
 * booked row with proposed values, and callers change it through the dataset and setRooms. save
 * checks the required values before sending the changes and then reloads the row by its number, so
 * isSaved and isEditable reflect the server's row. voidOrder and finish mark a saved reservation
 * closed and free its rooms in one transaction.
 */
#include "frontdesk/reservations/ReservationEditing.h"

#include "dataset/DatasetTransaction.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "frontdesk/reservations/Reservations.h"
#include "schema/TypeKinds.h"

namespace kv {

namespace {

// The provider of m_order; roomTypes reads through a different one.
const QString Provider = QStringLiteral("DPSQL1");

// How far ahead a new reservation's arrival time is proposed (0.084 of a day, about two hours).
constexpr qint64 ProposedLeadMilliseconds = 7257600;

} // namespace

// Maps an outcome to the code of its message; Unchanged maps to an empty code.
QString ReservationEditing::messageCode(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Saved: return QStringLiteral("1029");
    case Outcome::NoName: return QStringLiteral("2090");
    case Outcome::NoTelephone: return QStringLiteral("2091");
    case Outcome::NotInFuture: return QStringLiteral("2092");
    case Outcome::NoPersons: return QStringLiteral("2094");
    case Outcome::Failed: return QStringLiteral("1030");
    case Outcome::Unchanged: return {};
    }
    return {};
}

ReservationEditing::ReservationEditing(TCanYinPublic& session, TDM& dm)
    : m_session(session)
    , m_dm(dm)
{
    m_order.setObjectName(QStringLiteral("CDOrder"));
    m_order.setConnection(&dm.SocketCon());
    m_order.setProviderName(Provider);
}

bool ReservationEditing::open(qint64 autId)
{
    m_order.close();
    m_order.open(QStringLiteral("Select * from D_XFOrder where Aut_ID=?"), {autId});
    // The select also runs for a new reservation, which leaves the dataset open for fillNew to
    // append into; for any other Aut_ID, a missing row returns false.
    if (autId == -1) {
        fillNew();
        return true;
    }
    return !m_order.isEmpty();
}

void ReservationEditing::fillNew()
{
    const QDateTime now = m_session.now();
    // The proposal keeps today's date even when two hours ahead is tomorrow, as the desk expects;
    // OK then refuses the time until the operator changes it.
    const QTime proposed = now.addMSecs(ProposedLeadMilliseconds).time();
    const QStringList types = roomTypes();
    m_order.append();
    m_order.field(QStringLiteral("ONO"))
        .setAsString(m_session.NewBillNo(QStringLiteral("XFOrder"), QStringLiteral("D_XFOrder"), QStringLiteral("ONO")));
    m_order.field(QStringLiteral("ODate")).setAsDateTime(now);
    m_order.field(QStringLiteral("OpenUser")).setAsString(m_session.UserName);
    m_order.field(QStringLiteral("OMNum")).setAsInteger(1);
    m_order.field(QStringLiteral("isAuto")).setAsBoolean(true);
    // Only the day part is kept here; save joins it with the time of day in OOTime.
    m_order.field(QStringLiteral("ODTime")).setAsDateTime(QDateTime(now.date(), QTime(0, 0)));
    // Seconds are dropped: at 10:15:30 the lead gives 12:16:27.6, which is stored as 12:16:00.
    m_order.field(QStringLiteral("OOTime")).setValue(QTime(proposed.hour(), proposed.minute(), 0));
    m_order.field(QStringLiteral("OStatus")).setAsString(order::stateWord(order::Booked));
    m_order.field(QStringLiteral("OType")).setAsInteger(order::Booked);
    m_order.field(QStringLiteral("EFD")).setAsString(m_session.BranchID);
    if (!types.isEmpty())
        m_order.field(QStringLiteral("ORType")).setAsString(types.first());
}

bool ReservationEditing::isSaved() const
{
    // A new row has no Aut_ID until save reloads it from the server.
    return m_order.isOpen() && !m_order.isEmpty() && !m_order.field(QStringLiteral("Aut_ID")).isNull();
}

bool ReservationEditing::isEditable() const
{
    // An unsaved row is editable; a saved one only while it is still booked.
    return !isSaved() || m_order.field(QStringLiteral("OType")).asInteger() == order::Booked;
}

QStringList ReservationEditing::roomTypes()
{
    // A dataset of its own, so reading the types leaves m_order untouched; the first name is the
    // type with the lowest TID.
    ClientDataset rows;
    rows.setConnection(&m_dm.SocketCon());
    rows.setProviderName(QStringLiteral("DPSQL"));
    rows.open(QStringLiteral("Select TName from B_BaseType where BType=? order by TID"),
              {schema::typeKindCaption(schema::TypeKind::RoomType)});
    QStringList names;
    for (rows.first(); !rows.eof(); rows.next())
        names << rows.field(QStringLiteral("TName")).asString();
    return names;
}

QDate ReservationEditing::arrivalDay() const
{
    return m_order.field(QStringLiteral("ODTime")).asDateTime().date();
}

QString ReservationEditing::orderNo() const
{
    return m_order.field(QStringLiteral("ONO")).asString();
}

void ReservationEditing::beginEdit()
{
    // Only a browsing row is switched to edit; an appended or already edited row keeps its state.
    if (m_order.state() == ClientDataset::State::Browse)
        m_order.edit();
}

void ReservationEditing::setRooms(const QStringList& codes)
{
    beginEdit();
    // Here persons is set to the room count, which the reminder pass requires before it arranges
    // listed rooms.
    m_order.field(QStringLiteral("OMNum")).setAsInteger(codes.size());
    m_order.field(QStringLiteral("ORooms")).setAsString(joinRoomList(codes));
}

ReservationEditing::Outcome ReservationEditing::save()
{
    // The checks run in this order and the first failure is returned: name, telephone, an arrival
    // after now, and persons above zero.
    if (m_order.field(QStringLiteral("OName")).asString().trimmed().isEmpty())
        return Outcome::NoName;
    if (m_order.field(QStringLiteral("OTel")).asString().trimmed().isEmpty())
        return Outcome::NoTelephone;
    const QDateTime arrival =
        arrivalTime(m_order.field(QStringLiteral("ODTime")).asDateTime(), m_order.field(QStringLiteral("OOTime")).asDateTime());
    if (!arrival.isValid() || arrival <= m_session.now())
        return Outcome::NotInFuture;
    if (m_order.field(QStringLiteral("OMNum")).asInteger() <= 0)
        return Outcome::NoPersons;
    // Pending edits are posted before changes are counted, so an edit in progress is not taken as
    // unchanged.
    if (m_order.state() != ClientDataset::State::Browse)
        m_order.post();
    if (m_order.changeCount() == 0)
        return Outcome::Unchanged;
    if (m_order.applyUpdates(0) != 0)
        return Outcome::Failed;
    // The row is reloaded by number, since a new row's Aut_ID is known only on the server.
    reopenByNumber(orderNo());
    return Outcome::Saved;
}

ReservationEditing::Outcome ReservationEditing::voidOrder()
{
    return close(order::Void);
}

ReservationEditing::Outcome ReservationEditing::finish()
{
    return close(order::Done);
}

ReservationEditing::Outcome ReservationEditing::close(int state)
{
    // Only a reservation already on the server can be closed; a new one reports Unchanged.
    if (!isSaved())
        return Outcome::Unchanged;
    beginEdit();
    m_order.field(QStringLiteral("isFinish")).setAsBoolean(true);
    m_order.field(QStringLiteral("OStatus")).setAsString(order::stateWord(state));
    m_order.field(QStringLiteral("OType")).setAsInteger(state);
    m_order.post();
    remote::Connection& server = m_dm.SocketCon();
    DatasetTransaction transaction(server);
    // The dataset change and the freeing of rooms share one transaction, so a failed apply rolls
    // back before any room is touched.
    if (transaction.apply(m_order) != 0) {
        transaction.rollback();
        return Outcome::Failed;
    }
    // OMNum gives the number of rooms to free, the same count that arranging reserved.
    freeReservedRooms(server, m_order.field(QStringLiteral("EFD")).asString(), orderNo(),
                      int(m_order.field(QStringLiteral("OMNum")).asInteger()));
    transaction.commit();
    return Outcome::Saved;
}

void ReservationEditing::reopenByNumber(const QString& number)
{
    m_order.close();
    m_order.open(QStringLiteral("Select * from D_XFOrder where ONO=?"), {number});
}

} // namespace kv
