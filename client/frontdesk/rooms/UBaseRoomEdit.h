#pragma once
// The editor of one room (hand tag): its code, unique within its branch, type, floor, charging
// kind and prices. After a save it proposes the next code with the same classification, so a row
// of rooms is entered one after another. Opened from the board it only shows the room.
#include "framework/grids/MasterEditDialog.h"
#include "frontdesk/TileWindows.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kv {

class TFrmBaseRoomEdit : public MasterEditDialog, public TileWindow {
    Q_OBJECT
public:
    TFrmBaseRoomEdit(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    // Set before showing: the room is shown without the OK button.
    bool ViewOnly = false;

    // The charging kind box's change: the first kind is charged per visit (no hour price), any
    // other per hour (no person price, no time value).
    void chargingKindChanged();

    QComboBox* roomType() const { return m_roomType; }
    QComboBox* chargingKind() const { return m_chargingKind; }
    QComboBox* branch() const { return m_branch; }

protected:
    void FormShow() override;
    void fillNewRecord() override;
    QString uniquenessCondition() const override;
    QWidget* firstClassificationControl() const override;

private:
    QLineEdit* priceEdit(const char* name, const QString& field);
    bool perVisit() const;

    QComboBox* m_roomType = nullptr;
    QComboBox* m_floor = nullptr;
    QComboBox* m_chargingKind = nullptr;
    QComboBox* m_branch = nullptr;
    QLineEdit* m_hourPrice = nullptr;
    QLineEdit* m_personPrice = nullptr;
    QLineEdit* m_timeValue = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace kv
