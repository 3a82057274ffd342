#pragma once
// Opens a bill on a free or reserved room of the board, or edits the header and rooms of an open
// bill (EditMode 0). The work is BillOpening's; the window shows the header, the two room lists
// and the outcome of a save.
#include "framework/widgets/UFrmBase.h"
#include "frontdesk/TileWindows.h"
#include "frontdesk/openbill/BillOpening.h"

class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QSpinBox;

namespace kv {

class DataLabel;
class TCanYinPublic;
class TDM;

class TFrmBaseRoomOpenBill : public TFrmBase, public TileWindow {
    Q_OBJECT
public:
    TFrmBaseRoomOpenBill(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    // -1 a new bill (BillNo: the reservation's number or empty), 0 edit the open bill BillNo.
    int EditMode = -1;

    bool prepare() override;
    BillOpening& opening() { return m_opening; }

    // The buttons' work, callable without clicks.
    void addSelectedRoom();
    void removeSelectedRoom();
    void addRoomByCode();
    // F4: saves; the window closes when the bill was written.
    void save();

protected:
    void FormShow() override;
    bool enterPressed(QWidget* focus) override;

private:
    QWidget* buildHeader();
    QWidget* buildRooms();
    void showHeader();
    void showRooms();
    void connectEditors();

    TCanYinPublic& m_session;
    BillOpening m_opening;
    bool m_showing = false;

    DataLabel* m_billNo = nullptr;
    DataLabel* m_room = nullptr;
    DataLabel* m_roomType = nullptr;
    DataLabel* m_chargeKind = nullptr;
    DataLabel* m_beginDate = nullptr;
    DataLabel* m_openingCharge = nullptr;
    DataLabel* m_minimum = nullptr;
    DataLabel* m_total = nullptr;
    QSpinBox* m_persons = nullptr;
    QDoubleSpinBox* m_personPrice = nullptr;
    QDoubleSpinBox* m_hourPrice = nullptr;
    QDoubleSpinBox* m_deposit = nullptr;
    QLineEdit* m_remark = nullptr;
    QListWidget* m_freeRooms = nullptr;
    QListWidget* m_billRooms = nullptr;
    QLineEdit* m_roomCode = nullptr;
};

} // namespace kv
