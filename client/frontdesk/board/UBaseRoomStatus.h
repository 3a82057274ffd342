#pragma once
// The room status board, the front desk's home screen: every room of this branch as a coloured
// tile, narrowed by type or floor, state or code, with a preview of the selected tile's bill, and
// every bill operation on the selected tile. Each command is a slot that opens its window through
// the tile windows; windows that change rooms or bills make the board reload.
#include "framework/widgets/UFrmBase.h"
#include "frontdesk/TileWindows.h"
#include "frontdesk/board/RoomBoard.h"
#include "frontdesk/board/RoomColors.h"
#include "frontdesk/reminders/BoardReminders.h"

#include <array>
#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QTabBar;
class QTabWidget;

namespace kv {

class DataGrid;
class DataLabel;
class RadioGroup;
class RoomTileView;
class TCanYinPublic;
class TDM;

class TFrmBaseRoomStatus : public TFrmBase {
    Q_OBJECT
public:
    TFrmBaseRoomStatus(TCanYinPublic& session, TDM& dm, TileWindows& tiles, QWidget* parent = nullptr);

    RoomBoard& board() { return m_board; }
    // The refresh cycle with its reminders and today's reservations.
    BoardReminders& reminders() { return *m_reminders; }
    RoomTileView* grid() const { return m_grid; }
    QMenu* contextMenu() const { return m_menu; }
    // The bill preview's lines; its columns follow the workstation's settings.
    DataGrid* lineGrid() const { return m_lineGrid; }
    // Whether the tile context menu is attached (a tile is selected).
    bool isContextMenuAttached() const { return m_menuAttached; }
    QTabBar* tabs() const { return m_tabs; }
    const RoomColors& legendColors() const { return m_legendColors; }
    // Shows or hides the main window's side panel: hidden while the board is active, shown again
    // when it closes.

public slots:
    // Rebuilds the grid for the filter (all rooms when none).
    void LoadRooms(const RoomFilter& filter = RoomFilter::all());
    void ResetSelection();
    void selectCell(int row, int column);

    // ---- commands on the selected tile ---------------------------------------------------------
    void openSelected();            // double click, F6: opens a bill, or the consumption window
    void checkout();                // F8
    void billInformation();         // F7
    void refresh();                 // F5
    void editOpenBill();
    void changeRoom();
    void changeBill();
    void mergeBills();
    void splitBill();
    void roomState();
    void roomData();
    void reservationInformation();
    void editLineColumns();

    // ---- narrowing -----------------------------------------------------------------------------
    void setGrouping(int index);    // 0 room type, 1 floor: rebuilds the tabs only
    void selectTab(int index);
    void selectStateBox(int tag);   // 0 all, 1-4 the states 0-3
    void findRoom();                // F3

    // A legend panel's colour dialog; the chosen colour fills the tiles from the next reload.
    void chooseStateColor(int state);

protected:
    void FormShow() override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildToolbar();
    QWidget* buildLeftPanel();
    QWidget* buildBoardArea();
    QWidget* buildPreview();
    QWidget* buildLegend();
    void buildMenus();

    // The board takes the whole frame while it is the active window.
    void activated();
    void showTiles();
    void showCounters();
    void showPreview();
    void showLegendColors();
    void enableMenuFor(const TRoomStatus* tile);
    // Opens a tile window for the selected tile; reload: the board reloads when it saved.
    void runTileWindow(const QString& windowClass, bool reload, TileRequest request);
    TileRequest requestFor(const TRoomStatus& tile) const;
    // The selected tile when its state allows the entry; null otherwise.
    const TRoomStatus* tileFor(bool TileMenu::*entry) const;

    TCanYinPublic& m_session;
    TileWindows& m_tiles;
    RoomBoard m_board;
    BoardReminders* m_reminders = nullptr;
    RoomColors m_legendColors = defaultRoomColors();
    bool m_menuAttached = false;
    bool m_activationFollowed = false;

    RoomTileView* m_grid = nullptr;
    QTabBar* m_tabs = nullptr;
    RadioGroup* m_grouping = nullptr;
    QList<QRadioButton*> m_stateBoxes;
    QLineEdit* m_roomCode = nullptr;
    DataLabel* m_roomSum = nullptr;
    DataLabel* m_roomUse = nullptr;
    DataLabel* m_roomOrder = nullptr;
    DataLabel* m_roomStop = nullptr;
    DataLabel* m_roomNoUse = nullptr;
    std::array<QLabel*, 4> m_legend{};
    QTabWidget* m_pages = nullptr;
    DataGrid* m_lineGrid = nullptr;
    DataGrid* m_rowGrid = nullptr;
    DataLabel* m_billNo = nullptr;
    DataLabel* m_beginDate = nullptr;
    DataLabel* m_chargeKind = nullptr;

    QMenu* m_menu = nullptr;
    QMenu* m_lineMenu = nullptr;
    QAction* m_open = nullptr;
    QAction* m_checkout = nullptr;
    QAction* m_editOpen = nullptr;
    QAction* m_changeRoom = nullptr;
    QAction* m_changeBill = nullptr;
    QAction* m_merge = nullptr;
    QAction* m_split = nullptr;
    QAction* m_roomState = nullptr;
    QAction* m_roomData = nullptr;
    QAction* m_reservation = nullptr;
};

} // namespace kv
