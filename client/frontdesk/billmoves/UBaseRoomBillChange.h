#pragma once
// Moving the lines of a room to another room's open bill: one line (part of it) or every line
// that can move; returns and gifts stay.
#include "framework/widgets/UFrmBase.h"
#include "frontdesk/TileWindows.h"
#include "frontdesk/consumption/ConsumptionBill.h"

class QLabel;

namespace kv::frontdesk {

class SettingsGrid;

class TFrmBaseRoomBillChange : public TFrmBase, public TileWindow {
    Q_OBJECT
public:
    TFrmBaseRoomBillChange(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    bool prepare() override;
    ConsumptionBill& bill() { return m_bill; }

    // OK: the move dialog for the current line.
    void moveCurrentLine();
    // sbtGath: the move dialog for the target room only; then every line moves.
    void moveWholeRoom();

protected:
    void done(int result) override;

private:
    void showMemo();

    TCanYinPublic& m_session;
    ConsumptionBill m_bill;
    SettingsGrid* m_grid = nullptr;
    QLabel* m_memo = nullptr;
};

} // namespace kv::frontdesk
