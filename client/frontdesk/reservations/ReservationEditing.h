#pragma once
// One reservation in the editor without a window: a new one with its defaults, or a saved one by
// its Aut_ID; the checks of OK, saving, voiding and finishing. Voiding or finishing frees the
// rooms the board reserved for it that are still reserved, in the same transaction.
#include "dataset/ClientDataset.h"

#include <QDate>
#include <QStringList>

namespace kv {

class TCanYinPublic;
class TDM;

class ReservationEditing {
public:
    enum class Outcome {
        Saved,          // 1029
        NoName,         // 2090
        NoTelephone,    // 2091
        NotInFuture,    // 2092
        NoPersons,      // 2094
        Unchanged,      // nothing to save, nothing shown
        Failed,         // 1030: the server refused the row; the editor keeps it
    };
    static QString messageCode(Outcome outcome);

    ReservationEditing(TCanYinPublic& session, TDM& dm);

    // Reads the reservation, or appends a new one for -1; false when the Aut_ID names none.
    bool open(qint64 autId);
    ClientDataset& order() { return m_order; }
    bool isSaved() const;
    // Rooms and OK are offered only for a new or a booked reservation.
    bool isEditable() const;

    // The room types of the type dictionary, in code order.
    QStringList roomTypes();
    QDate arrivalDay() const;
    QString orderNo() const;

    // The rooms chosen in the picker: OMNum becomes their count, ORooms their codes each with ";".
    void setRooms(const QStringList& codes);

    // OK: the checks, then the apply; after a save the reservation is read again by its number.
    Outcome save();
    // Void (作废) and finish (完成) of a saved reservation, whatever its state.
    Outcome voidOrder();
    Outcome finish();

private:
    void fillNew();
    void beginEdit();
    Outcome close(int state);
    void reopenByNumber(const QString& number);

    TCanYinPublic& m_session;
    TDM& m_dm;
    ClientDataset m_order;
};

} // namespace kv
