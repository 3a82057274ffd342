#pragma once
// Opening a bill on a free or reserved room, or editing the header and rooms of a bill that is
// open, without a window. The header and one row per person are written in one transaction
// together with the claim of every listed room, so that two workstations can never both open a
// room, and an edit never touches a bill settled meanwhile.
//
// Per-person rows hold room codes: row i takes the i-th room of the bill's list, rows beyond the
// list the main room's. Every listed room is in use with the bill's number while the bill is open.
#include "dataset/ClientDataset.h"
#include "text/Money.h"

#include <QStringList>

namespace kv {

class TCanYinPublic;
class TDM;

class BillOpening {
public:
    enum class Outcome {
        Saved,
        NoPersons,    // 2068
        RoomTaken,    // 9170: a listed room is no longer free (or no longer held by the reservation)
        BillClosed,   // 9171: the edited bill was settled meanwhile
        Failed,       // 1030: the server refused the rows
    };

    BillOpening(TCanYinPublic& session, TDM& dm);

    // A new bill on the room: the header copied from the room, with the reservation's number when
    // one is given, else a new number. False when the branch has no such room or it is neither free
    // nor reserved.
    bool startNew(const QString& roomId, const QString& reservationNo);
    // The open bill to edit; false when it is settled or unknown.
    bool startEdit(const QString& billNo);

    bool isEditing() const { return m_editing; }
    QString billNo() const;
    QString mainRoom() const { return m_billRooms.value(0); }
    // The bill header (CDMaster) and its per-person rows (CDMasterRoom).
    ClientDataset& header() { return m_header; }
    ClientDataset& rows() { return *m_rows; }

    // ---- rooms -----------------------------------------------------------------------------------
    // The bill's rooms, the main room first (ListView2), and the free rooms of its type that can be
    // added (ListView1). Each change of the bill's list sets the number of persons to its length.
    const QStringList& billRooms() const { return m_billRooms; }
    const QStringList& freeRooms() const { return m_freeRooms; }
    void addRoom(const QString& roomId);
    // The main room stays.
    void removeRoom(const QString& roomId);
    // A free room of this branch by its code, of any type; false (and nothing changes) for an empty
    // code, a room that is not free or one already listed.
    bool addRoomByCode(const QString& code);

    // ---- header values the operator types ------------------------------------------------------------
    // Persons and the prices set the header's Total: (InITotal + MPrice) x XFMnum.
    void setPersons(int persons);
    void setPersonPrice(Money price);
    void setHourPrice(Money price);
    void setDeposit(Money deposit);
    void setRemark(const QString& remark);

    Outcome save();

private:
    void openHeader(const QString& sql, const QVariantList& params);
    void listFreeRooms();
    void billRoomsChanged();
    void setHeader(const QString& field, const QVariant& value);
    void headerFieldChanged(int field);
    void writeRows();
    Money discountRate() const;
    // Inside the save's transaction.
    bool billStillOpen();
    bool claimRooms();
    void releaseRemovedRooms();
    void ensureFreeNumber();
    void completeReservation();

    TCanYinPublic& m_session;
    TDM& m_dm;
    ClientDataset m_header;
    ClientDataset* m_rows = nullptr;
    QStringList m_billRooms;
    QStringList m_freeRooms;
    QStringList m_heldRooms;   // edit: the rooms that held the bill when it was read
    QString m_reservationNo;
    bool m_editing = false;
    bool m_settingTotal = false;
};

} // namespace kv
