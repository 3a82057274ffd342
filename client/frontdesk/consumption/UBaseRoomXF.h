#pragma once
// The consumption window of an open bill: goods and timed services added, technicians assigned,
// services started and stopped, gifts, returns, moves to another room's bill and the consumption
// slip. The work is ConsumptionBill's; the window binds it to keys, buttons and the line grid,
// whose columns follow the workstation's settings under the form's name.
#include "framework/widgets/UFrmBase.h"
#include "frontdesk/TileWindows.h"
#include "frontdesk/consumption/ConsumptionBill.h"

class QMenu;

namespace kv {

class DataGrid;
class DataLabel;
class TCanYinPublic;
class TDM;

class TFrmBaseRoomXF : public TFrmBase, public TileWindow {
    Q_OBJECT
public:
    TFrmBaseRoomXF(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    // Refuses a bill that is settled (or gone) with 9171.
    bool prepare() override;
    ConsumptionBill& bill() { return m_bill; }
    DataGrid* grid() const { return m_grid; }
    QMenu* lineMenu() const { return m_lineMenu; }

    // F4: saves and closes (1029); 1030 or 9171 and the window stays. Nothing without changes.
    void save();
    // F9: the move dialog, then the move.
    void moveLine();
    void print();
    // The column editor of the line grid; the grid follows the settings when they were saved.
    void editColumns();

    // Esc and 关闭: with unsaved lines it asks 9422 first, and No keeps the window open.
    void reject() override;

protected:
    void FormShow() override;
    void done(int result) override;

private:
    QWidget* buildToolbar();
    void showHeader();

    TCanYinPublic& m_session;
    ConsumptionBill m_bill;
    DataGrid* m_grid = nullptr;
    QMenu* m_lineMenu = nullptr;
    DataLabel* m_billNo = nullptr;
    DataLabel* m_room = nullptr;
    DataLabel* m_beginDate = nullptr;
    DataLabel* m_persons = nullptr;
};

} // namespace kv
