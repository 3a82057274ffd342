#pragma once
// What the room board shows of its refresh cycle: the clock caption above the left panel, the
// reminder page beside the filters (the reminders with their detail and the technicians at work)
// and today's reservations below the rooms. It runs the pass on the board's one-second cycle, on
// show, on F5 and after a reminder was handled, and opens a reminder's window on a double click.
#include "frontdesk/reminders/RefreshCycle.h"
#include "frontdesk/reminders/ReminderPass.h"

#include <QObject>

#include <functional>

class QLabel;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv {

class DataGrid;
class TileWindows;

class BoardReminders : public QObject {
    Q_OBJECT
public:
    // reloadRooms reloads the board's room grid.
    BoardReminders(TCanYinPublic& session, TDM& dm, TileWindows& tiles, QWidget& board, std::function<void()> reloadRooms);

    // The left panel with the clock caption and the reminder page beside the filters.
    QWidget* wrapLeftPanel(QWidget* filters);
    // Today's reservations (DBGridEh1).
    DataGrid* todayOrdersGrid() const { return m_todayGrid; }

    RefreshCycle& cycle() { return m_cycle; }
    ReminderPass& pass() { return m_pass; }
    QTabWidget* leftPages() const { return m_pages; }
    QTreeWidget* reminderList() const { return m_reminders; }
    QTreeWidget* technicianList() const { return m_technicians; }
    QPlainTextEdit* detail() const { return m_detail; }
    QLabel* clock() const { return m_clock; }

    // The pass now (unless one runs) and the room grid reloaded.
    void refresh();
    // A double click on a reminder: its consumption window or reservation editor, then a refresh.
    void openReminder(int index);
    // A double click on a row of today's reservations.
    void openTodayOrder();
    // The column settings of today's reservations, when the board closes.
    void saveGridSettings();

private:
    void runPass();
    void showResult();
    void showDetail(QTreeWidgetItem* item);
    void showClock();
    QWidget* buildReminderPage(QWidget* parent);
    QString todayGridKey() const;

    TCanYinPublic& m_session;
    TileWindows& m_tiles;
    QWidget& m_board;
    std::function<void()> m_reloadRooms;
    ReminderPass m_pass;
    RefreshCycle m_cycle;
    PassResult m_result;
    bool m_gridPrepared = false;

    QLabel* m_clock = nullptr;
    QTabWidget* m_pages = nullptr;
    QTreeWidget* m_reminders = nullptr;
    QPlainTextEdit* m_detail = nullptr;
    QTreeWidget* m_technicians = nullptr;
    DataGrid* m_todayGrid = nullptr;
    QMenu* m_gridMenu = nullptr;
};

} // namespace kv
