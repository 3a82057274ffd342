#pragma once
// Moving part of a bill line to the open bill of another room: the dialog takes the room and the
// amount and checks them; the consumption window then moves and saves.
#include "framework/widgets/UFrmBase.h"
#include "frontdesk/TileWindows.h"
#include "frontdesk/consumption/ConsumptionBill.h"

class QLabel;
class QLineEdit;

namespace kv {

class TCanYinPublic;

class TFrmBaseRoomXFZD : public TFrmBase, public TileWindow {
    Q_OBJECT
public:
    // The current line of bill is the one to move; RoomID is its room.
    TFrmBaseRoomXFZD(TCanYinPublic& session, ConsumptionBill& bill, QWidget* parent = nullptr);

    // Every line of the room moves: only the target room is asked for.
    bool WholeRoom = false;

    // When Saved: the bill the part goes to and how much of the line moves.
    MoveTarget Target;
    Money MoveAmount;

    // OK: 2073 (more than the line holds, the entry is reset), 2071 (no room), 2072 (the room has
    // not exactly one open bill), 2074 (no amount above 0); otherwise Saved and closed.
    void confirm();

protected:
    void FormShow() override;

private:
    TCanYinPublic& m_session;
    ConsumptionBill& m_bill;
    Money m_lineAmount;
    QLabel* m_room = nullptr;
    QLabel* m_goods = nullptr;
    QLabel* m_total = nullptr;
    QLineEdit* m_amount = nullptr;
    QLineEdit* m_targetRoom = nullptr;
};

} // namespace kv
