#pragma once
// The reservation editor: a new reservation (-1) or a saved one by its Aut_ID. OK checks and saves
// and keeps the editor open; void and finish close a saved reservation. Opened by the list, by
// the board's reservation information, today's reservations and its conflict reminders.
#include "framework/widgets/UFrmBase.h"
#include "framework/grids/FieldBindings.h"
#include "frontdesk/TileWindows.h"
#include "frontdesk/reservations/ReservationEditing.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace kv {

class DateEdit;

class TFrmBaseRoomOrderEdit : public TFrmBase, public TileWindow {
    Q_OBJECT
public:
    TFrmBaseRoomOrderEdit(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    void setEditAutId(qint64 autId) { m_autId = autId; }
    ReservationEditing& editing() { return m_editing; }

    // ---- commands ------------------------------------------------------------------------------
    void ok();
    void voidOrder();
    void finish();
    void pickGuestName();
    void pickRooms();

protected:
    void FormShow() override;

private:
    void showOrder();
    // The controls' values into the row; false (after 1030) when a value does not fit its field.
    bool storeControls();
    void report(ReservationEditing::Outcome outcome);

    TCanYinPublic& m_session;
    TDM& m_dm;
    ReservationEditing m_editing;
    FieldBindings m_bindings;
    qint64 m_autId = -1;
    bool m_opened = false;

    QLineEdit* m_number = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_telephone = nullptr;
    QLineEdit* m_persons = nullptr;
    QComboBox* m_roomType = nullptr;
    DateEdit* m_day = nullptr;
    QTimeEdit* m_time = nullptr;
    QLineEdit* m_rooms = nullptr;
    QLineEdit* m_advance = nullptr;
    QLineEdit* m_remark = nullptr;
    QPushButton* m_roomsButton = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_void = nullptr;
    QPushButton* m_finish = nullptr;
};

} // namespace kv
