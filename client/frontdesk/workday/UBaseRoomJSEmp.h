#pragma once
// The technician state board: the technicians with a picture of their state, narrowed by the
// state filters below the list, a state set by hand from the list's menu, and the services being
// given or waiting in this branch's open bills.
#include "framework/widgets/UFrmBase.h"
#include "frontdesk/workday/TechnicianBoard.h"

class QListView;
class QMenu;
class QStackedWidget;
class QStandardItemModel;
class QTreeView;

namespace kv {

class DataGrid;

class TFrmBaseRoomJSEmp : public TFrmBase {
    Q_OBJECT
public:
    TFrmBaseRoomJSEmp(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

    // One row per technician: caption (with the state's picture), number, name, state, sex.
    QStandardItemModel* technicians() const { return m_model; }

    // Reloads the list: all technicians (TechnicianBoard::AllStates) or those of the state tag 0-3.
    void loadTechnicians(int stateTag = TechnicianBoard::AllStates);
    // Gives the selected technician the state of tag 0-3; its picture changes, its text stays
    // until the list is reloaded.
    void setSelectedState(int stateTag);
    // 0 large icons, 1 small icons, 2 list, 3 report.
    void setViewStyle(int style);
    void editColumns();
    void print();

protected:
    void FormShow() override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildFilters();
    int selectedRow() const;
    void buildMenus();

    TCanYinPublic& m_session;
    TechnicianBoard m_board;
    bool m_prepared = false;
    QStandardItemModel* m_model = nullptr;
    QStackedWidget* m_views = nullptr;
    QListView* m_icons = nullptr;
    QTreeView* m_report = nullptr;
    QList<TechnicianEntry> m_entries;
    DataGrid* m_grid = nullptr;
    QMenu* m_stateMenu = nullptr;
    QMenu* m_gridMenu = nullptr;
};

} // namespace kv
