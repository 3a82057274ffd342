#pragma once
// The room picker of a reservation: the rooms offered for its arrival day under the chosen tab;
// OK with at least one room selected hands back the selected codes in list order.
#include "framework/widgets/UFrmBase.h"
#include "frontdesk/reservations/RoomPicking.h"

class QGroupBox;
class QListWidget;
class QTabBar;

namespace kv {

class TFrmBaseRoomSelect : public TFrmBase {
    Q_OBJECT
public:
    TFrmBaseRoomSelect(TCanYinPublic& session, TDM& dm, QDate day, const QString& orderNo, QWidget* parent = nullptr);

    QListWidget* roomList() const { return m_rooms; }
    QTabBar* tabs() const { return m_tabs; }
    // The codes chosen by OK, in list order.
    const QStringList& selectedRooms() const { return m_selected; }

    void selectTab(int index);
    void ok();

protected:
    void FormShow() override;

private:
    RoomPicking m_picking;
    QStringList m_selected;
    bool m_prepared = false;
    QGroupBox* m_box = nullptr;
    QTabBar* m_tabs = nullptr;
    QListWidget* m_rooms = nullptr;
};

} // namespace kv
